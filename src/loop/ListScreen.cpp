// The list screen's life: take the terminal, draw the main screen with the
// status panel and the first page, run the command loop, then free the
// lists, empty the directory cache and give the terminal back.
// FinishWithMessage is the way out when the list has become empty.
#include "loop/ListScreen.hpp"

#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "loop/CommandLoop.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "screen/LineEditor.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"

namespace {

constexpr uint8_t kBoxTextAttr = 0x0F;

// Takes the terminal; without one the program says so and ends.
void TakeScreenOrEnd() {
  scr::RequireFullScreen();
  // The adapter type (colour or monochrome) is known once the screen is taken.
  InitCursorShapes();
  InitScreenStack();
}

void ClearWholeScreen() {
  ShowNormalCursor();
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::ClrScr();
}

}  // namespace

void RunListScreen() {
  TakeScreenOrEnd();
  DrawTemplate(MainScreen, true);
  if (LongNames) {
    DrawListHeading();
  }
  SetArrowsLeaveField(false);
  RefreshListScreen();
  ClearRowsFrom(LastRow + 1);
  CommandLoop();
  FreeAllLists();
  ClearWholeScreen();
  scr::EndFullScreen();
}

void FinishWithMessage(std::string_view text) {
  DrawTemplate(MessageBox, true);
  scr::Window(16, 12, 65, 14);
  scr::TextAttr = kBoxTextAttr;
  scr::GotoXY(static_cast<int>(50 - text.size()) / 2 + 1, 1);
  scr::WriteText("\a");
  scr::WriteText(text);
  scr::GotoXY(12, 3);
  scr::WriteText("Press Any Key to Continue!");
  scr::Window(1, 1, scr::kCols, scr::kRows);
  (void)scr::ReadKey();
  while (scr::KeyPressed()) {
    (void)scr::ReadKey();
  }
  scr::ClrScr();
  ShowNormalCursor();
  dos::Halt(0);
}
