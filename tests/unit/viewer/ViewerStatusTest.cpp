// The status line text and the directory part of the viewed name.
#include <gtest/gtest.h>

#include <string>

#include "viewer/FileBrowser.hpp"
#include "viewer/ViewerFrame.hpp"

namespace {

using namespace viewer;

TEST(ViewerStatus, TemplateHoldsItsLabels) {
  std::string t = StatusTemplate();
  ASSERT_EQ(t.size(), 80u);
  EXPECT_EQ(t.substr(0, 9), "VIEWING -");
  // Offsets count from 0: Line stands in columns 59 to 62 and Col in 72 to 74.
  EXPECT_EQ(t.substr(58, 4), "Line");
  EXPECT_EQ(t.substr(71, 3), "Col");
}

TEST(ViewerStatus, LongNamesKeepTheirLast43Characters) {
  struct Case {
    std::size_t Length;
    std::size_t Shown;
    bool Dots;
  };
  // 46 characters is the limit. A name of 46 shows whole; one of 47 loses its first 4 and becomes
  // three dots plus the last 43, which is 46 again.
  const Case kCases[] = {{1, 1, false}, {46, 46, false}, {47, 46, true}, {255, 46, true}};
  for (const Case& c : kCases) {
    std::string name;
    for (std::size_t i = 0; i < c.Length; ++i) {
      // The running alphabet makes a tail cut one character off compare unequal, and it has no
      // dots that could pass for the shortening mark.
      name.push_back(static_cast<char>('A' + i % 26));
    }
    std::string shown = ShortenedName(name);
    EXPECT_EQ(shown.size(), c.Shown) << c.Length;
    EXPECT_EQ(shown.starts_with("..."), c.Dots) << c.Length;
    // Past the dots the text must be the end of the name; without dots the whole name is compared.
    EXPECT_EQ(shown.substr(c.Dots ? 3 : 0), name.substr(name.size() - (c.Dots ? 43 : c.Length)));
  }
}

TEST(ViewerStatus, LineFieldsAndMessages) {
  struct Case {
    StatusFacts Facts;
    std::string Expected;
  };
  const std::string kAbove = " No more information above.                   ";
  const std::string kBelow = " No more information below.                   ";
  // Builds the usual 80 columns: Line at 59 with its number from 64, Col at 72 with its number
  // from 76. The pad lengths are unsigned, so left may have at most 58 characters, lineNo 8 and
  // col 5; more would wrap the subtraction to a huge count.
  auto line = [](std::string left, std::string lineNo, std::string col) {
    std::string l = left + std::string(58 - left.size(), ' ') + "Line " + lineNo;
    l += std::string(71 - l.size(), ' ') + "Col " + col;
    return l + std::string(80 - l.size(), ' ');
  };
  const Case kCases[] = {
      {{"C:\\A.TXT", false, 1, 0, 0, 0}, line("VIEWING - C:\\A.TXT", "1", "1")},
      {{"C:\\A.TXT", true, 12345, 998, 0, 0},
       line("VIEWING - C:\\A.TXT" + std::string(17, ' ') + "Working...", "12345", "999")},
      // Up or page up at the top of the file, down or page down at its end.
      {{"C:\\A.TXT", false, 1, 0, CmdLineUp, 0}, line(kAbove, "1", "1")},
      {{"C:\\A.TXT", false, 1, 0, CmdPageUp, 9}, line(kAbove, "1", "1")},
      {{"C:\\A.TXT", false, 9, 0, CmdLineDown, 9}, line(kBelow, "9", "1")},
      {{"C:\\A.TXT", false, 9, 0, CmdPageDown, 9}, line(kBelow, "9", "1")},
      // Not at the edge, or the last line not yet known: no message.
      {{"C:\\A.TXT", false, 2, 0, CmdLineUp, 0}, line("VIEWING - C:\\A.TXT", "2", "1")},
      {{"C:\\A.TXT", false, 9, 0, CmdLineDown, 0}, line("VIEWING - C:\\A.TXT", "9", "1")},
      {{"C:\\A.TXT", false, 1, 0, CmdLineDown, 9}, line("VIEWING - C:\\A.TXT", "1", "1")},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(StatusLine(c.Facts), c.Expected) << c.Facts.TopLine << " " << c.Facts.LastCommand;
  }
}

// Numbers that fit keep their columns (line from 64, column from 76);
// longer ones move the group left, and the name gives way, so both numbers
// show whole and the labels stay intact.
TEST(ViewerStatus, LongNumbersMoveTheGroupLeft) {
  struct Case {
    int64_t Line;
    int Col;  // column offset + 1
    std::string Name;
    std::string Expected;  // the 80 columns
  };
  // Columns count from 1 here. Each part overwrites as many blanks as it is long, so the line
  // stays at 80 as long as no part runs past column 80.
  auto at = [](std::initializer_list<std::pair<std::size_t, std::string>> parts) {
    std::string l(80, ' ');
    for (const auto& [col, text] : parts) {
      l.replace(col - 1, text.size(), text);
    }
    return l;
  };
  // 3 + 39 + 6 makes 48 characters, over the limit of 46, so this name is cut even before long
  // numbers take room from it.
  const std::string name46 = "C:\\" + std::string(39, 'D') + "\\A.TXT";
  // Worked from the right for the last case: Col with ten digits is 14 wide and fills 67 to 80, a
  // blank is left at 66, Line with 19 digits is 24 wide and fills 42 to 65. The name must end by
  // column 40, which leaves 27 characters after the 13 of the label and dots.
  const Case kCases[] = {
      {1234567, 99999, "C:\\A.TXT",
       at({{1, "VIEWING - C:\\A.TXT"}, {59, "Line 1234567"}, {72, "Col 99999"}})},
      {12345678, 1, "C:\\A.TXT",
       at({{1, "VIEWING - C:\\A.TXT"}, {58, "Line 12345678"}, {72, "Col 1"}})},
      {335544302, 1, "C:\\A.TXT",
       at({{1, "VIEWING - C:\\A.TXT"}, {57, "Line 335544302"}, {72, "Col 1"}})},
      {1, 1048507, "C:\\A.TXT",
       at({{1, "VIEWING - C:\\A.TXT"}, {59, "Line 1"}, {70, "Col 1048507"}})},
      {1234567, 1048507, "C:\\A.TXT",
       at({{1, "VIEWING - C:\\A.TXT"}, {57, "Line 1234567"}, {70, "Col 1048507"}})},
      // The name, 46 characters, ends a blank before "Line" at 57.
      {335544302, 1, name46,
       at({{1, "VIEWING - ..." + name46.substr(name46.size() - 42)},
           {57, "Line 335544302"},
           {72, "Col 1"}})},
      {int64_t{1} << 62, 2147483647, name46,
       at({{1, "VIEWING - ..." + name46.substr(name46.size() - 27)},
           {42, "Line 4611686018427387904"},
           {67, "Col 2147483647"}})},
  };
  for (const Case& c : kCases) {
    StatusFacts f;
    f.Name = c.Name;
    f.TopLine = c.Line;
    // The table holds the column as shown, counted from 1, while the facts hold an offset from 0.
    f.ColumnOffset = c.Col - 1;
    EXPECT_EQ(StatusLine(f), c.Expected) << c.Line << " " << c.Col;
  }
}

TEST(ViewerStatus, DirectoryPartOfTheName) {
  struct Case {
    const char* Name;
    const char* Dir;
  };
  // The directory runs through the last backslash, or through the colon if there is none, and
  // keeps that character. So C:X.TXT gives C: while C:\X.TXT gives C:\, and a bare name gives an
  // empty string.
  const Case kCases[] = {
      {"X.TXT", ""},         {"C:X.TXT", "C:"},
      {"C:\\X.TXT", "C:\\"}, {"C:\\DIR\\X.TXT", "C:\\DIR\\"},
      {"\\X.TXT", "\\"},     {"D:\\A\\B\\C\\X", "D:\\A\\B\\C\\"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ViewDirectoryOf(c.Name), c.Dir) << c.Name;
  }
}

}  // namespace
