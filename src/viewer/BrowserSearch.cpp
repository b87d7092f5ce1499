// Going somewhere by number or by content: go to a line, go to a file
// position, the switch between text and hex display (which keeps the place),
// and the case-insensitive search with its repeat. Searching streams the file
// through whole buffers: a filter on the pattern's first and last bytes picks
// the candidates, and line ends are counted per buffer on the way so the
// match's line number is known when it is found.
#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "core/TextUtil.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/FileBrowserInternal.hpp"
#include "viewer/FileBrowserScan.hpp"

using browser_internal::ArmedReturn;
using browser_internal::ReadAbort;
using namespace browser_scan;

namespace {

constexpr std::size_t kMaxSearch = 30;

// Sets a flag for the life of the guard.
class BulkGuard {
 public:
  BulkGuard(bool& flag, bool on) : Flag(flag), Old(flag) { Flag = on; }
  ~BulkGuard() { Flag = Old; }
  BulkGuard(const BulkGuard&) = delete;
  BulkGuard& operator=(const BulkGuard&) = delete;

 private:
  bool& Flag;
  bool Old;
};

// The UTF-8 reading folds the case of ASCII letters only: the bytes of a
// multi-byte sequence are compared as they are.
constexpr std::array<uint8_t, 256> kAsciiUpcase = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    t[static_cast<std::size_t>(b)] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  }
  return t;
}();

bool MatchesAt(const uint8_t* p, std::string_view pat, const uint8_t* fold, uint8_t mask) {
  for (std::size_t k = 0; k < pat.size(); ++k) {
    if (fold[p[k] & mask] != static_cast<uint8_t>(pat[k])) {
      return false;
    }
  }
  return true;
}

// A signed decimal number, blanks before it allowed; false when anything else is there.
bool ParseNumber(std::string_view s, int64_t& n) {
  while (!s.empty() && s.front() == ' ') {
    s.remove_prefix(1);
  }
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
  }
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

// ---- lines and positions ---------------------------------------------------------------

// Where the last line starts: the last byte when a line end comes just before
// it, else the position after the end.
int64_t FileBrowser::EndPoint() {
  return LastByte > 0 && Walk.IsLineStart(LastByte) ? LastByte : LastByte + 1;
}

void FileBrowser::GotoPosition(int64_t p) {
  {
    ArmedReturn armed(ErrorReturns);
    WalkToPosition(p);  // a read error leaves its fatal code pending for the caller
  }
  WorkState = 0;
  ShowStatus();
}

void FileBrowser::WalkToPosition(int64_t p) {
  try {
    ResetScan();
    p = std::clamp<int64_t>(p, 0, std::max<int64_t>(LastByte, 0));
    if (HexMode()) {
      TopPos = p & ~static_cast<int64_t>(BytesPerRow() - 1);
      TopLine = p / BytesPerRow() + 1;
    } else if (p != TopPos) {
      WorkIndicator(true);
      const int64_t start = Walk.IsLineStart(p) ? p : Walk.PrevStart(p);
      if (p > TopPos) {
        TopLine += Walk.CountStarts(TopPos, start);
      } else {
        TopLine -= 1 + Walk.CountStarts(start, TopPos - 1);
      }
      TopPos = start;
    }
    ResetScan();
  } catch (const ReadAbort&) {
    // abandoned: the top stays where the walk left it
  }
}

void FileBrowser::GotoLine(int64_t n) {
  if (LastLine != 0 && n > LastLine) {
    n = LastLine;
  }
  n = std::max<int64_t>(n, 1);
  if (HexMode()) {
    const int64_t bpr = BytesPerRow();
    const int64_t pos =
        std::min((std::min(n, LastByte / bpr + 1) - 1) * bpr, LastByte) & ~(bpr - 1);
    SetTop(pos, pos / bpr + 1);
    return;
  }
  WorkIndicator(true);
  int64_t pos = TopPos, line = TopLine;
  if (n < TopLine && TopLine - n > n && TopLine / 2 > n) {
    pos = 0;
    line = 1;
  } else if (LastLine != 0 && n > TopLine && LastLine - n < n && LastLine / 2 < n) {
    pos = EndPoint();
    line = LastLine;
  }
  if (line < n && pos < LastByte) {
    int64_t taken = 0;
    pos = Walk.SkipLines(pos, n - line, taken);
    line += taken;
  }
  {
    // A long walk back streams whole buffers instead of filling the page cache.
    const BulkGuard bulk(Walk.BulkWalk, line - n > 2 * (Bottom - Top + 1));
    for (; line > n && pos > 0; --line) {
      pos = Walk.PrevStart(pos);
    }
  }
  SetTop(pos, line);
}

