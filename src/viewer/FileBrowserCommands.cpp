// The movement commands: line and page steps, top and end of file, the
// horizontal scroll, and the tab and 7-bit switches. Scrolling by one line
// moves the window's rectangle and draws only the new row.
#include <algorithm>

#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"

namespace {

constexpr int64_t kLongestUseful = 4096;  // more columns than any scroll can reach

}  // namespace

void FileBrowser::LineUp() {
  if (TopPos == 0) {
    return;
  }
  const bool bottomAtEnd = BottomPos >= LastByte;
  ResetScan();
  PrevLine();
  TopPos = Scan.Offset;
  --TopLine;
  scr::ScrollRect(Left, Top, Right, Bottom, -1, Attr(TextPair));
  ResetScan();
  DrawLine(Top);
  if (bottomAtEnd) {
    Scan.Offset = TopPos;
    for (int i = 0; i < Bottom - Top; ++i) {
      NextLine();
    }
  } else {
    Scan.Offset = BottomPos;
    PrevLine();
  }
  BottomPos = Scan.Offset;
}

void FileBrowser::LineDown() {
  if (HexMode() && TopLine >= CountLines()) {
    return;
  }
  if (TopPos >= LastByte) {
    if (LastLine == 0) {
      LastLine = TopLine;
    }
    return;
  }
  ResetScan();
  NextLine();
  TopPos = Scan.Offset;
  ++TopLine;
  Scan.Offset = BottomPos;
  NextLine();
  BottomPos = Scan.Offset;
  scr::ScrollRect(Left, Top, Right, Bottom, 1, Attr(TextPair));
  Scan.Offset = BottomPos;
  Scan.Low = Scan.High = 0;
  DrawLine(Bottom);
}

void FileBrowser::PageDown() {
  if (TopPos >= LastByte) {
    return;
  }
  ResetScan();
  const int64_t bpr = BytesPerRow();
  for (int i = 0; i < Bottom - Top; ++i) {
    const bool more = HexMode() ? Scan.Offset + bpr <= LastByte : Scan.Offset < LastByte;
    if (more) {
      NextLine();
      ++TopLine;
    } else if (LastLine == 0) {
      LastLine = HexMode() ? CountLines() : TopLine;
    }
  }
  TopPos = Scan.Offset;
  DrawContents();
}

void FileBrowser::PageUp() {
  if (TopPos == 0) {
    return;
  }
  ResetScan();
  for (int i = 0; i < Bottom - Top; ++i) {
    if (Scan.Offset > 0) {
      PrevLine();
      --TopLine;
    }
  }
  TopPos = Scan.Offset;
  DrawContents();
}

void FileBrowser::FileTop() {
  if (TopPos > 0) {
    SetTop(0, 1);
  }
}

void FileBrowser::FileEnd() {
  if (TopPos >= LastByte) {
    return;
  }
  CountLines();
  TopPos = HexMode() ? (LastByte & ~static_cast<int64_t>(BytesPerRow() - 1)) : EndPoint();
  TopLine = LastLine;
  ResetScan();
  PageUp();
}

// A search can leave the offset beyond MaxColumnOffset (to show a match far
// to the right); scrolling right from there does nothing rather than jump back.
void FileBrowser::ScrollColumns(int delta) {
  if ((delta < 0 && ColumnOffset == 0) || (delta > 0 && ColumnOffset >= MaxColumnOffset)) {
    return;
  }
  ColumnOffset = delta < 0 ? std::max(0, ColumnOffset + delta)
                           : std::min(MaxColumnOffset, ColumnOffset + delta);
  DrawContents();
}

// Home goes to the first column from any offset, also from one a search left
// beyond MaxColumnOffset.
void FileBrowser::FirstColumn() {
  ScrollColumns(-std::max(ColumnOffset, MaxColumnOffset));
}
void FileBrowser::ColumnLeft() {
  ScrollColumns(-1);
}
void FileBrowser::ColumnRight() {
  ScrollColumns(1);
}
void FileBrowser::TenLeft() {
  ScrollColumns(-10);
}
void FileBrowser::TenRight() {
  ScrollColumns(10);
}

void FileBrowser::LineEndCommand() {
  if (TopPos >= LastByte) {
    return;
  }
  if (DecodesUtf8()) {
    Utf8LineEnd();
    return;
  }
  const int width = Right - Left + 1;
  const int64_t limit = std::min<int64_t>(MaxColumnOffset + width, kLongestUseful);
  int64_t longest = 0;
  ResetScan();
  for (int row = Top; row <= Bottom; ++row) {
    if (Scan.Offset < LastByte) {
      const int64_t start = Scan.Offset;
      longest = std::max(longest, HexMode() ? RowWidth() : Walk.LineColumns(start, limit));
      Scan.Offset = start;
      NextLine();
    }
  }
  const int64_t d = longest - ColumnOffset - width;
  if (d > 0) {
    ScrollColumns(static_cast<int>(d));
  }
}

// The UTF-8 reading: the scroll that shows the end of the row's longest
// line, counted in characters whose cells fill the window.
void FileBrowser::Utf8LineEnd() {
  const int width = Right - Left + 1;
  const int64_t limit = std::min<int64_t>(MaxColumnOffset + width, kLongestUseful);
  int64_t target = 0;
  ResetScan();
  for (int row = Top; row <= Bottom; ++row) {
    if (Scan.Offset < LastByte) {
      const int64_t start = Scan.Offset;
      const int64_t none = LastByte + 1;
      target = std::max(target, Utf8Columns(start, none, none, limit, width).FitFrom);
      Scan.Offset = start;
      NextLine();
    }
  }
  if (target > ColumnOffset) {
    ScrollColumns(static_cast<int>(target - ColumnOffset));
  }
}

void FileBrowser::TabToggle() {
  Flags ^= kBrTabs;
  DrawContents();
}

// The line ends change with the mask, so the view goes back to the top and
// both modes' last lines are counted again.
void FileBrowser::ToggleHighBit() {
  Flags ^= kBrSevenBit;
  Mask = (Flags & kBrSevenBit) ? 0x7F : 0xFF;
  LastLine = 0;
  OtherLastLine = 0;
  SetTop(0, 1);
}
