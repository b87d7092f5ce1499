// The characters beside VideoMemory's bytes: the per-cell records, writing
// text into them, what a cell shows, and the copies the saved screens keep.
#include "CellChars.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Cp437.hpp"
#include "ScreenState.hpp"

namespace scr {

// One record per cell, row by row from index 0. A record repeats the byte and attribute that were
// in VideoMemory when it was written and counts only while both still match, so a direct write to
// VideoMemory that changes either one retires the record without touching it.
CellChar CellChars[kCells];
// Counts the records whose Kind is not None, stale ones included. At 0 the readers go straight to
// the bytes and skip the records.
int LiveChars = 0;

namespace {

// The byte a character cell holds: what a byte-level reader of VideoMemory
// sees there (a terminal without UTF-8 shows it too).
constexpr uint8_t kStandIn = '?';
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The saved screens' copies: the records that were not None, by cell.
std::vector<std::vector<std::pair<uint16_t, CellChar>>> savedChars;

// Takes the old record out of the count before adding the new one, so replacing one live record by
// another leaves LiveChars as it was. A Kind changed without going through here would put the
// count wrong.
void Put(int i, const CellChar& rec) {
  if (CellChars[i].Kind != CharKind::None) {
    --LiveChars;
  }
  CellChars[i] = rec;
  if (rec.Kind != CharKind::None) {
    ++LiveChars;
  }
}

bool Intact(int i) {
  const CellChar& r = CellChars[i];
  return r.Kind != CharKind::None && VideoMemory[i * 2] == r.Ch && VideoMemory[i * 2 + 1] == r.Attr;
}

// The column test comes first because a left half in the last column has no partner: left + 1
// would be the next row's first cell, or past the array on the last row. Overwriting either half
// makes both cells fall back to their bytes.
bool WideShows(int left) {
  return left % kCols != kCols - 1 && CellChars[left].Kind == CharKind::WideLeft && Intact(left) &&
         CellChars[left + 1].Kind == CharKind::WideRight && Intact(left + 1);
}

// What cell i shows: its record, or nullptr for its byte.
const CellChar* Shown(int i) {
  switch (CellChars[i].Kind) {
    case CharKind::None:
      return nullptr;
    case CharKind::Narrow:
      return Intact(i) ? &CellChars[i] : nullptr;
    case CharKind::WideLeft:
      return WideShows(i) ? &CellChars[i] : nullptr;
    case CharKind::WideRight:
      return i % kCols != 0 && WideShows(i - 1) ? &CellChars[i] : nullptr;
  }
  return nullptr;
}

// The UTF-8 text of one glyph, cut to whole code points that fit a record
// (a base keeps as many of its marks as fit).
uint8_t KeepText(std::string_view glyph, char* out) {
  std::size_t n = std::min(glyph.size(), sizeof(CellChar::Text));
  // glyph[n] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut lies
  // inside a code point, so n steps back to where that code point starts.
  while (n < glyph.size() && n > 0 && (static_cast<uint8_t>(glyph[n]) & 0xC0) == 0x80) {
    --n;
  }
  if (n > 0) {
    std::memcpy(out, glyph.data(), n);
  }
  return static_cast<uint8_t>(n);
}

// A single code point's value when the glyph is one, else 0.
char32_t SingleCodePoint(std::string_view g) {
  const auto b0 = static_cast<uint8_t>(g[0]);
  if (g.size() == 1) {
    return b0;
  }
  char32_t cp = 0;
  if (g.size() == 2 && (b0 & 0xE0) == 0xC0) {
    cp = b0 & 0x1F;
  } else if (g.size() == 3 && (b0 & 0xF0) == 0xE0) {
    cp = b0 & 0x0F;
  } else if (g.size() == 4 && (b0 & 0xF8) == 0xF0) {
    cp = b0 & 0x07;
  } else {
    // The length does not fit the lead byte, as with a base and its marks: "e" plus a two-byte
    // mark is 3 bytes, but 0x65 does not lead 3. The 0 makes PutGlyph keep the whole text in a
    // record.
    return 0;
  }
  for (std::size_t i = 1; i < g.size(); ++i) {
    // Each further byte adds 6 bits: E2 94 80 starts as 2, becomes 0x94, then 0x2500.
    cp = cp << 6 | (static_cast<uint8_t>(g[i]) & 0x3F);
  }
  return cp;
}

void PutByte(int i, uint8_t ch, uint8_t attr) {
  VideoMemory[i * 2] = ch;
  VideoMemory[i * 2 + 1] = attr;
  // A stale record must go as well: if the new byte and attribute happened to equal the ones it
  // holds, it would show again.
  if (CellChars[i].Kind != CharKind::None) {
    Put(i, CellChar{});
  }
}

void PutRecord(int i, CharKind kind, std::string_view text, uint8_t attr) {
  CellChar rec;
  rec.Ch = kStandIn;
  rec.Attr = attr;
  rec.Kind = kind;
  rec.Len = KeepText(text, rec.Text);
  VideoMemory[i * 2] = kStandIn;
  VideoMemory[i * 2 + 1] = attr;
  Put(i, rec);
}

// One glyph at cell i (a wide one takes i + 1 too).
void PutGlyph(int i, std::string_view text, const Glyph& g, uint8_t attr) {
  if (g.Replaced) {
    PutRecord(i, CharKind::Narrow, kReplacement, attr);
    return;
  }
  if (g.Cells == 2) {
    PutRecord(i, CharKind::WideLeft, text, attr);
    // The right half carries no text, so CellText gives an empty string for it and the glyph comes
    // out once when a row is joined.
    PutRecord(i + 1, CharKind::WideRight, {}, attr);
    return;
  }
  if (const char32_t cp = SingleCodePoint(text); cp != 0) {
    const uint8_t byte = cp < 0x80 ? static_cast<uint8_t>(cp) : cp437::FromUnicode(cp);
    // Values below 0x20 are not stored as bytes; such a glyph keeps its own text in a record.
    if (byte >= 0x20) {
      PutByte(i, byte, attr);
      return;
    }
  }
  PutRecord(i, CharKind::Narrow, text, attr);
}

}  // namespace

bool CellChar::operator==(const CellChar& o) const {
  // Only the first Len bytes of Text count; what lies behind them may differ.
  return Ch == o.Ch && Attr == o.Attr && Kind == o.Kind && Len == o.Len &&
         std::memcmp(Text, o.Text, Len) == 0;
}

void DropChars(int at, int count) {
  if (LiveChars == 0) {
    return;
  }
  for (int i = std::max(at, 0); i < at + count && i < kCells; ++i) {
    if (CellChars[i].Kind != CharKind::None) {
      Put(i, CellChar{});
    }
  }
}

// Rows and columns count from 1, and right is included. Empty records are copied too, which clears
// the target cells. Only records move here: they show at the target only if its bytes in
// VideoMemory match them.
void MoveCharRow(int from, int to, int left, int right) {
  if (LiveChars == 0) {
    return;
  }
  for (int c = left; c <= right; ++c) {
    Put((to - 1) * kCols + c - 1, CellChars[(from - 1) * kCols + c - 1]);
  }
}

// On false, out is left untouched and every cell shows its byte.
bool ResolveChars(CellChar* out) {
  if (LiveChars == 0) {
    return false;
  }
  for (int i = 0; i < kCells; ++i) {
    const CellChar* shown = Shown(i);
    out[i] = shown != nullptr ? *shown : CellChar{};
  }
  return true;
}

int WriteCharsAt(std::string_view text, int row, int col, uint8_t attr, int cells) {
  if (row < 1 || row > kRows || col < 1 || col > kCols || cells <= 0) {
    return 0;
  }
  const int last = std::min(kCols, col + cells - 1);
  // One less than the row's first index, so that base + c works with c counted from 1.
  const int base = (row - 1) * kCols - 1;
  int c = col;
  for (std::size_t at = 0; at < text.size() && c <= last;) {
    const Glyph g = NextGlyph(text, at);
    // A wide glyph with only one cell left is not split; the text ends there and the cell is
    // blanked below.
    if (c + g.Cells - 1 > last) {
      break;
    }
    PutGlyph(base + c, text.substr(at, g.Bytes), g, attr);
    c += g.Cells;
    at += g.Bytes;
  }
  // Taken before the padding, so the result counts the cells of text without the blanks.
  const int used = c - col;
  for (; c <= last; ++c) {
    PutByte(base + c, ' ', attr);
  }
  Tick();
  return used;
}

void SetAttrs(int row, int col, int count, uint8_t attr) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    return;
  }
  const int first = (row - 1) * kCols + col - 1;
  const int end = first + std::min(count, kCols - col + 1);
  for (int i = first; i < end; ++i) {
    if (LiveChars != 0 && Intact(i)) {
      CellChars[i].Attr = attr;
    }
    VideoMemory[i * 2 + 1] = attr;
  }
}

