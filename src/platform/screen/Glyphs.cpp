// UTF-8 text as the screen shows it: code points, their widths in cells (the
// host's C.UTF-8 tables, as a terminal's), combining marks kept with their
// base, and everything a terminal must never be sent raw replaced.
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include "Cp437.hpp"
#include "platform/Screen.hpp"

namespace scr {

namespace {

// The character tables of C.UTF-8, whatever the program's own locale is.
locale_t Utf8Locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// One decoded code point: its value and bytes; Bytes 0 for a byte that does
// not start a valid sequence (overlong forms, surrogates, past U+10FFFF).
struct Decoded {
  char32_t Cp = 0;
  int Bytes = 0;
};

Decoded Decode(std::string_view s, std::size_t at) {
  const auto b0 = static_cast<uint8_t>(s[at]);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  int len = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (at + len > s.size()) {
    return {};
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<uint8_t>(s[at + i]);
    if ((b & 0xC0) != 0x80) {
      return {};
    }
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {};
  }
  return {cp, len};
}

// Characters of no width that change how the rest of a line reads (bidi
// overrides and isolates, zero-width spaces and joiners, tags): shown as
// replaced, never sent.
bool Invisible(char32_t cp) {
  return cp == 0x061C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE007F);
}

// Cells of a code point: 1 or 2, 0 for a combining mark, -1 when it cannot be
// shown (controls, unassigned, invisible formatting).
int WidthOf(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
    return -1;
  }
  if (cp < 0x7F) {
    return 1;
  }
  if (Invisible(cp)) {
    return -1;
  }
  const locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(nullptr)) {
    return 1;
  }
  const locale_t old = uselocale(loc);
  const int w = wcwidth(static_cast<wchar_t>(cp));
  uselocale(old);
  return w;
}

}  // namespace

Glyph NextGlyph(std::string_view text, std::size_t at) {
  Glyph g;
  const Decoded d = Decode(text, at);
  if (d.Bytes == 0) {
    g.Replaced = true;
    return g;
  }
  g.Bytes = static_cast<uint16_t>(d.Bytes);
  const int w = WidthOf(d.Cp);
  if (w <= 0) {
    g.Replaced = true;  // a control, or a mark with no base before it
    return g;
  }
  g.Cells = static_cast<uint8_t>(w);
  for (std::size_t next = at + g.Bytes; next < text.size();) {
    const auto b = static_cast<uint8_t>(text[next]);
    if (b < 0x80) {
      break;
    }
    const Decoded m = Decode(text, next);
    if (m.Bytes == 0 || WidthOf(m.Cp) != 0) {
      break;
    }
    g.Bytes = static_cast<uint16_t>(g.Bytes + m.Bytes);
    next += static_cast<std::size_t>(m.Bytes);
  }
  return g;
}

int TextCells(std::string_view text) {
  int cells = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Glyph g = NextGlyph(text, at);
    cells += g.Cells;
    at += g.Bytes;
  }
  return cells;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  return cp437::ToUtf8(bytes);
}

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t loc = Utf8Locale();
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = Decode(text, at);
    if (d.Bytes == 0) {
      out += text[at++];
      continue;
    }
    at += static_cast<std::size_t>(d.Bytes);
    if (d.Cp < 0x80) {
      out += static_cast<char>(d.Cp >= 'A' && d.Cp <= 'Z' ? d.Cp + 32 : d.Cp);
      continue;
    }
    char32_t low = d.Cp;
    if (loc != static_cast<locale_t>(nullptr)) {
      low = static_cast<char32_t>(towlower_l(static_cast<wint_t>(d.Cp), loc));
    }
    cp437::AppendUtf8(out, low);
  }
  return out;
}

}  // namespace scr
