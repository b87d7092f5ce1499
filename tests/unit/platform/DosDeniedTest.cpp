// Refusals the host makes: permissions (checked as an ordinary user, since
// root passes every permission check), a full disk, and directories that
// vanish after their first look. Each gives its DOS error and touches nothing.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <functional>

#include "DosFixture.hpp"

namespace {

constexpr uid_t kNobody = 65534;

// Runs body in a forked child (as nobody when asNobody and the tests run as
// root) and returns the numbers it reports; empty when the child failed.
std::vector<int> InChild(bool asNobody, const std::function<std::vector<int>()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    return {};
  }
  dos::StopWorkers();  // a child starts with no helper thread
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (asNobody && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(3);
    }
    std::vector<int> out = body();
    ssize_t size = static_cast<ssize_t>(out.size() * sizeof(int));
    _exit(write(fds[1], out.data(), static_cast<size_t>(size)) == size ? 0 : 4);
  }
  close(fds[1]);
  std::vector<int> out;
  int v;
  while (read(fds[0], &v, sizeof v) == sizeof v) {
    out.push_back(v);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::vector<int>{};
}

// The error of a directory search for pattern.
int FindError(const char* pattern) {
  dos::SearchRec rec;
  dos::FindFirst(pattern, dos::kAnyFile, rec);
  const int e = dos::DosError();
  dos::FindClose(rec);
  return e;
}

int Open(const char* path, bool create, uint8_t mode = dos::kModeShared) {
  dos::File f;
  dos::FileMode = mode;
  dos::Assign(f, path);
  if (create) {
    dos::Rewrite(f, 1);
  } else {
    dos::Reset(f, 1);
  }
  dos::FileMode = dos::kModeShared;
  int error = dos::DosError();
  if (f.Handle >= 0) {
    dos::Close(f);
  }
  return error;
}

// The error of erasing, or renaming, the file at a DOS path.
int EraseError(const char* path) {
  dos::File f;
  dos::Assign(f, path);
  dos::Erase(f);
  return dos::DosError();
}
int RenameError(const char* path, const char* newName) {
  dos::File f;
  dos::Assign(f, path);
  dos::Rename(f, newName);
  return dos::DosError();
}

TEST(DosDenied, PermissionsRefuseWithTheirErrorAndChangeNothing) {
  DosFixture fx;
  chmod(fx.Root.c_str(), 0755);
  fx.File("secret.txt", "s");
  chmod(fx.Host("secret.txt").c_str(), 0);
  fx.File("theirs.txt", "t");  // root's, readable by all (read-only for an ordinary owner)
  if (geteuid() != 0) {
    chmod(fx.Host("theirs.txt").c_str(), 0444);
  }
  fx.Dir("locked");
  fx.File("locked/inside.txt");
  chmod(fx.Host("locked").c_str(), 0);
  fx.File("ro/open.txt", "o");  // a writable file in a directory nobody may change
  chmod(fx.Host("ro/open.txt").c_str(), 0666);
  chmod(fx.Host("ro").c_str(), 0555);
  struct Case {
    const char* What;
    std::function<int()> Run;
    int Error;
  };
  const Case cases[] = {
      {"find in an unreadable directory", [] { return FindError("D:\\LOCKED\\*.*"); },
       dos::kAccessDenied},
      {"open an unreadable file", [] { return Open("D:\\SECRET.TXT", false, dos::kModeRead); },
       dos::kAccessDenied},
      {"open another's file for writing", [] { return Open("D:\\THEIRS.TXT", false); },
       dos::kAccessDenied},
      {"truncate another's file", [] { return Open("D:\\THEIRS.TXT", true); }, dos::kAccessDenied},
      {"create in a directory nobody may change", [] { return Open("D:\\RO\\NEW.TXT", true); },
       dos::kAccessDenied},
      {"erase from it", [] { return EraseError("D:\\RO\\OPEN.TXT"); }, dos::kAccessDenied},
      {"rename in it", [] { return RenameError("D:\\RO\\OPEN.TXT", "D:\\RO\\OTHER.TXT"); },
       dos::kAccessDenied},
      {"enter an unreadable directory",
       [] {
         dos::ChDir("D:\\LOCKED");
         return dos::DosError();
       },
       dos::kAccessDenied},
  };
  std::vector<int> got = InChild(true, [&cases] {
    std::vector<int> out;
    for (const Case& c : cases) {
      out.push_back(c.Run());
    }
    return out;
  });
  ASSERT_EQ(got.size(), std::size(cases)) << "the child could not run as nobody";
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i], cases[i].Error) << cases[i].What;
  }
  EXPECT_EQ(fx.Read("theirs.txt"), "t");
  EXPECT_EQ(fx.Read("ro/open.txt"), "o");
  EXPECT_FALSE(fx.Exists("ro/new.txt"));
  EXPECT_FALSE(fx.Exists("ro/other.txt"));
}

