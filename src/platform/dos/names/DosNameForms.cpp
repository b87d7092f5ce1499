// The 8.3 form of a host name. A host name that is already a valid 8.3
// name (after upper-casing, or losing a trailing dot) shows as itself; any
// other name, and any device name (CON, PRN, AUX, NUL, COM1-4, LPT1-3,
// CLOCK$), needs an alias, made by the long-name file systems' rules from
// the cleaned base and extension: characters DOS names never hold dropped
// or replaced, the base cut to 6 before its "~N" and the extension to 3.
#include <algorithm>
#include <cstring>

#include "NameForms.hpp"

namespace dos::names {
namespace {

constexpr std::string_view kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

// Each byte as an alias holds it: upper-cased when DOS names may hold it,
// '_' when they may not, 0 for dots and blanks, which are left out. Names
// are made again whenever they are read, so this is one lookup a byte.
struct AliasChars {
  char Of[256] = {};
  constexpr AliasChars() {
    for (unsigned c = 0; c < 256; ++c) {
      Of[c] = '_';
    }
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
      Of[c] = static_cast<char>(c);
      Of[c - 'A' + 'a'] = static_cast<char>(c);
    }
    for (unsigned c = '0'; c <= '9'; ++c) {
      Of[c] = static_cast<char>(c);
    }
    for (const char* p = "$%'-_@~`!(){}^#&"; *p != 0; ++p) {
      Of[static_cast<unsigned char>(*p)] = *p;
    }
    Of[static_cast<unsigned char>('.')] = 0;
    Of[static_cast<unsigned char>(' ')] = 0;
  }
};
constexpr AliasChars kAliasChars;

char AliasChar(char c) {
  return kAliasChars.Of[static_cast<unsigned char>(c)];
}

// True for the bytes a DOS name may hold (upper case only).
bool IsDosChar(unsigned char c) {
  return (c < 'a' || c > 'z') && kAliasChars.Of[c] == static_cast<char>(c);
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDevice(std::string_view base) {
  if (base.size() < 3 || base.size() > 6) {
    return false;
  }
  for (const std::string_view d : kDevices) {
    if (base == d) {
      return true;
    }
  }
  return false;
}

// Appends the cleaned, upper-cased form of part of a host name for an alias
// (dots and blanks skipped, anything DOS cannot hold turned into "_") to
// out, up to `width` characters; returns the length.
uint8_t Clean(std::string_view s, char* out, size_t width) {
  size_t n = 0;
  for (size_t i = 0; i < s.size() && n < width; ++i) {
    const char c = AliasChar(s[i]);
    out[n] = c;
    n += c != 0 ? 1 : 0;
  }
  out[n] = 0;
  return static_cast<uint8_t>(n);
}

bool OnlyDotsOrBlanks(std::string_view s) {
  for (const char c : s) {
    if (c != '.' && c != ' ') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsValidDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) {
    return false;
  }
  if (dot != std::string_view::npos && ext.empty()) {
    return false;
  }
  for (char c : base) {
    if (!IsDosChar(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  for (char c : ext) {
    if (!IsDosChar(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return !IsDevice(base);
}

void SplitForAlias(std::string_view host, std::string_view& base, std::string_view& ext) {
  std::string_view s = host;
  while (!s.empty() && s.back() == '.') {
    s.remove_suffix(1);
  }
  size_t dot = s.rfind('.');
  base = s;
  ext = {};
  if (dot != std::string_view::npos && !OnlyDotsOrBlanks(s.substr(0, dot))) {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

uint8_t DosExtension(std::string_view host, char* out) {
  std::string_view base, ext;
  SplitForAlias(host, base, ext);
  return Clean(ext, out, 3);
}

NameKind KindOf(std::string_view host, DosName* dos) {
  // One pass: upper-cased, each byte checked, the one dot placed. A DOS
  // name's own form is worked out again whenever it is read.
  size_t n = host.size();
  if (n > 1 && host[n - 1] == '.' && host[n - 2] != '.') {
    --n;
  }
  if (n == 0 || n > 12) {
    return NameKind::Alias;
  }
  char up[12];
  size_t dot = std::string_view::npos;
  bool same = n == host.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = host[i];
    if (c == '.') {
      if (dot != std::string_view::npos) {
        return NameKind::Alias;
      }
      dot = i;
      up[i] = c;
      continue;
    }
    const char u = Upper(c);
    if (!IsDosChar(static_cast<unsigned char>(u))) {
      return NameKind::Alias;
    }
    same &= u == c;
    up[i] = u;
  }
  const size_t baseLen = dot == std::string_view::npos ? n : dot;
  const size_t extLen = dot == std::string_view::npos ? 0 : n - dot - 1;
  if (baseLen == 0 || baseLen > 8 || extLen > 3 || (dot != std::string_view::npos && extLen == 0) ||
      IsDevice(std::string_view(up, baseLen))) {
    return NameKind::Alias;
  }
  if (dos != nullptr) {
    dos->Set(std::string_view(up, n));
  }
  return same ? NameKind::Exact : NameKind::Upper;
}

void AliasMaterial(std::string_view host, NameForm& f) {
  std::string_view base, ext;
  SplitForAlias(host, base, ext);
  f.BaseLen = Clean(base, f.Base, 8);
  f.ExtLen = Clean(ext, f.Ext, 3);
  if (f.BaseLen == 0) {
    f.Base[0] = '_';
    f.Base[1] = 0;
    f.BaseLen = 1;
  }
}

DosName NumberedAliasOf(std::string_view host, uint32_t n) {
  // As AliasMaterial and NumberedAlias together, in one pass over the bytes
  // it needs: read back whenever a listing hands the name out.
  const char* s = host.data();
  size_t len = host.size();
  while (len > 0 && s[len - 1] == '.') {
    --len;
  }
  size_t dot = len;
  for (size_t i = len; i > 0; --i) {
    if (s[i - 1] == '.') {
      dot = i - 1;
      break;
    }
  }
  size_t baseEnd = len, extAt = len;
  if (dot < len && !OnlyDotsOrBlanks(std::string_view(s, dot))) {
    baseEnd = dot;
    extAt = dot + 1;
  }
  const size_t digits = n < 10       ? 1
                        : n < 100    ? 2
                        : n < 1000   ? 3
                        : n < 10000  ? 4
                        : n < 100000 ? 5
                                     : 6;
  DosName out;
  char* p = out.Ch;
  size_t k = Clean(std::string_view(s, baseEnd), p, 7 - digits);
  if (k == 0) {
    p[k++] = '_';
  }
  p[k++] = '~';
  for (size_t at = digits; at-- > 0; n /= 10) {
    p[k + at] = static_cast<char>('0' + n % 10);
  }
  k += digits;
  char ext[4];
  const uint8_t extLen = Clean(std::string_view(s + extAt, len - extAt), ext, 3);
  if (extLen != 0) {
    p[k++] = '.';
    std::memcpy(p + k, ext, extLen);
  }
  return out;
}

NameForm ClassifyName(std::string_view host) {
  NameForm f;
  f.Kind = KindOf(host, &f.Dos);
  AliasMaterial(host, f);
  return f;
}

}  // namespace dos::names
