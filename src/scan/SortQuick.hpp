// The quicksort under the sort engine, over any store of fixed-size records
// that can hand out a record's address: plain memory here, the engine's paged
// array there. The store decides what "reaching" a record costs and may fail;
// a failure stops the sort at once.
//
// A store offers: T (the SortTools), RecSize(), Get(r, keepA, keepB) (the
// address of record r, keeping the records keepA and keepB reachable;
// nullptr on failure), Exchange(i, j, m), FinishRange(lo, hi) (true when it
// sorted the range itself) and Failed().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/SortEngine.hpp"

namespace sortq {

inline constexpr int kStackDepth = 64;          // pending ranges; enough for 2^31 records
inline constexpr int32_t kInsertionRange = 16;  // in memory, shorter ranges go by insertion

// What every comparison and move needs, copied out of the engine state so
// that the inner loops keep it in registers.
struct SortTools {
  SortLessFunc Less;
  char* Pivot;
  char* Swap;
  std::size_t Size;
};

template <class Word>
void SwapWord(char* a, char* b) {
  Word x;
  Word y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  std::memcpy(a, &y, sizeof y);
  std::memcpy(b, &x, sizeof x);
}

// Exchanges two records of S bytes word by word in registers, fully unrolled
// (a temporary record on the stack costs a store-forwarding stall).
template <std::size_t S>
void SwapInPlace(char* a, char* b) {
  if constexpr (S >= 8) {
    SwapWord<uint64_t>(a, b);
    SwapInPlace<S - 8>(a + 8, b + 8);
  } else if constexpr (S >= 4) {
    SwapWord<uint32_t>(a, b);
    SwapInPlace<S - 4>(a + 4, b + 4);
  } else if constexpr (S >= 2) {
    SwapWord<uint16_t>(a, b);
    SwapInPlace<S - 2>(a + 2, b + 2);
  } else if constexpr (S == 1) {
    SwapWord<uint8_t>(a, b);
  }
}

// Records in one stretch of memory. S is the record size when known at
// compile time (the entry records), 0 to use the run-time size.
template <std::size_t S>
struct FlatRecords {
  char* Base;
  SortTools T;
  std::size_t RecSize() const { return S != 0 ? S : T.Size; }
  char* Get(int32_t r, int32_t, int32_t) const {
    return Base + static_cast<std::size_t>(r) * RecSize();
  }
  bool Exchange(int32_t i, int32_t j, int32_t) const {
    char* a = Get(i, 0, 0);
    char* b = Get(j, 0, 0);
    if constexpr (S != 0) {
      SwapInPlace<S>(a, b);
    } else {
      std::memcpy(T.Swap, a, T.Size);
      std::memcpy(a, b, T.Size);
      std::memcpy(b, T.Swap, T.Size);
    }
    return true;
  }
  // Short ranges are finished by insertion, which costs fewer comparisons.
  bool FinishRange(int32_t lo, int32_t hi) const {
    if (hi - lo >= kInsertionRange) {
      return false;
    }
    for (int32_t i = lo + 1; i <= hi; ++i) {
      std::memcpy(T.Swap, Get(i, 0, 0), RecSize());
      int32_t j = i;
      for (; j > lo && T.Less(T.Swap, Get(j - 1, 0, 0)); --j) {
        std::memcpy(Get(j, 0, 0), Get(j - 1, 0, 0), RecSize());
      }
      std::memcpy(Get(j, 0, 0), T.Swap, RecSize());
    }
    return true;
  }
  bool Failed() const { return false; }
};

// Copies the middle one by key of records lo, m and hi to the pivot buffer.
template <class Records>
bool TakeMedianPivot(const Records& a, int32_t lo, int32_t m, int32_t hi) {
  const char* pl = a.Get(lo, m, hi);
  const char* pm = pl != nullptr ? a.Get(m, lo, hi) : nullptr;
  const char* ph = pm != nullptr ? a.Get(hi, lo, m) : nullptr;
  if (ph == nullptr) {
    return false;
  }
  const SortLessFunc less = a.T.Less;
  const char* pick = pm;
  if (less(pm, pl)) {
    pick = less(ph, pm) ? pm : less(ph, pl) ? ph : pl;
  } else if (less(ph, pm)) {
    pick = less(ph, pl) ? pl : ph;
  }
  std::memcpy(a.T.Pivot, pick, a.RecSize());
  return true;
}

// Partitions lo..hi around the median of its first, middle and last records
// and leaves the two parts in lo..j and i..hi; false when a record could not
// be reached.
template <class Records>
bool Partition(const Records& a, int32_t lo, int32_t hi, int32_t& iOut, int32_t& jOut) {
  int32_t i = lo;
  int32_t j = hi;
  const int32_t m = lo + (hi - lo) / 2;
  if (!TakeMedianPivot(a, lo, m, hi)) {
    return false;
  }
  const SortLessFunc less = a.T.Less;
  const char* pivot = a.T.Pivot;
  do {
    for (const char* p; (p = a.Get(i, j, m)) != nullptr && less(p, pivot);) {
      ++i;
    }
    for (const char* p; (p = a.Get(j, i, m)) != nullptr && less(pivot, p);) {
      --j;
    }
    if (a.Failed()) {
      return false;
    }
    if (i <= j) {
      if (i != j && !a.Exchange(i, j, m)) {
        return false;
      }
      ++i;
      --j;
    }
  } while (i <= j);
  iOut = i;
  jOut = j;
  return true;
}

// Iterative quicksort; the longer part waits on the stack while the shorter
// is sorted, so the stack never holds more than log2(count) ranges.
template <class Records>
bool QuickSort(Records a, int32_t count) {
  struct Range {
    int32_t Lo, Hi;
  };
  Range stack[kStackDepth];
  int top = 0;
  if (count > 1) {
    stack[top++] = {0, count - 1};
  }
  while (top > 0) {
    auto [lo, hi] = stack[--top];
    while (lo < hi && !a.FinishRange(lo, hi)) {
      int32_t i = 0;
      int32_t j = 0;
      if (!Partition(a, lo, hi, i, j)) {
        return false;
      }
      if (j - lo < hi - i) {
        if (i < hi) {
          stack[top++] = {i, hi};
        }
        hi = j;
      } else {
        if (lo < j) {
          stack[top++] = {lo, j};
        }
        lo = i;
      }
    }
    if (a.Failed()) {
      return false;
    }
  }
  return true;
}

}  // namespace sortq
