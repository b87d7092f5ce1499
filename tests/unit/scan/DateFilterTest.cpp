// The date filter: the date rule, the "." and ".." completion, the /V tree
// check, the directory cache on reload.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "core/CommandLine.hpp"
#include "core/Entries.hpp"
#include "core/Settings.hpp"
#include "scan/DateFilter.hpp"
#include "scan/DirReader.hpp"
#include "scan/Sort.hpp"
#include "unit/scan/ScanTestUtil.hpp"

namespace {

// One row of a test's directory listing in short form; MakeEntry turns it into a DirEntry and
// BuildList strings the entries into the global list that the filter works on.
struct Item {
  const char* name;  // "NAME.EXT"; a trailing "\" makes a directory
  const char* date;
};

// Year stays 0 from the empty initialiser, so an entry has just its two-digit date text unless the
// test sets Year afterwards.
DirEntry MakeEntry(const Item& it) {
  std::string name = it.name;
  const bool dir = !name.empty() && name.back() == '\\';
  if (dir) {
    // The backslash is only the directory mark and has to go before the name is split into base
    // and extension.
    name.pop_back();
  }
  DirEntry e{};
  const ShortStr<8> base = BaseNamePart(name);
  const ShortStr<3> ext = ExtPart(name);
  e.Name.Set(base.Str() + " " + ext.Str());
  e.SizeText.Set(dir ? "   <DIR>" : "       1");
  e.DateText.Set(it.date);
  e.TimeText.Set(" 12:00p");
  e.Attr = dir ? dos::kDirectory : dos::kArchive;
  return e;
}

// Replaces the global list, keeping the order of the items. The first entry needs AppendEntry, as
// there is no entry yet to insert after.
void BuildList(std::initializer_list<Item> items) {
  ClearMainList();
  for (const Item& it : items) {
    const DirEntry e = MakeEntry(it);
    if (ListHead == nullptr) {
      AppendEntry(ListHead, ListTail, e);
    } else {
      InsertEntryAfter(ListTail, ListTail, e);
    }
  }
}

// For lists read from disk, where the order of the entries is not fixed: the names are sorted so
// that a test can compare them with one string.
std::string SortedNames() {
  std::istringstream in(ListNames());
  std::vector<std::string> names;
  for (std::string w; in >> w;) {
    names.push_back(w);
  }
  std::sort(names.begin(), names.end());
  std::string s;
  for (const std::string& n : names) {
    s += (s.empty() ? "" : " ") + n;
  }
  return s;
}

class Filter : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static local is initialised once, so InitMemory runs for the first test of the process and
    // not again.
    static bool memory = (dos::InitMemory(), true);
    (void)memory;
    CurDir = "D:\\X\\";
    CompareCentury = 0;  // the cases set CompareDate's text: its century by the two digits
    SubdirsMode = VerifyMode = SortOnLoad = OnOrAfter = false;
    PatternList.clear();
    CurPattern = "*.*";
  }
  void TearDown() override {
    ClearMainList();
    // The entry the cursor stands on is kept when the cache is released, as the last test shows;
    // with no cursor the loop can empty the cache.
    DirCursor = nullptr;
    VerifyMode = true;
    while (DirHead != nullptr) {
      ReleaseOneDirNode();
    }
    SubdirsMode = VerifyMode = SortOnLoad = OnOrAfter = false;
  }
};

// The key puts the four-digit year before the text, so plain string comparison orders dates:
// "05-17-91" becomes "199105-17-91". Without a given century, 80-99 count as 19xx and 00-79 as
// 20xx. Text too short to hold a year comes back as it is, and blanks sort before every date.
TEST_F(Filter, DateKeyPutsTheCenturyFirst) {
  EXPECT_EQ(DateKey("05-17-91"), "199105-17-91");
  EXPECT_EQ(DateKey("01-01-00"), "200001-01-00");
  EXPECT_EQ(DateKey("12-31-79"), "207912-31-79");
  EXPECT_EQ(DateKey("06-01-80", 20), "208006-01-80");  // an entry of 2080
  EXPECT_EQ(DateKey("01-01-05", 21), "210501-01-05");
  EXPECT_EQ(DateKey("05-17"), "05-17");
  EXPECT_EQ(DateKey("        "), "          ");
  const char* kAscending[] = {"        ", "01-01-80", "12-31-99",
                              "01-01-00", "06-15-05", "02-01-26"};
  for (std::size_t i = 1; i < std::size(kAscending); ++i) {
    EXPECT_LT(DateKey(kAscending[i - 1]), DateKey(kAscending[i])) << kAscending[i];
  }
}