void ForgetChars(int row, int col, int count) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    return;
  }
  DropChars((row - 1) * kCols + col - 1, std::min(count, kCols - col + 1));
}

std::string GlyphOfByte(uint8_t byte) {
  std::string out;
  cp437::AppendUtf8(out, cp437::kToUnicode[byte]);
  return out;
}

std::string CellText(int row, int col) {
  std::string out;
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    return out;
  }
  const int i = (row - 1) * kCols + col - 1;
  if (const CellChar* shown = LiveChars != 0 ? Shown(i) : nullptr) {
    out.assign(shown->Text, shown->Len);
  } else {
    cp437::AppendUtf8(out, cp437::kToUnicode[VideoMemory[i * 2]]);
  }
  return out;
}

// Each entry is a 16-bit cell index followed by the raw bytes of its record. The result is empty
// when no cell in the rectangle has one.
std::string SaveCharsIn(int left, int top, int right, int bottom) {
  std::string out;
  for (int r = std::max(top, 1); LiveChars != 0 && r <= std::min(bottom, kRows); ++r) {
    for (int c = std::max(left, 1); c <= std::min(right, kCols); ++c) {
      const int i = (r - 1) * kCols + c - 1;
      if (CellChars[i].Kind != CharKind::None) {
        const auto at = static_cast<uint16_t>(i);
        out.append(reinterpret_cast<const char*>(&at), sizeof at);
        out.append(reinterpret_cast<const char*>(&CellChars[i]), sizeof(CellChar));
      }
    }
  }
  return out;
}

