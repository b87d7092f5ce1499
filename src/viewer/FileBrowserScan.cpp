// Buffer scans for line ends and search candidates. SSE2 (present on every
// x86-64) handles sixteen bytes per step; other machines take the plain loops.
#include "viewer/FileBrowserScan.hpp"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace browser_scan {

namespace {

// Scans raw bytes for line ends and for places where a search word may begin. FindEol and
// FindEolBack stop at a CR or an LF alike, while CountEnds takes CR LF as one end and so looks one
// byte past its range. MakeFilter turns a character into a cheap byte test, and FindCandidate
// applies two such tests at a fixed distance; a hit is only a possible match. The vector loops
// take whole blocks and the plain loops finish the rest, with the same answers.
constexpr std::array<uint8_t, 256> BuildUpcase() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    t[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
  }
  for (int c = 'a'; c <= 'z'; ++c) {
    t[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 32);
  }
  constexpr uint8_t kHigh[][2] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'}, {0x84, 0x8E}, {0x85, 'A'},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 'E'}, {0x89, 'E'},  {0x8A, 'E'},
      {0x8B, 'I'},  {0x8C, 'I'},  {0x8D, 'I'}, {0x91, 0x92}, {0x93, 'O'},
      {0x94, 0x99}, {0x95, 'O'},  {0x96, 'U'}, {0x97, 'U'},  {0x98, 'Y'},
      {0xA0, 'A'},  {0xA1, 'I'},  {0xA2, 'O'}, {0xA3, 'U'},  {0xA4, 0xA5},
  };
  // Bytes from 0x80 up that are not in the list keep their own value. Some listed ones become
  // plain letters, such as 0x83 to 'A', and MakeFilter has to allow for these.
  for (const auto& p : kHigh) {
    t[p[0]] = p[1];
  }
  return t;
}

inline bool IsEol(uint8_t c) {
  return c == kCR || c == kLF;
}

// With And 0xDF and Value 'A', both 0x41 and 0x61 pass, because the bit that tells small letters
// from capitals is dropped. High lets through every byte from 0x80 up, whatever its letter.
inline bool Passes(uint8_t b, const ByteFilter& f) {
  return (b & f.And) == f.Value || (f.High && b >= 0x80);
}

#if defined(__SSE2__)
inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i FilterMask(__m128i v, const ByteFilter& f) {
  const __m128i hit = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(f.And))),
                                     _mm_set1_epi8(static_cast<char>(f.Value)));
  if (!f.High) {
    return hit;
  }
  // The compare is signed, so the bytes below zero are exactly those from 0x80 up.
  return _mm_or_si128(hit, _mm_cmplt_epi8(v, _mm_setzero_si128()));
}
#endif

}  // namespace

constexpr std::array<uint8_t, 256> kUpcase = BuildUpcase();

// Returns n when there is no CR or LF, so callers test for a result below n. Bytes at n and beyond
// are not read.
std::size_t FindEol(const uint8_t* p, std::size_t n, uint8_t mask) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
  const __m128i lf = _mm_set1_epi8(kLF), cr = _mm_set1_epi8(kCR);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_and_si128(Load(p + i), m);
    const int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (bits != 0) {
      // The lowest set bit is the earliest byte: an LF at 18 sets bit 2 of the block at 16, giving
      // 16 + 2.
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (IsEol(p[i] & mask)) {
      return i;
    }
  }
  return n;
}

// The blocks are laid from the end backwards, so the plain loop gets the first few bytes. Returns
// -1 when nothing is found or n is 0.
int64_t FindEolBack(const uint8_t* p, std::size_t n, uint8_t mask) {
  std::size_t i = n;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
  const __m128i lf = _mm_set1_epi8(kLF), cr = _mm_set1_epi8(kCR);
  for (; i >= 16; i -= 16) {
    const __m128i v = _mm_and_si128(Load(p + i - 16), m);
    const int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (bits != 0) {
      // The highest set bit is the latest byte. With n 20 and an LF at 7, the block starts at 4
      // and bit 3 is set: 4 + 31 - 28 = 7.
      return static_cast<int64_t>(i - 16) + 31 - __builtin_clz(static_cast<unsigned>(bits));
    }
  }
#endif
  while (i > 0) {
    --i;
    if (IsEol(p[i] & mask)) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

#if defined(__x86_64__)
namespace {

// The same count thirty-two bytes at a time, for machines with AVX2.
__attribute__((target("avx2"))) int64_t CountEndsWide(const uint8_t* p, std::size_t n, uint8_t mask,
                                                      std::size_t& done) {
  int64_t total = 0;
  std::size_t i = 0;
  const __m256i m = _mm256_set1_epi8(static_cast<char>(mask));
  const __m256i lf = _mm256_set1_epi8(kLF), cr = _mm256_set1_epi8(kCR);
  const __m256i zero = _mm256_setzero_si256();
  while (i + 32 <= n) {
    __m256i acc = zero;
    // Each byte lane of acc grows by at most 1 per block, so 255 blocks (8160 bytes) are the most
    // it can take before it would wrap.
    const std::size_t stop = (n - i) / 32 > 255 ? i + 255 * 32 : n;
    // Most text has no CR at all: count the LFs of the block alone, and
    // count it again the full way only when a CR turned up in it.
    __m256i crs = zero;
    std::size_t j = i;
    for (; j + 32 <= stop; j += 32) {
      const __m256i v =
          _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j)), m);
      crs = _mm256_or_si256(crs, _mm256_cmpeq_epi8(v, cr));
      // A compare hit is 0xFF, that is -1, so subtracting it adds one.
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(v, lf));
    }
    if (_mm256_testz_si256(crs, crs)) {
      const __m256i sums = _mm256_sad_epu8(acc, zero);
      total += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
               _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
      i = j;
      continue;
    }
    acc = zero;
    // The first pass moved only j, so i still marks the start of the stretch and the recount
    // covers the same bytes.
    for (; i + 32 <= stop; i += 32) {
      const __m256i v =
          _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), m);
      const __m256i w =
          _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1)), m);
      // A CR counts only if the byte after it is no LF. The shifted load sees that byte across
      // block and stretch borders, and at the very end it reads p[n].
      const __m256i crAlone =
          _mm256_andnot_si256(_mm256_cmpeq_epi8(w, lf), _mm256_cmpeq_epi8(v, cr));
      acc = _mm256_sub_epi8(acc, _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), crAlone));
    }
    const __m256i sums = _mm256_sad_epu8(acc, zero);
    total += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
             _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
  }
  // Fewer than 32 bytes are left from here on; CountEnds goes on at this offset.
  done = i;
  return total;
}

