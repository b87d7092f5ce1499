// Find first / find next: order, dots, masks, attributes, special files.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DosFixture.hpp"
#include "DosHost.hpp"

namespace {

using Names = std::vector<std::string>;

// Positions are checked in the subdirectory because it holds a single file, so the order is fixed
// once the two dot entries lead. The root must give no dot entries at all.
TEST(DosFind, DotsFirstInSubdirNoneInRoot) {
  DosFixture fx;
  fx.File("sub/a.txt");
  fx.File("top.txt");
  Names sub = DosFixture::List("D:\\SUB\\*.*");
  ASSERT_EQ(sub.size(), 3u);
  EXPECT_EQ(sub[0], ".");
  EXPECT_EQ(sub[1], "..");
  EXPECT_EQ(sub[2], "A.TXT");
  Names root = DosFixture::List("D:\\*.*");
  // The two root entries come in whatever order the host keeps them, so the names are sorted and
  // compared as a set.
  std::sort(root.begin(), root.end());
  EXPECT_EQ(root, (Names{"SUB", "TOP.TXT"}));
}

// A mask adds kinds of entry to the plain files instead of selecting one kind: mask 0 still finds
// PLAIN.TXT, and the directory bit alone adds the dots and DIR but neither the dot file nor the
// fifo. The volume bit alone is the exception and finds nothing, not even the plain file.
TEST(DosFind, MasksDecideHiddenSystemAndDirectories) {
  DosFixture fx;
  fx.File("m/plain.txt");
  fx.File("m/.hidden");
  fx.Dir("m/dir");
  mkfifo(fx.Host("m/fifo").c_str(), 0644);
  struct Case {
    uint8_t Mask;
    Names Want;
  };
  // 0x2F and 0x06 give the same three names, since neither carries the directory bit 0x10, which
  // also governs the two dot entries.
  const Case cases[] = {
      {dos::kAnyFile, {".", "..", "PLAIN.TXT", "HIDDEN~1", "DIR", "FIFO"}},
      {0x2F, {"PLAIN.TXT", "HIDDEN~1", "FIFO"}},
      {0x06, {"PLAIN.TXT", "HIDDEN~1", "FIFO"}},
      {0x00, {"PLAIN.TXT"}},
      {dos::kDirectory, {".", "..", "PLAIN.TXT", "DIR"}},
      {dos::kVolumeId, {}},
  };
  for (const Case& c : cases) {
    Names got = DosFixture::List("D:\\M\\*.*", c.Mask);
    std::sort(got.begin(), got.end());
    Names want = c.Want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "mask " << int(c.Mask);
  }
}

// A link is reported as what it points to: LINK has the 1234 bytes of data.bin and DLINK is a
// directory. A broken link is still found, as an ordinary file of size 0.
TEST(DosFind, RecordFields) {
  DosFixture fx;
  time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  fx.File("f/data.bin", std::string(1234, 'x'), t);
  fx.File("f/ro.txt", "r", t);
  chmod(fx.Host("f/ro.txt").c_str(), 0444);
  symlink("data.bin", fx.Host("f/link").c_str());
  symlink("missing", fx.Host("f/broken").c_str());
  fx.Dir("f/d");
  symlink("d", fx.Host("f/dlink").c_str());
  struct Case {
    const char* Name;
    uint8_t Attr;
    uint64_t Size;
  };
  const Case cases[] = {{"DATA.BIN", dos::kArchive, 1234},
                        {"RO.TXT", dos::kArchive | dos::kReadOnly, 1},
                        {"LINK", dos::kArchive, 1234},
                        {"BROKEN", dos::kArchive, 0},
                        {"DLINK", dos::kDirectory, 0}};
  for (const Case& c : cases) {
    dos::SearchRec rec;
    dos::FindFirst(std::string("D:\\F\\") + c.Name, dos::kAnyFile, rec);
    ASSERT_EQ(dos::DosError(), 0) << c.Name;
    EXPECT_STREQ(rec.Name, c.Name);
    EXPECT_EQ(rec.Attr, c.Attr) << c.Name;
    EXPECT_EQ(rec.Size, c.Size) << c.Name;
    dos::FindClose(rec);
  }
  dos::SearchRec rec;
  dos::FindFirst("D:\\F\\DATA.BIN", dos::kAnyFile, rec);
  // Hour 22 is the UTC hour, so the expected fields hold only where local time is UTC. The even
  // second 20 survives the two-second steps of a packed DOS time.
  dos::DateTime dt = dos::UnpackTime(rec.Time);
  EXPECT_EQ(dt.Year, 2023);
  EXPECT_EQ(dt.Month, 11);
  EXPECT_EQ(dt.Day, 14);
  EXPECT_EQ(dt.Hour, 22);
  EXPECT_EQ(dt.Min, 13);
  EXPECT_EQ(dt.Sec, 20);
  EXPECT_EQ(dos::GetFileAttr("D:\\F\\RO.TXT"), dos::kArchive | dos::kReadOnly);
  EXPECT_EQ(dos::GetFileAttr("D:\\F\\D"), dos::kDirectory);
  EXPECT_EQ(dos::GetFileAttr("D:\\"), dos::kDirectory);
  (void)dos::GetFileAttr("D:\\F\\NONE");
  // The two errors differ by which part is missing: the last name in a directory that exists gives
  // file not found, a directory on the way to it gives path not found.
  EXPECT_EQ(dos::DosError(), dos::kFileNotFound);
  (void)dos::GetFileAttr("D:\\NONE\\X");
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
}

TEST(DosFind, Errors) {
  DosFixture fx;
  fx.File("e/a.txt");
  fx.Dir("e/locked");
  chmod(fx.Host("e/locked").c_str(), 0);
  struct Case {
    const char* Pattern;
    int Error;
  };
  // An existing directory without a match reports no more files, while a file used as a directory
  // and an unknown drive both count as a missing path. Root can read the locked directory and
  // finds at least its dot entries, hence error 0 there.
  const Case cases[] = {{"D:\\E\\*.XYZ", dos::kNoMoreFiles},
                        {"D:\\NOWHERE\\*.*", dos::kPathNotFound},
                        {"D:\\E\\A.TXT\\*.*", dos::kPathNotFound},
                        {"Q:\\*.*", dos::kPathNotFound},
                        {"D:\\E\\LOCKED\\*.*", geteuid() == 0 ? 0 : dos::kAccessDenied}};
  for (const Case& c : cases) {
    dos::SearchRec rec;
    dos::FindFirst(c.Pattern, dos::kAnyFile, rec);
    EXPECT_EQ(dos::DosError(), c.Error) << c.Pattern;
    dos::FindClose(rec);
  }
}

TEST(DosFind, LargeDirectoryKeepsOrderAndCounts) {
  DosFixture fx;
  for (int i = 0; i < 5000; ++i) {
    fx.File("big/f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".dat"));
  }
  Names all = DosFixture::List("D:\\BIG\\*.*", 0x2F);
  EXPECT_EQ(all.size(), 5000u);
  Names txt = DosFixture::List("D:\\BIG\\*.TXT", 0x2F);
  // Multiples of 3 from 0 to 4998 get the .txt ending: 4998 / 3 + 1 = 1667.
  EXPECT_EQ(txt.size(), 1667u);
  // The order is the host's and the same on a second search.
  EXPECT_EQ(DosFixture::List("D:\\BIG\\*.*", 0x2F), all);
}

TEST(DosFind, ManyLongNamesListedInTheHostsOrderEachAsItsOwnFile) {
  // Enough names to fill several directory reads, every one aliased.
  DosFixture fx;
  for (int i = 0; i < 12000; ++i) {
    fx.File("long/a rather long name " + std::to_string(i) + ".dat");
  }
  std::vector<std::string> host;
  DIR* d = opendir(fx.Host("long").c_str());
  // The unchanged directory is read directly to learn the host's order, leaving out names with a
  // leading dot, as the 0x2F listing has no dot entries.
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') {
      host.push_back(e->d_name);
    }
  }
  closedir(d);
  Names all = DosFixture::List("D:\\LONG\\*.*", 0x2F);
  ASSERT_EQ(all.size(), host.size());
  for (size_t i = 0; i < all.size(); ++i) {
    // Comparing by position checks two things at once: the listing follows the host's order, and
    // each alias leads back to its own long name.
    ASSERT_EQ(dos::HostPath("D:\\LONG\\" + all[i]), fx.Host("long/" + host[i])) << all[i];
  }
}

