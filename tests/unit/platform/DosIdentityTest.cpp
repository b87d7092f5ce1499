// The checked file services act on the file a search listed under a DOS
// name, or on nothing: a file put under the name since (another inode, or
// the same inode written to) is left alone with error 2.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DosHost.hpp"
#include "platform/Dos.hpp"
#include "unit/platform/DosFixture.hpp"

namespace {

void SetTime(const DosFixture& fx, const char* rel, time_t sec, long nsec) {
  struct timespec ts[2] = {{sec, nsec}, {sec, nsec}};
  utimensat(AT_FDCWD, fx.Host(rel).c_str(), ts, 0);
}

// The three checked calls on D:\LONGNA~1.TXT ("long name one.txt"): the error
// they leave, and whether the host file the name now names was acted on.
struct Act {
  const char* What;
  std::function<int(dos::File&)> Run;  // the error left
};

const Act kActs[] = {
    {"erase",
     [](dos::File& f) {
       dos::EraseListed(f);
       return dos::DosError();
     }},
    {"erase among many",  // the directory held open across calls
     [](dos::File&) {
       dos::EraseListedIn("D:\\", "NOSUCH.TXT");
       (void)dos::DosError();
       dos::EraseListedIn("D:\\", "LONGNA~1.TXT");
       const int error = dos::DosError();
       dos::EndErasing();
       return error;
     }},
    {"read",
     [](dos::File& f) {
       dos::ResetListed(f, 1);
       const int error = dos::DosError();
       if (f.Handle >= 0) {
         dos::Close(f);
       }
       return error;
     }},
    {"rename",
     [](dos::File& f) {
       dos::RenameListed(f, "D:\\MOVED.TXT");
       return dos::DosError();
     }},
};

struct Change {
  const char* What;
  void (*Apply)(const DosFixture& fx);
  int Error;  // 0: the listed file is still there and is acted on
};

const Change kChanges[] = {
    {"unchanged", [](const DosFixture&) {}, 0},
    // The unmarked twin (same size, same time to the nanosecond) moved onto
    // the listed name: only the inode tells them apart.
    {"twin moved in",
     [](const DosFixture& fx) {
       rename(fx.Host("long name two.txt").c_str(), fx.Host("long name one.txt").c_str());
     },
     dos::kFileNotFound},
    {"written to since",
     [](const DosFixture& fx) { SetTime(fx, "long name one.txt", 1700000000, 5); },
     dos::kFileNotFound},
    {"gone", [](const DosFixture& fx) { unlink(fx.Host("long name one.txt").c_str()); },
     dos::kFileNotFound},
    // The listed file moved aside and a link to it put under its name: the
    // same file behind it, but not the entry that was listed.
    {"replaced by a link to it",
     [](const DosFixture& fx) {
       rename(fx.Host("long name one.txt").c_str(), fx.Host("aside.txt").c_str());
       symlink("aside.txt", fx.Host("long name one.txt").c_str());
     },
     dos::kFileNotFound},
};

TEST(DosIdentity, CheckedCallsActOnlyOnTheListedFile) {
  for (const Act& act : kActs) {
    for (const Change& change : kChanges) {
      SCOPED_TRACE(std::string(act.What) + ", " + change.What);
      DosFixture fx;
      fx.File("long name one.txt", "same");
      fx.File("long name two.txt", "same");
      SetTime(fx, "long name one.txt", 1700000000, 0);
      SetTime(fx, "long name two.txt", 1700000000, 0);
      ASSERT_EQ(DosFixture::List("D:\\*.*").size(), 2u);
      change.Apply(fx);
      struct stat now;  // the entry itself, a link not followed
      const bool wasThere = lstat(fx.Host("long name one.txt").c_str(), &now) == 0;
      dos::File f;
      dos::Assign(f, "D:\\LONGNA~1.TXT");
      EXPECT_EQ(act.Run(f), change.Error);
      if (change.Error != 0 && wasThere) {
        struct stat after;
        ASSERT_EQ(lstat(fx.Host("long name one.txt").c_str(), &after), 0) << "left alone";
        EXPECT_EQ(after.st_ino, now.st_ino);
        EXPECT_FALSE(fx.Exists("moved.txt"));
      }
      if (change.Error == 0 && std::string(act.What) != "read") {
        EXPECT_FALSE(fx.Exists("long name one.txt"));
      }
    }
  }
}

TEST(DosIdentity, NamesNeverListedAreRefusedAndIdentityFollowsTheProgramsOwnChanges) {
  DosFixture fx;
  fx.File("a.txt", "a");
  fx.Dir("sub");
  dos::File f;
  dos::Assign(f, "D:\\A.TXT");
  dos::EraseListed(f);
  EXPECT_EQ(dos::DosError(), dos::kFileNotFound) << "no search has shown it yet";
  EXPECT_TRUE(fx.Exists("a.txt"));

  ASSERT_EQ(DosFixture::List("D:\\*.*").size(), 2u);
  dos::FileId id;
  ASSERT_TRUE(dos::ListedId("D:\\A.TXT", id));
  EXPECT_TRUE(dos::IsSameFile("D:\\A.TXT", id));
  // A rename by the program keeps the identity under the new name.
  dos::RenameListed(f, "D:\\B.TXT");
  ASSERT_EQ(dos::DosError(), 0);
  dos::FileId moved;
  ASSERT_TRUE(dos::ListedId("D:\\B.TXT", moved));
  EXPECT_EQ(moved, id);
  EXPECT_FALSE(dos::ListedId("D:\\A.TXT", id));

  // A file the program writes is its own listed file once closed.
  dos::File w;
  dos::Assign(w, "D:\\NEW.TXT");
  dos::Rewrite(w, 1);
  ASSERT_EQ(dos::DosError(), 0);
  uint32_t done = 0;
  dos::BlockWrite(w, "xyz", 3, done);
  dos::Close(w);
  dos::EraseListed(w);
  EXPECT_EQ(dos::DosError(), 0);
  EXPECT_FALSE(fx.Exists("new.txt"));

  // A directory stays itself while its contents change.
  fx.File("sub/inner.txt", "i");
  dos::File d;
  dos::Assign(d, "D:\\SUB");
  dos::RenameListed(d, "D:\\SUB2");
  EXPECT_EQ(dos::DosError(), 0);
  EXPECT_TRUE(fx.Exists("sub2/inner.txt"));
}

TEST(DosIdentity, ALinkIsErasedByWhatItWasListedAsAndNeverItsTarget) {
  DosFixture fx;
  fx.File("target.txt", "t");
  fx.File("other.txt", "o");
  symlink("target.txt", fx.Host("link").c_str());
  symlink("nowhere", fx.Host("broken").c_str());
  symlink("target.txt", fx.Host("moved").c_str());
  fx.File("kept.txt", "k");
  symlink("kept.txt", fx.Host("filed").c_str());
  (void)DosFixture::List("D:\\*.*");
  // "moved" now leads to another file: not the one listed.
  unlink(fx.Host("moved").c_str());
  symlink("other.txt", fx.Host("moved").c_str());
  // "filed" is now the file it led to, no longer a link: erasing it would
  // take the data the link only pointed at.
  rename(fx.Host("kept.txt").c_str(), fx.Host("filed").c_str());
  struct Case {
    const char* Name;
    int Error;
    const char* Host;
  };
  const Case kCases[] = {{"D:\\LINK", 0, "link"},
                         {"D:\\BROKEN", 0, "broken"},
                         {"D:\\MOVED", dos::kFileNotFound, "moved"},
                         {"D:\\FILED", dos::kFileNotFound, "filed"}};
  for (const Case& c : kCases) {
    dos::File f;
    dos::Assign(f, c.Name);
    dos::EraseListed(f);
    EXPECT_EQ(dos::DosError(), c.Error) << c.Name;
    EXPECT_EQ(fx.Exists(c.Host), c.Error != 0) << c.Name;
  }
  EXPECT_EQ(fx.Read("target.txt"), "t");
  EXPECT_EQ(fx.Read("other.txt"), "o");
  EXPECT_EQ(fx.Read("filed"), "k");
}

// A name listed as a link stays one through the program's own rename: the
// renamed link is read, and erased, as the listed entry, whether its
// target's identity fits the name table's entry or is kept aside (a time
// past 2262).
TEST(DosIdentity, ALinkRenamedByTheProgramIsStillTheListedLink) {
  for (const time_t sec : {time_t{1700000000}, time_t{13000000000}}) {
    SCOPED_TRACE(sec);
    DosFixture fx;
    fx.File("target.txt", "t");
    SetTime(fx, "target.txt", sec, 3);
    symlink("target.txt", fx.Host("link").c_str());
    ASSERT_EQ(DosFixture::List("D:\\*.*").size(), 2u);
    dos::File f;
    dos::Assign(f, "D:\\LINK");
    dos::RenameListed(f, "D:\\MOVED");
    ASSERT_EQ(dos::DosError(), 0);
    dos::File r;
    dos::Assign(r, "D:\\MOVED");
    dos::ResetListed(r, 1);
    ASSERT_EQ(dos::DosError(), 0);
    dos::Close(r);
    dos::EraseListed(f);
    EXPECT_EQ(dos::DosError(), 0);
    EXPECT_FALSE(fx.Exists("moved"));
    EXPECT_EQ(fx.Read("target.txt"), "t");
  }
}

// The time is compared to the nanosecond over the whole range a file system
// may hold, before 1970 and past 2262 (where 64-bit nanoseconds end; ext4
// keeps times up to 2446).
TEST(DosIdentity, AFileWrittenOneNanosecondLaterIsNotTheListedOne) {
  const time_t kTimes[] = {1700000000, -86400, -2000000000, 10413792000, 13000000000};
  for (const time_t sec : kTimes) {
    SCOPED_TRACE(sec);
    DosFixture fx;
    fx.File("a.txt", "a");
    SetTime(fx, "a.txt", sec, 7);
    ASSERT_EQ(DosFixture::List("D:\\A.TXT").size(), 1u);
    struct stat listed;
    ASSERT_EQ(stat(fx.Host("a.txt").c_str(), &listed), 0);
    SetTime(fx, "a.txt", listed.st_mtim.tv_sec, listed.st_mtim.tv_nsec + 1);
    dos::File f;
    dos::Assign(f, "D:\\A.TXT");
    dos::EraseListed(f);
    EXPECT_EQ(dos::DosError(), dos::kFileNotFound);
    ASSERT_TRUE(fx.Exists("a.txt"));
    SetTime(fx, "a.txt", listed.st_mtim.tv_sec, listed.st_mtim.tv_nsec);
    dos::EraseListed(f);
    EXPECT_EQ(dos::DosError(), 0);
    EXPECT_FALSE(fx.Exists("a.txt"));
  }
}

// Reads the directory as the list shown to the user is read.
void ReadList(const char* pattern) {
  dos::SearchRec rec;
  for (dos::FindFirstListing(pattern, dos::kAnyFile, rec); dos::DosError() == 0;
       dos::FindNext(rec)) {
  }
  dos::FindClose(rec);
}

// The viewer, the picker, the shell and the name checks search the listed
// directory again while the list is shown; the file put under a listed name
// since is not the one the user saw, whatever search finds it.
TEST(DosIdentity, ALaterSearchDoesNotReTieAListedName) {
  const char* const kSearches[] = {"D:\\A.TXT", "D:\\*.*", "D:\\A.*", "D:\\?.TXT"};
  for (const char* search : kSearches) {
    SCOPED_TRACE(search);
    DosFixture fx;
    fx.File("a.txt", "listed");
    fx.File("b.txt", "other");
    ReadList("D:\\*.*");
    dos::FileId listed;
    ASSERT_TRUE(dos::ListedId("D:\\A.TXT", listed));
    rename(fx.Host("b.txt").c_str(), fx.Host("a.txt").c_str());
    EXPECT_FALSE(DosFixture::List(search).empty());
    dos::FileId kept;
    ASSERT_TRUE(dos::ListedId("D:\\A.TXT", kept));
    EXPECT_EQ(kept, listed);
    dos::File f;
    dos::Assign(f, "D:\\A.TXT");
    dos::EraseListed(f);
    EXPECT_EQ(dos::DosError(), dos::kFileNotFound);
    EXPECT_EQ(fx.Read("a.txt"), "other");
    // Once the list is read again the user sees the new file: it may go.
    ReadList("D:\\*.*");
    dos::EraseListed(f);
    EXPECT_EQ(dos::DosError(), 0);
    EXPECT_FALSE(fx.Exists("a.txt"));
  }
}

// A directory rotated away between two erases there (moved aside, made
// again, its files linked into the new one, as snapshot tools do): the
// second erase removes the listed name in the directory now at that path,
// never the name in the one moved aside, though both lead to the same file.
TEST(DosIdentity, AnEraseAfterTheDirectoryWasReplacedActsInTheNewOne) {
  DosFixture fx;
  fx.Dir("SNAP");
  fx.File("SNAP/a.txt", "kept twice");
  ReadList("D:\\SNAP\\*.*");
  dos::EraseListedIn("D:\\SNAP\\", "NOSUCH.TXT");  // opens the directory for erasing
  EXPECT_EQ(dos::DosError(), dos::kFileNotFound);
  ASSERT_EQ(rename(fx.Host("SNAP").c_str(), fx.Host("OLD").c_str()), 0);
  ASSERT_EQ(mkdir(fx.Host("SNAP").c_str(), 0755), 0);
  ASSERT_EQ(link(fx.Host("OLD/a.txt").c_str(), fx.Host("SNAP/a.txt").c_str()), 0);
  ReadList("D:\\SNAP\\*.*");
  dos::EraseListedIn("D:\\SNAP\\", "A.TXT");
  EXPECT_EQ(dos::DosError(), 0);
  dos::EndErasing();
  EXPECT_FALSE(fx.Exists("SNAP/a.txt"));
  EXPECT_TRUE(fx.Exists("OLD/a.txt")) << "the name in the directory moved aside was erased";
}

// Erasing a large batch at once shares the files out among threads; each
// file is still judged on its own before its unlink: as on a local disk
// (each thread checks and unlinks) and as on a slow file system (helpers
// check ahead, the caller unlinks in order).
class DosEraseBatch : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { dos::host::StatSpeed = GetParam(); }
  void TearDown() override { dos::host::StatSpeed = 0; }
};
INSTANTIATE_TEST_SUITE_P(Speeds, DosEraseBatch, ::testing::Values(1, 2), [](const auto& p) {
  return p.param == 1 ? std::string("Fast") : std::string("Slow");
});