// CountEndsWide is built with AVX2 instructions whatever the build's target, so it must be called
// only behind this flag.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace
#endif

// p[n] must be readable, as it decides whether a CR at n - 1 stands alone; WalkEnds keeps back one
// byte of its span for this. For a, CR, b, CR, LF the count is 2 with n 5, but 1 with n 4, since
// the last CR leaves its end to the LF.
int64_t CountEnds(const uint8_t* p, std::size_t n, uint8_t mask) {
  int64_t total = 0;
  std::size_t i = 0;
#if defined(__x86_64__)
  if (kHasAvx2) {
    total = CountEndsWide(p, n, mask, i);
  }
#endif
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
  const __m128i lf = _mm_set1_epi8(kLF), cr = _mm_set1_epi8(kCR);
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    __m128i acc = zero;
    const std::size_t stop = (n - i) / 16 > 255 ? i + 255 * 16 : n;
    for (; i + 16 <= stop; i += 16) {
      const __m128i v = _mm_and_si128(Load(p + i), m);
      const __m128i w = _mm_and_si128(Load(p + i + 1), m);
      const __m128i crAlone = _mm_andnot_si128(_mm_cmpeq_epi8(w, lf), _mm_cmpeq_epi8(v, cr));
      acc = _mm_sub_epi8(acc, _mm_or_si128(_mm_cmpeq_epi8(v, lf), crAlone));
    }
    const __m128i sums = _mm_sad_epu8(acc, zero);
    // Each half sums eight lanes, at most 2040, so the low 32 bits hold it whole.
    total += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
#endif
  for (; i < n; ++i) {
    const uint8_t c = p[i] & mask;
    if (c == kLF || (c == kCR && (p[i + 1] & mask) != kLF)) {
      ++total;
    }
  }
  return total;
}

ByteFilter MakeFilter(uint8_t upper, uint8_t mask, bool asciiCase) {
  ByteFilter f;
  f.Value = upper;
  // Only letters may lose the case bit: with 0xDF, a search for '[' would also stop at '{'.
  const bool letter = upper >= 'A' && upper <= 'Z';
  if (asciiCase && mask == 0xFF) {
    f.And = letter ? 0xDF : 0xFF;
    return f;
  }
  if (mask == 0x7F) {
    // A byte cut to seven bits cannot equal a value from 0x80 up.
    f.Never = upper >= 0x80;
    f.And = letter ? 0x5F : 0x7F;
    return f;
  }
  f.And = letter ? 0xDF : 0xFF;
  for (int b = 0x80; b < 0x100; ++b) {
    // If some high byte has this capital, all high bytes pass and the full compare must sort them
    // out. 'A' sets High through 0x83, 'B' does not.
    f.High = f.High || kUpcase[static_cast<std::size_t>(b)] == upper;
  }
  return f;
}

// Tests n starting places, so p must be readable up to p[n - 1 + span]: with n 16 and span 4,
// through p[19]. Returns n when no place passes both tests.
std::size_t FindCandidate(const uint8_t* p, std::size_t n, std::size_t span, ByteFilter first,
                          ByteFilter last) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i a = FilterMask(Load(p + i), first);
    const __m128i b = FilterMask(Load(p + i + span), last);
    const int bits = _mm_movemask_epi8(_mm_and_si128(a, b));
    if (bits != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (Passes(p[i], first) && Passes(p[i + span], last)) {
      return i;
    }
  }
  return n;
}

}  // namespace browser_scan
