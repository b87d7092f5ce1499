// The frame is written cell by cell at absolute positions, so a corner in
// the screen's last column or row never wraps or scrolls the window.
#include "screen/FrameBox.hpp"

#include <string>

#include "platform/Screen.hpp"

namespace {

// The frame characters of each style, in the order top-left, top-right,
// bottom-left, bottom-right, vertical, horizontal.
struct FrameChars {
  char TopLeft, TopRight, BottomLeft, BottomRight, Vertical, Horizontal;
};

constexpr FrameChars kStyles[] = {
    {'\xDA', '\xBF', '\xC0', '\xD9', '\xB3', '\xC4'},
    {'\xD5', '\xB8', '\xD4', '\xBE', '\xB3', '\xCD'},
    {'\xD6', '\xB7', '\xD3', '\xBD', '\xBA', '\xC4'},
    {'\xC9', '\xBB', '\xC8', '\xBC', '\xBA', '\xCD'},
};

}  // namespace

void FrameBox(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t style, uint8_t attr,
              bool keepInside, bool clearInside) {
  if (style < 1 || style > 4) {
    return;
  }
  const FrameChars& c = kStyles[style - 1];
  const scr::WindowRect saved = scr::GetWindow();
  const uint8_t savedAttr = scr::TextAttr;
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::TextAttr = attr;
  int width = w;
  int height = h;
  if (y - 1 + height > scr::kRows) {
    height = scr::kRows + 1 - y;
  }
  if (x + width + 1 > scr::kCols) {
    width = scr::kCols - 1 - x;
  }
  const int right = x + width + 1;
  const int bottom = y + height - 1;
  const std::string line(static_cast<std::size_t>(width > 0 ? width : 0), c.Horizontal);
  scr::WriteAt(line, y, x + 1, attr);
  scr::WriteAt(line, bottom, x + 1, attr);
  for (int row = y + 1; row <= bottom - 1; ++row) {
    scr::WriteAt(std::string(1, c.Vertical), row, x, attr);
    scr::WriteAt(std::string(1, c.Vertical), row, right, attr);
  }
  scr::WriteAt(std::string(1, c.TopLeft), y, x, attr);
  scr::WriteAt(std::string(1, c.BottomLeft), bottom, x, attr);
  scr::WriteAt(std::string(1, c.TopRight), y, right, attr);
  scr::WriteAt(std::string(1, c.BottomRight), bottom, right, attr);
  const bool interior = width > 0 && height > 2;
  if (interior && (keepInside || clearInside)) {
    scr::Window(x + 1, y + 1, x + width, bottom - 1);
    if (clearInside) {
      scr::ClrScr();
    }
  }
  if (!keepInside) {
    scr::SetWindow(saved);
  }
  scr::TextAttr = savedAttr;
}
