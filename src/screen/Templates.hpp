// The fixed screen pictures of the program as compact byte records, and the
// one routine that paints them. A record is a 13-byte header (X1, X2, Y1, Y2,
// Background, RowsOffset, TotalSize, 4 reserved bytes; 16-bit values
// little-endian) followed by row records: a row byte (1-25, 0 ends the
// template), then items of column (1-80), attribute, length N and N text
// bytes, ended by a column byte 0.
#pragma once

#include <cstdint>

struct ScreenTemplate {
  const uint8_t* Bytes;  // the record, header first

  uint8_t X1() const { return Bytes[0]; }          // left column of the window rectangle
  uint8_t X2() const { return Bytes[1]; }          // right column
  uint8_t Y1() const { return Bytes[2]; }          // top row
  uint8_t Y2() const { return Bytes[3]; }          // bottom row
  uint8_t Background() const { return Bytes[4]; }  // bits 0-2 used
  uint16_t RowsOffset() const { return static_cast<uint16_t>(Bytes[5] | Bytes[6] << 8); }
  uint16_t TotalSize() const { return static_cast<uint16_t>(Bytes[7] | Bytes[8] << 8); }
};

extern const ScreenTemplate MainScreen;    // the list screen: frame, heads, key bar
extern const ScreenTemplate SearchBox;     // the Shift-F1 search frame
extern const ScreenTemplate HelpScreen;    // the F1 help page
extern const ScreenTemplate MessageBox;    // the framed box of questions and messages
extern const ScreenTemplate NavigatorBox;  // the directory picker's frame

// Paints the template. With clearFirst the template's rectangle is cleared
// first in the current attribute with the template's background, and the
// window is left as the full screen; without it, positions are relative to
// the current window. Leaves the current attribute set to that of the last
// item drawn. Cannot fail.
void DrawTemplate(const ScreenTemplate& t, bool clearFirst);
