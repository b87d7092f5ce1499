// Marking and taking entries out of the list. Nothing here touches the disk:
// Ctrl-A and F4 only unlink entries from the main list (the directory cache
// keeps its copies, since the files still exist). The page globals follow
// every removal so that the invariants of the list page hold afterwards:
// PageTop..PageBottom is a run of at most 18 entries, LastRow counts them and
// ListCurrent lies in it on the bar's row.
#include "ops/Marking.hpp"

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/PagedList.hpp"
#include "screen/Prompt.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"

namespace {}  // namespace

std::string_view EndMessage(ListEnd end) {
  switch (end) {
    case ListEnd::kAllRemoved:
      return kAllRemovedText;
    case ListEnd::kAllDeleted:
      return kAllDeletedText;
    case ListEnd::kKept:
      break;
  }
  return {};
}

bool NoneMarked() {
  for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
    if (PackedOf(n).Marked()) {
      return false;
    }
  }
  return true;
}

void ToggleMark(uint8_t cursorRow) {
  PackedEntry& e = PackedOf(ListCurrent);
  if (IsDir(e)) {
    scr::Beep();
    return;
  }
  e.SetMarked(!e.Marked());
  SetListWindow();
  scr::TextAttr = kListAttr;
  DrawEntryLine(ListCurrent, cursorRow);
  HighlightRow(cursorRow);
}

void ToggleAllMarks() {
  for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
    PackedOf(n).SetMarked(!PackedOf(n).Marked());
  }
}

void UnmarkAll() {
  for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
    PackedOf(n).SetMarked(false);
  }
}

ListEnd RemoveEntry(uint8_t& cursorRow) {
  if (ListHead == ListTail) {
    return ListEnd::kAllRemoved;
  }
  MainPage(cursorRow).CloseUpCurrent();
  DeleteCurrentEntry();
  ShowFileCount();
  return ListEnd::kKept;
}

bool AskYesNo(std::string_view question) {
  DrawTemplate(MessageBox, true);
  scr::TextAttr = 0x0F;
  scr::GotoXY(20, 13);
  scr::WriteText("\a");
  scr::WriteText(question);
  return ReadOneOf("YN") == 'Y';
}

void TakeOutOfList(ListNode*& entry) {
  uint8_t row = 1;  // the move touches no row
  MainPage(row).Forget(entry);
  DeleteListEntry(entry);
}

void RepaintAfterRemoval(uint8_t& cursorRow) {
  ShowFileCount();
  SetListWindow();
  scr::TextAttr = kListAttr;
  DrawPage();
  cursorRow = 1;
  ListNode* n = PageTop;
  while (n != nullptr && n != ListCurrent && n != PageBottom) {
    n = n->Next;
    ++cursorRow;
  }
  if (n != ListCurrent) {
    PlaceCursorOnRow(cursorRow);
  }
  ClearRowsFrom(LastRow + 1);
}

WalkEnd WalkChosenFiles(const std::function<WalkStep(ListNode*)>& visit) {
  const bool everyFile = NoneMarked();
  ListNode* n = ListHead;
  while (n != nullptr) {
    const PackedEntry& e = PackedOf(n);
    if (IsDir(e) || !(e.Marked() || everyFile)) {
      n = n->Next;
      continue;
    }
    switch (visit(n)) {
      case WalkStep::kNext:
        n = n->Next;
        continue;
      case WalkStep::kStop:
        return WalkEnd::kStopped;
      case WalkStep::kTakeOut:
        break;
    }
    // Taking the tail out leaves n on the new tail, which was visited already.
    const bool wasTail = n == ListTail;
    TakeOutOfList(n);
    if (ListHead == nullptr) {
      return WalkEnd::kEmptied;
    }
    if (wasTail) {
      break;
    }
  }
  return WalkEnd::kDone;
}

ListEnd RemoveMarked(uint8_t& cursorRow) {
  if (NoneMarked()) {
    ShowErrorLine(kNothingToRemove);
    SetListWindow();
    return ListEnd::kKept;
  }
  if (!PushScreen()) {
    return ListEnd::kKept;
  }
  bool yes = AskYesNo(kRemoveQuestion);
  PopScreen(true);
  if (!yes) {
    return ListEnd::kKept;
  }
  // Something is marked, so the walk visits exactly the marked files.
  if (WalkChosenFiles([](ListNode*) { return WalkStep::kTakeOut; }) == WalkEnd::kEmptied) {
    return ListEnd::kAllRemoved;
  }
  RepaintAfterRemoval(cursorRow);
  return ListEnd::kKept;
}
