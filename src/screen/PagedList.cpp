// The moves and drawing shared by every list shown a page at a time. The bar
// and the scroll marks are attribute and character bytes written straight
// into video memory; entry lines go through the owner's DrawLine in the
// windowed text output.
#include "screen/PagedList.hpp"

#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ScreenStack.hpp"

namespace {

constexpr uint8_t kBarAttr = 0x70;
constexpr uint8_t kFrameAttr = 0x05;

// Row and column count from 1, and a cell is a character byte followed by its attribute byte, so
// row 1, column 3 starts at offset 4.
uint8_t* Cell(int row, int col) {
  return ScreenMemory + (row - 1) * scr::kCols * 2 + (col - 1) * 2;
}

void PutMark(int row, int col, bool shown, uint8_t ch) {
  uint8_t* c = Cell(row, col);
  c[0] = shown ? ch : ' ';
  c[1] = shown ? kBarAttr : kFrameAttr;
}

}  // namespace

void PagedList::DrawPage() {
  Layout.UseWindow();
  scr::TextAttr = Layout.EntryAttr;
  int row = 0;
  for (ListNode* n = Top; n != nullptr && row < Layout.Rows; n = n->Next) {
    ++row;
    Layout.DrawLine(n, row);
    Bottom = n;
    Shown = static_cast<uint8_t>(row);
  }
  scr::TextAttr = Layout.EntryAttr;
}

// The rows are relative to the current window, so the list's window must already be in use; a
// start past the last row clears nothing.
void PagedList::ClearRowsFrom(int row) const {
  for (int r = row; r <= Layout.Rows; ++r) {
    scr::GotoXY(1, r);
    scr::ClrEol();
  }
}

// Converts the window row to a screen row: with ScreenTop 5, row 1 is screen row 5, and columns 3
// to 61 make 59 cells.
void PagedList::PaintBar(int row, bool on) const {
  scr::SetAttrs(row + Layout.ScreenTop - 1, Layout.BarLeft, Layout.BarRight - Layout.BarLeft + 1,
                on ? kBarAttr : Layout.EntryAttr);
  DrawScrollMarks();
}

void PagedList::DrawScrollMarks() const {
  PutMark(Layout.ScreenTop, Layout.MarkColumn, Top != Head, 0x18);
  PutMark(Layout.ScreenTop + Layout.Rows - 1, Layout.MarkColumn, Bottom != Tail, 0x19);
}

void PagedList::AlignToBottom() {
  Top = Bottom;
  for (int i = 0; i < Layout.Rows - 1 && Top != Head; ++i) {
    Top = Top->Prev;
  }
}

// A short page pulls the bar up: with Row 10 and four entries on the page, the walk stops at
// Bottom after three steps and Row becomes 4.
void PagedList::PlaceOnRow() {
  Current = Top;
  int steps = 0;
  while (Current != Bottom && steps < Row - 1) {
    Current = Current->Next;
    ++steps;
  }
  Row = static_cast<uint8_t>(steps + 1);
}

bool PagedList::ToTopRow() {
  if (Row != 1) {
    PaintBar(Row, false);
    Current = Top;
    Row = 1;
  }
  return false;
}

bool PagedList::ToLastRow() {
  if (Row != Shown) {
    PaintBar(Row, false);
    Current = Bottom;
    Row = Shown;
  }
  return false;
}

bool PagedList::Up() {
  if (Current == Head) {
    return false;
  }
  if (Current != Top) {
    Current = Current->Prev;
    PaintBar(Row, false);
    --Row;
    return false;
  }
  Layout.UseWindow();
  // Unpainted before the scroll, because InsLine would carry the bar's attributes down to row 2
  // with the old line.
  PaintBar(Row, false);
  scr::GotoXY(1, 1);
  scr::InsLine();
  Current = Current->Prev;
  Top = Current;
  // A page with room left grows by a row and keeps its Bottom; on a full page the last line was
  // pushed out, so Bottom steps back.
  if (Shown < Layout.Rows) {
    ++Shown;
  } else {
    Bottom = Bottom->Prev;
  }
  Layout.DrawLine(Current, 1);
  return false;
}

