// The list page. PageTop..PageBottom is the run of at most 18 entries shown
// in the ListWindow, ListCurrent the entry on row CursorRow under the bar.
// The bar and the scroll marks are attribute and character bytes written
// straight into video memory; entry lines and the status panel go through
// the windowed text output. The command loop paints the bar whenever
// ListCurrent has changed, so the movement keys only unpaint the old row.
#include "screen/ListDisplay.hpp"

#include <algorithm>
#include <string_view>

#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Screen.hpp"
#include "screen/ScreenStack.hpp"

CursorShapeRecord CursorShapes;
std::string SearchText(40, ' ');

namespace {

constexpr uint8_t kFrameAttr = 0x05;
constexpr uint8_t kLabelAttr = 0x0B;
constexpr uint8_t kHiddenBit = 0x02;

uint8_t* Cell(int row, int col) {
  return ScreenMemory + (row - 1) * scr::kCols * 2 + (col - 1) * 2;
}

void PaintBar(int row, uint8_t attr) {
  uint8_t* c = Cell(row + kListTop - 1, kListLeft + 1);
  for (int col = kListLeft + 1; col <= kListRight; ++col, c += 2) {
    c[1] = attr;
  }
}

void PutMark(int row, bool shown, uint8_t ch) {
  uint8_t* c = Cell(row, 1);
  c[0] = shown ? ch : ' ';
  c[1] = shown ? kBarAttr : kFrameAttr;
}

// The list's name form of a directory name: base padded to 9, then the extension.
std::string ListNameForm(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) {
    return name;
  }
  return Pad(name.substr(0, dot), 9, false, ' ') + name.substr(dot + 1);
}

ListNode* FindByName(const std::string& name) {
  for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
    if (TrimTrailingBlanks(EntryOf(n).Name.View()) == name) {
      return n;
    }
  }
  return nullptr;
}

void WriteStatusPanel() {
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::TextAttr = kListAttr;
  scr::WriteAt(CompareDate, 5, 68, scr::TextAttr);
  scr::Window(63, 13, 80, 22);
  scr::ClrScr();
  scr::WriteText(CurDir + (PatternList.empty() ? CurPattern : PatternList));
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::WriteAt(kVersion, 1, 40, scr::TextAttr);
}

}  // namespace

void InitCursorShapes() {
  const bool mono = (scr::EquipmentWord() & 0x30) == 0x30;
  CursorShapes.End = mono ? 12 : 7;
  CursorShapes.Hidden = 0x20;
  CursorShapes.InsertStart = mono ? 6 : 3;
  CursorShapes.UnderlineStart = mono ? 11 : 6;
  CursorShapes.CurrentStart = CursorShapes.UnderlineStart;
}

void SetCursorShape(uint8_t start, uint8_t end) {
  scr::SetCursorShape(start, end);
}
void HideCursor() {
  SetCursorShape(CursorShapes.Hidden, CursorShapes.Hidden);
}
void ShowNormalCursor() {
  SetCursorShape(CursorShapes.CurrentStart, CursorShapes.End);
}

void SetListWindow() {
  scr::Window(kListLeft, kListTop, kListRight, kListBottom);
}

void DrawEntryLine(ListNode* entry, int row) {
  // The line is composed whole and written once: the cleared row with the
  // fields in place, in the current attribute.
  const scr::WindowRect w = scr::GetWindow();
  std::string line(static_cast<std::size_t>(w.Right - w.Left + 1), ' ');
  const auto put = [&line](std::string_view text, int col) {
    const auto at = static_cast<std::size_t>(col - 1);
    if (at < line.size()) {
      line.replace(at, std::min(text.size(), line.size() - at), text.substr(0, line.size() - at));
    }
  };
  const DirEntry& e = EntryOf(entry);
  if (e.Marked) {
    put(std::string_view("\x10", 1), 6);
  }
  put(e.Name.View(), 7);
  put(e.SizeText.View(), 24);
  if ((e.Attr & kHiddenBit) != 0) {
    put(" H", 24 + e.SizeText.Len);
  }
  put(e.DateText.View(), 40);
  put(e.TimeText.View(), 52);
  scr::WriteAt(line, w.Top + row - 1, w.Left, scr::TextAttr);
}

void DrawPage() {
  SetListWindow();
  scr::TextAttr = kListAttr;
  int row = 0;
  for (ListNode* n = PageTop; n != nullptr && row < kPageSize; n = n->Next) {
    ++row;
    DrawEntryLine(n, row);
    PageBottom = n;
    LastRow = static_cast<uint8_t>(row);
  }
  scr::TextAttr = kListAttr;
}

void ClearRowsFrom(int row) {
  for (int r = row; r <= kPageSize; ++r) {
    scr::GotoXY(1, r);
    scr::ClrEol();
  }
}

void HighlightRow(int row) {
  PaintBar(row, kBarAttr);
  DrawScrollMarks();
}

void UnhighlightRow(int row) {
  PaintBar(row, kListAttr);
  DrawScrollMarks();
}

void DrawScrollMarks() {
  PutMark(kListTop, PageTop != ListHead, 0x18);
  PutMark(kListBottom, PageBottom != ListTail, 0x19);
}

void AlignPageToBottom() {
  PageTop = PageBottom;
  for (int i = 0; i < kPageSize - 1 && PageTop != ListHead; ++i) {
    PageTop = PageTop->Prev;
  }
}

void PlaceCursorOnRow(uint8_t& row) {
  ListCurrent = PageTop;
  int steps = 0;
  while (ListCurrent != PageBottom && steps < row - 1) {
    ListCurrent = ListCurrent->Next;
    ++steps;
  }
  row = static_cast<uint8_t>(steps + 1);
}

void ShowFileCount() {
  const scr::WindowRect w = scr::GetWindow();
  const uint8_t attr = scr::TextAttr;
  scr::Window(1, 1, scr::kCols, scr::kRows);
  const std::string text =
      Pad(std::to_string(ListCount), 8, true, ' ') + " File" + (ListCount != 1 ? "s" : " ");
  scr::WriteAt(text, 22, 65, kLabelAttr);
  scr::SetWindow(w);
  scr::TextAttr = attr;
}

void ShowSortOrder() {
  scr::Window(67, 9, 80, 9);
  scr::WriteText(SortOrder != 0 ? "Ascending" : "Desending");
  SetListWindow();
}

void RefreshListScreen() {
  WriteStatusPanel();
  ShowFileCount();
  HideCursor();
  ShowSortOrder();
  ListCurrent = ListHead;
  if (!ReturnName.empty() && FindOnReturn) {
    ListNode* found = FindByName(ListNameForm(ReturnName));
    ReturnName.clear();
    ListCurrent = found != nullptr ? found : ListHead;
  }
  PageTop = ListCurrent;
  SearchText.assign(40, ' ');
  DrawPage();
}
