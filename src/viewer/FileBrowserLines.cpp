// Line finding. A line starts at offset 0 and right after every line end: an
// LF, or a CR not followed by LF (CR LF is one end, finishing at its LF).
// NextLine and PrevLine step between these starts; the long walks count line
// ends over whole buffers instead of stepping.
#include <algorithm>
#include <array>
#include <limits>

#include "viewer/FileBrowser.hpp"
#include "viewer/FileBrowserScan.hpp"
#include "viewer/LineWalker.hpp"

using browser_scan::CountEnds;
using browser_scan::FindEol;
using browser_scan::FindEolBack;
using browser_scan::kCR;
using browser_scan::kLF;

namespace {

constexpr int kQuickSpans = 2;  // a walk reads through the page cache this long, then streams

// Position of the j-th line end (from 1) in p[0, n); p[n] readable.
int64_t NthEnd(const uint8_t* p, int64_t n, int64_t j, uint8_t mask) {
  int64_t i = 0;
  while (i < n) {
    const int64_t e =
        i + static_cast<int64_t>(FindEol(p + i, static_cast<std::size_t>(n - i), mask));
    if (e >= n) {
      break;
    }
    const uint8_t c = p[e] & mask;
    if ((c == kLF || (p[e + 1] & mask) != kLF) && --j == 0) {
      return e;
    }
    i = e + 1;
  }
  return n;
}

}  // namespace

// Offset of the last CR or LF in [low, end); low - 1 when there is none.
int64_t LineWalker::LastEolBefore(int64_t end, int64_t low) {
  low = std::max<int64_t>(low, 0);
  for (int spans = 0; end > low; ++spans) {
    if (const int64_t hole = KnownHoleStart(end - 1); hole >= 0) {
      end = std::max(hole, low);  // zeros: no line end there
      continue;
    }
    const Span s = SpanAt(end - 1, BulkWalk || spans >= kQuickSpans, false);
    if (s.Data == nullptr) {
      break;
    }
    const int64_t from = std::max(s.Start, low);
    const int64_t k =
        FindEolBack(s.Data + (from - s.Start), static_cast<std::size_t>(end - from), View.Mask);
    if (k >= 0) {
      return from + k;
    }
    end = from;
  }
  return low - 1;
}

// A cut of a long run: m is a multiple of kLongLine inside the file and the
// kLongLine bytes before it hold no CR or LF.
bool LineWalker::SoftStartAt(int64_t m) {
  return m > 0 && m <= LastByte && m % kLongLine == 0 &&
         LastEolBefore(m, m - kLongLine) < m - kLongLine;
}

// True when a cut falls at a line start in (pos, end], the bytes [pos, end)
// being p[0, end - pos); lastEol is the last CR or LF before pos.
bool LineWalker::SoftEndIn(const uint8_t* p, int64_t pos, int64_t end, int64_t lastEol) {
  const int64_t m = (pos / kLongLine + 1) * kLongLine;
  if (m > end || m > LastByte) {
    return false;
  }
  const int64_t k = FindEolBack(p, static_cast<std::size_t>(m - pos), View.Mask);
  return (k >= 0 ? pos + k : lastEol) < m - kLongLine;
}

bool LineWalker::IsLineStart(int64_t p) {
  if (p <= 0) {
    return true;
  }
  const uint8_t c = ByteAt(p - 1) & View.Mask;
  if (c == kLF || c == kCR) {
    return c == kLF || p > LastByte || (ByteAt(p) & View.Mask) != kLF;
  }
  return SoftStartAt(p);
}

