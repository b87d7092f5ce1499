// A one-line field of UTF-8 text for the long-name view's prompts: the text
// may be longer than the field and hold characters of any width, so it is
// edited a character at a time and scrolled sideways to keep the cursor in
// view. Typed characters are any the terminal gives (the keyboard's CP437
// letters and every other character: 日, ł, €), inserted at the cursor; a
// wide one takes two cells and is one step of the cursor, and a combining
// mark joins the character before it. The first character typed replaces
// the whole text, as in the DOS view's prompts. The DOS view's prompts keep
// the byte editor.
#pragma once

#include <cstdint>
#include <string>

#include "screen/Prompt.hpp"

// Edits text in `cells` cells from the absolute (col, row) in attr until
// Enter or F10. Left, Right, Home, End move; Backspace and Del delete one
// character (with its marks); Esc puts the text back as it was. Cannot fail:
// other keys ring the bell, and so does a character the field could only
// show as a replacement (a control or formatting character, a mark with
// nothing before it to join).
PromptEnd RunTextField(std::string& text, int col, int row, int cells, uint8_t attr);
