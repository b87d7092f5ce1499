// Colour sets, windows over the screen beneath them, and the command window
// with its error routine. A window keeps an arena copy of the cells it
// covers (with its frame) from Draw to Erase; the most recently drawn window
// that is still shown is the current one.
#include "viewer/Toolkit.hpp"

#include <algorithm>
#include <cstring>

#include "platform/Dos.hpp"
#include "platform/Screen.hpp"

// Draws text windows into the screen's cells and puts back what they covered. Init checks the
// position and takes a save buffer, Draw fills it and puts the window at the head of a chain of
// shown windows, Erase copies the cells back and unlinks it, and Release erases before freeing.
// Each copy holds the screen as it was at Draw, so overlapping windows must be erased in reverse
// order. CommandWindow adds a loop that fetches commands until one ends it, and an error code kept
// until taken.
const ColorSet ViewerColors = {{
    {0x03, 0x07}, {0x1E, 0x07}, {0x05, 0x0F}, {0x0F, 0x0F}, {0x07, 0x07}, {0x4F, 0x70},
    {0x0E, 0x07}, {0x3F, 0x07}, {0x07, 0x07}, {0x31, 0x07}, {0x31, 0x07}, {0x07, 0x07},
    {0x07, 0x07}, {0x07, 0x07}, {0x70, 0x07}, {0x2F, 0x0F}, {0x0F, 0x70}, {0x0F, 0x0F},
    {0x70, 0x70}, {0x07, 0x07}, {0x2F, 0x70}, {0x17, 0x07}, {0x1F, 0x0F}, {0x1F, 0x0F},
    {0x2F, 0x70}, {0x1F, 0x0F}, {0x1F, 0x0F}, {0x1B, 0x70}, {0x1E, 0x09}, {0x5F, 0x70},
    {0x4A, 0x70},
}};

// A pair number outside the set falls back to pair 0, so -1 or kColorPairs never reads past the
// array.
uint8_t PairAttr(const ColorSet& set, int n) {
  const ColorPair& p = set.Pair[(n >= 0 && n < kColorPairs) ? n : 0];
  return scr::ColorOrMono(p.Color, p.Mono);
}

namespace {

// Head of the chain linked through Below; it owns none of the windows.
TextWindow* CurrentWindow = nullptr;

// Rows and columns count from 1, and a row is 80 cells of two bytes: row 2, column 3 is at 160 + 4
// = 164.
uint8_t* Cell(int row, int col) {
  return &scr::VideoMemory[(row - 1) * 160 + (col - 1) * 2];
}

}  // namespace

// ---- TextWindow ---------------------------------------------------------------

TextWindow::~TextWindow() {
  TextWindow::Release();
}

// Left to Bottom bound the text area; a frame lies one cell outside it on each side.
int TextWindow::OuterLeft() const {
  return (Options & kWinFramed) ? Left - 1 : Left;
}
int TextWindow::OuterTop() const {
  return (Options & kWinFramed) ? Top - 1 : Top;
}
int TextWindow::OuterRight() const {
  return (Options & kWinFramed) ? Right + 1 : Right;
}
int TextWindow::OuterBottom() const {
  return (Options & kWinFramed) ? Bottom + 1 : Bottom;
}

bool TextWindow::Init(int left, int top, int right, int bottom, const ColorSet* colors,
                      uint16_t options) {
  // Must come before the new bounds are stored: Erase finds the covered cells, and FreeMem the
  // block size, from the old values.
  Release();
  Left = left;
  Top = top;
  Right = right;
  Bottom = bottom;
  Options = options;
  Colors = colors ? colors : &ViewerColors;
  // The frame counts too, so a framed window with left 1 is refused. Beneath is still null then,
  // which makes a later Draw do nothing.
  if (left > right || top > bottom || OuterLeft() < 1 || OuterTop() < 1 ||
      OuterRight() > scr::kCols || OuterBottom() > scr::kRows) {
    return false;
  }
  // Two bytes a cell: framed columns 10 to 20 and rows 5 to 8 cover 13 by 6 cells, 156 bytes.
  BeneathSize = static_cast<std::size_t>(OuterRight() - OuterLeft() + 1) *
                static_cast<std::size_t>(OuterBottom() - OuterTop() + 1) * 2;
  Beneath = static_cast<uint8_t*>(dos::GetMem(BeneathSize));
  if (Beneath == nullptr) {
    BeneathSize = 0;
    return false;
  }
  return true;
}

void TextWindow::Release() {
  Erase();
  if (Beneath != nullptr) {
    dos::FreeMem(Beneath, BeneathSize);
    Beneath = nullptr;
    BeneathSize = 0;
  }
}

void TextWindow::Draw() {
  // Drawing a shown window again would save its own cells over the copy of the screen beneath.
  if (Shown || Beneath == nullptr) {
    return;
  }
  const int w = (OuterRight() - OuterLeft() + 1) * 2;
  uint8_t* out = Beneath;
  for (int r = OuterTop(); r <= OuterBottom(); ++r, out += w) {
    std::memcpy(out, Cell(r, OuterLeft()), static_cast<std::size_t>(w));
  }
  // Taken, like the cell copy, before anything is drawn over the area; Erase hands it back.
  BeneathChars = scr::SaveCharsIn(OuterLeft(), OuterTop(), OuterRight(), OuterBottom());
  Shown = true;
  Below = CurrentWindow;
  CurrentWindow = this;
  if (Options & kWinFramed) {
    DrawFrame();
  }
  ClearInside(TextPair);
  DrawContents();
}

void TextWindow::DrawContents() {
  ClearInside(TextPair);
}

