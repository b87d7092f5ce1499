// Copies through a temporary beside the destination: the bytes arrive whole
// or not at all, the old file of that name survives every failure, the
// source is never its own destination, a link at the destination is
// replaced and never followed, a destination changed while the copy is
// written is judged again before the copy takes its name, holes stay holes,
// and no temporary is left behind, not even when a signal ends the program
// in the middle.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "DosHost.hpp"
#include "platform/Dos.hpp"
#include "unit/platform/DosFixture.hpp"

namespace {

namespace fs = std::filesystem;

// Drives whole file copies through the DOS layer and checks the result with host calls. The Copy
// helper runs the sequence the tests share: open the source, create the copy, move blocks, carry
// the time over, then commit, or discard after an error. Listing the destination directory shows
// whether a temporary was left there. Cases that depend on the kind of temporary run twice,
// switched by a scoped guard, and those that need a tiny disk or a fatal signal run in a forked
// child that reports through its exit status.
std::set<std::string> HostNames(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    out.insert(e.path().filename().string());
  }
  return out;
}

// Copies DOS file from into DOS directory to as the copy command does: 0, or
// the first DOS error (the copy then discarded). beforeCommit, when given,
// runs once the bytes are written and just before the copy takes its name.
int Copy(const std::string& from, const std::string& to, uint32_t piece = 65520,
         const std::function<void()>& beforeCommit = {}) {
  static char buf[65536] __attribute__((aligned(64)));
  dos::File src, dst;
  dos::Assign(src, from);
  dos::ResetRead(src, 1);
  if (int e = dos::DosError(); e != 0) {
    return e;
  }
  dos::CreateCopy(dst, to, src);
  int error = dos::DosError();
  for (uint64_t done = 1; error == 0 && done != 0;) {
    dos::BlockCopy(src, dst, buf, piece, done);
    error = dos::DosError();
  }
  if (error == 0) {
    dos::CopyFTime(src, dst);
    error = dos::DosError();
  }
  dos::Close(src);
  (void)dos::DosError();
  if (error != 0) {
    if (dst.Handle >= 0) {
      dos::DiscardCopy(dst);
    }
    return error;
  }
  if (beforeCommit) {
    beforeCommit();
  }
  dos::CommitCopy(dst);
  return dos::DosError();
}

// Both kinds of temporary: unnamed where the file system has them, named
// (and registered for removal) where it has not.
struct Unnamed {
  explicit Unnamed(bool on) { dos::host::AllowUnnamedFiles(on); }
  // Restores the process-wide switch even when a failed ASSERT or a skip leaves the test early.
  ~Unnamed() { dos::host::AllowUnnamedFiles(true); }
};

std::string Bytes(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // 7 and 26 share no factor, so the letters run through the whole alphabet before repeating: a,
    // h, o, v, c and so on.
    s[i] = static_cast<char>('a' + i * 7 % 26);
  }
  return s;
}

void CopiesBytesAndExactTime();

TEST(DosCopy, CopiesBytesAndExactTimeUnderTheSourcesHostName) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    Unnamed mode(unnamed);
    CopiesBytesAndExactTime();
  }
}

