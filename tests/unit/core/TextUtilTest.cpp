// The text and path helpers.
#include <gtest/gtest.h>

#include "core/TextUtil.hpp"
#include "platform/Screen.hpp"
#include "unit/core/TempTree.hpp"

namespace {

// The width is a minimum. With right set the fill goes in front, so "5" at width 2 becomes "05",
// while ten characters at width 8 come back whole.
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
  // The length 8 is passed because the literal holds a NUL, which would otherwise end the string
  // after two bytes.
  const std::string s = std::string("\t \0x y \t", 8) + "\xff";
  EXPECT_EQ(TrimTrailingBlanks("ab \t "), "ab \t");  // tabs stay
  // NUL and 0xFF count as blanks here, though the tab above does not.
  EXPECT_EQ(TrimTrailingBlanks(std::string("ab \0\xff", 5)), "ab");
  EXPECT_EQ(TrimRightWhite("ab \t\r\n "), "ab");
  EXPECT_EQ(TrimLeftWhite(s), "x y \t\xff");
  EXPECT_EQ(TrimWhite(s), "x y");
  // Only a to z change; bytes above 0x7F pass through untouched.
  EXPECT_EQ(UpperCase("abz\x81\xe9{}AZ09"), "ABZ\x81\xe9{}AZ09");
  EXPECT_EQ(JustName("C:\\DOS\\*.COM"), "*.COM");
  EXPECT_EQ(JustName("A:*.TXT"), "*.TXT");
  EXPECT_EQ(JustName("NAME"), "NAME");
}

TEST(TextUtil, RealTextAndTodayText) {
  EXPECT_EQ(RealText(123456.4, 0), "123456");
  // A half rounds away from zero, so 2.5 gives 3 and not the even 2, padded on the left to four
  // cells.
  EXPECT_EQ(RealText(2.5, 4), "   3");
  EXPECT_EQ(TodayText(), DateText(0));
}

TEST(TextUtil, FullPathAndIsDirectory) {
  TempTree t;
  t.Dir("sub/deeper");
  t.File("file.txt", 1, "2020-01-01 00:00");
  // Each ".." removes the part before it, leaving SUB\X.TXT under the root. No x.txt was created,
  // so the name need not exist.
  EXPECT_EQ(FullPath("sub\\..\\sub\\deeper\\..\\x.txt"), "D:\\SUB\\X.TXT");
  EXPECT_EQ(FullPath("d:\\.."), "D:\\");
  EXPECT_EQ(FullPath("sub\\"), "D:\\SUB\\");
  // A wildcard is never a directory, even "su?", which would match sub.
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

TEST(TextUtil, CutMiddleKeepsStartAndEndWithinTheCells) {
  struct Case {
    const char* Text;
    int Cells;
    const char* Want;
  };
  // The ellipsis takes one cell: at 22, "site" (4) and the 17 cells of "2019-01-01.tar.gz" fill
  // the other 21. Some literals are split because a hex escape would swallow a following digit or
  // letter from a to f.
  const Case kCases[] = {
      {"site-backup-2019-01-01.tar.gz", 29, "site-backup-2019-01-01.tar.gz"},  // fits exactly
      {"site-backup-2019-01-01.tar.gz", 22,
       "site\xE2\x80\xA6"
       "2019-01-01.tar.gz"},
      {"site-backup-2019-01-01.tar.gz", 12, "site\xE2\x80\xA6.tar.gz"},
      {"abcdef", 3,
       "a\xE2\x80\xA6"
       "f"},
      {"abcdef", 1, "\xE2\x80\xA6"},
      {"abcdef", 0, ""},
      // Wide characters are never split: a cell the glyphs cannot fill stays free.
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x95\xE3\x82\xA1.txt", 12,
       "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x80\xA6\xE3\x82\xA1.txt"},
      // A byte that is not UTF-8 counts one cell, as it shows.
      {"bad\xFFname-with-a-long-tail.txt", 14, "bad\xFF\xE2\x80\xA6-tail.txt"},
  };
  for (const Case& c : kCases) {
    const std::string got = CutMiddle(c.Text, c.Cells);
    EXPECT_EQ(got, c.Want) << c.Text << " in " << c.Cells;
    EXPECT_LE(scr::TextCells(got), c.Cells) << c.Text;
  }
}

TEST(TextUtil, ShowableTextReplacesWhatTheScreenWouldNotShow) {
  EXPECT_EQ(ShowableText("Gr\xC3\xBC\xC3\x9F"
                         "e \xE6\x97\xA5"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE6\x97\xA5");
  // ESC, the stray 0xFF and the newline each turn into one U+FFFD; the printable "[31m" stays.
  EXPECT_EQ(ShowableText("esc\x1B[31m\xFF\n"), "esc\xEF\xBF\xBD[31m\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
