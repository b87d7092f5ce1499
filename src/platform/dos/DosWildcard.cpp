// DOS wildcard matching. DOS compares a search pattern with a name in their
// 11-character directory form (8 + 3, blank-padded): a "*" fills the rest of
// its part with "?" and anything after it up to the dot is ignored, a
// pattern without a dot has a blank extension, and "?" matches any character
// including the padding blank. So "*.*" matches every name, "*" and "*."
// only names without extension, and "FOO*.B?" matches FOO.B but not FOO.BAT.
// Letters compare without regard to case; "." and ".." keep their dots.
#include <algorithm>
#include <array>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

using Form = std::array<char, 11>;

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Fills `width` cells of `out` from `part`; "*" turns the rest into "?".
void FillPart(std::string_view part, char* out, size_t width) {
  size_t n = 0;
  for (char c : part) {
    if (n == width) {
      break;
    }
    if (c == '*') {
      while (n < width) {
        out[n++] = '?';
      }
      break;
    }
    out[n++] = Upper(c);
  }
}

Form ToForm(std::string_view s) {
  Form f;
  f.fill(' ');
  if (s == "." || s == "..") {
    FillPart(s, f.data(), 8);
    return f;
  }
  size_t dot = s.find('.');
  FillPart(s.substr(0, dot), f.data(), 8);
  if (dot != std::string_view::npos) {
    FillPart(s.substr(dot + 1), f.data() + 8, 3);
  }
  return f;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return host::MatchPattern(host::PreparePattern(pattern), name);
}

namespace host {

Pattern PreparePattern(std::string_view pattern) {
  Pattern p;
  Form f = ToForm(pattern);
  std::copy(f.begin(), f.end(), p.Cells);
  p.All = std::all_of(f.begin(), f.end(), [](char c) { return c == '?'; });
  return p;
}

bool MatchPattern(const Pattern& p, std::string_view name) {
  if (p.All) {
    return true;
  }
  Form n = ToForm(name);
  for (size_t i = 0; i < n.size(); ++i) {
    if (p.Cells[i] != '?' && p.Cells[i] != n[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace host

}  // namespace dos
