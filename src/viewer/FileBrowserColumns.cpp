// The columns of a text line read as UTF-8: the line is cut into units, each
// a character (a valid sequence with the combining marks after it, one
// column, two cells when wide), a tab (the columns up to its stop) or one
// byte shown as its code page 437 glyph (everything else, so that a binary
// file looks as it does byte by byte). Drawing, the horizontal scroll, the
// line end command and the search's place on its line all walk the same
// units, so a column means the same to each of them.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/FileBrowserScan.hpp"

namespace {

// The most bytes one character may take with its marks; the marks beyond
// them are units of their own (and so shown byte by byte).
constexpr int kGlyphBytes = 32;

}  // namespace

FileBrowser::LineWalk FileBrowser::StartWalk(int64_t lineStart) const {
  LineWalk w;
  w.Pos = lineStart;
  w.Cut = (lineStart / kLongLine + 1) * kLongLine;
  return w;
}

// The unit at w.Pos, false at the line's end (a CR or LF, the cut that ends
// a long run, the end of the file). glyph, when given, gets a character's
// bytes.
bool FileBrowser::NextUnit(LineWalk& w, TextUnit& u, std::string* glyph) {
  if (w.Pos > LastByte) {
    return false;
  }
  if (w.Pos == w.Cut) {
    if (Walk.SoftStartAt(w.Cut)) {
      return false;
    }
    w.Cut += kLongLine;
  }
  const uint8_t b = Walk.ByteAt(w.Pos);
  if (b == browser_scan::kCR || b == browser_scan::kLF) {
    return false;
  }
  u = TextUnit{};
  u.Byte = b;
  u.Col = w.Col;
  if (b == '\t' && (Flags & kBrTabs) != 0) {
    u.Cols = static_cast<int>((w.Col / 8 + 1) * 8 - w.Col);
    u.Tab = true;
  } else if (b >= 0xC2 || (b < 0x80 && w.Pos < LastByte && Walk.ByteAt(w.Pos + 1) >= 0xC2)) {
    // A lead byte, or a plain character that combining marks may follow:
    // the bytes up to the next plain one are looked at as UTF-8. A cut that
    // ends the line bounds them.
    int64_t stop = std::min(LastByte + 1, w.Pos + kGlyphBytes);
    if (stop > w.Cut && Walk.SoftStartAt(w.Cut)) {
      stop = w.Cut;
    }
    char bytes[kGlyphBytes];
    int n = 1;
    bytes[0] = static_cast<char>(b);
    while (w.Pos + n < stop) {
      const uint8_t c = Walk.ByteAt(w.Pos + n);
      if (c < 0x80) {
        break;
      }
      bytes[n++] = static_cast<char>(c);
    }
    const std::string_view text(bytes, static_cast<std::size_t>(n));
    const scr::Glyph g = scr::NextGlyph(text, 0);
    if (!g.Replaced && (g.Bytes > 1 || b >= 0x80)) {
      u.Bytes = g.Bytes;
      u.Cells = g.Cells;
      u.Char = true;
      if (glyph != nullptr) {
        glyph->assign(text.substr(0, g.Bytes));
      }
    }
  }
  w.Pos += u.Bytes;
  w.Col += u.Cols;
  return true;
}

FileBrowser::ColumnSpan FileBrowser::Utf8Columns(int64_t from, int64_t first, int64_t last,
                                                 int64_t limit, int width) {
  ColumnSpan r;
  r.StartCol = -1;
  // The cells of the last columns walked, enough to fit `width` cells back
  // from the end (every column takes at least one).
  const std::size_t ring = static_cast<std::size_t>(std::max(width, 1)) + 1;
  std::vector<uint8_t> cells(ring, 1);
  LineWalk w = StartWalk(from);
  TextUnit u;
  while (w.Col < limit && NextUnit(w, u, nullptr)) {
    for (int64_t k = 0; k < u.Cols; ++k) {
      cells[static_cast<std::size_t>(u.Col + k) % ring] = static_cast<uint8_t>(u.Cells);
    }
    if (r.StartCol < 0 && first < w.Pos) {
      r.StartCol = u.Col;
    }
    if (last < w.Pos) {
      break;
    }
  }
  r.EndCol = w.Col;
  r.StartCol = r.StartCol < 0 ? r.EndCol : r.StartCol;
  int64_t o = r.EndCol;
  int used = 0;
  while (o > 0 && r.EndCol - o < static_cast<int64_t>(ring) - 1) {
    const int c = cells[static_cast<std::size_t>(o - 1) % ring];
    if (used + c > width) {
      break;
    }
    used += c;
    --o;
  }
  r.FitFrom = o;
  return r;
}
