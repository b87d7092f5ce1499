// One edited field, round after round of the line editor, until Enter or F10.
#include "screen/Prompt.hpp"

#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/LineEditor.hpp"

namespace {

constexpr uint8_t kFieldForeground = 0;  // black
constexpr uint8_t kFieldBackground = 7;  // on light grey

}  // namespace

void StartPrompt(const std::string& text, const std::bitset<256>& allowed) {
  BeginEdit(text, allowed);
}

PromptEnd RunPrompt(uint8_t x, uint8_t y) {
  for (;;) {
    LineEditor(x, y, false, true, true, kFieldForeground, kFieldBackground);
    if (ExitKey == key::kEnter) {
      return PromptEnd::kEnter;
    }
    // F10 counts only when the editor also reports a function-key exit; otherwise the next round
    // continues from the editor's globals.
    if (ExitKind == kExitFunction && ExitKey == key::kF10) {
      return PromptEnd::kF10;
    }
  }
}

std::bitset<256> CharRange(uint8_t lo, uint8_t hi) {
  std::bitset<256> set;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never pass hi = 255.
  for (int c = lo; c <= hi; ++c) {
    set.set(static_cast<std::size_t>(c));
  }
  return set;
}

char ReadOneOf(std::string_view letters) {
  for (;;) {
    const char key = scr::ReadKey();
    // A zero byte announces an extended key; its second byte is read and dropped, or F10's code 68
    // would pass for the letter D.
    if (key == 0) {
      (void)scr::ReadKey();
      continue;
    }
    const char up = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
    if (letters.find(up) != std::string_view::npos) {
      return up;
    }
  }
}

void TopRowText(std::string_view text) {
  scr::GotoXY(1, 1);
  scr::WriteText(text);
  scr::ClrEol();
}
