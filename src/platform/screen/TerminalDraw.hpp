// Drawing one PC cell with ncursesw: colour pairs for the 16 x 8 PC colours,
// bold for bright colours on 8-colour terminals, attributes on monochrome
// ones, and CP437 glyphs (through the terminal's line-drawing set and ASCII
// look-alikes when the locale is not UTF-8).
#pragma once

#include <cstdint>

namespace scr {

enum class ColourMode { Colour16, Colour8Bold, Mono };

// The mode the terminal supports (after start_color); sets up its pairs.
ColourMode SetUpColours();
// Draws one cell at a 0-based row and column of stdscr.
void DrawCell(int row, int col, uint8_t ch, uint8_t attr, ColourMode mode, bool utf8);
// Draws a character (UTF-8, len bytes: a base and its marks, or a wide
// character over `cells` cells); '?' in each cell when the locale is not UTF-8.
void DrawCharCell(int row, int col, const char* text, int len, int cells, uint8_t attr,
                  ColourMode mode, bool utf8);

}  // namespace scr
