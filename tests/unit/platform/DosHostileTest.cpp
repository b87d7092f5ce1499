// Hostile host names and bad paths: every name gets its own DOS name and
// resolves back to its own file; bad input gives a DOS error, never a wrong file.
#include <gtest/gtest.h>

#include <set>

#include "DosFixture.hpp"

namespace {

// Puts awkward host names and malformed DOS paths through the dos calls and checks that each
// reaches its own file or leaves the expected error. The name test goes round in a circle, from
// host file to listed DOS name, to the bytes read through it, and back to the host path. The other
// tests take one path per row and compare the error, then check what happened on the host or ask
// about links and directories.
TEST(DosHostile, EveryNameResolvesToItsOwnFile) {
  DosFixture fx;
  // Some names differ only in case, such as x and X, and the two longest share their first 250
  // characters, so shortening or capitalizing alone would give them the same DOS name.
  const std::string names[] = {"with space.txt",
                               "ctrl\x01\x1f.txt",
                               "bad utf8 \xc3\x28.txt",
                               "back\\slash.txt",
                               "back\\slash.TXT",
                               std::string(255, 'n'),
                               std::string(250, 'n') + ".txt",
                               "CON",
                               "-leading dash",
                               "$(echo hi)",
                               "new\nline",
                               "x",
                               "X",
                               ".",
                               "..."};
  std::set<std::string> made;
  for (const std::string& n : names) {
    if (n == ".") {
      continue;
    }
    // Each file holds its own host name, so the bytes read later tell which file was really
    // opened.
    fx.File("h/" + n, "content of " + n);
    made.insert(n);
  }
  std::vector<std::string> listed = DosFixture::List("D:\\H\\*.*");
  std::set<std::string> seen;
  for (const std::string& dosName : listed) {
    if (dosName == "." || dosName == "..") {
      continue;
    }
    EXPECT_TRUE(seen.insert(dosName).second) << "shared DOS name " << dosName;
    dos::File f;
    dos::Assign(f, "D:\\H\\" + dosName);
    dos::Reset(f, 1);
    ASSERT_EQ(dos::DosError(), 0) << dosName;
    // Large enough for the longest content: 11 characters of text and a name of 255.
    char buf[512] = {};
    uint32_t done = 0;
    dos::BlockRead(f, buf, sizeof buf - 1, done);
    dos::Close(f);
    std::string host = dos::HostPath("D:\\H\\" + dosName).substr(fx.Host("h/").size());
    EXPECT_EQ(std::string(buf, done), "content of " + host) << dosName;
    // A host name can be taken out of made only once, so a second DOS name leading to the same
    // file fails here. What is left at the end was never listed.
    EXPECT_EQ(made.erase(host), 1u) << dosName;
  }
  EXPECT_TRUE(made.empty());
}

TEST(DosHostile, BadPathsTouchNothing) {
  DosFixture fx;
  fx.File("a.txt", "keep");
  struct Case {
    std::string Path;
    int Error;
  };
  const Case cases[] = {
      {"D:\\" + std::string(260, 'A') + ".TXT", dos::kPathNotFound},
      {"Z:\\A.TXT", dos::kPathNotFound},
      {"D:\\A.TXT\\..\\..\\..\\A.TXT", 0},  // ".." stops at the root: D:\A.TXT
      {"D:/A.TXT/", dos::kPathNotFound},
      {"D:\\A.TXT\\B", dos::kPathNotFound},
      {"D:\\A?.TXT", dos::kPathNotFound},
  };
  for (const Case& c : cases) {
    dos::File f;
    dos::Assign(f, c.Path);
    // Rewrite is the harsher trial: a path resolved wrongly would create or empty a file, not just
    // open one.
    dos::Rewrite(f, 1);
    EXPECT_EQ(dos::DosError(), c.Error) << c.Path;
    if (f.Handle >= 0) {
      dos::Close(f);
    }
  }
  EXPECT_EQ(fx.Read("a.txt"), "");  // only the one valid path truncated it
  dos::File f;
  dos::Assign(f, "D:\\" + std::string(300, 'B'));
  dos::Reset(f, 1);
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
}

TEST(DosHostile, SpecialAndVanishedFiles) {
  DosFixture fx;
  symlink("nowhere", fx.Host("broken").c_str());
  fx.File("secret.txt", "s");
  // Mode 0 keeps an ordinary user from opening the file but not root, so the expected error
  // depends on who runs the test.
  chmod(fx.Host("secret.txt").c_str(), 0);
  (void)DosFixture::List("D:\\*.*");
  struct Case {
    const char* Name;
    int Error;
  };
  // BROKEN is an entry of its own, yet opening it follows the link to a missing target, hence file
  // not found.
  const Case cases[] = {{"D:\\BROKEN", dos::kFileNotFound},
                        {"D:\\SECRET.TXT", geteuid() == 0 ? 0 : dos::kAccessDenied}};
  for (const Case& c : cases) {
    dos::File f;
    dos::FileMode = dos::kModeRead;
    dos::Assign(f, c.Name);
    dos::Reset(f, 1);
    dos::FileMode = dos::kModeShared;
    EXPECT_EQ(dos::DosError(), c.Error) << c.Name;
    if (f.Handle >= 0) {
      dos::Close(f);
    }
  }
  uint64_t dev = 0, ino = 0;
  // IsLink looks at the entry itself, so a missing target makes no difference.
  EXPECT_TRUE(dos::IsLink("D:\\BROKEN"));
  EXPECT_FALSE(dos::IsLink("D:\\SECRET.TXT"));
  EXPECT_FALSE(dos::DirIdentity("D:\\SECRET.TXT", dev, ino));
  EXPECT_TRUE(dos::DirIdentity("D:\\", dev, ino));
  EXPECT_NE(ino, 0u);
}

}  // namespace