TEST_P(DosEraseBatch, ActsOnlyOnTheListedFilesWhateverThreadTakesThem) {
  DosFixture fx;
  constexpr int kFiles = 300;
  const auto name = [](int i) {
    char b[16];
    std::snprintf(b, sizeof b, "f%03d.txt", i);
    return std::string(b);
  };
  for (int i = 0; i < kFiles; ++i) {
    fx.File(name(i), "x");
    SetTime(fx, name(i).c_str(), 1700000000, 0);
  }
  fx.File("twin.txt", "x");
  SetTime(fx, "twin.txt", 1700000000, 0);
  ASSERT_EQ(DosFixture::List("D:\\*.*").size(), std::size_t{kFiles} + 1);
  // What happened to file i since it was listed, and the error it must get.
  const auto fate = [](int i) {
    return i == 150      ? dos::kFileNotFound  // another file moved onto its name
           : i % 13 == 0 ? dos::kFileNotFound  // removed
           : i % 7 == 0  ? dos::kFileNotFound  // written to since
           : i % 11 == 0 ? dos::kAccessDenied  // made read-only (same time)
                         : 0;
  };
  for (int i = 0; i < kFiles; ++i) {
    const std::string host = fx.Host(name(i));
    if (i == 150) {
      rename(fx.Host("twin.txt").c_str(), host.c_str());
    } else if (i % 13 == 0) {
      unlink(host.c_str());
    } else if (i % 7 == 0) {
      SetTime(fx, name(i).c_str(), 1700000000, 1);
    } else if (i % 11 == 0) {
      chmod(host.c_str(), 0444);
    }
  }
  std::vector<std::string> dosNames;
  for (int i = 0; i < kFiles; ++i) {
    std::string n = name(i);
    for (char& c : n) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    dosNames.push_back(n);
  }
  dosNames.push_back("NEVER.TXT");
  std::vector<dos::EraseItem> items;
  for (const std::string& n : dosNames) {
    items.push_back({n});
  }
  // Each file comes back in order, its error already in its item.
  std::vector<std::size_t> order;
  std::vector<int> seen;
  dos::EraseListedIn("D:\\", items, [&](std::size_t i) {
    order.push_back(i);
    seen.push_back(items[i].Error);
  });
  EXPECT_EQ(dos::DosError(), 0);
  ASSERT_EQ(order.size(), items.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(seen[i], items[i].Error);
  }
  dos::EndErasing();
  EXPECT_EQ(items.back().Error, dos::kFileNotFound) << "never listed";
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(name(i));
    EXPECT_EQ(items[static_cast<std::size_t>(i)].Error, fate(i));
    EXPECT_EQ(fx.Exists(name(i)), fate(i) != 0 && i % 13 != 0);
  }
}

}  // namespace
