// Whole-buffer scanning for the browser: finding and counting line ends and
// filtering search candidates, sixteen bytes at a time where the machine
// allows. Every function takes the 7-bit mask (7Fh or FFh) that the bytes
// are ANDed with before they are looked at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace browser_scan {

inline constexpr uint8_t kCR = 0x0D;
inline constexpr uint8_t kLF = 0x0A;

// Index of the first byte of p[0, n) that is CR or LF; n when there is none.
std::size_t FindEol(const uint8_t* p, std::size_t n, uint8_t mask);
// Index of the last byte of p[0, n) that is CR or LF; -1 when there is none.
int64_t FindEolBack(const uint8_t* p, std::size_t n, uint8_t mask);
// Number of line ends at e in [0, n): an LF, or a CR not followed by LF.
// p[n] must be readable (the byte after the range decides a CR at n - 1).
int64_t CountEnds(const uint8_t* p, std::size_t n, uint8_t mask);

// A superset test for the bytes that upper-case to one pattern byte:
// (b AND And) = Value, or b >= 80h when High.
struct ByteFilter {
  uint8_t And = 0xFF;
  uint8_t Value = 0;
  bool High = false;
  bool Never = false;  // no byte can match (a high pattern byte in the 7-bit mode)
};
// asciiCase: only ASCII letters fold (a byte of 80h and above matches itself).
ByteFilter MakeFilter(uint8_t upper, uint8_t mask, bool asciiCase = false);
// First i in [0, n) where p[i] passes `first` and p[i + span] passes `last`;
// n when none. p[n - 1 + span] must be readable.
std::size_t FindCandidate(const uint8_t* p, std::size_t n, std::size_t span, ByteFilter first,
                          ByteFilter last);

// Code page 437 upper case: a-z and the accented letters 80h-A5h, as the
// country case map gives them.
extern const std::array<uint8_t, 256> kUpcase;
inline uint8_t Upper(uint8_t b, uint8_t mask) {
  return kUpcase[b & mask];
}

}  // namespace browser_scan
