// The UTF-8 text field. The text is kept as it is; its glyphs (a character
// with its combining marks) are the steps of the cursor, and the first shown
// glyph moves so that the cursor's cell stays inside the field.
#include "screen/TextField.hpp"

#include <vector>

#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"

namespace {

struct Step {
  std::size_t At;  // byte where the glyph starts
  int Cells;
};

std::vector<Step> StepsOf(const std::string& text) {
  std::vector<Step> steps;
  for (std::size_t at = 0; at < text.size();) {
    const scr::Glyph g = scr::NextGlyph(text, at);
    steps.push_back({at, g.Cells});
    at += g.Bytes;
  }
  return steps;
}

std::size_t ByteOf(const std::string& text, const std::vector<Step>& steps, std::size_t pos) {
  return pos < steps.size() ? steps[pos].At : text.size();
}

int CellsBetween(const std::vector<Step>& steps, std::size_t from, std::size_t to) {
  int cells = 0;
  for (std::size_t i = from; i < to && i < steps.size(); ++i) {
    cells += steps[i].Cells;
  }
  return cells;
}

}  // namespace

PromptEnd RunTextField(std::string& text, int col, int row, int cells, uint8_t attr) {
  const std::string original = text;
  std::size_t pos = StepsOf(text).size();  // the cursor after the last glyph
  std::size_t first = 0;
  bool typed = false;
  ShowNormalCursor();
  for (;;) {
    const std::vector<Step> steps = StepsOf(text);
    if (first > pos) {
      first = pos;
    }
    while (CellsBetween(steps, first, pos) >= cells && first < pos) {
      ++first;
    }
    const std::size_t from = ByteOf(text, steps, first);
    scr::WriteCharsAt(std::string_view(text).substr(from), row, col, attr, cells);
    scr::GotoAbs(col + CellsBetween(steps, first, pos), row);
    const auto ch = static_cast<uint8_t>(scr::ReadKey());
    if (ch == 0) {
      switch (static_cast<uint8_t>(scr::ReadKey())) {
        case key::kF10:
          return PromptEnd::kF10;
        case key::kLeft:
          pos = pos > 0 ? pos - 1 : 0;
          break;
        case key::kRight:
          pos = pos < steps.size() ? pos + 1 : pos;
          break;
        case key::kHome:
          pos = 0;
          first = 0;
          break;
        case key::kEnd:
          pos = steps.size();
          break;
        case key::kDel:
          if (pos < steps.size()) {
            text.erase(steps[pos].At, ByteOf(text, steps, pos + 1) - steps[pos].At);
          }
          break;
        default:
          scr::Beep();
          break;
      }
      typed = true;
      continue;
    }
    if (ch == 13) {
      return PromptEnd::kEnter;
    }
    if (ch == 27) {
      text = original;
      pos = StepsOf(text).size();
      first = 0;
      typed = false;
      continue;
    }
    if (ch == 8) {
      if (pos > 0) {
        --pos;
        text.erase(steps[pos].At, ByteOf(text, steps, pos + 1) - steps[pos].At);
      }
      typed = true;
      continue;
    }
    if (ch < 32 || ch == 127) {
      scr::Beep();
      continue;
    }
    if (!typed) {
      text.clear();  // the first character typed replaces the offered text
      pos = 0;
      first = 0;
      typed = true;
    }
    const std::vector<Step> now = StepsOf(text);
    text.insert(ByteOf(text, now, pos), scr::GlyphOfByte(ch));
    ++pos;
  }
}
