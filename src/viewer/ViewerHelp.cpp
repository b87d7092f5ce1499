// The viewer's help window: a framed window over nearly the whole screen
// listing the keys, shown until a key is pressed, then erased so that the
// viewer's screen comes back.
#include "viewer/ViewerHelp.hpp"

#include <string>

#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"
#include "viewer/Toolkit.hpp"
#include "viewer/ViewerFrame.hpp"

namespace {

// Paints one fixed page of key descriptions from a table of rows and texts, waits for a key and
// puts the screen back. The arguments of HelpWindow are ignored, so the page is the same wherever
// help is asked for. TextWindow saves and restores the cells, while the cursor shape is saved and
// restored here.
struct HelpLine {
  int Row;
  std::string_view Text;
};

constexpr std::string_view kInitFailed = "Failed to Init Help Window. Press any key.";
// The order is that of FrameChars: top left, top right, bottom left, bottom right, horizontal,
// vertical.
constexpr FrameChars kHelpFrame = {213, 184, 212, 190, 205, 179};
constexpr std::string_view kTitle = "VIEW UTILITY KEY DEFINITIONS";

// Rows and texts inside the window, written from its second column.
const std::string kDownLine =
    std::string(8, ' ') + '\x19' + " - Scroll Down                 Alt-M - Mark block";
// Character 18h is the up arrow in code page 437, and 19h above is the down arrow.
const std::string kUpLine =
    std::string(8, ' ') + '\x18' + " - Scroll Up                   Alt-U - Unmark Block";

// The entries only view their text, so the two built strings must be defined earlier in this file
// and live as long as the table.
const HelpLine kHelpLines[] = {
    {3, "NAVIGATION FUNCTIONS:              BLOCK FUNCTIONS:"},
    {4, kDownLine},
    {5, kUpLine},
    {6, "       -> - Scroll Right                Alt-T - Go to top of block"},
    {7, "       <- - Scroll Left                 Alt-B - Go to bottom of block"},
    {8, "     PgDn - Next page                   Alt-P - Print marked block "},
    {9, "     PgUp - Previous page"},
    {10, "     Home - First column"},
    {11, "      End - End of line            OTHER FUNCTIONS:"},
    {12, "Ctrl-Home - Top of file                    F7 - Print entire file"},
    {13, " Ctrl-End - End of file                   F10 - Exit program "},
    {14, "       F6 - Go to line"},
    {16, "SEARCH FUNCTIONS:"},
    {17, "    F4 - Search for text"},
    {18, "    F5 - Repeat last search"},
};

}  // namespace

void HelpWindow(uint8_t /*unitCode*/, CommandWindow* /*caller*/, uint16_t /*helpIndex*/) {
  TextWindow w;
  if (!w.Init(2, 2, 79, 24, &ViewerColors, kWinFramed)) {
    // There is no window to write in, so the message goes straight to row 1 of the screen.
    scr::WriteAt(kInitFailed, 1, 1, PairAttr(ViewerColors, viewer::kStatusPair));
    (void)ReadCommandKey();
    return;
  }
  // Frame and headers are set before Draw, which paints them once; later changes would not show.
  w.SetFrame(kHelpFrame, viewer::kSeparatorPair);
  w.SetHeader(HeaderEdge::Top, " HELP ", viewer::kKeyLinePair);
  w.SetHeader(HeaderEdge::Bottom, " Press any key to continue ", viewer::kKeyLinePair);
  uint16_t shape = scr::GetCursorShape();
  w.Draw();
  HideCursor();
  w.WriteCentered(1, kTitle, 0);
  // Written after Draw, which blanks the inside. Rows absent from the table, such as 2 and 15,
  // stay empty.
  for (const HelpLine& line : kHelpLines) {
    w.WriteAt(line.Row, 2, line.Text, w.TextPair);
  }
  (void)ReadCommandKey();
  w.Erase();
  w.Release();
  // The saved word holds the two shape values in its high and low bytes.
  scr::SetCursorShape(static_cast<uint8_t>(shape >> 8), static_cast<uint8_t>(shape & 0xFF));
}
