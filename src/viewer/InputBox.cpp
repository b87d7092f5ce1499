// The one-line input box: a prompt followed by an edit field on one screen
// row. The field scrolls when the text is longer than the field; Enter
// accepts, Esc cancels.
#include <algorithm>
#include <string>

#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "viewer/Toolkit.hpp"

namespace {

struct EditState {
  std::string Text;
  std::size_t Cursor = 0;  // insertion point
  std::size_t Scroll = 0;  // first character shown
  bool Fresh = true;       // nothing typed yet
};

void DrawField(const EditState& e, int row, int col, int width, uint8_t attr) {
  std::string shown = e.Text.substr(std::min(e.Scroll, e.Text.size()));
  shown.resize(static_cast<std::size_t>(width), ' ');
  scr::WriteAt(shown, row, col, attr);
  scr::GotoAbs(col + static_cast<int>(e.Cursor - e.Scroll), row);
}

// A text that fits the field shows whole, the cursor just after the field
// when it is at the end (so a full field never hides its first character);
// a longer text scrolls to keep the cursor inside the field.
void KeepVisible(EditState& e, int fieldCol, int width) {
  const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
  if (e.Text.size() <= w && fieldCol + static_cast<int>(e.Text.size()) <= scr::kCols) {
    e.Scroll = 0;
  } else if (e.Cursor < e.Scroll) {
    e.Scroll = e.Cursor;
  } else if (e.Cursor >= e.Scroll + w) {
    e.Scroll = e.Cursor - w + 1;
  }
}

void ExtendedEdit(EditState& e, uint8_t scan) {
  switch (scan) {
    case key::kLeft:
      e.Cursor -= e.Cursor > 0 ? 1 : 0;
      break;
    case key::kRight:
      e.Cursor += e.Cursor < e.Text.size() ? 1 : 0;
      break;
    case key::kHome:
      e.Cursor = 0;
      break;
    case key::kEnd:
      e.Cursor = e.Text.size();
      break;
    case key::kDel:
      if (e.Cursor < e.Text.size()) {
        e.Text.erase(e.Cursor, 1);
      }
      break;
    default:
      return;
  }
  e.Fresh = false;
}

void TypeChar(EditState& e, char c, uint16_t options, int maxLen) {
  if ((options & kBoxReplaceFirst) && e.Fresh) {
    e.Text.clear();
    e.Cursor = 0;
  }
  e.Fresh = false;
  if (static_cast<int>(e.Text.size()) >= maxLen) {
    return;
  }
  if ((options & kBoxUpperCase) && c >= 'a' && c <= 'z') {
    c = static_cast<char>(c - 'a' + 'A');
  }
  e.Text.insert(e.Cursor, 1, c);
  ++e.Cursor;
}

}  // namespace

bool InputBox::Run(int row, int col, std::string_view prompt, int fieldWidth, int maxLen,
                   std::string& value) {
  const uint16_t shape = scr::GetCursorShape();
  const int oldX = scr::AbsX(), oldY = scr::AbsY();
  const int fieldCol = col + static_cast<int>(prompt.size());
  const int width = std::max(1, std::min(fieldWidth, scr::kCols - fieldCol + 1));
  const ColorSet& colors = Colors ? *Colors : ViewerColors;
  const uint8_t fieldAttr = PairAttr(colors, FieldPair);
  scr::WriteAt(prompt, row, col, PairAttr(colors, PromptPair));
  EditState e;
  e.Text = value;  // a longer start value stays whole; maxLen limits what is typed
  e.Cursor = e.Text.size();
  scr::SetCursorShape(6, 7);
  bool accepted = false;
  for (;;) {
    KeepVisible(e, fieldCol, width);
    DrawField(e, row, fieldCol, width, fieldAttr);
    const uint16_t k = ReadCommandKey();
    if (k == key::kEnter || k == key::kEsc) {
      accepted = k == key::kEnter;
      break;
    }
    if (k == key::kBackspace) {
      if (e.Cursor > 0) {
        e.Text.erase(--e.Cursor, 1);
      }
      e.Fresh = false;
    } else if (k > 0xFF) {
      ExtendedEdit(e, static_cast<uint8_t>(k >> 8));
    } else if (k >= 0x20 && k != 0x7F) {
      TypeChar(e, static_cast<char>(k), Options, maxLen);
    }
  }
  if (accepted) {
    value = e.Text;
  }
  scr::SetCursorShape(static_cast<uint8_t>(shape >> 8), static_cast<uint8_t>(shape & 0xFF));
  scr::GotoAbs(oldX, oldY);
  return accepted;
}