// Characters the line-number field takes: the digits of the largest line
// number the file can have (the last line when known, else one more than
// the file has bytes), and at least 6.
std::size_t FileBrowser::LineFieldWidth() const {
  const int64_t largest = std::max(LastLine != 0 ? LastLine : LastByte + 2, TopLine);
  return std::max<std::size_t>(6, std::to_string(largest).size());
}

void FileBrowser::GotoLineCommand() {
  const std::size_t width = LineFieldWidth();
  std::string answer = std::to_string(TopLine);
  for (;;) {
    if (!ReadText(kHelpLineNumber, "Line number: ", false, true, static_cast<uint8_t>(width),
                  answer)) {
      return;
    }
    const std::string trimmed = TrimTrailingBlanks(answer);
    if (trimmed.empty()) {
      return;
    }
    int64_t n = 0;
    if (ParseNumber(trimmed, n) && n >= 1) {
      if (n != TopLine) {
        GotoLine(n);
      }
      return;
    }
    Error(kErrInvalidNumber, "Invalid number");
  }
}

void FileBrowser::HexToggle() {
  Flags ^= kBrHex;
  std::swap(LastLine, OtherLastLine);
  for (LinePos& m : Markers) {
    m = {-1, -1};
  }
  BlockBegin = BlockEnd = {0, 0};
  MatchPos = -1;
  // Back in text on the row it left, the view returns to the line it showed.
  int64_t q = TopPos;
  if (HexMode()) {
    TextTopBeforeHex = TopPos;
  } else if (TextTopBeforeHex >= 0 &&
             (TextTopBeforeHex & ~static_cast<int64_t>(BytesPerRow() - 1)) == TopPos) {
    q = TextTopBeforeHex;
  }
  if (LastLine != 0 && q > LastByte / 2) {
    TopPos = HexMode() ? (LastByte & ~static_cast<int64_t>(BytesPerRow() - 1)) : EndPoint();
    TopLine = LastLine;
  } else {
    TopPos = 0;
    TopLine = 1;
  }
  GotoPosition(q);
  DrawContents();
}

// ---- search ----------------------------------------------------------------------------

