// DOS wildcard matching. DOS compares a search pattern with a name in their
// 11-character directory form (8 + 3, blank-padded): a "*" fills the rest of
// its part with "?" and anything after it up to the dot is ignored, a
// pattern without a dot has a blank extension, and "?" matches any character
// including the padding blank. So "*.*" matches every name, "*" and "*."
// only names without extension, and "FOO*.B?" matches FOO.B but not FOO.BAT.
// Letters compare without regard to case; "." and ".." keep their dots.
//
// A pattern that no 8.3 pattern can express ("*.tar.gz", "access.log.*",
// "my long document.txt") would match nothing among the 8.3 names; it is
// matched against the host names instead: "*" any run of characters, "?"
// one character, letters without regard to case, and a final ".*" may also
// match nothing, as it does on DOS names ("ACCESS.LOG.*" finds access.log).
#include <algorithm>
#include <array>

#include "DosHost.hpp"
#include "Names.hpp"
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

// Bytes that never occur in a DOS name here: the ones DOS forbids, blanks,
// control bytes and non-ASCII (aliases turn those into "_").
bool NeverInDosName(unsigned char c) {
  return c <= ' ' || c >= 0x80 ||
         std::string_view("\"+,/:;<=>[\\]|").find(static_cast<char>(c)) != std::string_view::npos;
}

// True when the pattern has no 8.3 form: a second dot, a base longer than
// 8 or an extension longer than 3 (wildcards counted), or a byte no DOS
// name holds.
bool NeedsHostNames(std::string_view s) {
  if (s == "." || s == "..") {
    return false;
  }
  const std::size_t dot = s.find('.');
  if (dot != std::string_view::npos && s.find('.', dot + 1) != std::string_view::npos) {
    return true;
  }
  const std::size_t base = dot == std::string_view::npos ? s.size() : dot;
  const std::size_t ext = dot == std::string_view::npos ? 0 : s.size() - dot - 1;
  return base > 8 || ext > 3 || std::any_of(s.begin(), s.end(), [](char c) {
           return NeverInDosName(static_cast<unsigned char>(c));
         });
}

// Length of the UTF-8 character at s[i] (one byte for anything else).
std::size_t CharLength(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  if (static_cast<unsigned char>(s[i]) >= 0xC0) {
    while (i + n < s.size() && n < 4 && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) {
      ++n;
    }
  }
  return n;
}

// "*" and "?" over the name, iteratively: the last "*" seen takes one more
// character whenever the rest fails to match.
bool Glob(std::string_view g, std::string_view n) {
  std::size_t gi = 0, ni = 0, starG = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (gi < g.size() && g[gi] == '*') {
      starG = gi++;
      starN = ni;
    } else if (gi < g.size() && g[gi] == '?') {
      ++gi;
      ni += CharLength(n, ni);
    } else if (gi < g.size() && Upper(g[gi]) == Upper(n[ni])) {
      ++gi;
      ++ni;
    } else if (starG != std::string_view::npos) {
      gi = starG + 1;
      starN += CharLength(n, starN);
      ni = starN;
    } else {
      return false;
    }
  }
  while (gi < g.size() && g[gi] == '*') {
    ++gi;
  }
  return gi == g.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return host::MatchPattern(host::PreparePattern(pattern), name);
}

namespace host {

Pattern PreparePattern(std::string_view pattern) {
  Pattern p;
  if (NeedsHostNames(pattern)) {
    p.Host = true;
    p.Glob.assign(pattern);
    return p;
  }
  Form f = ToForm(pattern);
  std::copy(f.begin(), f.end(), p.Cells);
  p.All = std::all_of(f.begin(), f.end(), [](char c) { return c == '?'; });
  return p;
}

bool MatchHostGlob(std::string_view glob, std::string_view name) {
  if (Glob(glob, name)) {
    return true;
  }
  const bool anyExt = glob.size() >= 2 && glob.substr(glob.size() - 2) == ".*";
  return anyExt && Glob(glob.substr(0, glob.size() - 2), name);
}

bool MatchEntry(const Pattern& p, std::string_view dosName, std::string_view hostName) {
  return MatchPattern(p, p.Host ? hostName : dosName);
}

bool MatchEntry(const Pattern& p, const names::Entry& e) {
  if (p.Host) {
    return MatchPattern(p, e.Host());
  }
  return p.All || MatchPattern(p, e.Dos());
}

bool MatchPattern(const Pattern& p, std::string_view name) {
  if (p.Host) {
    return name != "." && name != ".." && MatchHostGlob(p.Glob, name);
  }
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
