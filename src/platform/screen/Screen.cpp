// The PC text-mode services over VideoMemory: window, cursor, attribute,
// clearing, line insertion and deletion, scrolling and the text stream. They
// touch no terminal: a backend shows VideoMemory when the program waits for
// a key (ScreenLife.cpp), so each operation here is a few byte moves.
//
// Positions are kept absolute (from 1); the window only bounds them. Before
// BeginFullScreen the text stream is the console (Console.cpp).
#include "platform/Screen.hpp"

#include <algorithm>
#include <cstring>

#include "CellChars.hpp"
#include "ScreenState.hpp"

namespace scr {

uint8_t VideoMemory[kScreenBytes];
uint8_t TextAttr = 0x07;

namespace {

// Video memory starts as a blank screen in light grey on black.
struct BlankAtStart {
  BlankAtStart() {
    for (int i = 0; i < kScreenBytes; i += 2) {
      VideoMemory[i] = ' ';
      VideoMemory[i + 1] = 0x07;
    }
  }
} blankAtStart;

uint8_t* CellAt(int col, int row) {
  return VideoMemory + (row - 1) * kCols * 2 + (col - 1) * 2;
}

int CellIndex(int col, int row) {
  return (row - 1) * kCols + col - 1;
}

void FillCells(int col, int row, int count, uint8_t attr) {
  DropChars(CellIndex(col, row), count);
  uint8_t* p = CellAt(col, row);
  for (int i = 0; i < count; ++i) {
    p[2 * i] = ' ';
    p[2 * i + 1] = attr;
  }
}

bool Fits(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= kCols && bottom <= kRows && left <= right &&
         top <= bottom;
}

// Moves the rows top..bottom of the columns left..right by lines: up when
// positive, down when negative; the rows left behind become blank.
void ScrollCells(int left, int top, int right, int bottom, int lines, uint8_t attr) {
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  const int shift = lines > 0 ? lines : -lines;
  const int bytes = width * 2;
  if (shift >= height) {
    for (int r = top; r <= bottom; ++r) {
      FillCells(left, r, width, attr);
    }
    return;
  }
  if (lines > 0) {
    for (int r = top; r + shift <= bottom; ++r) {
      std::memmove(CellAt(left, r), CellAt(left, r + shift), bytes);
      MoveCharRow(r + shift, r, left, right);
    }
    for (int r = bottom - shift + 1; r <= bottom; ++r) {
      FillCells(left, r, width, attr);
    }
  } else {
    for (int r = bottom; r - shift >= top; --r) {
      std::memmove(CellAt(left, r), CellAt(left, r - shift), bytes);
      MoveCharRow(r - shift, r, left, right);
    }
    for (int r = top; r < top + shift; ++r) {
      FillCells(left, r, width, attr);
    }
  }
}

// The cursor goes down one row; at the window's bottom the window scrolls.
void LineFeed() {
  ScreenState& s = State();
  if (s.CurRow < s.Win.Bottom) {
    ++s.CurRow;
  } else {
    ScrollCells(s.Win.Left, s.Win.Top, s.Win.Right, s.Win.Bottom, 1, TextAttr);
  }
}

// A placed cursor starts a new line of the exit message, or a positioned
// write on the console.
void CursorPlaced() {
  if (State().FullScreen) {
    LogBreak();
  } else {
    ConsoleGotoXY();
  }
}

}  // namespace

ScreenState& State() {
  static ScreenState state;
  return state;
}

void Window(int left, int top, int right, int bottom) {
  if (!Fits(left, top, right, bottom)) {
    return;
  }
  ScreenState& s = State();
  s.Win = WindowRect{static_cast<uint8_t>(left), static_cast<uint8_t>(top),
                     static_cast<uint8_t>(right), static_cast<uint8_t>(bottom)};
  s.CurCol = left;
  s.CurRow = top;
  LogBreak();
}

WindowRect GetWindow() {
  return State().Win;
}

void SetWindow(WindowRect w) {
  if (!Fits(w.Left, w.Top, w.Right, w.Bottom)) {
    return;
  }
  ScreenState& s = State();
  s.Win = w;
  if (s.CurCol < w.Left || s.CurCol > w.Right || s.CurRow < w.Top || s.CurRow > w.Bottom) {
    s.CurCol = w.Left;
    s.CurRow = w.Top;
  }
}

void GotoXY(int col, int row) {
  ScreenState& s = State();
  const int absCol = s.Win.Left + col - 1;
  const int absRow = s.Win.Top + row - 1;
  if (col < 1 || row < 1 || absCol > s.Win.Right || absRow > s.Win.Bottom) {
    return;
  }
  s.CurCol = absCol;
  s.CurRow = absRow;
  CursorPlaced();
}

int WhereX() {
  return State().CurCol - State().Win.Left + 1;
}
int WhereY() {
  return State().CurRow - State().Win.Top + 1;
}

void GotoAbs(int col, int row) {
  if (col < 1 || row < 1 || col > kCols || row > kRows) {
    return;
  }
  State().CurCol = col;
  State().CurRow = row;
  CursorPlaced();
}

int AbsX() {
  return State().CurCol;
}
int AbsY() {
  return State().CurRow;
}

void ClrScr() {
  ScreenState& s = State();
  for (int r = s.Win.Top; r <= s.Win.Bottom; ++r) {
    FillCells(s.Win.Left, r, s.Win.Right - s.Win.Left + 1, TextAttr);
  }
  s.CurCol = s.Win.Left;
  s.CurRow = s.Win.Top;
  LogClear();
}

void ClrEol() {
  ScreenState& s = State();
  if (!s.FullScreen) {
    ConsoleClrEol();
  }
  FillCells(s.CurCol, s.CurRow, s.Win.Right - s.CurCol + 1, TextAttr);
  Tick();
}

void InsLine() {
  const ScreenState& s = State();
  ScrollCells(s.Win.Left, s.CurRow, s.Win.Right, s.Win.Bottom, -1, TextAttr);
}

void DelLine() {
  const ScreenState& s = State();
  ScrollCells(s.Win.Left, s.CurRow, s.Win.Right, s.Win.Bottom, 1, TextAttr);
}

void ScrollRect(int left, int top, int right, int bottom, int lines, uint8_t attr) {
  if (lines == 0 || !Fits(left, top, right, bottom)) {
    return;
  }
  ScrollCells(left, top, right, bottom, lines, attr);
}

void TextColor(int color) {
  TextAttr = static_cast<uint8_t>((TextAttr & 0x70) | (color & 0x0F) | ((color & 0xF0) ? 0x80 : 0));
}

void TextBackground(int color) {
  TextAttr = static_cast<uint8_t>((TextAttr & 0x8F) | ((color & 0x07) << 4));
}

void PutStreamChar(uint8_t c) {
  ScreenState& s = State();
  switch (c) {
    case 7:
      Beep();
      return;
    case 8:
      if (s.CurCol > s.Win.Left) {
        --s.CurCol;
      }
      LogChar(c);
      return;
    case 10:
      LineFeed();
      LogChar(c);
      return;
    case 13:
      s.CurCol = s.Win.Left;
      return;
    default:
      break;
  }
  DropChars(CellIndex(s.CurCol, s.CurRow), 1);
  uint8_t* cell = CellAt(s.CurCol, s.CurRow);
  cell[0] = c;
  cell[1] = TextAttr;
  LogChar(c);
  if (++s.CurCol > s.Win.Right) {
    s.CurCol = s.Win.Left;
    LineFeed();
  }
}

void WriteText(std::string_view text) {
  if (!State().FullScreen) {
    ConsoleWrite(text);
    return;
  }
  for (char c : text) {
    PutStreamChar(static_cast<uint8_t>(c));
  }
  Tick();
}

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\r\n");
}

void WriteAt(std::string_view text, int row, int col, uint8_t attr) {
  if (row < 1 || row > kRows || col < 1) {
    return;
  }
  if (col <= kCols) {
    DropChars(CellIndex(col, row), std::min(static_cast<int>(text.size()), kCols - col + 1));
  }
  uint8_t* p = CellAt(1, row);
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i) {
    p[(col - 1 + i) * 2] = static_cast<uint8_t>(text[i]);
    p[(col - 1 + i) * 2 + 1] = attr;
  }
  Tick();
}

bool IsMono() {
  return State().Mono;
}
uint8_t ColorOrMono(uint8_t color, uint8_t mono) {
  return IsMono() ? mono : color;
}
// Bits 4-5 give the initial video mode: 10b 80x25 colour, 11b 80x25 monochrome.
uint16_t EquipmentWord() {
  return IsMono() ? 0x0030 : 0x0020;
}

void SetCursorShape(uint8_t start, uint8_t end) {
  State().CursorShape = static_cast<uint16_t>(start << 8 | end);
}

uint16_t GetCursorShape() {
  return State().CursorShape;
}

}  // namespace scr