// A second read of a directory that changed meanwhile: its known names lie
// in the name table in the order of the first read, its new ones after
// them, and the host's order mixes the two. Each search hands out exactly
// the matching names in the host's order, each with its own file's stat,
// whether the pattern is decided at once or only once the new names are
// named.
TEST(DosFind, ChangedDirectoryListedInTheHostsOrderWithEachFilesOwnStat) {
  DosFixture fx;
  // Sizes act as labels: old files get 0 to 2999 and new ones 10000 to 12999, so a record carrying
  // another file's stat shows a wrong size.
  auto make = [&](const std::string& name, int size) {
    fx.File("mix/" + name);
    ASSERT_EQ(truncate(fx.Host("mix/" + name).c_str(), size), 0);
  };
  for (int i = 0; i < 3000; ++i) {
    make("an old long name " + std::to_string(i) + ".dat", i);
  }
  // This first listing must come before the changes below, because it enters the old names in the
  // name table. Without it there would be no mix of known and new names.
  ASSERT_EQ(DosFixture::List("D:\\MIX\\*.*", 0x2F).size(), 3000u);
  for (int i = 0; i < 3000; i += 2) {
    ASSERT_EQ(unlink(fx.Host("mix/an old long name " + std::to_string(i) + ".dat").c_str()), 0);
  }
  for (int i = 0; i < 3000; ++i) {
    make("a new name " + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".dat"), 10000 + i);
  }
  for (const char* pattern : {"*.*", "*.TXT", "A*.DAT"}) {
    std::vector<std::string> want;
    DIR* d = opendir(fx.Host("mix").c_str());
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The third character tells the patterns apart: '*' in *.* takes all names, 'T' in *.TXT
      // takes the .txt ones, and '.' in A*.DAT takes the rest. The leading A excludes nothing,
      // since both kinds of name start with a.
      if (name[0] != '.' && (pattern[2] == '*' || (pattern[2] == 'T') == name.ends_with(".txt"))) {
        want.push_back(name);
      }
    }
    closedir(d);
    std::vector<std::string> got;
    dos::SearchRec rec;
    for (dos::FindFirstListing(std::string("D:\\MIX\\") + pattern, dos::kAnyFile, rec);
         dos::DosError() == 0; dos::FindNext(rec)) {
      if (rec.Name[0] == '.') {
        continue;
      }
      const std::string host = dos::HostPath(std::string("D:\\MIX\\") + rec.Name);
      const std::string name = host.substr(host.rfind('/') + 1);
      got.push_back(name);
      struct stat st;
      ASSERT_EQ(stat(host.c_str(), &st), 0) << host;
      EXPECT_EQ(rec.Size, uint64_t(st.st_size)) << host;
      dos::FileId id;
      ASSERT_TRUE(dos::ListedId(std::string("D:\\MIX\\") + rec.Name, id)) << host;
      // The inode confirms the identity apart from the size, so the listing's record and the file
      // behind the alias must be the same file.
      EXPECT_EQ(id.Ino, uint64_t(st.st_ino)) << host;
    }
    EXPECT_EQ(got, want) << pattern;
  }
}

