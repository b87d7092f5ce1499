// A list shown a page at a time in a text window: the list's ends, the entry
// under the bar, the run of entries drawn on the page and the bar's row, with
// the eight movement keys. The fields belong to the list's owner (the main
// list's globals, the picker's state); a PagedList is a view over them that
// the owner makes when it moves or draws, together with the layout of its
// window. Moving within the page only unpaints the old bar row; moving off
// the page by one line scrolls the window with InsLine / DelLine and draws
// the one new line; paging redraws the page. Pages overlap by one entry in
// both directions. The owner paints the bar again when Current changed.
#pragma once

#include <cstdint>

#include "core/List.hpp"

// Where a list's page lies on the screen and how one entry is drawn.
struct PageLayout {
  int Rows;                                // rows of the window, the page's length
  int ScreenTop;                           // screen row of the window's row 1
  int BarLeft;                             // first screen column the bar colours
  int BarRight;                            // last screen column the bar colours
  int MarkColumn;                          // screen column of the two scroll marks
  uint8_t EntryAttr;                       // attribute of entry lines
  void (*UseWindow)();                     // makes the list's window current
  void (*DrawLine)(ListNode* n, int row);  // clears window row `row` and draws n there
};

class PagedList {
 public:
  PagedList(const PageLayout& layout, ListNode*& head, ListNode*& tail, ListNode*& current,
            ListNode*& top, ListNode*& bottom, uint8_t& shown, uint8_t& row)
      : Layout(layout),
        Head(head),
        Tail(tail),
        Current(current),
        Top(top),
        Bottom(bottom),
        Shown(shown),
        Row(row) {}

  // Draws from Top down until the window's last row or the list's end,
  // setting Bottom and Shown; rows below Shown are untouched.
  void DrawPage();
  void ClearRowsFrom(int row) const;      // clears window rows row..Rows
  void PaintBar(int row, bool on) const;  // bar (on) or entry colour on a row, then the marks
  void DrawScrollMarks() const;           // up mark on the first row, down mark on the last
  void AlignToBottom();                   // Top up to Rows - 1 entries before Bottom
  void PlaceOnRow();                      // Current on row Row of the page, or its last

  // The moves; each returns true when the page was redrawn.
  bool Up();
  bool Down();
  bool PageUp();
  bool PageDown();
  bool ToTopRow();   // Home
  bool ToLastRow();  // End
  bool First();      // Ctrl-Home
  bool Last();       // Ctrl-End
  // The bar on n, which lies `row` rows down from Top (past the page when
  // row > Rows): on the page only the old bar row is unpainted; past it the
  // page is drawn from n and the rows below it cleared.
  void JumpTo(ListNode* n, int row);
  // The page drawn again from Head with the bar on its first row, as after
  // the list was reordered.
  void RedrawFromHead();
  // Before n leaves the list: the bar's entry and the page's first entry move
  // on to what takes n's place (the next entry, or the previous at the tail).
  // Nothing is drawn.
  void Forget(ListNode* n);
  // Before the bar's entry leaves the list: its row is taken out of the
  // window and the page closes up (the entry below the page drawn on the last
  // row, or, at the list's end, the bar one row up). The caller then takes
  // the entry out of the list, which puts Current on its successor.
  void CloseUpCurrent();
  // Runs the move of a movement scan code (Home, Up, PgUp, End, Down, PgDn,
  // Ctrl-End, Ctrl-Home); false when the code is not one, with nothing done.
  [[nodiscard]] bool MoveByKey(uint8_t scan, bool& redrawn);

  const PageLayout& Layout;
  ListNode*& Head;     // first node
  ListNode*& Tail;     // last node
  ListNode*& Current;  // the entry under the bar
  ListNode*& Top;      // first entry drawn on the page
  ListNode*& Bottom;   // last entry drawn on the page
  uint8_t& Shown;      // rows drawn, the row of Bottom
  uint8_t& Row;        // window row of the bar
};
