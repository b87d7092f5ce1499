// A one-line field of UTF-8 text for the long-name view's prompts: the text
// may be longer than the field and hold characters of any width, so it is
// edited a character at a time and scrolled sideways to keep the cursor in
// view. Typed characters are the keyboard's (ASCII and the CP437 letters),
// inserted at the cursor; the first one typed replaces the whole text, as
// in the DOS view's prompts. The DOS view's prompts keep the byte editor.
#pragma once

#include <cstdint>
#include <string>

#include "screen/Prompt.hpp"

// Edits text in `cells` cells from the absolute (col, row) in attr until
// Enter or F10. Left, Right, Home, End move; Backspace and Del delete; Esc
// puts the text back as it was. Cannot fail: other keys ring the bell.
PromptEnd RunTextField(std::string& text, int col, int row, int cells, uint8_t attr);