// The limit itself is kept both ways, directories stay whatever the date, and a blank date counts
// as older than all others. The limit "05-17" has no year, so its key starts with 0 while dated
// files start with 1 or 2: each of them is later, and only the blank one is earlier.
TEST_F(Filter, DateRuleBothWays) {
  struct Case {
    const char* compare;
    bool onOrAfter;
    const char* kept;
  } const kCases[] = {
      {"06-15-05", false, "DIR OLD BEFORE EQ BLANK EQ"},
      {"06-15-05", true, "DIR EQ NEW EQ AFTER"},
      {"12-31-99", false, "DIR OLD BLANK"},
      {"05-17", false, "DIR BLANK"},
      {"05-17", true, "DIR OLD BEFORE EQ NEW EQ AFTER"},
  };
  for (const Case& c : kCases) {
    BuildList({{"DIR\\", "        "},
               {"OLD", "12-31-99"},
               {"BEFORE", "06-14-05"},
               {"EQ", "06-15-05"},
               {"NEW", "01-01-26"},
               {"BLANK", "        "},
               {"EQ", "06-15-05"},  // the same file twice is judged twice
               {"AFTER", "06-16-05"}});
    CompareDate = c.compare;
    OnOrAfter = c.onOrAfter;
    FilterByDate();
    EXPECT_EQ(ListNames(), c.kept) << c.compare << " " << c.onOrAfter;
    std::istringstream in(c.kept);
    int words = 0;
    for (std::string w; in >> w;) {
      ++words;
    }
    // The filter has to keep ListCount in step with the entries it removes.
    EXPECT_EQ(ListCount, words) << c.compare;
    EXPECT_EQ(ListCurrent, ListHead);
  }
}

// The compare date as typed on the command line, judged by the filter
// against files of every year the platform can date (1980-2107): a
// four-digit year (M-D-YYYY or YYYY-MM-DD) keeps its century, two digits
// mean 1980-2079, and the screen's text stays MM-DD-YY.
TEST_F(Filter, TypedYearKeepsItsCenturyFromCommandLineToTheRule) {
  struct Dated {
    const char* name;
    int year, month, day;
  };
  // Works out the expected result from plain numbers, 2005-06-15 being 20050615, so that it does
  // not depend on DateKey, which is under test.
  const auto asNumber = [](int y, int m, int d) { return y * 10000 + m * 100 + d; };
  for (int year = 1980; year <= 2107; ++year) {
    // Held inside 1980-2107: in 1980 PREV has the same date as SAME, and in 2107 NEXT has.
    const int prev = std::max(year - 1, 1980), next = std::min(year + 1, 2107);
    const Dated kFiles[] = {{"EARLIER", year, 6, 14}, {"SAME", year, 6, 15},
                            {"LATER", year, 6, 16},   {"PREV", prev, 6, 15},
                            {"NEXT", next, 6, 15},    {"Y1990", 1990, 1, 1},
                            {"Y2090", 2090, 1, 1},    {"Y2107", 2107, 12, 31}};
    // Adding 100 and cutting the first digit keeps the leading zero: 2005 gives 105, then "05".
    const std::string yy = std::to_string(year % 100 + 100).substr(1);
    // For 2085 the typed "06/15/85" means 1985, while the four-digit forms mean 2085.
    const int twoDigitYear = (year % 100 >= 80 ? 1900 : 2000) + year % 100;
    struct Typed {
      std::string text;
      int means;  // the year the compare date stands for
    } const kTyped[] = {{"6-15-" + std::to_string(year), year},
                        {std::to_string(year) + "-06-15", year},
                        {std::to_string(year) + "/06/15", year},
                        {"06/15/" + yy, twoDigitYear}};
    for (const Typed& typed : kTyped) {
      for (const bool after : {false, true}) {
        // The settings are globals, so the date and direction parsed in the previous round must be
        // cleared first.
        SetDefaultSettings();
        std::vector<std::string> args = {typed.text};
        if (after) {
          args.push_back("-");
        }
        ASSERT_EQ(ParseParameters(args).ExitCode, -1) << typed.text;
        ASSERT_EQ(CompareDate, "06-15-" + yy) << typed.text;
        CurDir = "D:\\X\\";
        ClearMainList();
        // The directory keeps the list from running empty, which would end the program: "06/15/85"
        // typed for 2085 leaves none of the files.
        BuildList({{"DIR\\", "        "}});
        std::string want = "DIR";
        for (const Dated& f : kFiles) {
          DirEntry e = MakeEntry({f.name, ""});
          e.DateText.Set(std::to_string(f.month + 100).substr(1) + "-" +
                         std::to_string(f.day + 100).substr(1) + "-" +
                         std::to_string(f.year % 100 + 100).substr(1));
          // The date text has lost the century; Year is what tells 1990 from 2090.
          e.Year = static_cast<uint16_t>(f.year);
          InsertEntryAfter(ListTail, ListTail, e);
          const int file = asNumber(f.year, f.month, f.day);
          const int limit = asNumber(typed.means, 6, 15);
          if (after ? file >= limit : file <= limit) {
            want += std::string(" ") + f.name;
          }
        }
        FilterByDate();
        ASSERT_EQ(ListNames(), want) << typed.text << (after ? " -" : "");
      }
    }
  }
  SetDefaultSettings();
}