std::atomic<int> accepted{0};
bool CountAndGoOn(const dos::SearchRec&) {
  ++accepted;
  return false;
}

TEST(DosDenied, ATreeWalkGoesPastAnUnreadableDirectory) {
  DosFixture fx;
  chmod(fx.Root.c_str(), 0755);
  fx.File("t/a/locked/hidden.h");
  chmod(fx.Host("t/a/locked").c_str(), 0);
  fx.File("t/a/one.h");
  fx.File("t/b/two.h");
  fx.File("t/c/locked/hidden.h");
  chmod(fx.Host("t/c/locked").c_str(), 0);
  std::vector<int> got = InChild(true, [] {
    std::vector<int> out;
    for (const char* dir : {"D:\\T\\", "D:\\T\\A\\LOCKED\\"}) {
      dos::TreeWalk w;
      w.Patterns = {"*.H"};
      w.Accept = CountAndGoOn;
      accepted = 0;
      out.push_back(dos::ScanWalkTree(dir, w) ? 1 : 0);
      out.push_back(dos::DosError());
      out.push_back(accepted);
    }
    return out;
  });
  // The whole tree is walked but for the locked directories; a locked
  // directory itself cannot be walked at all.
  EXPECT_EQ(got, (std::vector<int>{0, 0, 2, 0, dos::kPathNotFound, 0}));
}

TEST(DosDenied, AFullDiskGivesErrorAndTheCountWritten) {
  // A file size limit makes the kernel refuse writes past 4096 bytes with
  // EFBIG, exactly where a full disk would refuse them with ENOSPC.
  DosFixture fx;
  std::vector<int> got = InChild(false, [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<int> out;
    std::string block(10000, 'x');
    dos::File f;
    dos::Assign(f, "D:\\BIG.DAT");
    dos::Rewrite(f, 1000);
    uint32_t done = 99;
    dos::BlockWrite(f, block.data(), 10, done);
    out.push_back(dos::DosError());
    out.push_back(static_cast<int>(done));
    dos::Close(f);
    dos::TextFile t;
    dos::AssignText(t, "D:\\BIG.TXT");
    dos::RewriteText(t);
    int error = 0;
    for (int i = 0; i < 10 && error == 0; ++i) {
      dos::WriteLn(t, block.substr(0, 998));
      error = dos::DosError();
    }
    dos::CloseText(t);
    out.push_back(error != 0 ? error : dos::DosError());
    return out;
  });
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], dos::kDiskFull);
  EXPECT_EQ(got[1], 4);  // whole records only
  EXPECT_EQ(got[2], dos::kDiskFull);
}

TEST(DosDenied, ADirectoryThatVanishedFindsNothing) {
  DosFixture fx;
  fx.File("gone/a.txt", "a");
  fx.File("stay.txt", "s");
  (void)DosFixture::List("D:\\GONE\\*.*");
  unlink(fx.Host("gone/a.txt").c_str());
  rmdir(fx.Host("gone").c_str());
  struct Case {
    const char* What;
    std::function<int()> Run;
    int Error;
  };
  const Case cases[] = {
      {"find in it", [] { return FindError("D:\\GONE\\*.*"); }, dos::kPathNotFound},
      {"open its file", [] { return Open("D:\\GONE\\A.TXT", false); }, dos::kPathNotFound},
      {"create in it", [] { return Open("D:\\GONE\\B.TXT", true); }, dos::kPathNotFound},
      {"enter it",
       [] {
         dos::ChDir("D:\\GONE");
         return dos::DosError();
       },
       dos::kPathNotFound},
      {"erase its file", [] { return EraseError("D:\\GONE\\A.TXT"); }, dos::kPathNotFound},
      {"rename its file", [] { return RenameError("D:\\GONE\\A.TXT", "D:\\NEW.TXT"); },
       dos::kPathNotFound},
      {"its attributes",
       [] {
         (void)dos::GetFileAttr("D:\\GONE");
         return dos::DosError();
       },
       dos::kFileNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Run(), c.Error) << c.What;
  }
  EXPECT_FALSE(fx.Exists("gone"));
  EXPECT_EQ(fx.Read("stay.txt"), "s");
}

}  // namespace