int64_t LineWalker::NextStart(int64_t from) {
  int64_t pos = std::max<int64_t>(from, 0);
  int64_t cut = (pos / kLongLine + 1) * kLongLine;
  bool windowSeen = false;  // the bytes before the next cut are known to hold no line end
  for (int spans = 0; pos <= LastByte; ++spans) {
    int64_t end = HoleEnd(pos);
    if (end > pos) {
      end = std::min({end, LastByte + 1, cut});  // zeros up to there: no line end
    } else {
      const Span s = SpanAt(pos, BulkWalk || spans >= kQuickSpans, true);
      if (s.Data == nullptr) {
        break;
      }
      end = std::min({s.Start + s.Length, LastByte + 1, cut});
      const uint8_t* p = s.Data + (pos - s.Start);
      const int64_t e =
          pos + static_cast<int64_t>(FindEol(p, static_cast<std::size_t>(end - pos), View.Mask));
      if (e < end) {
        if ((s.Data[e - s.Start] & View.Mask) == kLF || e + 1 > LastByte) {
          return e + 1;
        }
        const uint8_t next = e + 1 < s.Start + s.Length ? s.Data[e + 1 - s.Start] : ByteAt(e + 1);
        return (next & View.Mask) == kLF ? e + 2 : e + 1;
      }
    }
    pos = end;
    if (pos == cut && cut <= LastByte) {
      if (windowSeen || LastEolBefore(from, cut - kLongLine) < cut - kLongLine) {
        return cut;
      }
      windowSeen = true;
      cut += kLongLine;
    }
  }
  return LastByte + 1;
}

int64_t LineWalker::PrevStart(int64_t from) {
  from = std::min(from, LastByte + 1);
  if (from <= 0) {
    return 0;
  }
  // A long walk back reads the bytes before its buffer with the next buffer
  // back, not page by page through the cache (a hole's zeros are not read
  // in bulk).
  const auto byteAt = [this](int64_t o) {
    if (BulkWalk && (o < Scan.Low || o >= Scan.High) && KnownHoleStart(o) < 0) {
      (void)SpanAt(o, true, false);
    }
    return ByteAt(o);
  };
  int64_t t = from - 1;
  if ((byteAt(t) & View.Mask) == kLF && t >= 1 && (byteAt(t - 1) & View.Mask) == kCR) {
    --t;
  }
  const int64_t cut = ((from - 1) / kLongLine) * kLongLine;  // the last cut before from
  const int64_t f = LastEolBefore(t, cut);
  if (f >= cut && f < t) {
    return f + 1;
  }
  if (SoftStartAt(cut)) {
    return cut;
  }
  const int64_t low = std::max<int64_t>(0, cut - kLongLine);
  const int64_t g = LastEolBefore(std::min(cut, t), low);
  return g >= low ? g + 1 : low;
}

// Counts line ends at e in [from, limit) (limit at most the last byte) until
// `count` are found. Returns the offset after the count-th end, or -1 when
// fewer were there; taken gets the number found.
int64_t LineWalker::WalkEnds(int64_t from, int64_t limit, int64_t count, int64_t& taken) {
  taken = 0;
  if (count == std::numeric_limits<int64_t>::max() &&
      CountInPieces(from, std::min(limit, LastByte), taken)) {
    return -1;  // counted to the limit: fewer ends than asked for
  }
  int64_t pos = from;
  bool pendingCR = false;  // a CR at pos - 1 waits for the byte after it
  int64_t lastEol = LastEolBefore(from, from - kLongLine);
  while (count > 0 && (pos < std::min(limit, LastByte) || pendingCR)) {
    if (const int64_t hole = HoleEnd(pos); hole > pos) {
      // Zeros: a waiting CR ends its line alone, and only the cuts of the
      // long run end lines inside.
      if (pendingCR) {
        pendingCR = false;
        if (++taken == count) {
          return pos;
        }
      }
      const int64_t end = std::min(hole, std::min(limit, LastByte));
      if (end > pos) {
        const int64_t cuts = CutsIn(pos, end, lastEol);
        if (taken + cuts >= count) {
          const int64_t at = NthCut(pos, lastEol, count - taken);
          taken = count;
          return at;
        }
        taken += cuts;
        pos = end;
      }
      continue;
    }
    const Span s = SpanAt(pos, true, true);
    if (s.Data == nullptr) {
      break;
    }
    const uint8_t* p = s.Data + (pos - s.Start);
    const int64_t avail = std::min(s.Start + s.Length, LastByte + 1) - pos;
    if (pendingCR) {
      pendingCR = false;
      if ((p[0] & View.Mask) != kLF && ++taken == count) {
        return pos;
      }
    }
    const int64_t stop = std::min(limit, LastByte);
    const bool cut = SoftEndIn(p, pos, std::min(pos + avail, stop), lastEol);
    if (cut && ++taken == count) {
      return (pos / kLongLine + 1) * kLongLine;
    }
    const int64_t back = FindEolBack(p, static_cast<std::size_t>(avail), View.Mask);
    lastEol = back >= 0 ? pos + back : lastEol;
    const int64_t n = std::min(avail - 1, stop - pos);
    if (n > 0) {
      const int64_t k = CountEnds(p, static_cast<std::size_t>(n), View.Mask);
      if (taken + k >= count) {
        const int64_t e = NthEnd(p, n, count - taken, View.Mask);
        taken = count;
        return pos + e + 1;
      }
      taken += k;
      pos += n;
      p += n;
    }
    if (pos < stop && pos - s.Start < s.Length) {
      const uint8_t c = p[0] & View.Mask;
      ++pos;
      if (c == kLF && ++taken == count) {
        return pos;
      }
      pendingCR = c == kCR;
    }
  }
  return -1;
}

