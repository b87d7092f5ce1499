// The directory reader: entry texts, and what one or more reads put into the
// list, in which order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "core/Settings.hpp"
#include "scan/DirReader.hpp"
#include "unit/scan/ScanTestUtil.hpp"

namespace {

// Leaves every field after the minute unset here, as the text functions under test show nothing
// finer than minutes.
dos::DateTime At(int year, int month, int day, int hour, int min) {
  dos::DateTime dt;
  dt.Year = year;
  dt.Month = month;
  dt.Day = day;
  dt.Hour = hour;
  dt.Min = min;
  return dt;
}

TEST(DirReader, EntryTexts) {
  // The size text is eight characters wide, right-aligned. 99999999 is the last size that fits,
  // and one more turns the whole field to asterisks. The directory bit 0x10 wins over the size,
  // also when other bits are set, as in 0x30.
  struct SizeCase {
    uint8_t attr;
    uint64_t size;
    const char* want;
  } const kSizes[] = {
      {0x20, 0, "       0"},         {0x20, 12345, "   12345"}, {0x20, 99999999, "99999999"},
      {0x20, 100000000, "********"}, {0x10, 4096, "   <DIR>"},  {0x30, 0, "   <DIR>"},
  };
  for (const SizeCase& c : kSizes) {
    EXPECT_EQ(SizeTextOf(c.attr, c.size).Str(), c.want) << c.size;
  }
  // Covers both turns of the 12-hour clock: hour 0 shows as 12 with "a", hour 12 stays 12 with
  // "p", and 13 becomes 01.
  struct TimeCase {
    int hour, min;
    const char* want;
  } const kTimes[] = {
      {0, 30, " 12:30a"},  {9, 5, " 09:05a"},  {11, 59, " 11:59a"},
      {12, 30, " 12:30p"}, {13, 0, " 01:00p"}, {23, 59, " 11:59p"},
  };
  for (const TimeCase& c : kTimes) {
    EXPECT_EQ(TimeTextOf(At(1991, 5, 17, c.hour, c.min)).Str(), c.want) << c.hour;
  }
  EXPECT_EQ(DateTextOf(At(1991, 5, 17, 0, 0)).Str(), "05-17-91");
  EXPECT_EQ(DateTextOf(At(2026, 12, 3, 0, 0)).Str(), "12-03-26");
  // Month 0 stands for no date and gives eight blanks, so the column keeps its width.
  EXPECT_EQ(DateTextOf(At(1991, 0, 17, 0, 0)).Str(), "        ");
  struct NameCase {
    const char* name;
    const char* want;
  } const kNames[] = {
      {"README.TXT", "README   TXT"}, {"MAKEFILE", "MAKEFILE    "}, {"A.B", "A        B  "},
      {".", ".           "},          {"..", "..          "},
  };
  // Base padded to eight, a blank and the extension padded to three make the 12-character name
  // field. The dots of "." and ".." belong to the base and start no extension.
  for (const NameCase& c : kNames) {
    EXPECT_EQ(BaseNamePart(c.name).Str() + " " + ExtPart(c.name).Str(), c.want) << c.name;
  }
}

class Reader : public ::testing::Test {
 protected:
  TempTree t;
  void SetUp() override {
    t.File("big.dat", 100000000, "2021-03-04 00:30");
    t.File("small.txt", 42, "2021-03-04 12:30");
    t.File(".hidden", 7, "2021-03-04 09:05");
    t.Dir("sub");
    t.Dir("sub/inner");
    t.File("sub/a.txt", 1, "2021-01-01 10:00");
    t.File("sub/b.c", 1, "2021-01-01 10:00");
    // The list is global and Read appends by default, so entries left by an earlier test would
    // show up in this one.
    ClearMainList();
  }
  void TearDown() override { ClearMainList(); }
  // The pattern is taken by value, so a test can pass a literal and still hand ReadDirectory a
  // string variable. The fixed false is the flag that the no-match death test sets to true.
  void Read(std::string pattern, bool dirs, bool append = true) {
    ReadDirectory(ListHead, ListTail, ListCurrent, pattern, dirs, false, append);
  }
  // Returns the first match in list order, or nullopt, which callers must rule out before they
  // dereference.
  static std::optional<DirEntry> Find(const std::string& name) {
    for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
      if (ShortName(EntryOf(n)) == name) {
        return EntryOf(n);
      }
    }
    return std::nullopt;
  }
};

