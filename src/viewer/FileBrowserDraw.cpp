// Drawing the window: one text line or hex row per screen row, coloured as
// a whole (search match, marked block or plain text), with the digit of a
// marker in the first column.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/FileBrowserScan.hpp"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kMaxWidth = 256;

}  // namespace

void FileBrowser::DrawContents() {
  WindowWidth = static_cast<uint8_t>(Right - Left + 1);
  ResetScan();
  for (int row = Top; row <= Bottom; ++row) {
    if (row == Bottom) {
      BottomPos = Scan.Offset;
    }
    const int64_t start = Scan.Offset;
    DrawLine(row);
    if (HexMode()) {
      continue;
    }
    // Drawing stops inside the line, at its end, or at the cut that ends a
    // long run; from a cut the next line is the one starting there.
    const int64_t at = Scan.Offset;
    if (at > start && at <= LastByte && at % kLongLine == 0 && Walk.SoftStartAt(at)) {
      ReadByte();
    } else {
      NextLine();
    }
  }
}

void FileBrowser::DrawLine(int row) {
  const int64_t off = Scan.Offset;
  int marker = -1;
  for (int n = 9; n >= 0 && marker < 0; --n) {
    marker = Markers[n].Pos == off ? n : -1;
  }
  int pair = TextPair;
  if (off == MatchPos) {
    pair = MatchPair;
  } else if (BlockShown && BlockBegin.Pos <= off && off < BlockEnd.Pos) {
    pair = BlockPair;
  }
  const int width = std::min(Right - Left + 1, kMaxWidth);
  char text[kMaxWidth];
  std::memset(text, ' ', sizeof text);
  std::string glyphs;
  CharCell chars[kMaxWidth];
  int count = 0;
  if (HexMode()) {
    DrawHexRow(text);
  } else if (DecodesUtf8()) {
    DrawUtf8Row(text, glyphs, chars, count);
  } else {
    DrawTextRow(text);
  }
  const uint8_t attr = Attr(pair);
  if (marker >= 0) {
    const char digit = static_cast<char>('0' + marker);
    scr::WriteAt(std::string_view(&digit, 1), row, Left, Attr(MarkerPair));
    scr::WriteAt(std::string_view(text + 1, static_cast<std::size_t>(width - 1)), row, Left + 1,
                 attr);
  } else {
    scr::WriteAt(std::string_view(text, static_cast<std::size_t>(width)), row, Left, attr);
  }
  // The characters go over the blanks left for them; the marker's digit
  // keeps the first cell.
  for (int i = 0; i < count; ++i) {
    const CharCell& c = chars[i];
    if (marker < 0 || c.Cell > 0) {
      (void)scr::WriteCharsAt(std::string_view(glyphs).substr(c.At, c.Bytes), row, Left + c.Cell,
                              attr, c.Cells);
    }
  }
}

void FileBrowser::DrawTextRow(char* text) {
  const int64_t limit = static_cast<int64_t>(ColumnOffset) + (Right - Left + 1);
  const bool tabs = (Flags & kBrTabs) != 0;
  // A long run ends its line at a multiple of kLongLine; the row stops there.
  int64_t cut = (Scan.Offset / kLongLine + 1) * kLongLine;
  int64_t c = 1;
  while (c <= limit && Scan.Offset <= LastByte) {
    if (Scan.Offset == cut) {
      if (Walk.SoftStartAt(cut)) {
        break;
      }
      cut += kLongLine;
    }
    const uint8_t b = ReadByte();
    if (b == browser_scan::kCR || b == browser_scan::kLF) {
      break;
    }
    ++Scan.Offset;
    if (b == '\t' && tabs) {
      c = ((c - 1) / 8 + 1) * 8 + 1;
      continue;
    }
    if (c > ColumnOffset) {
      text[c - ColumnOffset - 1] = static_cast<char>(b == 0x1A ? ' ' : b);
    }
    ++c;
  }
}

// The text row in the UTF-8 reading: from the column ColumnOffset on, a
// character that would cross the window's edge is left out. chars gets the
// cells that show characters, their bytes in glyphs.
void FileBrowser::DrawUtf8Row(char* text, std::string& glyphs, CharCell* chars, int& count) {
  const int width = std::min(Right - Left + 1, kMaxWidth);
  LineWalk w = StartWalk(Scan.Offset);
  TextUnit u;
  std::string glyph;
  int cell = 0;
  while (cell < width && NextUnit(w, u, &glyph)) {
    if (u.Col + u.Cols <= ColumnOffset) {
      continue;
    }
    if (u.Tab) {
      // The tab's columns past the scroll are blanks.
      cell = static_cast<int>(
          std::min<int64_t>(width, cell + u.Col + u.Cols - std::max<int64_t>(u.Col, ColumnOffset)));
      continue;
    }
    if (u.Col < ColumnOffset) {
      continue;
    }
    if (cell + u.Cells > width) {
      break;
    }
    if (u.Char) {
      chars[count++] = {cell, u.Cells, glyphs.size(), glyph.size()};
      glyphs += glyph;
    } else {
      text[cell] = static_cast<char>(u.Byte == 0x1A ? ' ' : u.Byte);
    }
    cell += u.Cells;
  }
  Scan.Offset = w.Pos;
}

void FileBrowser::DrawHexRow(char* text) {
  const int bpr = BytesPerRow();
  const int rowWidth = RowWidth();
  const int64_t start = Scan.Offset;
  Scan.Offset = std::min<int64_t>(start + bpr, LastByte + 1);
  if (start > LastByte || ColumnOffset >= rowWidth) {
    return;
  }
  char line[kMaxWidth];
  std::memset(line, ' ', sizeof line);
  const int digits = OffsetDigits();
  for (int i = 0; i < digits; ++i) {
    line[i] = kHexDigits[(start >> (4 * (digits - 1 - i))) & 0xF];
  }
  const int shift = std::max(0, digits - 8);
  const int hexCol = (bpr == 16 ? 9 : 7) + shift;
  const int charCol = (bpr == 16 ? 59 : 32) + shift;
  for (int i = 0; i < bpr && start + i <= LastByte; ++i) {
    const uint8_t raw = Walk.ByteAt(start + i);
    line[hexCol + 3 * i] = kHexDigits[raw >> 4];
    line[hexCol + 3 * i + 1] = kHexDigits[raw & 0xF];
    const bool plain = Mask == 0xFF || (raw >= 0x20 && raw <= 0x7E);
    line[charCol + i] = plain ? static_cast<char>(raw) : '.';
  }
  const int width = std::min(Right - Left + 1, kMaxWidth);
  const int shown = std::min(rowWidth - ColumnOffset, width);
  std::memcpy(text, line + ColumnOffset, static_cast<std::size_t>(shown));
}

void FileBrowser::SetTop(int64_t pos, int64_t line) {
  TopPos = pos;
  TopLine = line;
  ResetScan();
  if (IsShown()) {
    DrawContents();
  }
}
