// The commands the list screen holds itself: the help page, the memory box,
// the sort prompt, the shell, and the exit that leaves the user in the listed
// directory.
#include <cstdio>
#include <string>

#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "loop/LoopCommands.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "scan/Sort.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/PagedList.hpp"
#include "screen/Prompt.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"
#include "shell/Shell.hpp"

namespace {

constexpr uint8_t kPromptAttr = 0x0E;
// The answers the sort prompt takes: 'A' aborts, and the others are handed to SortList as the sort
// key.
constexpr char kSortLetters[] = "ADENST";

// One row of the memory box at column 6: left corner or bar, 67 fill
// characters, right corner or bar.
void BoxRow(int row, char left, char fill, char right) {
  scr::GotoXY(6, row);
  scr::WriteText(std::string(1, left) + std::string(67, fill) + std::string(1, right));
}

}  // namespace

void HelpCommand(LoopState& s) {
  if (!PushScreen()) {
    return;
  }
  DrawTemplate(HelpScreen, true);
  // F10 arrives as 0 and then 68, so the 0 is passed over and the scan code ends the help. The
  // byte is not stored in KeyByte, so closing the help does not end CommandLoop as well.
  while (static_cast<uint8_t>(scr::ReadKey()) != kEndByte) {
  }
  s.KeyByte = 0;
  PopScreen(true);
  SetListWindow();
  scr::TextAttr = kListAttr;
}

void MemoryCommand(LoopState&) {
  if (!PushScreen()) {
    return;
  }
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::TextAttr = kPromptAttr;
  BoxRow(8, '\xC9', '\xCD', '\xBB');
  BoxRow(9, '\xBA', ' ', '\xBA');
  BoxRow(10, '\xC8', '\xCD', '\xBC');
  scr::GotoXY(8, 9);
  scr::TextColor(15);
  scr::TextBackground(0);
  scr::WriteText("\a");
  scr::WriteText(RealText(static_cast<double>(dos::MaxAvail()), 0) +
                 " bytes free.  Press \xC4\xD9 to continue.");
  while (scr::ReadKey() != '\r') {
  }
  scr::TextAttr = kListAttr;
  PopScreen(true);
}

void SortCommand(LoopState& s) {
  // Equal ends mean there are not two entries to put in order, so no prompt is shown.
  if (ListHead == ListTail) {
    return;
  }
  if (!PushScreen()) {
    return;
  }
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::TextAttr = kPromptAttr;
  TopRowText("Sort by [N]ame, [E]xtension, [D]ate, [S]ize, [T]ime, or [A]bort");
  // Kept in a local, not in KeyByte: the 'D' for date is 68, the value that ends CommandLoop.
  char letter = ReadOneOf(kSortLetters);
  if (letter == 'A') {
    PopScreen(true);
    SetListWindow();
  } else {
    TopRowText("Sorting . . .");
    scr::TextAttr = kListAttr;
    scr::Tick();
    (void)SortList(ListHead, letter, SortOrder);
    PopScreen(true);
    SetListWindow();
    // The sort can leave ListCurrent on the same node, and CommandLoop paints the bar only when
    // that pointer differs from LastHighlighted. Clearing it forces the repaint after the page is
    // redrawn.
    s.LastHighlighted = nullptr;
    MainPage(s.CursorRow).RedrawFromHead();
  }
  s.KeyByte = 0;
  scr::TextAttr = kListAttr;
}

void ShellCommand(LoopState&) {
  std::string shellError;
  ShowNormalCursor();
  ShellToDos("", "", shellError);
  HideCursor();
  if (!shellError.empty()) {
    ShowErrorLine(shellError);
  }
}

void ExitAndChangeDirCommand(LoopState& s) {
  // Set first, so that a normal return ends CommandLoop and RunListScreen goes on to free the
  // lists and clear the screen.
  s.KeyByte = kEndByte;
  // Must precede ChDir and WriteCdFile, which both get the trimmed form: "C:\A\" becomes "C:\A",
  // while a root keeps its backslash.
  TrimCurDir();
  dos::ChDir(CurDir);
  if (int err = dos::DosError(); err != 0) {
    // The terminal is given back before printing, so the message lands on the ordinary screen. The
    // DOS error then becomes the exit code.
    scr::EndFullScreen();
    std::fprintf(stderr, "Cannot change to %s: DOS error %d\n", CurDir.c_str(), err);
    dos::Halt(err);
  }
  // An empty result means success; otherwise the text is the message to print, and the program
  // ends with code 1.
  if (const std::string failure = dos::WriteCdFile(CurDir); !failure.empty()) {
    scr::EndFullScreen();
    std::fprintf(stderr, "%s\n", failure.c_str());
    dos::Halt(1);
  }
}
