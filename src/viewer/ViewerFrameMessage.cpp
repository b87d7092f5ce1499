// Messages on the viewer's row 1, and the cursor shape the viewer shows.
// Kept apart from the browser's header, whose page size shares its name with
// the list screen's.
#include <algorithm>
#include <string>

#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"
#include "viewer/ViewerFrame.hpp"

namespace viewer {

void SetNormalCursor() {
  ShowNormalCursor();
}

void ShowViewerMessage(std::string_view message) {
  int col = scr::AbsX();
  int row = scr::AbsY();
  uint16_t shape = scr::GetCursorShape();
  std::string text = " " + std::string(message) + ". Press any key...";
  scr::WriteAt(std::string(scr::kCols, ' '), kStatusRow, 1, PairAttr(ViewerColors, kStatusPair));
  scr::WriteAt(text, kStatusRow, 1, PairAttr(ViewerColors, kStatusPair));
  ShowNormalCursor();
  scr::GotoAbs(std::min<int>(static_cast<int>(text.size()) + 1, scr::kCols), kStatusRow);
  (void)ReadCommandKey();
  scr::GotoAbs(col, row);
  scr::SetCursorShape(static_cast<uint8_t>(shape >> 8), static_cast<uint8_t>(shape & 0xFF));
}

}  // namespace viewer
