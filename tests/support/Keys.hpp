// Keys for the headless key queue, written one way everywhere: as a Key
// value (Chr, Ext, CtrlChr) or as text in the notation of a scenario's keys:
// line, e.g. "<Down> <Space> Y \"two words\" <C-PgDn> <A-m>".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

// A character, or Ch 0 and a scan code; Ctrl sets the Ctrl-held flag.
// Typed != 0 is a character typed on a UTF-8 terminal instead (Ch and Scan
// unused): the platform gives it as its CP437 code, or as a character
// beyond the code page.
struct Key {
  uint8_t Ch = 0;
  uint8_t Scan = 0;
  bool Ctrl = false;
  char32_t Typed = 0;
};

constexpr Key Chr(char c) {
  return {static_cast<uint8_t>(c), 0, false};
}
constexpr Key Ext(uint8_t scan, bool ctrl = false) {
  return {0, scan, ctrl};
}
// The control character of a letter ('A'..'Z' or 'a'..'z') with Ctrl held.
constexpr Key CtrlChr(char letter) {
  return {static_cast<uint8_t>((letter & 0x1F)), 0, true};
}

// Splits text in the keys notation; false with a message for an unknown
// name or an unclosed quote.
[[nodiscard]] bool ParseKeys(const std::string& text, std::vector<Key>& out, std::string& error);
// The keys of a text in that notation; throws std::invalid_argument when it
// is malformed.
std::vector<Key> Keys(const std::string& text);

// Queues keys on the headless backend.
void Push(const Key& k);
void Push(const std::vector<Key>& keys);
void PushKeys(const std::string& text);
// Queues each byte of text as typed, blanks and control characters
// included.
void Type(const std::string& text);

}  // namespace support
