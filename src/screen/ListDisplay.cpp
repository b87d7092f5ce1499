// The list page. PageTop..PageBottom is the run of at most 18 entries shown
// in the ListWindow, ListCurrent the entry on row CursorRow under the bar.
// The bar and the scroll marks are attribute and character bytes written
// straight into video memory; entry lines and the status panel go through
// the windowed text output. The command loop paints the bar whenever
// ListCurrent has changed, so the movement keys only unpaint the old row.
#include "screen/ListDisplay.hpp"

#include <algorithm>
#include <string_view>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Screen.hpp"
#include "screen/PagedList.hpp"
#include "screen/ScreenStack.hpp"

ListPageState ListPage;

namespace {

constexpr uint8_t kLabelAttr = 0x0B;
constexpr uint8_t kHiddenBit = 0x02;

// The long-name view's row: the mark in the window's first column, the name
// from the second up to the size field (column 24).
constexpr int kLongMarkCol = 1;
constexpr int kLongNameCol = 2;
constexpr int kLongNameCells = 22;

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
    if (TrimTrailingBlanks(PackedOf(n).Name().View()) == name) {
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
void ShowEditCursor(bool insert) {
  CursorShapes.CurrentStart = insert ? CursorShapes.InsertStart : CursorShapes.UnderlineStart;
  ShowNormalCursor();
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
  const PackedEntry& e = PackedOf(entry);
  if (e.Marked()) {
    put(std::string_view("\x10", 1), LongNames ? kLongMarkCol : 6);
  }
  char text[12];
  if (!LongNames) {
    put(std::string_view(text, e.NameTo(text)), 7);
  }
  const std::size_t sizeLen = e.SizeTextTo(text);
  const bool sizeFills = text[0] != ' ';
  put(std::string_view(text, sizeLen), 24);
  if ((e.Attr() & kHiddenBit) != 0) {
    put(" H", 24 + static_cast<int>(sizeLen));
  }
  put(std::string_view(text, e.DateTextTo(text)), 40);
  put(std::string_view(text, e.TimeTextTo(text)), 52);
  const int screenRow = w.Top + row - 1;
  scr::WriteAt(line, screenRow, w.Left, scr::TextAttr);
  if (LongNames) {
    // The name runs up to the size field, leaving a blank before a size
    // that fills it.
    const int cells = kLongNameCells - (sizeFills ? 1 : 0);
    const std::string name = ShownName(e, dos::HostNames(CurDir));
    scr::WriteCharsAt(CutMiddle(name, cells), screenRow, w.Left + kLongNameCol - 1, scr::TextAttr,
                      cells);
  }
}

void DrawListHeading() {
  // Columns 3-7 are the frame's blanks in the DOS view, in the attribute
  // the template cleared them with (column 1's).
  const uint8_t blank = scr::VideoMemory[2 * scr::kCols * 2 + 1];
  scr::WriteAt(LongNames ? "Name " : "     ", 3, 3, LongNames ? kListAttr : blank);
  scr::WriteAt(LongNames ? "            " : "Filename Ext", 3, 8, kListAttr);
}

void DrawPage() {
  uint8_t row = 1;
  MainPage(row).DrawPage();
}

void ClearRowsFrom(int row) {
  uint8_t bar = 1;
  MainPage(bar).ClearRowsFrom(row);
}

void HighlightRow(int row) {
  uint8_t bar = static_cast<uint8_t>(row);
  MainPage(bar).PaintBar(row, true);
}

void UnhighlightRow(int row) {
  uint8_t bar = static_cast<uint8_t>(row);
  MainPage(bar).PaintBar(row, false);
}

void DrawScrollMarks() {
  uint8_t row = 1;
  MainPage(row).DrawScrollMarks();
}

void AlignPageToBottom() {
  uint8_t row = 1;
  MainPage(row).AlignToBottom();
}

void PlaceCursorOnRow(uint8_t& row) {
  MainPage(row).PlaceOnRow();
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

void SetSearchText(const std::string& typed) {
  SearchText = UpperCase(typed);
  HostSearchText = scr::Cp437ToUtf8(TrimTrailingBlanks(SearchText));
}

void SetHostSearchText(const std::string& typed) {
  HostSearchText = typed;
}

void RefreshListScreen() {
  WriteStatusPanel();
  ShowFileCount();
  HideCursor();
  ShowSortOrder();
  ListNode* first = ListHead;
  if (!ReturnName.empty() && FindOnReturn) {
    ListNode* found = FindByName(ListNameForm(TakeReturnName()));
    first = found != nullptr ? found : ListHead;
  }
  StartPageAt(first);
  SearchText.assign(40, ' ');
  HostSearchText.clear();
  DrawPage();
}