// Every entry of a directory of a few thousand, spread over several stat
// chunks and threads, is handed out with its own size, time, attributes and
// identity: neighbours that share some of them and differ in others, sizes
// past 4 GiB, times past 2262, directories and broken links among them;
// both as on a local disk (large chunks, a few helpers) and as on a slow
// file system (small chunks, all of them to many helpers).
class DosFindStat : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { dos::host::StatSpeed = GetParam(); }
  // The speed is set outside the fixture object, so without this reset it would carry over into
  // later tests.
  void TearDown() override { dos::host::StatSpeed = 0; }
};
INSTANTIATE_TEST_SUITE_P(Speeds, DosFindStat, ::testing::Values(1, 2), [](const auto& p) {
  return p.param == 1 ? std::string("Fast") : std::string("Slow");
});

TEST_P(DosFindStat, EachEntryHandedOutWithItsOwnStat) {
  DosFixture fx;
  fx.Dir("st");
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string rel = "st/f" + std::to_string(i);
    if (i % 400 == 11) {
      fx.Dir(rel);
    } else if (i % 700 == 3) {
      fx.Link(rel, "missing" + std::to_string(i));
    } else {
      fx.File(rel);
      // Files 7, 507 and so on get 5 GiB plus their number, which does not fit in 32 bits;
      // truncate makes them without writing data. Of the others, multiples of 3 are empty and the
      // rest vary, as with 7919 for file 1 and 2947 for file 13.
      const off_t size = i % 500 == 7 ? (off_t{5} << 30) + i : (i % 3 == 0 ? 0 : i * 7919 % 100000);
      ASSERT_EQ(truncate(fx.Host(rel).c_str(), size), 0);
    }
    // Files 20 and 40 share both seconds and nanoseconds, while 5 and 10 share the seconds alone.
    // Files 999, 1999 and 2999 are dated in 2286.
    const time_t sec =
        i % 1000 == 999 ? time_t{10000000000} : 1500000000 + (i % 5 == 0 ? 0 : i * 97);
    const long nsec = i % 4 == 0 ? 0 : (i * 123457L) % 1000000000L;
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    // Times are set last because truncate changes the modification time. Not following links dates
    // the broken link itself; following it would fail, as its target does not exist.
    ASSERT_EQ(utimensat(AT_FDCWD, fx.Host(rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  int seen = 0;
  dos::SearchRec rec;
  for (dos::FindFirstListing("D:\\ST\\*.*", dos::kAnyFile, rec); dos::DosError() == 0;
       dos::FindNext(rec)) {
    const std::string name = rec.Name;
    if (name == "." || name == "..") {
      continue;
    }
    ++seen;
    const std::string host = dos::HostPath("D:\\ST\\" + name);
    struct stat st;
    // A broken link has no target to stat, so its own time and inode are the expected ones, with
    // size 0 instead of the length of its target's name.
    if (stat(host.c_str(), &st) != 0) {
      ASSERT_EQ(lstat(host.c_str(), &st), 0) << host;
      st.st_size = 0;
    }
    EXPECT_EQ(rec.Size, S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0) << host;
    EXPECT_EQ((rec.Attr & dos::kDirectory) != 0, S_ISDIR(st.st_mode)) << host;
    struct tm lt;
    // A packed DOS date has seven bits for the year, counted from 1980, so it ends at 2107. Later
    // times are cut to that year, and for them the year alone is compared.
    const time_t dated = std::min<time_t>(st.st_mtim.tv_sec, 4354732800);  // 2107-12-31
    localtime_r(&dated, &lt);
    const dos::DateTime dt = dos::UnpackTime(rec.Time);
    EXPECT_EQ(dt.Year, std::min(lt.tm_year + 1900, 2107)) << host;
    if (dt.Year < 2107) {
      EXPECT_EQ(dt.Month, lt.tm_mon + 1) << host;
      EXPECT_EQ(dt.Day, lt.tm_mday) << host;
      EXPECT_EQ(dt.Hour, lt.tm_hour) << host;
      EXPECT_EQ(dt.Min, lt.tm_min) << host;
      // Packed seconds go in steps of two, so 20 and 21 are both accepted as 10.
      EXPECT_EQ(dt.Sec / 2, lt.tm_sec / 2) << host;
    }
    dos::FileId id;
    ASSERT_TRUE(dos::ListedId("D:\\ST\\" + name, id)) << host;
    EXPECT_EQ(id.Ino, uint64_t(st.st_ino)) << host;
    // Unlike the packed date, the identity keeps the full seconds and nanoseconds, so the times in
    // 2286 must match exactly here.
    EXPECT_EQ(id.Sec, int64_t(st.st_mtim.tv_sec)) << host;
    EXPECT_EQ(id.Nsec, uint32_t(st.st_mtim.tv_nsec)) << host;
  }
  dos::FindClose(rec);
  EXPECT_EQ(seen, kFiles);
}

// Counts the open descriptors below 4096 by probing each one: F_GETFD fails on a number that is
// not open and changes nothing on one that is.
int OpenDescriptors() {
  int n = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    n += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
  }
  return n;
}

TEST(DosFind, AbandonedSearchesNeitherLeakNorCutAnOuterOne) {
  DosFixture fx;
  for (int i = 0; i < 10; ++i) {
    fx.File("w/file" + std::to_string(i) + ".txt");
  }
  int before = OpenDescriptors();
  std::vector<std::string> outer;
  dos::SearchRec rec;
  dos::FindFirst("D:\\W\\*.TXT", 0, rec);
  while (dos::DosError() == 0) {
    outer.push_back(rec.Name);
    std::vector<dos::SearchRec> dropped(100);  // started, never finished
    for (dos::SearchRec& d : dropped) {
      dos::FindFirst("D:\\W\\*.*", dos::kAnyFile, d);
    }
    // This must stay last in the loop: the inner searches also set DosError, and the loop
    // condition has to see the result of the outer search.
    dos::FindNext(rec);
  }
  EXPECT_EQ(outer.size(), 10u);
  // Ten rounds abandon 1000 searches in all, so one descriptor kept by each would far exceed the
  // allowance of 40.
  EXPECT_LE(OpenDescriptors(), before + 40);
}

}  // namespace