// The count of WalkEnds to `stop` (no more than the last byte), on several
// threads at once: the line ends at e in [from, stop), and the cuts at the
// multiples m of kLongLine in (from, stop] whose kLongLine bytes before them
// hold no CR or LF. The stretch is read in pieces that start at multiples
// of kLongLine below from, so that each cut's kLongLine bytes lie in
// pieces of the same window. False, with nothing counted, for a stretch
// too short to be worth it, one with holes (the walk steps over them), or
// when the memory or a read is missing: the walk then does it all.
bool LineWalker::CountInPieces(int64_t from, int64_t stop, int64_t& ends) {
  constexpr int64_t kPiece = int64_t{64} << 10;   // divides kLongLine
  constexpr int64_t kWindow = int64_t{64} << 20;  // a multiple of kLongLine
  constexpr int64_t kLeast = int64_t{4} << 20;
  constexpr int kReaders = 4;
  static_assert(kLongLine % kPiece == 0 && kWindow % kLongLine == 0);
  static_assert(kPiece + 1 <= static_cast<int64_t>(PageCache::kStreamBytes));
  ends = 0;
  if (stop - from < kLeast || from < 0 || stop > LastByte || ReadBroken) {
    return false;
  }
  if (HoleEnd(from) != from || KnownHoleStart(from) >= 0 || Data.High < stop) {
    return false;  // a hole on the way, or the file system could not say
  }
  if (!Cache.HasStream()) {
    return false;
  }
  uint8_t* const buffer = Cache.StreamBuffer();  // this thread's pieces go through it
  if (Scan.Ptr == buffer) {
    Scan.Low = Scan.High = 0;
  }
  // What each piece of a window holds: its line ends counted from `from`,
  // and whether it has a CR or LF anywhere.
  struct Piece {
    int64_t Ends = 0;
    bool Eol = false;
  };
  static constexpr int64_t kPieces = kWindow / kPiece;
  std::array<Piece, kPieces> pieces{};
  const uint8_t mask = View.Mask;
  int64_t total = 0;
  for (int64_t window = from / kLongLine * kLongLine; window < stop; window += kWindow) {
    Owner.BeforeRead(true);
    const int64_t end = std::min(window + kWindow, stop);
    const bool whole = dos::ReadPieces(
        Fd, static_cast<uint64_t>(window), static_cast<uint64_t>(end), kPiece, 1, buffer, kReaders,
        [&](uint64_t k, const uint8_t* p, uint32_t n) {
          const int64_t at = window + static_cast<int64_t>(k) * kPiece;
          const int64_t skip = std::max<int64_t>(0, from - at);
          Piece& piece = pieces[k];
          piece.Ends = skip < static_cast<int64_t>(n)
                           ? CountEnds(p + skip, n - static_cast<std::size_t>(skip), mask)
                           : 0;
          piece.Eol = FindEol(p, n, mask) < n;
        });
    if (!whole) {
      return false;
    }
    BytesRead += end - window;
    for (int64_t b = window; b < end; b += kLongLine) {
      bool eol = false;
      for (int64_t k = (b - window) / kPiece; k < (b - window + kLongLine) / kPiece; ++k) {
        if (window + k * kPiece < end) {
          total += pieces[static_cast<std::size_t>(k)].Ends;
          eol = eol || pieces[static_cast<std::size_t>(k)].Eol;
        }
      }
      total += !eol && b + kLongLine <= stop ? 1 : 0;  // a cut at the block's end
    }
  }
  ends = total;
  return true;
}