void TextWindow::Erase() {
  if (!Shown) {
    return;
  }
  // Works out the same row width as Draw, so the bounds and the frame option must not change while
  // the window is shown.
  const int w = (OuterRight() - OuterLeft() + 1) * 2;
  const uint8_t* in = Beneath;
  for (int r = OuterTop(); r <= OuterBottom(); ++r, in += w) {
    std::memcpy(Cell(r, OuterLeft()), in, static_cast<std::size_t>(w));
  }
  scr::RestoreCharsIn(OuterLeft(), OuterTop(), OuterRight(), OuterBottom(), BeneathChars);
  BeneathChars.clear();
  Shown = false;
  if (CurrentWindow == this) {
    CurrentWindow = Below;
  }
  Below = nullptr;
}

bool TextWindow::IsCurrent() const {
  return Shown && CurrentWindow == this;
}

void TextWindow::SetFrame(const FrameChars& chars, int framePair) {
  Frame = chars;
  FramePair = static_cast<uint8_t>(framePair);
}

void TextWindow::SetHeader(HeaderEdge edge, std::string_view text, int pair) {
  const int i = edge == HeaderEdge::Top ? 0 : 1;
  Headers[i].assign(text);
  HeaderPairs[i] = static_cast<uint8_t>(pair);
}

void TextWindow::DrawFrame() const {
  const uint8_t a = Attr(FramePair);
  const int l = OuterLeft(), r = OuterRight(), t = OuterTop(), b = OuterBottom();
  const std::string line(static_cast<std::size_t>(r - l - 1), static_cast<char>(Frame.Horizontal));
  scr::WriteAt(
      std::string(1, static_cast<char>(Frame.TopLeft)) + line + static_cast<char>(Frame.TopRight),
      t, l, a);
  scr::WriteAt(std::string(1, static_cast<char>(Frame.BottomLeft)) + line +
                   static_cast<char>(Frame.BottomRight),
               b, l, a);
  const std::string v(1, static_cast<char>(Frame.Vertical));
  for (int row = t + 1; row < b; ++row) {
    scr::WriteAt(v, row, l, a);
    scr::WriteAt(v, row, r, a);
  }
  const int rows[2] = {t, b};
  // Headers go on last because they overwrite the frame line. With a width of 13 and 6 characters,
  // the text starts (13 - 6) / 2 = 3 cells from the left corner.
  for (int i = 0; i < 2; ++i) {
    if (!Headers[i].empty()) {
      const int width = r - l + 1;
      const int len = std::min(static_cast<int>(Headers[i].size()), width);
      scr::WriteAt(std::string_view(Headers[i]).substr(0, static_cast<std::size_t>(len)), rows[i],
                   l + (width - len) / 2, Attr(HeaderPairs[i]));
    }
  }
}

void TextWindow::WriteAt(int row, int col, std::string_view text, int pair) const {
  // Positions are relative to the text area, from 1. Text starting outside is dropped whole; text
  // running past the right edge is cut.
  if (row < 1 || row > Height() || col < 1 || col > Width()) {
    return;
  }
  const std::size_t room = static_cast<std::size_t>(Width() - col + 1);
  scr::WriteAt(text.substr(0, std::min(room, text.size())), Top + row - 1, Left + col - 1,
               Attr(pair));
}

void TextWindow::WriteCentered(int row, std::string_view text, int pair) const {
  // Text wider than the window counts as Width(), giving column 1, and WriteAt cuts the rest.
  const int len = std::min(static_cast<int>(text.size()), Width());
  WriteAt(row, 1 + (Width() - len) / 2, text, pair);
}

void TextWindow::ClearInside(int pair) const {
  const std::string blanks(static_cast<std::size_t>(Width()), ' ');
  for (int r = Top; r <= Bottom; ++r) {
    scr::WriteAt(blanks, r, Left, Attr(pair));
  }
}

uint8_t TextWindow::Attr(int pair) const {
  return PairAttr(Colors ? *Colors : ViewerColors, pair);
}

// ---- CommandWindow ------------------------------------------------------------

bool CommandWindow::InitCommand(int left, int top, int right, int bottom, const ColorSet* colors,
                                uint16_t options, CommandProcessor* processor, uint8_t unit) {
  if (!Init(left, top, right, bottom, colors, options)) {
    return false;
  }
  Processor = processor;
  Unit = unit;
  ErrorCode = 0;
  return true;
}

void CommandWindow::Error(uint16_t code, std::string_view message) {
  ErrorCode = code;
  // Multiples of 10000, 0 included, are stored but not reported to the handler.
  if (code % 10000 != 0 && OnError) {
    OnError(Unit, ErrorCode, message);
  }
  // A warning is cleared once reported, so only other codes wait for TakeError.
  if (IsWarning(code)) {
    ErrorCode = 0;
  }
}

uint16_t CommandWindow::TakeError() {
  const uint16_t code = ErrorCode;
  ErrorCode = 0;
  return code;
}

uint16_t CommandWindow::GetNextCommand() {
  LastCommand = Processor ? Processor->GetCommand(LastKey) : 0;
  return LastCommand;
}

void CommandWindow::AskHelp(uint16_t helpIndex) {
  if (Processor && Processor->Help) {
    Processor->Help(Unit, this, helpIndex);
  }
}

// Command 31 asks for help, with the last key as index, and the loop goes on. Command 4 or any
// from 200 up ends it, leaving the window drawn and the code in LastCommand; the others are passed
// over.
void CommandWindow::ProcessCommands() {
  Draw();
  for (;;) {
    const uint16_t cmd = GetNextCommand();
    if (cmd == 31) {
      AskHelp(LastKey);
    }
    if (cmd == 4 || cmd >= 200) {
      return;
    }
  }
}
