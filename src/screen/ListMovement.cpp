// The main list's page as a PagedList over the EntryList members, and its
// eight movement keys. The loop keeps the bar's row; each move takes it.

#include "core/EntryList.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/PagedList.hpp"

namespace {

const PageLayout kListLayout{
    kPageSize, kListTop, kListLeft + 1, kListRight, 1, kListAttr, SetListWindow, DrawEntryLine,
};

}  // namespace

PagedList MainPage(uint8_t& cursorRow) {
  return PagedList(kListLayout, ListHead, ListTail, ListCurrent, PageTop, PageBottom, LastRow,
                   cursorRow);
}

bool MoveUp(uint8_t& cursorRow) {
  return MainPage(cursorRow).Up();
}
bool MoveDown(uint8_t& cursorRow) {
  return MainPage(cursorRow).Down();
}
bool MovePageUp(uint8_t& cursorRow) {
  return MainPage(cursorRow).PageUp();
}
bool MovePageDown(uint8_t& cursorRow) {
  return MainPage(cursorRow).PageDown();
}
bool MoveHome(uint8_t& cursorRow) {
  return MainPage(cursorRow).ToTopRow();
}
bool MoveEnd(uint8_t& cursorRow) {
  return MainPage(cursorRow).ToLastRow();
}
bool MoveFirst(uint8_t& cursorRow) {
  return MainPage(cursorRow).First();
}
bool MoveLast(uint8_t& cursorRow) {
  return MainPage(cursorRow).Last();
}

bool HandleMovementKey(uint8_t scanCode, uint8_t& cursorRow) {
  bool redrawn = false;
  return MainPage(cursorRow).MoveByKey(scanCode, redrawn);
}
