// Ordering (key piece, record index) pairs in place. The pairs are split by their
// pieces' bytes into 256 buckets a level, in place, down to ranges short
// enough for std::sort; a range whose pieces are all equal is then settled
// by what the pieces do not hold: when the texts go on past the piece, each
// record's next piece of its key replaces the old one and the range is
// sorted again by those; when the texts are equal, the records' input order
// decides; past the key bytes the key function gives (kSortKeyMax), the
// whole comparison decides. The order is total (key text, then input
// order), so the result is the one any correct sort by it gives.
#include "scan/SortPairs.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sortpair {

namespace {

// The unsigned number whose bytes, most significant first, are at p.
template <class T>
T BigEndian(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof v == 8) {
      v = __builtin_bswap64(v);
    } else {
      v = __builtin_bswap32(v);
    }
  }
  return v;
}

}  // namespace

void PieceOf(const char* text, std::size_t len, std::size_t at, unsigned char* out,
             std::size_t room) {
  std::memset(out, 0, room);
  const std::size_t left = len > at ? len - at : 0;
  const std::size_t shown = len < kSortKeyMax ? len : kSortKeyMax;
  const std::size_t have = shown > at ? shown - at : 0;
  std::memcpy(out, text + at, std::min(have, room - 1));
  out[room - 1] = static_cast<unsigned char>(std::min(left, room));
}

namespace {

// Ranges shorter than this are sorted by comparisons alone.
constexpr std::size_t kRadixMin = 256;
// Pieces of a key from offset 0 on while the key bytes they hold are among
// those the key function gives; past them the whole comparison decides.
constexpr int kLevels = static_cast<int>(kSortKeyMax / kPairText);

void SetPiece(Pair& p, const char* text, std::size_t len, int level, uint64_t flip) {
  unsigned char b[kPairPiece];
  PieceOf(text, len, static_cast<std::size_t>(level) * kPairText, b, kPairPiece);
  p.Hi = BigEndian<uint64_t>(b) ^ flip;
  p.Lo = BigEndian<uint32_t>(b + 8) ^ static_cast<uint32_t>(flip);
}

// Byte d (0-11) of a pair's piece, in the order the pieces compare.
unsigned PieceByte(const Pair& p, int d) {
  return d < 8 ? static_cast<unsigned>(p.Hi >> (56 - 8 * d)) & 0xFF
               : (p.Lo >> (24 - 8 * (d - 8))) & 0xFF;
}

bool PieceLess(const Pair& a, const Pair& b) {
  return a.Hi != b.Hi ? a.Hi < b.Hi : a.Lo < b.Lo;
}

bool SamePiece(const Pair& a, const Pair& b) {
  return a.Hi == b.Hi && a.Lo == b.Lo;
}

constexpr std::size_t kAhead = 8;  // pairs whose records are asked for ahead of their reading

// The first piece byte from `from` on (0-11) in which some pair differs,
// from the bits in which the pairs differ; kPairPiece when there is none.
int FirstVarying(uint64_t hi, uint32_t lo, int from) {
  if (from >= static_cast<int>(kPairPiece)) {
    return static_cast<int>(kPairPiece);  // past the last byte: no mask to shift
  }
  if (from < 8) {
    const uint64_t left = from == 0 ? hi : hi & (~uint64_t{0} >> (8 * from));
    if (left != 0) {
      return std::countl_zero(left) / 8;
    }
    from = 8;
  }
  const uint32_t left = from == 8 ? lo : lo & (~uint32_t{0} >> (8 * (from - 8)));
  return left != 0 ? 8 + std::countl_zero(left) / 8 : static_cast<int>(kPairPiece);
}

class Sorter {
 public:
  explicit Sorter(const Order& o) : O(o) {}

  // Sorts a range by its pieces of this level and then settles the runs of
  // equal pieces.
  void Sort(Pair* a, std::size_t n, int level) {
    Radix(a, n, 0);
    Settle(a, n, level);
  }

  // The whole sort, each run of equal first pieces shown to `visit` once
  // it is settled, the records of the pairs asked for ahead of it.
  bool SortShowing(Pair* a, std::size_t n, PieceRunFunc visit, void* with) {
    Radix(a, n, 0);
    return Settle(a, n, 0, visit, with);
  }