// A root gets the dots only when nothing else is left: "NEW" of 2079 is past the limit, so ". .."
// remains. Any other directory gets them when missing, and not twice when they were read.
TEST_F(Filter, DotsCompletedWhereMissing) {
  struct Case {
    const char* dir;
    std::initializer_list<Item> items;
    const char* want;
  } const kCases[] = {
      {"D:\\", {{"SUB\\", "        "}, {"A", "01-01-20"}}, "SUB A"},
      {"D:\\", {{"NEW", "01-01-79"}}, ". .."},
      {"D:\\X\\", {{"A", "01-01-20"}}, ". .. A"},
      {"D:\\X\\", {{".\\", "        "}, {"..\\", "        "}, {"NEW", "01-01-79"}}, ". .."},
  };
  SubdirsMode = true;
  CompareDate = "01-01-21";
  for (const Case& c : kCases) {
    CurDir = c.dir;
    BuildList(c.items);
    FilterByDate();
    EXPECT_EQ(ListNames(), c.want) << c.dir;
  }
}

TEST_F(Filter, SortsEachLoadWithO) {
  CompareDate = "01-01-21";
  SortOnLoad = true;
  SortKey = 'N';
  // 1 sorts ascending and 0 descending; GAMMA is later than the limit and is gone either way.
  for (uint8_t order : {1, 0}) {
    SortOrder = order;
    BuildList({{"BETA", "01-01-20"}, {"GAMMA", "01-01-22"}, {"ALPHA", "01-01-20"}});
    FilterByDate();
    EXPECT_EQ(ListNames(), order == 1 ? "ALPHA BETA" : "BETA ALPHA");
  }
  // TearDown does not reset the order, so it is put back here for later tests.
  SortOrder = 1;
}

TEST_F(Filter, NothingLeftEndsWithTheDate) {
  CompareDate = "01-01-21";
  BuildList({{"NEW", "01-01-22"}});
  // The filter ends the process, so it runs in a child. EXPECT_EXIT looks at standard error only,
  // which is why the child first sends its standard output there.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        FilterByDate();
      },
      ::testing::ExitedWithCode(0), "There are no Entries Prior to or On 01-01-21");
  OnOrAfter = true;
  BuildList({{"OLD", "01-01-20"}});
  EXPECT_EXIT(
      {
        dup2(2, 1);
        FilterByDate();
      },
      ::testing::ExitedWithCode(0), "There are no Entries On or After 01-01-21");
}

// The platform's dates run from 1980 to 2107, past what two year digits
// tell: files of 2080 and 2105 must compare after 1999 and 2005, read from
// real files by the reader, kept or dropped by the filter, ordered by the
// date sort, and judged the same way by the /V tree check.
TEST_F(Filter, YearsPastTheTwoDigitRangeCompareByTheirRealCentury) {
  TempTree t;
  t.File("y1999.txt", 1, "1999-12-31 12:00");
  t.File("y2005.txt", 1, "2005-01-01 12:00");
  t.File("y2080.txt", 1, "2080-06-01 12:00");
  t.File("y2105.txt", 1, "2105-01-01 12:00");
  t.Dir("late");
  t.File("late/only.txt", 1, "2080-06-01 12:00");
  CurDir = "D:\\";
  struct Case {
    const char* compare;
    bool onOrAfter;
    bool verify;
    const char* kept;
  } const kCases[] = {
      {"12-31-99", false, false, "LATE Y1999.TXT"},
      {"12-31-99", false, true, "Y1999.TXT"},
      {"01-01-06", true, false, "LATE Y2080.TXT Y2105.TXT"},
      {"01-01-79", false, false, "LATE Y1999.TXT Y2005.TXT"},
  };
  for (const Case& c : kCases) {
    ClearMainList();
    VerifyMode = c.verify;
    std::string pattern = "D:\\*.*";
    ReadDirectory(ListHead, ListTail, ListCurrent, pattern, true, false, true);
    CompareDate = c.compare;
    OnOrAfter = c.onOrAfter;
    FilterByDate();
    EXPECT_EQ(SortedNames(), c.kept) << c.compare << " " << c.onOrAfter << " " << c.verify;
    ClearMainList();
    DirCursor = nullptr;
    while (DirHead != nullptr) {
      ReleaseOneDirNode();
    }
  }
  VerifyMode = false;
  ClearMainList();
  std::string pattern = "D:\\*.TXT";
  ReadDirectory(ListHead, ListTail, ListCurrent, pattern, false, false, true);
  SortList(ListHead, 'D', 1);
  // Sorted by two digits, Y2080 would count as 1980 and come before Y1999.
  EXPECT_EQ(ListNames(), "Y1999.TXT Y2005.TXT Y2080.TXT Y2105.TXT");
}

