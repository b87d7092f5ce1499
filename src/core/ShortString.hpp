// Fixed-capacity, length-prefixed byte strings: the text fields of the
// records that live in the arena. A ShortStr<N> is
// a length byte followed by N character cells, so ShortStr<12> takes 13
// bytes, exactly as the record layouts need.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
struct ShortStr {
  static_assert(N >= 1 && N <= 255);
  uint8_t Len = 0;  // characters in use
  char Ch[N] = {};  // the characters; cells past Len are undefined

  ShortStr() = default;
  ShortStr(std::string_view s) { Set(s); }  // NOLINT: texts convert freely

  // Replaces the contents; a longer text is cut to N characters.
  void Set(std::string_view s) {
    Len = static_cast<uint8_t>(s.size() < N ? s.size() : N);
    std::memcpy(Ch, s.data(), Len);
  }
  std::string_view View() const { return {Ch, Len}; }
  std::string Str() const { return std::string(Ch, Len); }
  bool operator==(std::string_view s) const { return View() == s; }
  bool operator==(const ShortStr& o) const { return View() == o.View(); }
};

// A text of N blanks, of which the first n count (all N by default).
template <std::size_t N>
ShortStr<N> Blanks(std::size_t n = N) {
  ShortStr<N> s;
  std::memset(s.Ch, ' ', N);
  s.Len = static_cast<uint8_t>(n);
  return s;
}