 private:
  // Sorts a range by its pieces, from piece byte d on (the bytes before d
  // are shared by the whole range); pairs of equal pieces stay side by side
  // in some order.
  void Radix(Pair* a, std::size_t n, int d) {
    for (;;) {
      if (n < kRadixMin) {
        std::sort(a, a + n, PieceLess);
        return;
      }
      if (d >= static_cast<int>(kPairPiece)) {
        return;
      }
      uint32_t start[257] = {};
      uint64_t hi = 0;
      uint32_t lo = 0;
      for (std::size_t i = 0; i < n; ++i) {
        ++start[PieceByte(a[i], d) + 1];
        hi |= a[i].Hi ^ a[0].Hi;
        lo |= a[i].Lo ^ a[0].Lo;
      }
      if (start[PieceByte(a[0], d) + 1] == n) {
        d = FirstVarying(hi, lo, d + 1);  // bytes all alike are stepped over
        continue;
      }
      for (int b = 1; b <= 256; ++b) {
        start[b] += start[b - 1];
      }
      uint32_t next[256];
      std::memcpy(next, start, sizeof next);
      for (unsigned b = 0; b < 256; ++b) {
        while (next[b] < start[b + 1]) {
          Pair v = a[next[b]];
          for (unsigned vb = PieceByte(v, d); vb != b; vb = PieceByte(v, d)) {
            std::swap(v, a[next[vb]++]);
          }
          a[next[b]++] = v;
        }
      }
      for (unsigned b = 0; b < 256; ++b) {
        if (start[b + 1] - start[b] > 1) {
          Radix(a + start[b], start[b + 1] - start[b], d + 1);
        }
      }
      return;
    }
  }

  // Asks for the records of the pairs in runs of equal pieces ahead of
  // their reading, across runs: the reading of a run's records then waits
  // on memory for its first few records only.
  struct Ahead {
    const Order& O;
    const Pair* A;
    std::size_t N;
    std::size_t Next = 0;  // pairs before this have had their records asked for
    void Upto(std::size_t k) {
      for (; Next < N && Next < k; ++Next) {
        if ((Next > 0 && SamePiece(A[Next], A[Next - 1])) ||
            (Next + 1 < N && SamePiece(A[Next], A[Next + 1]))) {
          __builtin_prefetch(O.Records.RecordOf(A[Next].Ref));
        }
      }
    }
  };

  // Goes through a sorted range once, settling each run of equal pieces.
  bool Settle(Pair* a, std::size_t n, int level, PieceRunFunc visit = nullptr,
              void* with = nullptr) {
    Ahead ahead{O, a, n};
    std::size_t shown = 0;  // pairs before this have had their records asked for, for visit
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      while (j < n && SamePiece(a[j], a[i])) {
        ++j;
      }
      const uint64_t hi = a[i].Hi;
      const uint32_t lo = a[i].Lo;
      if (j - i > 1) {
        Tied(a + i, j - i, level, ahead, i);
      }
      if (visit != nullptr) {
        for (shown = std::max(shown, i); shown < n && shown < j + kAhead; ++shown) {
          __builtin_prefetch(O.Records.RecordOf(a[shown].Ref));
        }
        if (!visit(with, a + i, j - i, hi, lo)) {
          return false;
        }
      }
      i = j;
    }
    return true;
  }

  // A run of equal pieces of this level, at `at` in the range being settled.
  void Tied(Pair* a, std::size_t n, int level, Ahead& ahead, std::size_t at) {
    const unsigned length = (a[0].Lo ^ static_cast<uint32_t>(O.Flip)) & 0xFF;
    if (length < kPairPiece) {
      ByIndex(a, n);  // equal keys
    } else if (level + 1 < kLevels) {
      char text[kSortKeyMax];
      for (std::size_t i = 0; i < n; ++i) {
        ahead.Upto(at + i + kAhead);
        const std::size_t len = O.Key(O.Records.RecordOf(a[i].Ref), text);
        SetPiece(a[i], text, len, level + 1, O.Flip);
      }
      Sort(a, n, level + 1);
    } else {
      const Order& o = O;
      std::sort(a, a + n, [&o](const Pair& x, const Pair& y) {
        const void* rx = o.Records.RecordOf(x.Ref);
        const void* ry = o.Records.RecordOf(y.Ref);
        if (o.Less(rx, ry)) {
          return true;
        }
        if (o.Less(ry, rx)) {
          return false;
        }
        return x.Ref < y.Ref;
      });
    }
  }

  // Equal keys in input order: the piece gives way to the index, and a
  // run already in that order (a list sorted before by this key, or all of
  // one key) is left as it is.
  static void ByIndex(Pair* a, std::size_t n) {
    bool ordered = true;
    for (std::size_t i = 0; i < n; ++i) {
      a[i].Hi = a[i].Ref;
      a[i].Lo = 0;
      ordered = ordered && (i == 0 || a[i - 1].Hi < a[i].Hi);
    }
    if (!ordered) {
      std::sort(a, a + n, [](const Pair& x, const Pair& y) { return x.Hi < y.Hi; });
    }
  }

  const Order& O;
};

}  // namespace

Pair PairOf(uint32_t ref, const Order& order) {
  char text[kSortKeyMax];
  const std::size_t len = order.Key(order.Records.RecordOf(ref), text);
  Pair p{};
  SetPiece(p, text, len, 0, order.Flip);
  p.Ref = ref;
  return p;
}

bool SortPairs(Pair* a, std::size_t n, const Order& order, PieceRunFunc visit, void* with) {
  if (visit != nullptr) {
    return Sorter(order).SortShowing(a, n, visit, with);
  }
  if (n > 1) {
    Sorter(order).Sort(a, n, 0);
  }
  return true;
}

}  // namespace sortpair
