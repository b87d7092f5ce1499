// The CP437 glyph table: the graphic glyphs of the control range, and a
// typed character finding its way back to its DOS code.
#include <gtest/gtest.h>

#include <set>

#include "Cp437.hpp"

namespace {

// Samples the byte-to-glyph table at chosen bytes and through the UTF-8 conversion, then walks it
// from 0x01 up to show that no glyph comes twice, which the reverse lookup relies on to give a
// single byte. That lookup answers 0 when a character has no DOS code to type.
TEST(Cp437, ControlBytesShowTheirGraphicGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  constexpr Case kCases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'},
      {0x19, U'\u2193'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}, {0xB3, U'\u2502'},
      {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(cp437::kToUnicode[c.byte], c.glyph) << int(c.byte);
  }
  EXPECT_EQ(cp437::ToUtf8("\x10 \xC4\xB3"), "► ─│");
}

TEST(Cp437, EveryGlyphFindsItsByteAgain) {
  std::set<char32_t> seen;
  for (int b = 0x01; b < 256; ++b) {
    if (b == 0x20) {
      continue;
    }
    EXPECT_TRUE(seen.insert(cp437::kToUnicode[b]).second) << "byte " << b << " repeats a glyph";
    // Bytes below 0x20 and 0x7F have glyphs but no way back: 0x7F shows U+2302, yet looking up
    // U+2302 gives 0.
    if (b >= 0x20 && b != 0x7F) {
      EXPECT_EQ(cp437::FromUnicode(cp437::kToUnicode[b]), b) << b;
    }
  }
  EXPECT_EQ(cp437::FromUnicode(U'\u20AC'), 0) << "the euro sign has no DOS code";
  EXPECT_EQ(cp437::FromUnicode(U'\t'), 0) << "control characters are keys, not glyphs";
  EXPECT_EQ(cp437::FromUnicode(U'\u263A'), 0) << "nor are the glyphs of the control range";
  EXPECT_EQ(cp437::FromUnicode(U'\u2302'), 0);
}

}  // namespace
