// DrawTemplate: one forward pass over a template record. Each item sets the
// current attribute, moves the cursor and writes its bytes. Items are written
// as raw cells clipped one column past the window's right edge, which is what
// drawing with a widened window gives: an item ending in the last column does
// not wrap, and one ending in the bottom-right cell does not scroll.
#include "screen/Templates.hpp"

#include <algorithm>
#include <string_view>

#include "platform/Screen.hpp"

namespace {

// Writes one item at (col, row) of window w and leaves the cursor after it,
// at most in the screen's last column.
void DrawItem(const scr::WindowRect& w, int col, int row, const uint8_t* text, int n) {
  const int absCol = w.Left + col - 1;
  const int absRow = w.Top + row - 1;
  const int room = std::min<int>(w.Right + 1, scr::kCols) - absCol + 1;
  if (room > 0 && n > 0) {
    std::string_view s(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(std::min(n, room)));
    scr::WriteAt(s, absRow, absCol, scr::TextAttr);
  }
  scr::GotoAbs(std::min(absCol + std::max(n, 0), scr::kCols), absRow);
}

}  // namespace

void DrawTemplate(const ScreenTemplate& t, bool clearFirst) {
  scr::TextBackground(t.Background() & 7);
  if (clearFirst) {
    scr::Window(t.X1(), t.Y1(), t.X2(), t.Y2());
    scr::ClrScr();
    scr::Window(1, 1, scr::kCols, scr::kRows);
  }
  const scr::WindowRect w = scr::GetWindow();
  const uint8_t* p = t.Bytes + t.RowsOffset();
  for (uint8_t row = *p++; row != 0; row = *p++) {
    for (uint8_t col = *p++; col != 0; col = *p++) {
      scr::TextAttr = p[0];
      const int n = p[1];
      DrawItem(w, col, row, p + 2, n);
      p += 2 + n;
    }
  }
}
