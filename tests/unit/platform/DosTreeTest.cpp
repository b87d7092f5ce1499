// The whole tree walk: which names a pattern finds, the DOS paths it shows,
// the path limit, and that walking leaves the DOS names as a look gives them.
#include <gtest/gtest.h>

#include <algorithm>

#include "DosFixture.hpp"

namespace {

bool AcceptAll(const dos::SearchRec&) {
  return true;
}

std::vector<std::string>& Shown() {
  static std::vector<std::string> shown;
  return shown;
}
bool AlwaysDue() {
  return true;
}
void Collect(const std::string& dos) {
  Shown().push_back(dos);
}

bool Walk(const std::string& dosDir, const std::string& pattern, std::size_t maxPath = 255) {
  dos::TreeWalk w;
  w.Patterns = {pattern};
  w.Accept = AcceptAll;
  w.Due = AlwaysDue;
  w.Show = Collect;
  w.MaxPath = maxPath;
  return dos::ScanWalkTree(dosDir, w);
}

struct MatchCase {
  const char* Host;
  const char* Pattern;
  bool Found;
};
constexpr MatchCase kMatchCases[] = {
    {"stdio.h", "*.H", true},
    {"a very long header.h", "*.H", true},  // an alias keeps the extension
    {"x.tar.h", "*.H", true},
    {"weird. h", "*.H", true},  // blanks are dropped from an alias
    {"notes.hh", "*.H", false},
    {".h", "*.H", false},  // a dot file's alias has no extension: H~1
    {"end.h.", "*.H", true},
    {"file.h.bak", "*.H", false},
    {"noext", "*.", true},
    {"noext", "*.H", false},
    {"long name.txt", "LONGNA~1.TXT", true},  // the base decides: named as a look names it
    {"long name.txt", "LONGNA~2.TXT", false},
    {"ReadMe.h", "README.H", true},
};

TEST(DosTree, FindsWhatTheDosNamesMatch) {
  DosFixture fx;
  for (size_t i = 0; i < std::size(kMatchCases); ++i) {
    const std::string dir = "m" + std::to_string(i);
    fx.File(dir + "/sub/" + kMatchCases[i].Host);
    EXPECT_EQ(Walk("D:\\M" + std::to_string(i) + "\\", kMatchCases[i].Pattern),
              kMatchCases[i].Found)
        << kMatchCases[i].Host << " " << kMatchCases[i].Pattern;
    EXPECT_EQ(dos::DosError(), 0);
  }
  EXPECT_FALSE(Walk("D:\\NOSUCH\\", "*.H"));
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
}

TEST(DosTree, WalkedDirectoriesNameAsAFreshLook) {
  // Two equal trees; one is walked first. A look at each then gives the
  // same DOS names in the same order.
  DosFixture fx;
  const char* names[] = {"Header.h",          "header.h", "HEADER.H", "long header one.h",
                         "long header two.h", "other.c",  "Long Dir"};
  for (const char* tree : {"a", "b"}) {
    for (const char* n : names) {
      fx.File(std::string(tree) + "/in/" + n);
    }
    fx.File(std::string(tree) + "/in/Long Dir/deep.txt");
  }
  EXPECT_FALSE(Walk("D:\\A\\", "*.XYZ"));
  EXPECT_TRUE(Walk("D:\\A\\", "LONGHE~2.H"));
  EXPECT_EQ(DosFixture::List("D:\\A\\IN\\*.*"), DosFixture::List("D:\\B\\IN\\*.*"));
  EXPECT_EQ(DosFixture::List("D:\\A\\IN\\LONGDI~1\\*.*"),
            DosFixture::List("D:\\B\\IN\\LONGDI~1\\*.*"));
}

TEST(DosTree, ShowsDosPathsAndKeepsToThePathLimit) {
  DosFixture fx;
  fx.File("t/A Long Directory/ab/x.txt");
  fx.File("t/abcdefgh/y.txt");
  Shown().clear();
  EXPECT_FALSE(Walk("D:\\T\\", "*.H"));
  std::sort(Shown().begin(), Shown().end());
  const std::vector<std::string> want = {"D:\\T\\ABCDEFGH\\", "D:\\T\\ALONGD~1\\",
                                         "D:\\T\\ALONGD~1\\AB\\"};
  EXPECT_EQ(Shown(), want);
  // "D:\T\" is 5 characters: "ABCDEFGH\" (9 more) fits 14, "ALONGD~1\AB\" does not,
  // so that directory cannot be searched and counts as holding a match.
  Shown().clear();
  EXPECT_TRUE(Walk("D:\\T\\", "Y.TXT", 14));
  EXPECT_TRUE(Walk("D:\\T\\", "X.TXT", 14));
  EXPECT_TRUE(Walk("D:\\T\\", "X.TXT", 17));
  EXPECT_FALSE(Walk("D:\\T\\", "Z.TXT", 17));
  EXPECT_FALSE(Walk("D:\\T\\ABCDEFGH\\", "X.TXT", 14)) << "nothing too deep there";
}

TEST(DosTree, LargeTreeOnSeveralThreadsFindsTheOneMatch) {
  // Wide enough for the helper threads to start; one match deep inside, a
  // link back up the tree that must not be followed, and a chain whose
  // deeper half lies past the path limit.
  DosFixture fx;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 3; ++j) {
      fx.File("w/dir " + std::to_string(i) + "/sub" + std::to_string(j) + "/data.dat");
    }
  }
  fx.File("w/dir 17/sub2/deep/hit.txt");
  symlink("..", fx.Host("w/dir 3/up").c_str());
  fx.File("w/a/b/c/near.doc");
  fx.File("w/a/b/c/d/far.log");
  Shown().clear();
  EXPECT_TRUE(Walk("D:\\W\\", "*.TXT"));
  EXPECT_FALSE(Walk("D:\\W\\", "*.XYZ"));
  EXPECT_EQ(dos::DosError(), 0);
  for (const std::string& dos : Shown()) {
    EXPECT_EQ(dos.rfind("D:\\W\\", 0), 0u) << dos;
    EXPECT_NE(dos::HostPath(dos.substr(0, dos.size() - 1)), "") << dos;
  }
  // "D:\W\A\B\C\" is 11 characters, "D:\W\A\B\C\D\" 13: past a limit of 12 the
  // deeper directories cannot be searched and count as holding a match.
  EXPECT_TRUE(Walk("D:\\W\\", "*.DOC", 12));
  EXPECT_TRUE(Walk("D:\\W\\", "*.LOG", 12));
  EXPECT_TRUE(Walk("D:\\W\\", "*.LOG", 13));
  EXPECT_FALSE(Walk("D:\\W\\", "*.XYZ", 200));
}

}  // namespace
