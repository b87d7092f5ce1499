/*
 * Turns the key notation used by tests into Key values and feeds them to the headless backend.
 * ParseKeys looks up names in angle brackets in a table built on first use, and sends quoted text
 * and bare words through TypeChars, which decodes UTF-8. Keys wraps it and throws on a mistake;
 * PushKeys passes the result to Push, which picks the backend call by the kind of key. Type
 * bypasses the notation and sends its text byte by byte.
 */
#include "support/Keys.hpp"

#include <map>
#include <stdexcept>

#include "platform/Headless.hpp"
#include "platform/Keys.hpp"

namespace support {
namespace {

const std::map<std::string, Key>& KeyNames() {
  static const std::map<std::string, Key> names = [] {
    std::map<std::string, Key> m;
    for (int i = 1; i <= 10; ++i) {
      const std::string n = std::to_string(i);
      // Each group of ten relies on consecutive key codes: F3 is kF1 + 2.
      m["F" + n] = Ext(static_cast<uint8_t>(key::kF1 + i - 1));
      m["S-F" + n] = Ext(static_cast<uint8_t>(key::kShiftF1 + i - 1));
      m["C-F" + n] = Ext(static_cast<uint8_t>(key::kCtrlF1 + i - 1), true);
      m["A-F" + n] = Ext(static_cast<uint8_t>(key::kAltF1 + i - 1));
    }
    const std::pair<const char*, uint8_t> plain[] = {
        {"Up", key::kUp},       {"Down", key::kDown},      {"Left", key::kLeft},
        {"Right", key::kRight}, {"Home", key::kHome},      {"End", key::kEnd},
        {"PgUp", key::kPgUp},   {"PgDn", key::kPgDn},      {"Ins", key::kIns},
        {"Del", key::kDel},     {"S-Tab", key::kShiftTab}, {"Center", key::kCenter}};
    for (auto [name, scan] : plain) {
      m[name] = Ext(scan);
    }
    const std::pair<const char*, uint8_t> ctrl[] = {
        {"C-Home", key::kCtrlHome}, {"C-End", key::kCtrlEnd},   {"C-PgUp", key::kCtrlPgUp},
        {"C-PgDn", key::kCtrlPgDn}, {"C-Left", key::kCtrlLeft}, {"C-Right", key::kCtrlRight},
        {"C-Up", key::kCtrlUp},     {"C-Down", key::kCtrlDown}, {"C-Ins", key::kCtrlIns},
        {"C-Del", key::kCtrlDel}};
    for (auto [name, scan] : ctrl) {
      m[name] = Ext(scan, true);
    }
    m["Enter"] = Key{key::kEnter, 0, false};
    m["C-Enter"] = Key{10, 0, true};
    m["Esc"] = Key{key::kEsc, 0, false};
    m["Tab"] = Key{key::kTab, 0, false};
    m["BS"] = Key{key::kBackspace, 0, false};
    m["Space"] = Key{' ', 0, false};
    // Indexed by letter, so A-c takes entry 2, which is 46. These codes do not follow the alphabet
    // and cannot be computed like the function keys.
    constexpr uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
      const std::string letter(1, static_cast<char>('a' + i));
      // Control letters are the bytes 1 to 26, so C-j is 10 and gives the same Key as C-Enter.
      m["C-" + letter] = Key{static_cast<uint8_t>(i + 1), 0, true};
      m["A-" + letter] = Ext(kAltLetter[i]);
    }
    for (int d = 0; d <= 9; ++d) {
      m["A-" + std::to_string(d)] =
          Ext(static_cast<uint8_t>(d == 0 ? key::kAlt0 : key::kAlt1 + d - 1));
    }
    return m;
  }();
  return names;
}

// The code point of a UTF-8 sequence of two to four bytes at text[i] and
// its length, or 0 when the bytes there are not one.
char32_t Utf8At(const std::string& text, std::size_t i, std::size_t end, std::size_t& len) {
  const auto b = static_cast<unsigned char>(text[i]);
  // 0xC0 and 0xC1 are left out because they could only start an overlong form; ASCII and
  // continuation bytes also get length 0.
  len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (len == 0 || b > 0xF4 || i + len > end) {
    return 0;
  }
  // The mask keeps the payload of the lead byte, 0x1F for two bytes. For C3 A9 that is 3, and the
  // loop makes 3 << 6 | 0x29 = 0xE9.
  char32_t cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) {
      return 0;
    }
    cp = cp << 6 | (c & 0x3F);
  }
  // Rejects a value written with more bytes than it needs: E0 80 80 decodes to 0, below the 0x800
  // that three bytes require.
  const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  return cp < least || surrogate || cp > 0x10FFFF ? 0 : cp;
}

// The characters of text[from, to): ASCII as it is, a UTF-8 character as
// typed on a UTF-8 terminal, any other byte as its CP437 code.
void TypeChars(const std::string& text, std::size_t from, std::size_t to, std::vector<Key>& out) {
  for (std::size_t k = from; k < to;) {
    std::size_t len = 0;
    const char32_t cp = Utf8At(text, k, to, len);
    if (cp != 0) {
      out.push_back(Key{0, 0, false, cp});
      k += len;
    } else {
      // Only one byte is consumed, so decoding starts afresh at the next one and a broken sequence
      // is typed byte by byte.
      out.push_back(Chr(text[k]));
      ++k;
    }
  }
}

}  // namespace

// Keys are appended to out, and those read before a mistake stay there when it returns false.
bool ParseKeys(const std::string& text, std::vector<Key>& out, std::string& error) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '<') {
      const std::size_t close = text.find('>', i + 1);
      // An unclosed bracket gives an empty name, which is not in the table, so close + 1 is
      // reached only with a real position.
      const std::string name = close == std::string::npos ? "" : text.substr(i + 1, close - i - 1);
      const auto found = KeyNames().find(name);
      if (found == KeyNames().end()) {
        error = "unknown key <" + name + ">";
        return false;
      }
      out.push_back(found->second);
      i = close + 1;
    } else if (c == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        error = "unterminated quoted text in keys";
        return false;
      }
      TypeChars(text, i + 1, close, out);
      i = close + 1;
    } else {
      const std::size_t from = i;
      // Only a blank ends a bare word, so a<Up> without a blank is typed as five characters.
      for (; i < text.size() && text[i] != ' ' && text[i] != '\t'; ++i) {
      }
      TypeChars(text, from, i, out);
    }
  }
  return true;
}

std::vector<Key> Keys(const std::string& text) {
  std::vector<Key> keys;
  std::string error;
  if (!ParseKeys(text, keys, error)) {
    throw std::invalid_argument(error + " in \"" + text + "\"");
  }
  return keys;
}

void Push(const Key& k) {
  // Typed must be tested first: such a key has Ch 0 too and would otherwise go out as an extended
  // key with scan code 0.
  if (k.Typed != 0) {
    scr::PushTypedChar(k.Typed);
  } else if (k.Ch == 0) {
    scr::PushExtendedKey(k.Scan, k.Ctrl);
  } else {
    scr::PushKey(k.Ch, k.Ctrl);
  }
}

void Push(const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    Push(k);
  }
}

void PushKeys(const std::string& text) {
  // The whole text is parsed before anything is pushed, so a mistake throws with no key queued.
  Push(Keys(text));
}

void Type(const std::string& text) {
  // Blanks, quotes and angle brackets are typed as they are, and a multi-byte UTF-8 character
  // becomes one key per byte.
  for (char c : text) {
    Push(Chr(c));
  }
}

}  // namespace support
