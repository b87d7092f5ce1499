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

// Typed characters beyond the keyboard's code page reach the field while it
// runs, and no other code.
struct TypedCharsOn {
  TypedCharsOn() { scr::TakeTypedChars(true); }
  ~TypedCharsOn() { scr::TakeTypedChars(false); }
  TypedCharsOn(const TypedCharsOn&) = delete;
  TypedCharsOn& operator=(const TypedCharsOn&) = delete;
};

// Puts typed (UTF-8, one character) into text at glyph pos and moves pos
// past it; a combining mark joins the glyph before it, so pos stays. False,
// with text unchanged, when the character would show only as a replacement.
bool InsertTyped(std::string& text, std::size_t& pos, const std::string& typed) {
  const std::size_t at = ByteOf(text, StepsOf(text), pos);
  std::string now = text;
  now.insert(at, typed);
  const std::size_t end = at + typed.size();
  const std::vector<Step> steps = StepsOf(now);
  std::size_t next = 0;
  while (next < steps.size() && steps[next].At < end) {
    ++next;
  }
  // The glyph that holds the new character: the one before next.
  if (next == 0 || scr::NextGlyph(now, steps[next - 1].At).Replaced) {
    return false;
  }
  text = std::move(now);
  pos = next;
  return true;
}

}  // namespace

PromptEnd RunTextField(std::string& text, int col, int row, int cells, uint8_t attr) {
  const std::string original = text;
  std::size_t pos = StepsOf(text).size();  // the cursor after the last glyph
  std::size_t first = 0;
  bool typed = false;
  const TypedCharsOn typedChars;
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
    const uint8_t scan = ch == 0 ? static_cast<uint8_t>(scr::ReadKey()) : 0;
    if (ch == 0 && scan != key::kTypedChar) {
      switch (scan) {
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
    if (ch != 0 && (ch < 32 || ch == 127)) {
      scr::Beep();
      continue;
    }
    // A character of the code page as its glyph, any other as typed.
    const std::string glyph = ch != 0 ? scr::GlyphOfByte(ch) : scr::TypedChar();
    std::string edited = typed ? text : std::string();  // the first one typed replaces the offer
    std::size_t at = typed ? pos : 0;
    if (glyph.empty() || !InsertTyped(edited, at, glyph)) {
      scr::Beep();
      continue;
    }
    if (!typed) {
      first = 0;
      typed = true;
    }
    text = std::move(edited);
    pos = at;
  }
}