TEST_F(Reader, FilesWithTheirTextsHiddenOnesIncluded) {
  Read("D:\\*.*", false);
  EXPECT_EQ(ListCurrent, ListHead);
  const std::optional<DirEntry> big = Find("BIG.DAT");
  ASSERT_TRUE(big.has_value());
  // 100000000 bytes is one more than eight digits can show.
  EXPECT_EQ(big->SizeText.Str(), "********");
  EXPECT_EQ(big->DateText.Str(), "03-04-21");
  EXPECT_EQ(big->TimeText.Str(), " 12:30a");
  EXPECT_FALSE(big->Marked);
  const std::optional<DirEntry> small = Find("SMALL.TXT");
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->Name.Str(), "SMALL    TXT");
  EXPECT_EQ(small->SizeText.Str(), "      42");
  EXPECT_EQ(small->TimeText.Str(), " 12:30p");
  int hidden = 0;
  for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
    hidden += (EntryOf(n).Attr & dos::kHidden) != 0 ? 1 : 0;
    EXPECT_EQ(EntryOf(n).Attr & dos::kDirectory, 0);  // files only without /S
  }
  // Only ".hidden" carries the bit; the reader lists it without being asked for hidden files.
  EXPECT_EQ(hidden, 1);
}

TEST_F(Reader, SubdirectoriesFirstWithDotsExceptAtTheRoot) {
  Read("D:\\*.TXT", true);
  // SUB does not match *.TXT: the pattern selects files, not subdirectories.
  EXPECT_EQ(ListNames(), "SUB SMALL.TXT");  // the root has no "." or ".."
  ClearMainList();
  Read("D:\\SUB\\*.TXT", true);
  EXPECT_EQ(ListNames(), ". .. INNER A.TXT");
  EXPECT_EQ(EntryOf(ListHead).SizeText.Str(), "   <DIR>");
}

TEST_F(Reader, TwoPatternsListSubdirectoriesOnceAndFilesByPattern) {
  Read("D:\\SUB\\*.C", true);
  Read("D:\\SUB\\*.TXT", true);
  Read("D:\\SUB\\A.*", true);  // A.TXT a second time
  // The later reads of the same directory add no subdirectories again, but files are not checked
  // for duplicates: A.TXT matches both *.TXT and A.* and so stands twice.
  EXPECT_EQ(ListNames(), ". .. INNER B.C A.TXT A.TXT");
}

TEST_F(Reader, PatternsAreNormalised) {
  // A name that is a directory gets "\*.*" added, while a file name or wildcard stays the last
  // part. Relative names are completed from the root of D:, and letters become upper case.
  struct Case {
    const char* given;
    const char* want;
  } const kCases[] = {
      {"sub", "D:\\SUB\\*.*"},
      {"D:\\SUB\\", "D:\\SUB\\*.*"},
      {"sub\\a.txt", "D:\\SUB\\A.TXT"},
      {"sub\\*.t?t", "D:\\SUB\\*.T?T"},
      {"D:\\", "D:\\*.*"},
  };
  for (const Case& c : kCases) {
    std::string p = c.given;
    NormalisePattern(p);
    EXPECT_EQ(p, c.want) << c.given;
  }
  // The raw pattern works here too, so ReadDirectory does not need callers to normalise it first.
  Read("sub\\a.txt", false);
  EXPECT_EQ(ListNames(), "A.TXT");
}

TEST_F(Reader, FreshReadAddsEverySubdirectory) {
  Read("D:\\SUB\\*.TXT", true);
  std::string pattern = "D:\\SUB\\*.C";
  // An appending read of SUB would now leave out the dots and INNER, as they were listed before.
  // Their return, and the absence of A.TXT, show that this read starts over.
  ReadDirectoryFresh(ListHead, ListTail, ListCurrent, pattern, true, false);
  EXPECT_EQ(ListNames(), ". .. INNER B.C");  // a new list (the old one is the caller's)
}

TEST_F(Reader, MissingDirectoryFindsNothingButDots) {
  // The dots are listed for any path below the root, even one that does not exist, and the read
  // returns normally.
  Read("D:\\NOPE\\*.*", true);
  EXPECT_EQ(ListNames(), ". ..");
}

TEST_F(Reader, EndsWithItsMessages) {
  // The messages go to standard output; the child sends it to the
  // standard error that the death test reads.
  std::string nothing = "D:\\*.XYZ";
  // Each read runs in a child process, since it ends the program with code 0. In the expected text
  // an unescaped dot matches the backslash.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ReadDirectory(ListHead, ListTail, ListCurrent, nothing, false, true, true);
      },
      ::testing::ExitedWithCode(0), "No Files Matching Pattern D:.\\*\\.XYZ");
  // The hog takes blocks until the largest free one is under 40 bytes, too little for the entries
  // of the root's files.
  std::string all = "D:\\*.*";
  EXPECT_EXIT(
      {
        dup2(2, 1);
        MemoryHog hog(40);
        ReadDirectory(ListHead, ListTail, ListCurrent, all, false, false, true);
      },
      ::testing::ExitedWithCode(0), "Not Enough Memory!");
  // Only the start of the path is matched, so the test does not depend on how much of the 300
  // letters is printed.
  std::string tooLong = "D:\\" + std::string(300, 'A') + "\\*.*";
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ReadDirectory(ListHead, ListTail, ListCurrent, tooLong, false, false, true);
      },
      ::testing::ExitedWithCode(0), "Path Too Long - D:.AAAA");
}

}  // namespace