// First offset >= start where the pattern (upper case) occurs; -1 when none.
// With countLines, ends gets the number of line ends in [start, match).
int64_t FileBrowser::FindPattern(std::string_view pat, int64_t start, bool countLines,
                                 int64_t& ends) {
  ends = 0;
  const int64_t m = static_cast<int64_t>(pat.size());
  const bool utf8 = Fold == kAsciiUpcase.data();
  // A byte of a letter beyond ASCII may be any high byte in the other case.
  const auto filter = [&](char c) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (FoldLetters && b >= 0x80) {
      ByteFilter f;
      f.Value = b;
      f.High = true;
      return f;
    }
    return MakeFilter(Fold[b], Mask, utf8);
  };
  const ByteFilter first = filter(pat.front());
  const ByteFilter last = filter(pat.back());
  if (first.Never || last.Never) {
    return -1;
  }
  // A hole reads as zeros: a pattern without a zero byte cannot match there.
  const bool skipHoles = pat.find('\0') == std::string_view::npos;
  bool pendingCR = false;
  int64_t lastEol =
      countLines ? Walk.LastEolBefore(start, std::max<int64_t>(0, start - kLongLine)) : -1;
  for (int64_t pos = start; pos + m - 1 <= LastByte;) {
    if (const int64_t hole = skipHoles ? Walk.HoleEnd(pos) : pos; hole > pos) {
      ends += pendingCR ? 1 : 0;  // the zero after it is no LF
      pendingCR = false;
      ends += countLines ? Walk.CutsIn(pos, hole, lastEol) : 0;
      pos = hole;
      continue;
    }
    // Only the starts with the whole pattern inside the buffer at hand are
    // looked at in it; the rest are looked at in a streamed buffer from
    // their page on. Reading on past the buffer page by page would take a
    // page of the cache for every buffer the search crosses.
    Span s = Walk.SpanAt(pos, true, true);
    if (s.Data != nullptr && s.Start + s.Length - pos < m && s.Start + s.Length <= LastByte &&
        Walk.HasStream()) {
      Walk.FillStream(pos & ~int64_t{kPageSize - 1});
      s = Walk.SpanAt(pos, true, true);
    }
    if (s.Data == nullptr) {
      break;
    }
    const uint8_t* p = s.Data + (pos - s.Start);
    const int64_t avail = std::min(s.Start + s.Length, LastByte + 1) - pos;
    const bool more = s.Start + s.Length <= LastByte && avail >= m;
    const int64_t starts = more ? avail - m + 1 : avail;
    if (pendingCR && (p[0] & Mask) != kLF) {
      ++ends;
    }
    pendingCR = false;
    const int64_t found = FindInSpan(p, avail, starts, pos, pat, first, last);
    const int64_t scanned = found >= 0 ? found : starts;
    if (countLines) {
      ends += Walk.SoftEndIn(p, pos, pos + scanned, lastEol) ? 1 : 0;
      const int64_t back = FindEolBack(p, static_cast<std::size_t>(scanned), Mask);
      lastEol = back >= 0 ? pos + back : lastEol;
      // p[scanned] is readable below avail, so a CR there sees the byte after it.
      const int64_t n = scanned < avail ? scanned : avail - 1;
      ends += n > 0 ? CountEnds(p, static_cast<std::size_t>(n), Mask) : 0;
      if (found < 0 && scanned == avail) {
        const uint8_t c = p[avail - 1] & Mask;
        ends += c == kLF ? 1 : 0;
        pendingCR = c == kCR;
      }
    }
    if (found >= 0) {
      return pos + found;
    }
    pos += scanned;
  }
  return -1;
}

// Index of the first match starting in p[0, starts) (file offset pos; the
// bytes p[0, avail) at hand, starts <= avail); -1 when none. A match that
// runs past avail is read on through the page cache.
int64_t FileBrowser::FindInSpan(const uint8_t* p, int64_t avail, int64_t starts, int64_t pos,
                                std::string_view pat, const ByteFilter& first,
                                const ByteFilter& last) {
  const int64_t m = static_cast<int64_t>(pat.size());
  const int64_t inside = std::min(avail - m + 1, starts);
  for (int64_t i = 0; i < inside; ++i) {
    i += static_cast<int64_t>(FindCandidate(p + i, static_cast<std::size_t>(inside - i),
                                            static_cast<std::size_t>(m - 1), first, last));
    if (i < inside && (FoldLetters ? FoldedAt(p + i, pat) : MatchesAt(p + i, pat, Fold, Mask))) {
      return i;
    }
  }
  if (FoldLetters) {
    // The starts whose match would run past the bytes at hand.
    std::string bytes;
    for (int64_t i = std::max<int64_t>(inside, 0); i < starts && pos + i + m - 1 <= LastByte; ++i) {
      bytes.clear();
      for (int64_t k = 0; k < m; ++k) {
        bytes.push_back(static_cast<char>(Walk.ByteAt(pos + i + k)));
      }
      if (FoldedAt(reinterpret_cast<const uint8_t*>(bytes.data()), pat)) {
        return i;
      }
    }
    return -1;
  }
  for (int64_t i = std::max<int64_t>(inside, 0); i < starts && pos + i + m - 1 <= LastByte; ++i) {
    if (Fold[p[i] & Mask] != static_cast<uint8_t>(pat[0])) {
      continue;
    }
    int64_t k = 1;
    while (k < m && Fold[Walk.ByteAt(pos + i + k) & Mask] == static_cast<uint8_t>(pat[k])) {
      ++k;
    }
    if (k == m) {
      return i;
    }
  }
  return -1;
}