bool PagedList::Down() {
  if (Current == Tail) {
    return false;
  }
  if (Current != Bottom) {
    Current = Current->Next;
    PaintBar(Row, false);
    ++Row;
    return false;
  }
  Layout.UseWindow();
  PaintBar(Row, false);
  scr::GotoXY(1, 1);
  scr::DelLine();
  Current = Current->Next;
  Bottom = Current;
  Top = Top->Next;
  // Drawing on the last row relies on a full page here; Shown and Row stay as they are.
  Layout.DrawLine(Current, Layout.Rows);
  return false;
}

bool PagedList::PageUp() {
  if (Top == Head) {
    return ToTopRow();
  }
  // The old first entry becomes the last: with 18 rows and Top on entry 19, the new page runs from
  // entry 2 to 19.
  Bottom = Top;
  AlignToBottom();
  DrawPage();
  PlaceOnRow();
  return true;
}

bool PagedList::PageDown() {
  if (Bottom == Tail) {
    return ToLastRow();
  }
  // With 40 entries and 18 rows, pages run 1-18, 18-35, 35-40; the last fills six rows, so old
  // lines from row 7 on are cleared.
  Top = Bottom;
  DrawPage();
  ClearRowsFrom(Shown + 1);
  PlaceOnRow();
  return true;
}

bool PagedList::First() {
  if (Top == Head) {
    return ToTopRow();
  }
  Row = 1;
  Current = Top = Head;
  DrawPage();
  return true;
}

bool PagedList::Last() {
  if (Bottom == Tail) {
    return ToLastRow();
  }
  Current = Bottom = Tail;
  AlignToBottom();
  DrawPage();
  // Read only after DrawPage, which sets Shown to the row where Tail landed.
  Row = Shown;
  return true;
}

void PagedList::JumpTo(ListNode* n, int row) {
  Current = n;
  if (row > Layout.Rows) {
    Top = n;
    DrawPage();
    Current = Top;
    Row = 1;
    ClearRowsFrom(Shown + 1);
  } else {
    // Row must still hold the old bar row here, so it is unpainted before Row changes.
    PaintBar(Row, false);
    Row = static_cast<uint8_t>(row);
  }
}

void PagedList::RedrawFromHead() {
  Row = 1;
  Current = Top = Head;
  DrawPage();
}

void PagedList::Forget(ListNode* n) {
  // Reads n's links, so n must still be in the list; for a sole entry the result is null.
  ListNode* next = n == Tail ? n->Prev : n->Next;
  if (n == Current) {
    Current = next;
  }
  if (n == Top) {
    Top = next;
  }
}

// The neighbours are taken from Current's links, so this must run before the entry is unlinked.
void PagedList::CloseUpCurrent() {
  Layout.UseWindow();
  scr::TextAttr = Layout.EntryAttr;
  scr::GotoXY(1, Row);
  scr::DelLine();
  if (Current == Top) {
    Top = Current == Tail ? Tail->Prev : Top->Next;
  }
  if (Current == Tail) {
    Bottom = Current->Prev;
    if (Shown > 1) {
      --Shown;
      ClearRowsFrom(Shown + 1);
      if (Row > 1) {
        --Row;
      }
    } else {
      Layout.DrawLine(Bottom, 1);
    }
  } else if (Bottom != Tail) {
    Bottom = Bottom->Next;
    Layout.DrawLine(Bottom, Layout.Rows);
  } else if (Shown > 1) {
    // DelLine has already moved the lower lines up: removing the third of five entries leaves four
    // rows, with the bar still on row 3.
    --Shown;
  }
}

bool PagedList::MoveByKey(uint8_t scan, bool& redrawn) {
  struct Binding {
    uint8_t Scan;
    bool (PagedList::*Move)();
  };
  static constexpr Binding kMoves[] = {
      {key::kHome, &PagedList::ToTopRow}, {key::kUp, &PagedList::Up},
      {key::kPgUp, &PagedList::PageUp},   {key::kEnd, &PagedList::ToLastRow},
      {key::kDown, &PagedList::Down},     {key::kPgDn, &PagedList::PageDown},
      {key::kCtrlEnd, &PagedList::Last},  {key::kCtrlHome, &PagedList::First},
  };
  for (const Binding& b : kMoves) {
    if (b.Scan == scan) {
      // Written only on a match; for other keys redrawn keeps the caller's value.
      redrawn = (this->*b.Move)();
      return true;
    }
  }
  return false;
}
