// A stable sort of fixed-size records in place, with no memory beside them
// but one record's room: insertion sort of short stretches, then merges of
// neighbouring stretches by rotation (each merge splits both halves around
// a binary search and rotates the middle, so it needs no buffer). Records
// that compare equal keep their order. It is the sort for records that fill
// their memory with no room left for key prefixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/SortEngine.hpp"

namespace sorts {

// The records and what it takes to compare and move them.
struct Records {
  char* Base;
  std::size_t Size;  // bytes per record
  SortLessFunc Less;
  char* Temp;  // room for one record

  char* At(std::size_t i) const { return Base + i * Size; }
  bool Before(std::size_t i, std::size_t j) const { return Less(At(i), At(j)); }
  void Swap(std::size_t i, std::size_t j) const {
    std::memcpy(Temp, At(i), Size);
    std::memcpy(At(i), At(j), Size);
    std::memcpy(At(j), Temp, Size);
  }
  // Exchanges the n records from a with the n records from b.
  void SwapRange(std::size_t a, std::size_t b, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) {
      Swap(a + i, b + i);
    }
  }
};

inline constexpr std::size_t kStretch = 20;  // records sorted by insertion before merging

inline void InsertionSort(const Records& r, std::size_t lo, std::size_t hi) {
  for (std::size_t i = lo + 1; i < hi; ++i) {
    for (std::size_t j = i; j > lo && r.Before(j, j - 1); --j) {
      r.Swap(j, j - 1);
    }
  }
}

// Turns the records lo..mid-1, mid..hi-1 into mid..hi-1, lo..mid-1.
inline void Rotate(const Records& r, std::size_t lo, std::size_t mid, std::size_t hi) {
  std::size_t i = mid - lo;
  std::size_t j = hi - mid;
  while (i != j) {
    if (i > j) {
      r.SwapRange(mid - i, mid, j);
      i -= j;
    } else {
      r.SwapRange(mid - i, mid + j - i, i);
      j -= i;
    }
  }
  r.SwapRange(mid - i, mid, i);
}

// Merges the sorted stretches lo..mid-1 and mid..hi-1 in place.
inline void MergeInPlace(const Records& r, std::size_t lo, std::size_t mid, std::size_t hi) {
  if (mid - lo == 1) {  // one record moves forward past the smaller ones
    std::size_t i = mid;
    std::size_t j = hi;
    while (i < j) {
      const std::size_t h = i + (j - i) / 2;
      if (r.Before(h, lo)) {
        i = h + 1;
      } else {
        j = h;
      }
    }
    for (std::size_t k = lo; k + 1 < i; ++k) {
      r.Swap(k, k + 1);
    }
    return;
  }
  if (hi - mid == 1) {  // one record moves back before the larger ones
    std::size_t i = lo;
    std::size_t j = mid;
    while (i < j) {
      const std::size_t h = i + (j - i) / 2;
      if (!r.Before(mid, h)) {
        i = h + 1;
      } else {
        j = h;
      }
    }
    for (std::size_t k = mid; k > i; --k) {
      r.Swap(k, k - 1);
    }
    return;
  }
  const std::size_t half = lo + (hi - lo) / 2;
  const std::size_t n = half + mid;
  std::size_t start = mid > half ? n - hi : lo;
  std::size_t end = mid > half ? half : mid;
  const std::size_t p = n - 1;
  while (start < end) {
    const std::size_t c = start + (end - start) / 2;
    if (!r.Before(p - c, c)) {
      start = c + 1;
    } else {
      end = c;
    }
  }
  end = n - start;
  if (start < mid && mid < end) {
    Rotate(r, start, mid, end);
  }
  if (lo < start && start < half) {
    MergeInPlace(r, lo, start, half);
  }
  if (half < end && end < hi) {
    MergeInPlace(r, half, end, hi);
  }
}

inline void StableSort(const Records& r, std::size_t count) {
  for (std::size_t lo = 0; lo < count; lo += kStretch) {
    InsertionSort(r, lo, lo + kStretch < count ? lo + kStretch : count);
  }
  for (std::size_t width = kStretch; width < count; width *= 2) {
    for (std::size_t lo = 0; lo + width < count; lo += 2 * width) {
      const std::size_t hi = lo + 2 * width < count ? lo + 2 * width : count;
      MergeInPlace(r, lo, lo + width, hi);
    }
  }
}

}  // namespace sorts