bool FileBrowser::FoldedAt(const uint8_t* p, std::string_view pat) const {
  return scr::FoldCase(std::string_view(reinterpret_cast<const char*>(p), pat.size())) == pat;
}

void FileBrowser::SearchCommand() {
  std::string text = SearchText;
  if (!ReadText(kHelpSearch, "Search for: ", false, false, kMaxSearch, text)) {
    return;
  }
  SearchText = text.substr(0, kMaxSearch);
  Search(true);
}

void FileBrowser::SearchAgainCommand() {
  Search(false);
}

void FileBrowser::Search(bool fresh) {
  if (SearchText.empty()) {
    return;
  }
  SearchOptions = "GU";
  // The text typed is code page 437; the UTF-8 reading looks for its
  // characters as UTF-8.
  const bool utf8 = DecodesUtf8();
  Fold = utf8 ? kAsciiUpcase.data() : kUpcase.data();
  const std::string typed = SearchText.substr(0, kMaxSearch);
  std::string pat;
  for (const char c : utf8 ? scr::Cp437ToUtf8(typed) : typed) {
    pat.push_back(static_cast<char>(Fold[static_cast<uint8_t>(c)]));
  }
  // Letters beyond ASCII are compared in lower case, the text at a candidate
  // folded as the pattern is (a letter whose other case has another length
  // in UTF-8 matches as typed only).
  FoldLetters = utf8 && std::any_of(pat.begin(), pat.end(),
                                    [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
  if (FoldLetters) {
    pat = scr::FoldCase(pat);
  }
  WorkIndicator(true);
  MatchPos = -1;
  const int64_t oldLine = TopLine, oldPos = TopPos;
  int64_t start = 0, line = 1;
  if (!fresh) {
    ResetScan();
    NextLine();
    start = Scan.Offset;
    line = TopLine + 1;
  }
  int64_t ends = 0;
  const int64_t at = FindPattern(pat, start, !HexMode(), ends);
  if (at < 0) {
    TopLine = oldLine;
    TopPos = oldPos;
    DrawContents();
    Error(kErrNotFound, "Search string not found");
    return;
  }
  ShowMatch(at, line + ends, static_cast<int64_t>(pat.size()));
}

void FileBrowser::ShowMatch(int64_t at, int64_t line, int64_t length) {
  const int width = Right - Left + 1;
  if (HexMode()) {
    const int64_t bpr = BytesPerRow();
    TopPos = at & ~(bpr - 1);
    TopLine = at / bpr + 1;
    if (width < RowWidth()) {
      ColumnOffset = RowWidth() - width;
    } else if (ColumnOffset + RowWidth() > width) {
      ColumnOffset = 0;
    }
  } else if (DecodesUtf8()) {
    TopPos = Walk.IsLineStart(at) ? at : Walk.PrevStart(at);
    TopLine = line;
    // The match's first and last characters, in columns of the line.
    const ColumnSpan span =
        Utf8Columns(TopPos, at, at + length - 1, std::numeric_limits<int64_t>::max(), width);
    if (span.StartCol < ColumnOffset) {
      ColumnOffset = static_cast<int>(span.StartCol);
    } else if (span.FitFrom > ColumnOffset) {
      ColumnOffset = static_cast<int>(std::min<int64_t>(span.FitFrom, INT32_MAX));
    }
  } else {
    TopPos = Walk.IsLineStart(at) ? at : Walk.PrevStart(at);
    TopLine = line;
    const int64_t c = at + length - 1 - TopPos + 1;
    const int64_t s = c - length;
    if (s < ColumnOffset) {
      ColumnOffset = static_cast<int>(s);
    } else if (width + ColumnOffset < c) {
      ColumnOffset = static_cast<int>(std::min<int64_t>(c - width, INT32_MAX));
    }
  }
  MatchPos = TopPos;
  DrawContents();
}
