// The list commands of the key tables: they hand the work to the movement
// rules of the list page and to the marking, removal and search operations,
// then leave the bar and the window as the loop expects them.
#include <iterator>

#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "loop/ListScreen.hpp"
#include "loop/LoopCommands.hpp"
#include "ops/Copy.hpp"
#include "ops/Marking.hpp"
#include "ops/PrintList.hpp"
#include "ops/Rename.hpp"
#include "ops/Search.hpp"
#include "picker/Picker.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/Prompt.hpp"
#include "screen/ScreenStack.hpp"

namespace {

struct Movement {
  uint8_t Scan;
  bool (*Move)(uint8_t& cursorRow);  // true when the page was redrawn
};

constexpr Movement kMovements[] = {
    {key::kHome, MoveHome},    {key::kUp, MoveUp},          {key::kPgUp, MovePageUp},
    {key::kEnd, MoveEnd},      {key::kDown, MoveDown},      {key::kPgDn, MovePageDown},
    {key::kCtrlEnd, MoveLast}, {key::kCtrlHome, MoveFirst},
};

// Ends the program when an operation took the list's last entry.
void FinishIfEmptied(ListEnd end) {
  if (end != ListEnd::kKept) {
    FinishWithMessage(EndMessage(end));
  }
}

// After F4 and F5: the bar is painted again and the list window is current.
void AfterRemoval(LoopState& s, ListEnd end) {
  FinishIfEmptied(end);
  s.LastHighlighted = nullptr;
  SetListWindow();
  scr::TextAttr = kListAttr;
}

}  // namespace

void MoveCommand(LoopState& s) {
  for (const Movement& m : kMovements) {
    if (m.Scan == s.KeyByte) {
      if (m.Move(s.CursorRow)) {
        s.LastHighlighted = nullptr;
      }
      return;
    }
  }
}

void ToggleMarkCommand(LoopState& s) {
  ToggleMark(s.CursorRow);
}

void ToggleAllCommand(LoopState& s) {
  ToggleAllMarks();
  SetListWindow();
  scr::TextAttr = kListAttr;
  DrawPage();
  s.LastHighlighted = nullptr;
}

void UnmarkAllCommand(LoopState& s) {
  UnmarkAll();
  SetListWindow();
  scr::TextAttr = kListAttr;
  DrawPage();
  s.LastHighlighted = nullptr;
}

void RemoveEntryCommand(LoopState& s) {
  FinishIfEmptied(RemoveEntry(s.CursorRow));
}

void RemoveMarkedCommand(LoopState& s) {
  AfterRemoval(s, RemoveMarked(s.CursorRow));
}

void DeleteFilesCommand(LoopState& s) {
  AfterRemoval(s, DeleteFiles(s.CursorRow));
}

void CopyCommand(LoopState& s) {
  Copier().Run(PickDirectory);
  s.KeyByte = 0;
  s.LastHighlighted = nullptr;
  SetListWindow();
  scr::TextAttr = kListAttr;
}

void SearchCommand(LoopState& s) {
  SearchPrompt(s.CursorRow);
}

// The cached copy is looked up while it still has the old name, and takes
// the new one with the entry.
void RenameCommand(LoopState& s) {
  ListNode* cached = FindCachedEntry(PackedOf(ListCurrent));
  RenameEntry(ListCurrent, CurDir);
  if (cached != nullptr) {
    PackedOf(cached).SetName(PackedOf(ListCurrent).Name());
  }
  SetListWindow();
  scr::TextAttr = kListAttr;
  DrawEntryLine(ListCurrent, s.CursorRow);
  HideCursor();
  s.LastHighlighted = nullptr;
}

void PrintListCommand(LoopState&) {
  if (!PushScreen()) {
    return;
  }
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::TextAttr = 0x0E;
  TopRowText(kPrintingText);
  PrintList();
  PopScreen(true);
  SetListWindow();
  scr::TextAttr = kListAttr;
}

void ToggleFindCommand(LoopState&) {
  ToggleFindOnReturn();
  scr::WriteText("\a");
}

void ToggleNamesCommand(LoopState& s) {
  ToggleLongNames();
  DrawListHeading();
  SetListWindow();
  scr::TextAttr = kListAttr;
  DrawPage();
  s.LastHighlighted = nullptr;
}

void ToggleSortOrderCommand(LoopState&) {
  ToggleSortOrder();
  ShowSortOrder();
}
