// Code page 437, the character set of the PC screen, and its Unicode glyphs.
// Bytes 0x01-0x1F and 0x7F are shown as their graphic glyphs (smileys, the
// triangles, the arrows), never as control characters; 0x00 shows as a blank.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// The Unicode glyph of each CP437 byte.
extern const char32_t kToUnicode[256];

// Puts the UTF-8 bytes of one code point into out; returns their number (1-4).
int EncodeUtf8(char32_t cp, char out[4]);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp);
// UTF-8 text of CP437 bytes, each byte through kToUnicode.
std::string ToUtf8(std::string_view bytes);
// The CP437 byte whose glyph is cp; 0 when there is none. ASCII maps to
// itself (0x20-0x7E), so the answer for a typed character is its DOS code;
// the glyphs of the control range (0x01-0x1F, 0x7F) give 0, since those
// codes are control keys, never typed characters.
uint8_t FromUnicode(char32_t cp);

}  // namespace cp437