// Builds a real tree in which each directory tries one reason to keep or drop it, with file dates
// relative to today and today as the limit. KEEP matches two levels down; in NEWONLY the .h file
// is too new and the old file has the wrong extension.
class Verify : public Filter {
 protected:
  TempTree t;
  void SetUp() override {
    // Has to run first: it sets the directory and pattern and turns off the switches that are set
    // below.
    Filter::SetUp();
    t.Dir("keep/deep");
    t.File("keep/deep/x.h", 1, Stamp(-30));
    t.Dir("newonly");
    t.File("newonly/x.h", 1, Stamp(30));
    t.File("newonly/old.c", 1, Stamp(-30));
    t.Dir("empty");
    t.Dir("viasym");
    t.Link("viasym/tokeep", "../keep");  // a match only through a link
    t.Dir("loop");
    // Following it would reach top.h and make LOOP match, then lead into loop again.
    t.Link("loop/up", "..");  // a link back up the tree
    t.File("top.h", 1, Stamp(-1));
    CurDir = "D:\\";
    CurPattern = "*.H";
    SubdirsMode = VerifyMode = true;
    CompareDate = DateText(0);
  }
  // Reads and filters CurDir as the start-up does: the list shown is a copy
  // of the one handed to the cache.
  void Load() {
    ClearMainList();
    std::string pattern = CurDir + CurPattern;
    ReadDirectory(ListHead, ListTail, ListCurrent, pattern, true, false, true);
    FilterByDate();
    // The entries belong to the cache by now, so the list is only reset here, and ReloadList fills
    // it with a copy.
    InitList(ListHead, ListTail);
    ReloadList();
  }
};

TEST_F(Verify, KeepsOnlySubdirectoriesWhoseTreeMatches) {
  Load();
  EXPECT_EQ(SortedNames(), "KEEP TOP.H");
  CurDir = "D:\\KEEP\\";
  Load();
  EXPECT_EQ(ListNames(), ". .. DEEP");  // "." and ".." are never verified
}

// CurPattern matches no file, but newonly/old.c is 30 days old and fits *.C, the second pattern,
// so NEWONLY stays. KEEP holds only .h files and goes.
TEST_F(Verify, SeveralPatternsAnyOneMatches) {
  PatternList = "*.XYZ;*.C";
  CurPattern = "*.XYZ";
  CompareDate = DateText(-10);
  Load();
  EXPECT_EQ(SortedNames(), "NEWONLY");
}

TEST_F(Verify, ReloadCopiesTheCachedList) {
  Load();
  const std::string shown = ListNames();
  ASSERT_NE(DirHead, nullptr);
  ClearMainList();
  // With the file gone from disk, TOP.H can be listed again only from the cache.
  std::remove(t.Host("top.h").c_str());
  ReloadList();
  EXPECT_NE(DirCursor, nullptr);
  EXPECT_EQ(ListNames(), shown);
  EXPECT_EQ(ListCount, 2);
  CurDir = "D:\\EMPTY\\";  // not cached: read from disk
  ClearMainList();
  ReloadList();
  EXPECT_EQ(DirCursor, nullptr);
  EXPECT_EQ(ListNames(), ". ..");
}

TEST_F(Verify, CacheReleasedDeepestFirstWhenMemoryRunsShort) {
  // Gives DEEP a subdirectory with a matching file, so that its own listing has an entry to keep.
  t.Dir("keep/deep/deeper");
  t.File("keep/deep/deeper/y.h", 1, Stamp(-30));
  for (const char* dir : {"D:\\", "D:\\KEEP\\", "D:\\KEEP\\DEEP\\"}) {
    CurDir = dir;
    Load();
  }
  CurDir = "D:\\KEEP\\";
  ClearMainList();
  {
    MemoryHog hog(40000);
    ReloadList();
  }
  EXPECT_EQ(ListNames(), ". .. DEEP");
  ASSERT_NE(DirHead, nullptr);
  EXPECT_EQ(DirNodeOf(DirHead).Path.Str(), "D:\\KEEP\\");  // the shown one stays
  // Head and tail are the same node: of the three directories loaded, only the one shown is still
  // cached.
  EXPECT_EQ(DirHead, DirTail);
}

}  // namespace