void CopiesBytesAndExactTime() {
  DosFixture fx;
  fx.Dir("DST");
  const std::string data = Bytes(200000);
  fx.File("My Long Report.txt", data);
  struct timespec ts[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  utimensat(AT_FDCWD, fx.Host("My Long Report.txt").c_str(), ts, 0);
  const std::vector<std::string> names = DosFixture::List(fx.Dos("*.*"));
  ASSERT_EQ(names.size(), 2u);
  const std::string dosName = names[0] == "DST" ? names[1] : names[0];
  for (uint32_t piece : {65520u, 1000u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Copy(fx.Dos(dosName), fx.Dos("DST"), piece), 0);
    EXPECT_EQ(fx.Read("DST/My Long Report.txt"), data);
    struct stat st;
    ASSERT_EQ(stat(fx.Host("DST/My Long Report.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(HostNames(fx.Host("DST")), std::set<std::string>{"My Long Report.txt"});
  }
}

// A copy is named after its own source whichever file was opened last:
// one opened for reading before another, and one written on the
// descriptor a file read before had.
TEST(DosCopy, ACopyTakesItsOwnSourcesNameWhateverWasOpenedLast) {
  DosFixture fx;
  fx.Dir("DST");
  fx.File("first.txt", "one");
  fx.File("second.txt", "two");
  dos::File first, second;
  dos::Assign(first, fx.Dos("FIRST.TXT"));
  dos::ResetRead(first, 1);
  dos::Assign(second, fx.Dos("SECOND.TXT"));
  dos::ResetRead(second, 1);
  ASSERT_EQ(dos::DosError(), 0);
  const auto copy = [&](dos::File& src) {
    dos::File dst;
    dos::CreateCopy(dst, fx.Dos("DST"), src);
    ASSERT_EQ(dos::DosError(), 0);
    char buf[64];
    for (uint64_t done = 1; done != 0;) {
      dos::BlockCopy(src, dst, buf, sizeof buf, done);
      ASSERT_EQ(dos::DosError(), 0);
    }
    dos::CommitCopy(dst);
    ASSERT_EQ(dos::DosError(), 0);
  };
  copy(first);
  EXPECT_EQ(fx.Read("DST/first.txt"), "one");
  dos::Close(second);  // its descriptor is the next one handed out
  dos::File written;
  dos::Assign(written, fx.Dos("THIRD.TXT"));
  dos::Rewrite(written, 1);
  uint32_t done = 0;
  dos::BlockWrite(written, "three", 5, done);
  dos::Seek(written, 0);
  copy(written);
  dos::Close(written);
  dos::Close(first);
  EXPECT_EQ(fx.Read("DST/third.txt"), "three");
  EXPECT_EQ(HostNames(fx.Host("DST")), (std::set<std::string>{"first.txt", "third.txt"}));
}

TEST(DosCopy, RefusesWhatMayNotBeReplacedAndChangesNothing) {
  struct Case {
    const char* What;
    void (*Setup)(const DosFixture&);
    const char* Target;
  };
  const Case kCases[] = {
      {"a hard link of the source",
       [](const DosFixture& fx) { link(fx.Host("a.txt").c_str(), fx.Host("DST/a.txt").c_str()); },
       "DST"},
      {"the source itself", [](const DosFixture&) {}, ""},
      {"a directory", [](const DosFixture& fx) { fx.Dir("DST/a.txt"); }, "DST"},
      {"a read-only file",
       [](const DosFixture& fx) {
         fx.File("DST/a.txt", "old");
         chmod(fx.Host("DST/a.txt").c_str(), 0444);
       },
       "DST"},
      {"a FIFO", [](const DosFixture& fx) { mkfifo(fx.Host("DST/a.txt").c_str(), 0644); }, "DST"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    DosFixture fx;
    fx.Dir("DST");
    fx.File("a.txt", "source bytes");
    c.Setup(fx);
    const std::set<std::string> before = HostNames(fx.Host("DST"));
    EXPECT_EQ(Copy(fx.Dos("A.TXT"), fx.Dos(c.Target)), dos::kAccessDenied);
    EXPECT_EQ(fx.Read("a.txt"), "source bytes");
    EXPECT_EQ(HostNames(fx.Host("DST")), before);
    EXPECT_EQ(HostNames(fx.Root), (std::set<std::string>{"DST", "a.txt"}));
  }
}

TEST(DosCopy, ALinkAtTheDestinationIsReplacedNotFollowed) {
  DosFixture fx;
  fx.Dir("DST");
  fx.File("a.txt", "new");
  fx.File("victim.txt", "keep me");
  fx.Link("DST/a.txt", "../victim.txt");
  (void)DosFixture::List(fx.Dos("DST\\*.*"));
  EXPECT_EQ(Copy(fx.Dos("A.TXT"), fx.Dos("DST")), 0);
  EXPECT_EQ(fx.Read("victim.txt"), "keep me");
  struct stat st;
  ASSERT_EQ(lstat(fx.Host("DST/a.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(fx.Read("DST/a.txt"), "new");
}

// The destination's name changed by someone else while the copy was being
// written: a name that was free and is now taken, by a file or by a link,
// is left to its new owner; an old file that became a directory, a FIFO or
// read-only is not replaced; an old file replaced by a link has the link
// replaced, never its target written; an old file removed leaves the name
// to the copy. Whatever the outcome, no temporary is left beside it.
TEST(DosCopy, ADestinationChangedDuringTheCopyIsJudgedAgainAtTheEnd) {
  struct Case {
    const char* What;
    bool OldFile;  // DST/a.txt holds "old" when the copy starts
    void (*Change)(const DosFixture&);
    int Error;
    const char* After;  // what DST/a.txt reads afterwards ("" for a directory or FIFO)
  };
  const Case kCases[] = {
      {"a free name taken by a file", false,
       [](const DosFixture& fx) { fx.File("DST/a.txt", "theirs"); }, dos::kAccessDenied, "theirs"},
      {"a free name taken by a link", false,
       [](const DosFixture& fx) { fx.Link("DST/a.txt", "../victim.txt"); }, dos::kAccessDenied,
       "keep me"},
      {"an old file made a directory", true,
       [](const DosFixture& fx) {
         unlink(fx.Host("DST/a.txt").c_str());
         fx.Dir("DST/a.txt");
       },
       dos::kAccessDenied, ""},
      {"an old file made a FIFO", true,
       [](const DosFixture& fx) {
         unlink(fx.Host("DST/a.txt").c_str());
         mkfifo(fx.Host("DST/a.txt").c_str(), 0644);
       },
       dos::kAccessDenied, ""},
      {"an old file made read-only", true,
       [](const DosFixture& fx) { chmod(fx.Host("DST/a.txt").c_str(), 0444); }, dos::kAccessDenied,
       "old"},
      {"an old file replaced by a link", true,
       [](const DosFixture& fx) {
         unlink(fx.Host("DST/a.txt").c_str());
         fx.Link("DST/a.txt", "../victim.txt");
       },
       0, "new"},
      {"an old file removed", true,
       [](const DosFixture& fx) { unlink(fx.Host("DST/a.txt").c_str()); }, 0, "new"},
  };
  for (bool unnamed : {true, false}) {
    Unnamed mode(unnamed);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.What) + (unnamed ? ", unnamed" : ", named"));
      DosFixture fx;
      fx.Dir("DST");
      fx.File("a.txt", "new");
      fx.File("victim.txt", "keep me");
      if (c.OldFile) {
        fx.File("DST/a.txt", "old");
      }
      EXPECT_EQ(Copy(fx.Dos("A.TXT"), fx.Dos("DST"), 65520, [&] { c.Change(fx); }), c.Error);
      EXPECT_EQ(fx.Read("victim.txt"), "keep me");
      EXPECT_EQ(fx.Read("a.txt"), "new");
      struct stat st;
      ASSERT_EQ(stat(fx.Host("DST/a.txt").c_str(), &st), 0);
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(fx.Read("DST/a.txt"), c.After);
      }
      EXPECT_EQ(HostNames(fx.Host("DST")), std::set<std::string>{"a.txt"});
    }
  }
}

// A source written to while it is copied: cut short, grown or changed in
// place after the first piece. The copy must fail rather than give a mix of
// the two versions the source's name and time; the old destination stays.
TEST(DosCopy, ASourceChangedDuringItsCopyFailsTheCopy) {
  struct Change {
    const char* What;
    void (*Apply)(const std::string& path);
  };
  const Change changes[] = {
      {"cut short", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 70000), 0); }},
      {"grown", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
      {"written in place",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(150000);
         f << "CHANGED";
       }},
  };
  for (bool unnamed : {true, false}) {
    Unnamed mode(unnamed);
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.What) + (unnamed ? ", unnamed" : ", named"));
      DosFixture fx;
      fx.Dir("DST");
      fx.File("DST/src.bin", "old copy");
      fx.File("src.bin", Bytes(200000));
      struct timespec ts[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, fx.Host("src.bin").c_str(), ts, 0), 0);
      static char buf[65536];
      dos::File src, dst;
      dos::Assign(src, fx.Dos("SRC.BIN"));
      dos::ResetRead(src, 1);
      ASSERT_EQ(dos::DosError(), 0);
      dos::CreateCopy(dst, fx.Dos("DST"), src);
      ASSERT_EQ(dos::DosError(), 0);
      uint64_t done = 0;
      dos::BlockCopy(src, dst, buf, 1000, done);
      ASSERT_EQ(dos::DosError(), 0);
      ASSERT_GT(done, 0u);
      ASSERT_LT(done, 200000u) << "the first piece took the whole file";
      c.Apply(fx.Host("src.bin"));
      int error = 0;
      while (error == 0 && done != 0) {
        dos::BlockCopy(src, dst, buf, 1000, done);
        error = dos::DosError();
      }
      EXPECT_EQ(error, dos::kReadFault);
      dos::DiscardCopy(dst);
      dos::Close(src);
      (void)dos::DosError();
      EXPECT_EQ(fx.Read("DST/src.bin"), "old copy");
      EXPECT_EQ(HostNames(fx.Host("DST")), std::set<std::string>{"src.bin"});
    }
  }
}

