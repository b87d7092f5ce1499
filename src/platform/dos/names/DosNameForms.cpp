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

constexpr const char* kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                    "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

// Which bytes a DOS name may hold, one bit each: a name's own form is
// worked out again whenever its DOS name is read, so this is a lookup.
struct DosChars {
  uint64_t Bits[4] = {};
  constexpr DosChars() {
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
      Bits[c / 64] |= uint64_t{1} << (c % 64);
    }
    for (unsigned c = '0'; c <= '9'; ++c) {
      Bits[c / 64] |= uint64_t{1} << (c % 64);
    }
    for (const char* p = "$%'-_@~`!(){}^#&"; *p != 0; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      Bits[c / 64] |= uint64_t{1} << (c % 64);
    }
  }
};
constexpr DosChars kDosChars;

bool IsDosChar(unsigned char c) {
  return ((kDosChars.Bits[c / 64] >> (c % 64)) & 1) != 0;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDevice(std::string_view base) {
  for (const char* d : kDevices) {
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
  for (char ch : s) {
    if (n == width) {
      break;
    }
    unsigned char c = static_cast<unsigned char>(Upper(ch));
    if (c == '.' || c == ' ') {
      continue;
    }
    out[n++] = IsDosChar(c) ? static_cast<char>(c) : '_';
  }
  out[n] = 0;
  return static_cast<uint8_t>(n);
}

bool OnlyDotsOrBlanks(std::string_view s) {
  return s.find_first_not_of(". ") == std::string_view::npos;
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
  std::string_view plain = host;
  if (plain.size() > 1 && plain.back() == '.' && plain[plain.size() - 2] != '.') {
    plain.remove_suffix(1);
  }
  if (plain.size() > 12) {
    return NameKind::Alias;
  }
  char up[12];
  for (size_t i = 0; i < plain.size(); ++i) {
    up[i] = Upper(plain[i]);
  }
  const std::string_view upView(up, plain.size());
  if (!IsValidDosName(upView)) {
    return NameKind::Alias;
  }
  if (dos != nullptr) {
    dos->Set(upView);
  }
  return upView == host ? NameKind::Exact : NameKind::Upper;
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

NameForm ClassifyName(std::string_view host) {
  NameForm f;
  f.Kind = KindOf(host, &f.Dos);
  AliasMaterial(host, f);
  return f;
}

}  // namespace dos::names