int64_t LineWalker::CountStarts(int64_t from, int64_t to) {
  int64_t taken = 0;
  if (to > from) {
    (void)WalkEnds(from, to, std::numeric_limits<int64_t>::max(), taken);
  }
  return taken;
}

// NextLine stepped up to `count` times from `from` while the offset is below
// the last byte; taken gets the number of steps.
int64_t LineWalker::SkipLines(int64_t from, int64_t count, int64_t& taken) {
  taken = 0;
  if (count <= 0 || from >= LastByte) {
    return from;
  }
  const int64_t at = WalkEnds(from, LastByte, count, taken);
  if (at >= 0) {
    return at;
  }
  if (IsLineStart(LastByte) && taken > 0) {
    return LastByte;
  }
  ++taken;
  return LastByte + 1;
}

int64_t LineWalker::LineColumns(int64_t from, int64_t limit) {
  int64_t cols = 0;
  const bool tabs = (View.Flags & kBrTabs) != 0;
  const int64_t lineEnd = NextStart(from);
  int64_t pos = from;
  for (int spans = 0; pos < lineEnd && pos <= LastByte && cols < limit; ++spans) {
    const Span s = SpanAt(pos, spans >= kQuickSpans, true);
    if (s.Data == nullptr) {
      break;
    }
    const uint8_t* p = s.Data + (pos - s.Start);
    const int64_t avail = std::min({s.Start + s.Length, LastByte + 1, lineEnd}) - pos;
    const int64_t k = static_cast<int64_t>(FindEol(p, static_cast<std::size_t>(avail), View.Mask));
    if (!tabs) {
      cols += k;
    } else {
      for (int64_t i = 0; i < k && cols < limit; ++i) {
        cols = (p[i] & View.Mask) == '\t' ? (cols / 8 + 1) * 8 : cols + 1;
      }
    }
    if (k < avail) {
      break;
    }
    pos += avail;
  }
  return cols;
}

// ---- the scan cursor ----------------------------------------------------------------

void FileBrowser::ResetScan() {
  Scan.Offset = HexMode() ? (TopPos & ~static_cast<int64_t>(BytesPerRow() - 1)) : TopPos;
  Scan.Low = Scan.High = 0;
}

void FileBrowser::NextLine() {
  if (HexMode()) {
    Scan.Offset = std::min<int64_t>(Scan.Offset + BytesPerRow(), LastByte + 1);
  } else {
    Scan.Offset = Scan.Offset > LastByte ? LastByte + 1 : Walk.NextStart(Scan.Offset);
  }
  ReadByte();
}

void FileBrowser::PrevLine() {
  if (HexMode()) {
    Scan.Offset = std::max<int64_t>(Scan.Offset - BytesPerRow(), 0);
  } else if (Scan.Offset > 0) {
    Scan.Offset = Walk.PrevStart(Scan.Offset);
  }
  ReadByte();
}

int64_t FileBrowser::CountLines() {
  if (LastLine != 0 || LastByte < 0) {
    return LastLine;
  }
  if (HexMode()) {
    LastLine = LastByte / BytesPerRow() + 1;
    return LastLine;
  }
  WorkIndicator(true);
  int64_t steps = 0;
  (void)Walk.SkipLines(0, std::numeric_limits<int64_t>::max(), steps);
  LastLine = 1 + steps;
  return LastLine;
}
