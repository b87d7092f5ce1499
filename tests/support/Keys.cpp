/*
 * Turns a written key notation into Key values and feeds them to the headless keyboard queue.
 * ParseKeys does the reading and looks names up in a table built on first use; Keys wraps it for
 * callers that prefer an exception to an error string. PushKeys parses the whole text before it
 * pushes, so a malformed text queues nothing. Type skips the notation and sends the characters as
 * they are.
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
      // Each group of ten function keys is reached by offset from its first constant, so F3 is kF1
      // + 2.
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
    // Indexed by letter but valued by place on the keyboard, hence no formula: q, w and e are 16,
    // 17 and 18.
    constexpr uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
      const std::string letter(1, static_cast<char>('a' + i));
      // Ctrl with a letter gives its place in the alphabet, 1 for a to 26 for z; C-j therefore
      // equals C-Enter, character 10 with Ctrl.
      m["C-" + letter] = Key{static_cast<uint8_t>(i + 1), 0, true};
      m["A-" + letter] = Ext(kAltLetter[i]);
    }
    for (int d = 0; d <= 9; ++d) {
      // Zero needs its own constant because it follows 9 on the keyboard row.
      m["A-" + std::to_string(d)] =
          Ext(static_cast<uint8_t>(d == 0 ? key::kAlt0 : key::kAlt1 + d - 1));
    }
    return m;
  }();
  return names;
}

}  // namespace

bool ParseKeys(const std::string& text, std::vector<Key>& out, std::string& error) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '<') {
      const std::size_t close = text.find('>', i + 1);
      // A missing > gives an empty name, which the table lacks, so the error return is taken
      // before close + 1 is used.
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
      // Blanks count as keys here, and there is no escape for a quote: "a b" gives three keys.
      for (std::size_t k = i + 1; k < close; ++k) {
        out.push_back(Chr(text[k]));
      }
      i = close + 1;
    } else {
      // A bare word runs to the next blank, so < and " are special only at its start: x<Up> is
      // five typed characters.
      for (; i < text.size() && text[i] != ' ' && text[i] != '\t'; ++i) {
        out.push_back(Chr(text[i]));
      }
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
  // A zero character marks an extended key, known by its scan code alone.
  if (k.Ch == 0) {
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
  Push(Keys(text));
}

void Type(const std::string& text) {
  for (char c : text) {
    Push(Chr(c));
  }
}

}  // namespace support
