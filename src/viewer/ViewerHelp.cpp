// The viewer's help window: a framed window over nearly the whole screen
// listing the keys, shown until a key is pressed, then erased so that the
// viewer's screen comes back.
#include "viewer/ViewerHelp.hpp"

#include <string>

#include "platform/Screen.hpp"
#include "viewer/Toolkit.hpp"
#include "viewer/ViewerFrame.hpp"

namespace {

struct HelpLine {
  int Row;
  std::string_view Text;
};

constexpr std::string_view kTitle = "VIEW UTILITY KEY DEFINITIONS";

// Rows and texts inside the window, written from its second column.
const std::string kDownLine = std::string(8, ' ') + '\x19' +
                              " - Scroll Down                 Alt-M - Mark block";
const std::string kUpLine = std::string(8, ' ') + '\x18' +
                            " - Scroll Up                   Alt-U - Unmark Block";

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

void HelpWindow(uint8_t /*unitCode*/, void* /*caller*/, uint16_t /*helpIndex*/) {
}