void RestoreCharsIn(int left, int top, int right, int bottom, const std::string& saved) {
  // Clearing first lets cells without a saved record go back to their bytes. VideoMemory itself is
  // not restored here.
  for (int r = std::max(top, 1); r <= std::min(bottom, kRows); ++r) {
    const int from = std::max(left, 1);
    DropChars((r - 1) * kCols + from - 1, std::min(right, kCols) - from + 1);
  }
  constexpr std::size_t kRecord = sizeof(uint16_t) + sizeof(CellChar);
  // An incomplete entry at the end is ignored, and an index outside the screen is skipped.
  for (std::size_t at = 0; at + kRecord <= saved.size(); at += kRecord) {
    uint16_t i = 0;
    CellChar rec;
    std::memcpy(&i, saved.data() + at, sizeof i);
    std::memcpy(static_cast<void*>(&rec), saved.data() + at + sizeof i, sizeof rec);
    if (i < kCells) {
      Put(i, rec);
    }
  }
}

void PushChars() {
  std::vector<std::pair<uint16_t, CellChar>> copy;
  for (int i = 0; LiveChars != 0 && i < kCells; ++i) {
    if (CellChars[i].Kind != CharKind::None) {
      copy.emplace_back(static_cast<uint16_t>(i), CellChars[i]);
    }
  }
  // Pushed even when empty, so that each PopChars meets the copy of its own PushChars.
  savedChars.push_back(std::move(copy));
}

void PopChars(bool discard) {
  if (savedChars.empty()) {
    return;
  }
  DropChars(0, kCells);
  for (const auto& [i, rec] : savedChars.back()) {
    Put(i, rec);
  }
  // Without discard the copy stays on top and can be restored again.
  if (discard) {
    savedChars.pop_back();
  }
}

}  // namespace scr
