// The command-line parser: settings, printed lines and exit code per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/CommandLine.hpp"
#include "core/Settings.hpp"
#include "unit/core/TempTree.hpp"

namespace {

// The switches as one short text: S, V, F, O and its key, "-".
std::string Flags() {
  // The letters come out in this fixed order whatever order the switches were typed in, so the
  // arguments "-" and "/S/ON" read back as "SON-".
  std::string s;
  s += SubdirsMode ? "S" : "";
  s += VerifyMode ? "V" : "";
  s += FindOnReturn ? "F" : "";
  // SortKey counts only while SortOnLoad is set, so a key without the sort switch leaves no trace.
  // "/od" gives "OD", the key in upper case.
  s += SortOnLoad ? std::string("O") + SortKey : "";
  s += OnOrAfter ? "-" : "";
  return s;
}

// One row: the arguments given to ParseParameters and what must follow. The exit code decides how
// much is compared: Lines and flags in each row, the directory, patterns and date only when exit
// is -1, and of these only curDir when it is 1.
struct Case {
  std::vector<std::string> args;
  int exit;                        // -1: parsing goes on
  std::vector<std::string> lines;  // printed when it ends
  const char* curDir;
  const char* curPattern;
  const char* patternList;
  const char* date;  // nullptr: today
  const char* flags;
};

// The tree has to stand before the table is built, because the rows with absolute host paths are
// put together from its Root, and because whether a name exists decides how it is read: "dos"
// becomes the directory D:\DOS\, while "X" becomes the pattern X.*.
TEST(CommandLine, ParametersGiveSettingsOutputAndExitCode) {
  TempTree t;
  t.Dir("dos");
  t.Dir("other");
  t.File("readme", 1, "2020-01-01 00:00");
  const std::string longName(300, 'A');
  // A directory whose full path is 255 characters: with its backslash it
  // no longer fits a text.
  std::string deep, deepDos;
  for (int i = 0; i < 27; ++i) {
    deep += "aaaaaaaa/";
    deepDos += "aaaaaaaa\\";
  }
  // The directory is really created, so the row that names it is refused for its length and not
  // for a missing path.
  t.Dir(deep + "aaaaaaa.b");
  deepDos += "aaaaaaa.b";
  // A path under a directory that does not exist stays a run of switches.
  const std::string switchRest = std::string(1, static_cast<char>(std::toupper(t.Root[1]))) +
                                 t.Root.substr(2) + "/nothere/*.c";
  const Case kCases[] = {
      {{}, -1, {}, "D:\\", "*.*", "", nullptr, ""},
      {{"12/25/91"}, -1, {}, "D:\\", "*.*", "", "12-25-91", ""},
      {{"12-25-1991"}, -1, {}, "D:\\", "*.*", "", "12-25-91", ""},
      {{"12-25-91"}, -1, {}, "D:\\", "*.*", "", "12-25-91", ""},
      {{"1/5/1991"}, -1, {}, "D:\\", "*.*", "", "01-05-91", ""},
      {{"5-17"}, -1, {}, "D:\\", "*.*", "", "05-17", ""},
      {{"-", "/S/ON"}, -1, {}, "D:\\", "*.*", "", nullptr, "SON-"},
      {{"/SV"}, -1, {}, "D:\\", "*.*", "", nullptr, "S"},
      {{"/v", "/f/od"}, -1, {}, "D:\\", "*.*", "", nullptr, "SVFOD"},
      {{"/x"}, 0, {"  Invalid Switch - /X"}, "", "", "", nullptr, ""},
      {{"/S/xyz"}, 0, {"  Invalid Switch - /Xyz"}, "", "", "", nullptr, "S"},
      {{"/?"}, 0, UsageLines(), "", "", "", nullptr, ""},
      {{"D:\\DOS", "*.COM"}, -1, {}, "D:\\DOS\\", "*.COM", "", nullptr, ""},
      {{"dos", "dos\\"}, -1, {}, "D:\\DOS\\", "*.*", "", nullptr, ""},
      {{"*.COM", "D:\\DOS"},
       1,
       {"", "Multiple Subdirectories passed - D:\\<>D:\\DOS\\", ""},
       "D:\\",
       "",
       "",
       nullptr,
       ""},
      {{"dos", "other\\*.c"},
       1,
       {"", "Multiple Subdirectories passed - D:\\DOS\\<>D:\\OTHER\\", ""},
       "D:\\DOS\\",
       "",
       "",
       nullptr,
       ""},
      {{"README"}, -1, {}, "D:\\", "README.*", "", nullptr, ""},
      {{"*.pas;*.TXT"}, -1, {}, "D:\\", "*.PAS", "*.PAS;*.TXT", nullptr, ""},
      {{"dos/*.com", "*.exe", "X"}, -1, {}, "D:\\DOS\\", "*.COM", "*.COM;*.EXE;X.*", nullptr, ""},
      // Only the date form is a date; the rest is a pattern, so a typo shows.
      {{"12-25-91x", "5-17"}, -1, {}, "D:\\", "12-25-91X.*", "", "05-17", ""},
      {{"2024-report.txt"}, -1, {}, "D:\\", "2024-REPORT.TXT", "", nullptr, ""},
      {{"13-01-91"}, -1, {}, "D:\\", "13-01-91.*", "", nullptr, ""},
      {{"12-32"}, -1, {}, "D:\\", "12-32.*", "", nullptr, ""},
      {{"12-25-991"}, -1, {}, "D:\\", "12-25-991.*", "", nullptr, ""},
      // A year-first date that names a real day is a date; others and the
      // day-first forms stay patterns.
      {{"2024-01-31"}, -1, {}, "D:\\", "*.*", "", "01-31-24", ""},
      {{"2024/02/29", "-"}, -1, {}, "D:\\", "*.*", "", "02-29-24", "-"},
      {{"2023-02-29"}, -1, {}, "D:\\", "2023-02-29.*", "", nullptr, ""},
      {{"2024-04-31"}, -1, {}, "D:\\", "2024-04-31.*", "", nullptr, ""},
      {{"2024-1-05"}, -1, {}, "D:\\", "2024-1-05.*", "", nullptr, ""},
      {{"31-01-2024"}, -1, {}, "D:\\", "31-01-2024.*", "", nullptr, ""},
      {{"--help"}, 0, HelpLines(), "", "", "", nullptr, ""},
      {{"-h"}, 0, HelpLines(), "", "", "", nullptr, ""},
      {{"--version"}, 0, {}, "", "", "", nullptr, ""},
      {{"--print", "/S"}, -1, {}, "D:\\", "*.*", "", nullptr, "S"},
      {{"--bogus", "/S"},
       2,
       {"agelist: unknown option --bogus", "Try 'agelist --help'."},
       "",
       "",
       "",
       nullptr,
       ""},
      // Absolute host paths: an existing path, or an existing directory part.
      {{t.Root + "/dos"}, -1, {}, "D:\\DOS\\", "*.*", "", nullptr, ""},
      {{t.Root + "/other/../dos/", "/S"}, -1, {}, "D:\\DOS\\", "*.*", "", nullptr, "S"},
      {{t.Root + "/dos/*.c", "*.h"}, -1, {}, "D:\\DOS\\", "*.C", "*.C;*.H", nullptr, ""},
      {{t.Root + "/readme"}, -1, {}, "D:\\", "README.*", "", nullptr, ""},
      {{"/"}, -1, {}, "C:\\", "*.*", "", nullptr, ""},
      {{t.Root + "/dos", t.Root + "/other"},
       1,
       {"", "Multiple Subdirectories passed - D:\\DOS\\<>D:\\OTHER\\", ""},
       "D:\\DOS\\",
       "",
       "",
       nullptr,
       ""},
      {{t.Root + "/nothere/*.c"},
       0,
       {"  Invalid Switch - /" + switchRest},
       "",
       "",
       "",
       nullptr,
       ""},
      {{longName}, 0, {"Path Too Long - " + longName}, "", "", "", nullptr, ""},
      {{deepDos}, 0, {"Path Too Long - " + deepDos}, "", "", "", nullptr, ""},
      {{"Q:\\*.TXT"}, 0, {"Invalid Drive - Q:"}, "", "Q:\\*.TXT", "", nullptr, ""},
      {{"q:"}, 0, {"Invalid Drive - Q:"}, "", "q:", "", nullptr, ""},
  };
  for (const Case& c : kCases) {
    // The parser writes to global settings, so without this reset a row would inherit the
    // switches, patterns and date of the row before it.
    SetDefaultSettings();
    const ParseOutcome out = ParseParameters(c.args);
    // The row without arguments has no args[0] to read, hence the fixed label.
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(out.ExitCode, c.exit) << label;
    EXPECT_EQ(out.Lines, c.lines) << label;
    // Only the rows that end with exit code 1, the ones naming two directories, ask for a cleared
    // screen.
    EXPECT_EQ(out.ClearScreen, c.exit == 1) << label;
    // Flags are compared even when parsing ends early: "/S/xyz" stops at the unknown switch but
    // leaves S set, since switches take effect one by one from the left.
    EXPECT_EQ(Flags(), c.flags) << label;
    if (c.exit < 0) {
      EXPECT_EQ(CurDir, c.curDir) << label;
      EXPECT_EQ(CurPattern, c.curPattern) << label;
      EXPECT_EQ(PatternList, c.patternList) << label;
      // Right after parsing, the patterns still to be worked through are the whole list.
      EXPECT_EQ(RemainingPatterns, c.patternList) << label;
      EXPECT_EQ(CompareDate, c.date != nullptr ? c.date : DateText(0)) << label;
    } else if (c.exit == 1) {
      // The first directory stays in force when a second one is refused: "dos" followed by
      // "other\*.c" leaves D:\DOS\.
      EXPECT_EQ(CurDir, c.curDir) << label;
    }
  }
}

TEST(CommandLine, HelpIsTheUsageThenTheLinuxAdditions) {
  const std::vector<std::string>& help = HelpLines();
  // This must stop the test when it fails: std::equal below reads as many lines from help as the
  // usage has, and would run past the end of a shorter list.
  ASSERT_GT(help.size(), UsageLines().size());
  EXPECT_TRUE(std::equal(UsageLines().begin(), UsageLines().end(), help.begin()));
  std::string rest;
  // Starting behind the usage lines applies the width limit to the additions only, and keeps a
  // word that stands in the usage from satisfying the search below.
  for (std::size_t i = UsageLines().size(); i < help.size(); ++i) {
    EXPECT_LE(help[i].size(), 79u) << help[i];
    // The line break between two lines prevents a match that is pieced together from the end of
    // one and the start of the next.
    rest += help[i] + "\n";
  }
  for (const char* word :
       {"YYYY-MM-DD", "--print0", "AGELIST_MEMORY", "AGELIST_DRIVES", "AGELIST_PRINTER",
        "AGELIST_PRINTER_TIMEOUT", "AGELIST_CD_FILE", "AGELIST_TRASH", "AGELIST_NAMES", "NO_COLOR",
        "long-name view", "COMSPEC", "See agelist(1)."}) {
    EXPECT_NE(rest.find(word), std::string::npos) << word;
  }
}

TEST(CommandLine, UsageHasTwelveLines) {
  ASSERT_EQ(UsageLines().size(), 12u);
  EXPECT_EQ(UsageLines()[0],
            "  Syntax - Agelist [Search Pattern] [Date] [-][/S][/O[N,E,S,T,D]][/V]");
  // The blanks at the end belong to the text and are compared too.
  EXPECT_EQ(UsageLines()[2], "    Date Pattern.    Default is Current Date.  ");
}

}  // namespace
