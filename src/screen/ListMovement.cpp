// The eight movement keys of the list page. Moving within the page only
// unpaints the old bar row; moving off the page by one line scrolls the
// ListWindow with InsLine / DelLine and draws the one new line; paging
// redraws the page. Pages overlap by one entry in both directions.

#include "core/EntryList.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"

namespace {

// Bar to row 1 (Home): false, the page stays.
bool ToTopRow(uint8_t& cursorRow) {
  if (cursorRow != 1) {
    UnhighlightRow(cursorRow);
    ListCurrent = PageTop;
    cursorRow = 1;
  }
  return false;
}

// Bar to the page's last row (End).
bool ToLastRow(uint8_t& cursorRow) {
  if (cursorRow != LastRow) {
    UnhighlightRow(cursorRow);
    ListCurrent = PageBottom;
    cursorRow = LastRow;
  }
  return false;
}

}  // namespace

bool MoveUp(uint8_t& cursorRow) {
  if (ListCurrent == ListHead) {
    return false;
  }
  if (ListCurrent != PageTop) {
    ListCurrent = ListCurrent->Prev;
    UnhighlightRow(cursorRow);
    --cursorRow;
    return false;
  }
  SetListWindow();
  UnhighlightRow(cursorRow);
  scr::GotoXY(1, 1);
  scr::InsLine();
  ListCurrent = ListCurrent->Prev;
  PageTop = ListCurrent;
  if (LastRow < kPageSize) {
    ++LastRow;
  } else {
    PageBottom = PageBottom->Prev;
  }
  DrawEntryLine(ListCurrent, 1);
  return false;
}

bool MoveDown(uint8_t& cursorRow) {
  if (ListCurrent == ListTail) {
    return false;
  }
  if (ListCurrent != PageBottom) {
    ListCurrent = ListCurrent->Next;
    UnhighlightRow(cursorRow);
    ++cursorRow;
    return false;
  }
  SetListWindow();
  UnhighlightRow(cursorRow);
  scr::GotoXY(1, 1);
  scr::DelLine();
  ListCurrent = ListCurrent->Next;
  PageBottom = ListCurrent;
  PageTop = PageTop->Next;
  DrawEntryLine(ListCurrent, kPageSize);
  return false;
}

bool MovePageUp(uint8_t& cursorRow) {
  if (PageTop == ListHead) {
    return ToTopRow(cursorRow);
  }
  PageBottom = PageTop;
  AlignPageToBottom();
  ListCurrent = PageTop;
  DrawPage();
  PlaceCursorOnRow(cursorRow);
  return true;
}

bool MovePageDown(uint8_t& cursorRow) {
  if (PageBottom == ListTail) {
    return ToLastRow(cursorRow);
  }
  PageTop = PageBottom;
  DrawPage();
  ClearRowsFrom(LastRow + 1);
  PlaceCursorOnRow(cursorRow);
  return true;
}

bool MoveHome(uint8_t& cursorRow) {
  return ToTopRow(cursorRow);
}
bool MoveEnd(uint8_t& cursorRow) {
  return ToLastRow(cursorRow);
}

bool MoveFirst(uint8_t& cursorRow) {
  if (PageTop == ListHead) {
    return ToTopRow(cursorRow);
  }
  cursorRow = 1;
  ListCurrent = ListHead;
  PageTop = ListHead;
  DrawPage();
  return true;
}

bool MoveLast(uint8_t& cursorRow) {
  if (PageBottom == ListTail) {
    return ToLastRow(cursorRow);
  }
  ListCurrent = ListTail;
  PageBottom = ListTail;
  AlignPageToBottom();
  DrawPage();
  cursorRow = LastRow;
  return true;
}

bool HandleMovementKey(uint8_t scanCode, uint8_t& cursorRow) {
  struct Binding {
    uint8_t Scan;
    bool (*Move)(uint8_t&);
  };
  static constexpr Binding kMoves[] = {
      {key::kHome, MoveHome},    {key::kUp, MoveUp},          {key::kPgUp, MovePageUp},
      {key::kEnd, MoveEnd},      {key::kDown, MoveDown},      {key::kPgDn, MovePageDown},
      {key::kCtrlEnd, MoveLast}, {key::kCtrlHome, MoveFirst},
  };
  for (const Binding& b : kMoves) {
    if (b.Scan == scanCode) {
      b.Move(cursorRow);
      return true;
    }
  }
  return false;
}
