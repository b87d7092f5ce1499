// Drives and DOS paths: expansion, splitting, current directory, host paths.
#include <gtest/gtest.h>

#include "DosFixture.hpp"

namespace {

TEST(DosPaths, ExpandAgainstCurrentDirectory) {
  DosFixture fx;
  fx.Dir("sub/deeper");
  ASSERT_EQ(chdir(fx.Host("sub").c_str()), 0);
  EXPECT_EQ(dos::GetDir(0), "D:\\SUB");  // the longest drive root wins over C:
  struct Case {
    const char* In;
    const char* Out;
    int Error;
  };
  // Expansion works on the text: X\Y and VAR\LOG need not exist, wildcards pass through, a
  // trailing separator stays, and surplus ".." steps stop at the root. "D:deeper\..\a.b" has a
  // drive but no leading backslash, so it starts from D:\SUB. An unknown drive still yields the
  // expanded text, with the error set beside it.
  const Case cases[] = {
      {"", "D:\\SUB", 0},
      {".", "D:\\SUB", 0},
      {"..", "D:\\", 0},
      {"..\\..\\..", "D:\\", 0},
      {"deeper", "D:\\SUB\\DEEPER", 0},
      {"deeper/", "D:\\SUB\\DEEPER\\", 0},
      {"*.txt", "D:\\SUB\\*.TXT", 0},
      {"\\x\\.\\y", "D:\\X\\Y", 0},
      {"c:/var//log", "C:\\VAR\\LOG", 0},
      {"D:deeper\\..\\a.b", "D:\\SUB\\A.B", 0},
      {"q:\\x", "Q:\\X", dos::kInvalidDrive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::FExpand(c.In), c.Out) << c.In;
    EXPECT_EQ(dos::DosError(), c.Error) << c.In;
  }
  // 303 characters in all; an overlong path gives an empty result and an error, not a truncated
  // name.
  std::string longPath = "D:\\" + std::string(300, 'A');
  EXPECT_EQ(dos::FExpand(longPath), "");
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
}

TEST(DosPaths, ChangeDirectoryAndHostPaths) {
  DosFixture fx;
  fx.Dir("One Long Dir/inner");
  // The path goes in by its alias: "One Long Dir" loses its blanks, is upper-cased and cut to
  // ONELON before the ~1.
  dos::ChDir("D:\\ONELON~1\\INNER");
  ASSERT_EQ(dos::DosError(), 0);
  EXPECT_EQ(dos::GetDir(0), "D:\\ONELON~1\\INNER");
  char buf[4096];
  // ChDir moves the process's own working directory, so host calls with relative paths follow it
  // too.
  EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), fx.Host("One Long Dir/inner"));
  EXPECT_EQ(dos::HostPath(".."), fx.Host("One Long Dir"));
  EXPECT_EQ(dos::HostPath("D:\\"), fx.Root);
  dos::ChDir("D:\\NOPE");
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
  dos::ChDir("Q:\\");
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
  // Neither failed ChDir may have moved the current directory.
  EXPECT_EQ(dos::GetDir(0), "D:\\ONELON~1\\INNER");
  (void)dos::GetDir(17);
  EXPECT_EQ(dos::DosError(), dos::kInvalidDrive);
  EXPECT_GT(dos::DiskFree(0), 0);
  EXPECT_GT(dos::DiskFree(4), 0);
  EXPECT_EQ(dos::DiskFree(17), -1);
}

TEST(DosPaths, NoDosFormForTheCurrentDirectoryMeansNoGuess) {
  DosFixture fx;
  fx.Dir("gone");
  // The order matters: the process must be inside the directory when it is removed, which leaves
  // it with a current directory that has no path.
  ASSERT_EQ(chdir(fx.Host("gone").c_str()), 0);
  rmdir(fx.Host("gone").c_str());
  EXPECT_EQ(dos::FExpand("A.TXT"), "");
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
  // A path with drive and root needs no current directory, so it still expands.
  EXPECT_EQ(dos::FExpand("D:\\A.TXT"), "D:\\A.TXT");
  EXPECT_EQ(dos::DosError(), 0);
  dos::File f;
  dos::Assign(f, "A.TXT");
  dos::Rewrite(f, 1);
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
  // C: is always the host root, whatever the drive map says.
  setenv("AGELIST_DRIVES", ("C=" + fx.Root + ";D=" + fx.Root).c_str(), 1);
  EXPECT_EQ(dos::HostPath("C:\\"), "/");
}

// Directory, name and extension joined again give the input unchanged: the directory keeps its
// final separator or colon, the extension its dot. Dots within a directory part don't count, and
// ".." is wholly a name.
TEST(DosPaths, Split) {
  struct Case {
    const char* In;
    const char* Dir;
    const char* Name;
    const char* Ext;
  };
  const Case cases[] = {{"C:\\DIR\\FILE.TXT", "C:\\DIR\\", "FILE", ".TXT"},
                        {"FILE", "", "FILE", ""},
                        {"C:NAME.", "C:", "NAME", "."},
                        {"C:\\A.B\\C", "C:\\A.B\\", "C", ""},
                        {"C:\\DIR\\..", "C:\\DIR\\", "..", ""},
                        {"c:/x/y.z", "c:/x/", "y", ".z"}};
  for (const Case& c : cases) {
    std::string d, n, e;
    dos::FSplit(c.In, d, n, e);
    EXPECT_EQ(d, c.Dir) << c.In;
    EXPECT_EQ(n, c.Name) << c.In;
    EXPECT_EQ(e, c.Ext) << c.In;
  }
}

TEST(DosDates, PackUnpackAndClamp) {
  struct Case {
    time_t Host;
    dos::DateTime Want;
  };
  // Packed times run from 1980 to 2107 in two-second steps. Times outside are clamped to the
  // nearest end, and odd seconds round down: 668409045 is 05:10:45 UTC and comes back as 44.
  const Case cases[] = {
      {0, {1980, 1, 1, 0, 0, 0}},
      {315532799, {1980, 1, 1, 0, 0, 0}},
      {315532800, {1980, 1, 1, 0, 0, 0}},
      {668409045, {1991, 3, 8, 5, 10, 44}},
      {4354819199, {2107, 12, 31, 23, 59, 58}},
      {4354819200 + 86400, {2107, 12, 31, 23, 59, 58}},
  };
  dos::File f;
  for (const Case& c : cases) {
    DosFixture fx;
    fx.File("t.txt", "", c.Host);
    dos::SearchRec rec;
    dos::FindFirst("D:\\T.TXT", dos::kAnyFile, rec);
    ASSERT_EQ(dos::DosError(), 0);
    dos::DateTime dt = dos::UnpackTime(rec.Time);
    EXPECT_EQ(dos::PackTime(dt), rec.Time);
    EXPECT_EQ(std::vector<int>({dt.Year, dt.Month, dt.Day, dt.Hour, dt.Min, dt.Sec}),
              std::vector<int>(
                  {c.Want.Year, c.Want.Month, c.Want.Day, c.Want.Hour, c.Want.Min, c.Want.Sec}))
        << c.Host;
  }
  // The date comes from the machine's clock, so only ranges can be checked.
  int y, m, d, w;
  dos::GetDate(y, m, d, w);
  EXPECT_GE(y, 2024);
  EXPECT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31 && w >= 0 && w <= 6);
}

}  // namespace
