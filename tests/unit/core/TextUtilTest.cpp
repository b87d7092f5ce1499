// The text and path helpers.
#include <gtest/gtest.h>

#include "core/TextUtil.hpp"
#include "unit/core/TempTree.hpp"

namespace {

// The width is a minimum: ten digits at width 8 come back whole. The right flag aligns the text to
// the right, so the fill goes in front and "5" becomes "05".
TEST(TextUtil, PadFillsButNeverCuts) {
  struct Case {
    const char* s;
    int width;
    bool right;
    char fill;
    const char* want;
  } const kCases[] = {
      {"5", 2, true, '0', "05"},    {"TXT", 3, false, ' ', "TXT"},
      {"TX", 3, false, ' ', "TX "}, {"1234567890", 8, true, ' ', "1234567890"},
      {"", 3, true, '*', "***"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Pad(c.s, c.width, c.right, c.fill), c.want) << c.s;
  }
}

TEST(TextUtil, TrimsDropTheirOwnCharacterSets) {
  // The explicit length 8 keeps the zero byte in the middle, where a plain literal would end. The
  // 0xFF is added after it, so both ends carry characters to trim.
  const std::string s = std::string("\t \0x y \t", 8) + "\xff";
  EXPECT_EQ(TrimTrailingBlanks("ab \t "), "ab \t");  // tabs stay
  EXPECT_EQ(TrimTrailingBlanks(std::string("ab \0\xff", 5)), "ab");
  EXPECT_EQ(TrimRightWhite("ab \t\r\n "), "ab");
  EXPECT_EQ(TrimLeftWhite(s), "x y \t\xff");
  EXPECT_EQ(TrimWhite(s), "x y");
  // Only a to z change; bytes above 127 stay as they are.
  EXPECT_EQ(UpperCase("abz\x81\xe9{}AZ09"), "ABZ\x81\xe9{}AZ09");
  EXPECT_EQ(JustName("C:\\DOS\\*.COM"), "*.COM");
  EXPECT_EQ(JustName("A:*.TXT"), "*.TXT");
  EXPECT_EQ(JustName("NAME"), "NAME");
}

TEST(TextUtil, RealTextAndTodayText) {
  EXPECT_EQ(RealText(123456.4, 0), "123456");
  // The half is rounded up to 3 and then padded to width 4.
  EXPECT_EQ(RealText(2.5, 4), "   3");
  EXPECT_EQ(TodayText(), DateText(0));
}

TEST(TextUtil, FullPathAndIsDirectory) {
  TempTree t;
  t.Dir("sub/deeper");
  t.File("file.txt", 1, "2020-01-01 00:00");
  // The last name need not exist, as x.txt is never created.
  EXPECT_EQ(FullPath("sub\\..\\sub\\deeper\\..\\x.txt"), "D:\\SUB\\X.TXT");
  // Going above the root stays at the root.
  EXPECT_EQ(FullPath("d:\\.."), "D:\\");
  EXPECT_EQ(FullPath("sub\\"), "D:\\SUB\\");
  // A wildcard is not a directory, even where "su?" would match "sub".
  struct Case {
    const char* path;
    bool dir;
  } const kCases[] = {
      {"D:\\", true},        {"sub", true},      {"SUB\\", true},
      {"sub\\deeper", true}, {"su?", false},     {"sub\\*.*", false},
      {"file.txt", false},   {"nothing", false}, {"nothing\\", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsDirectory(c.path), c.dir) << c.path;
  }
}

}  // namespace