TEST(DosCopy, HolesStayHoles) {
  DosFixture fx;
  fx.Dir("DST");
  const off_t size = 64LL << 20;
  { std::ofstream(fx.Host("sparse.bin")) << ""; }
  ASSERT_EQ(truncate(fx.Host("sparse.bin").c_str(), size), 0);
  {
    std::fstream f(fx.Host("sparse.bin"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(32 << 20);
    f << "MIDDLE";
  }
  EXPECT_EQ(Copy(fx.Dos("SPARSE.BIN"), fx.Dos("DST")), 0);
  struct stat st;
  ASSERT_EQ(stat(fx.Host("DST/sparse.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
  std::ifstream in(fx.Host("DST/sparse.bin"), std::ios::binary);
  in.seekg(32 << 20);
  std::string word(6, 0);
  in.read(word.data(), 6);
  EXPECT_EQ(word, "MIDDLE");
}

// Runs body in a child with a private mount namespace and a 64 KiB tmpfs on
// dir; the child's exit code, or -1 when no tmpfs can be mounted here.
int OnSmallTmpfs(const std::string& dir, int (*body)(const std::string&)) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Making the mounts private keeps the tmpfs from spreading to the parent's namespace, and it
    // goes away with the child. Exit code 99 is kept for a failed setup, so body must not return
    // it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
      _exit(99);
    }
    // _exit skips the destructors and exit handlers copied by the fork, which would otherwise act
    // on the parent's fixture.
    _exit(body(dir));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 99 ? WEXITSTATUS(status) : -1;
}

TEST(DosCopy, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    Unnamed mode(unnamed);
    DosFixture fx;
    fx.Dir("FULL");
    fx.File("big.bin", Bytes(300000));
    const int result = OnSmallTmpfs(fx.Host("FULL"), [](const std::string& dir) {
      std::ofstream(dir + "/big.bin") << "old";
      if (Copy("D:\\BIG.BIN", "D:\\FULL") != dos::kDiskFull) {
        return 1;
      }
      std::ifstream in(dir + "/big.bin");
      std::string old;
      in >> old;
      if (old != "old") {
        return 2;
      }
      return HostNames(dir) == std::set<std::string>{"big.bin"} ? 0 : 3;
    });
    if (result < 0) {
      GTEST_SKIP() << "no private tmpfs can be mounted here";
    }
    EXPECT_EQ(result, 0);
  }
}

TEST(DosCopy, ASignalInTheMiddleLeavesNoTemporary) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    Unnamed mode(unnamed);
    DosFixture fx;
    fx.Dir("DST");
    fx.File("a.txt", Bytes(100000));
    const pid_t pid = fork();
    if (pid == 0) {
      dos::SetCommandLine(0, nullptr);  // the program's start: the ending signals are handled
      dos::File src, dst;
      dos::Assign(src, fx.Dos("A.TXT"));
      dos::ResetRead(src, 1);
      dos::CreateCopy(dst, fx.Dos("DST"), src);
      if (dos::DosError() != 0 || HostNames(fx.Host("DST")).size() != (unnamed ? 0u : 1u)) {
        _exit(1);
      }
      raise(SIGTERM);
      _exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(HostNames(fx.Host("DST")).empty());
  }
}

}  // namespace
