// The swap engine with real child programs: the image written out, the
// memory given back while the child runs (its resident size read by the
// child from /proc), the image read back unchanged, the swap file made
// exclusively and removed on every way out, the child's environment and
// signals, and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Dos.hpp"
#include "shell/SwapEngine.hpp"
#include "support/TempDrive.hpp"
#include "unit/core/TempTree.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<int> statusCodes;
void RecordStatus(int code, uint64_t) {
  statusCodes.push_back(code);
}

// The number after "name:" in a /proc status text, in the given base (kB
// for the memory lines, hexadecimal masks for the signal lines).
uint64_t Field(const std::string& text, const std::string& name, int base = 10) {
  const std::size_t at = text.find(name + ":");
  return at == std::string::npos
             ? ~0ull
             : std::strtoull(text.c_str() + at + name.size() + 1, nullptr, base);
}

class SwapEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("COMSPEC", "/bin/sh", 1);
    unsetenv("AGELIST_LEVEL");
    ShowSwapMessages = false;
    statusCodes.clear();
  }
  void TearDown() override { unsetenv("COMSPEC"); }

  // Runs a shell command line through the interpreter with the image in
  // swap.0 of the fixture's root.
  int Run(const std::string& command, const std::string& swapName = "D:\\swap.0") {
    return RunWithSwap(command, true, RecordStatus, swapName);
  }

  TempTree tree_;
};

TEST_F(SwapEngine, TheImageComesBackAndTheMemoryIsGivenBackMeanwhile) {
  constexpr std::size_t kBytes = 128u << 20;
  auto* block = static_cast<uint32_t*>(dos::GetMem(kBytes));
  ASSERT_NE(block, nullptr);
  for (std::size_t i = 0; i < kBytes / 4; ++i) {
    block[i] = static_cast<uint32_t>(i * 2654435761u);
  }
  EXPECT_EQ(Run("ls -a > seen; grep VmRSS /proc/$PPID/status >> seen"), 0);
  const std::string seen = support::ReadFile(tree_.Host("seen"));
  EXPECT_NE(seen.find("swap.0\n"), std::string::npos) << seen;
  EXPECT_FALSE(fs::exists(tree_.Host("swap.0"))) << "removed after the run";
  EXPECT_LE(Field(seen, "VmRSS") * 1024, kBytes / 4) << seen;
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < kBytes / 4; ++i) {
    wrong += block[i] != static_cast<uint32_t>(i * 2654435761u);
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(BytesToSwap % 64, 0u);
  EXPECT_GE(BytesToSwap, kBytes);
  EXPECT_EQ(statusCodes, (std::vector<int>{0, 2, 3}));
  dos::FreeMem(block, kBytes);
}

TEST_F(SwapEngine, TheChildGetsDefaultSignalsAndTheNextLevelWhileBreaksAreIgnored) {
  void* keep = dos::GetMem(1000);
  setenv("AGELIST_LEVEL", "4", 1);
  // The parent survives Ctrl-C and Ctrl-\ sent while the child runs.
  EXPECT_EQ(Run("echo $AGELIST_LEVEL > seen; grep -E '^Sig(Ign|Blk)' /proc/self/status >> seen; "
                "kill -INT $PPID; kill -QUIT $PPID; sleep 0.05"),
            0);
  const std::string seen = support::ReadFile(tree_.Host("seen"));
  EXPECT_EQ(seen.substr(0, 2), "5\n") << seen;
  // Signals 32 and 33 belong to the C library, which keeps them ignored
  // across posix_spawn; every signal a program can use is at its default.
  EXPECT_EQ(Field(seen, "SigIgn", 16) & ~0x180000000ull, 0u) << seen;
  EXPECT_EQ(Field(seen, "SigBlk", 16), 0u) << seen;
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "Ctrl-C as before afterwards";
  dos::FreeMem(keep, 1000);
}

TEST_F(SwapEngine, FailuresGiveTheirCodesAndLeaveNoSwapFile) {
  void* keep = dos::GetMem(1000);
  tree_.File("plain", 10, "2024-01-05 10:30");
  struct Case {
    const char* Comspec;
    const char* Command;
    bool Interactive;
    int Code;
  };
  const Case cases[] = {
      {"/nonexistent/sh", "", true, 2},                // no such interpreter
      {"/bin/sh", "/nonexistent/prog a b", false, 2},  // no such program
      {"/bin/sh", "", true, 0},                        // runs, reads end of input, ends
  };
  for (const Case& c : cases) {
    setenv("COMSPEC", c.Comspec, 1);
    statusCodes.clear();
    const int code = RunWithSwap(c.Command, c.Interactive, RecordStatus, "D:\\swap.0");
    EXPECT_EQ(code, c.Code) << c.Comspec << " " << c.Command;
    EXPECT_FALSE(fs::exists(tree_.Host("swap.0"))) << c.Command;
    EXPECT_EQ(statusCodes.back(), 3);
    EXPECT_EQ(std::count(statusCodes.begin(), statusCodes.end(), 2), c.Code != 0 || *c.Command);
  }
  dos::FreeMem(keep, 1000);
}

TEST_F(SwapEngine, ANameAlreadyHeldIsNeverOpenedOrFollowed) {
  void* keep = dos::GetMem(1000);
  tree_.File("victim", 0, "2024-01-05 10:30");
  std::ofstream(tree_.Host("victim")) << "precious";
  std::ofstream(tree_.Host("swap.1")) << "mine";
  fs::create_symlink(tree_.Host("victim"), tree_.Host("swap.2"));
  fs::create_directory(tree_.Host("swap.3"));
  for (const char* name : {"D:\\swap.1", "D:\\swap.2", "D:\\swap.3", "", "D:\\NODIR\\swap.0"}) {
    EXPECT_EQ(Run("touch ran", name), kNoSwapMedium) << name;
  }
  EXPECT_FALSE(fs::exists(tree_.Host("ran"))) << "no child without a swap file";
  EXPECT_EQ(support::ReadFile(tree_.Host("swap.1")), "mine");
  EXPECT_EQ(support::ReadFile(tree_.Host("victim")), "precious");
  EXPECT_TRUE(fs::is_symlink(tree_.Host("swap.2")));
  dos::FreeMem(keep, 1000);
}

TEST_F(SwapEngine, NothingInTheArenaIsNothingToSwap) {
  char* base = nullptr;
  std::size_t used = 1;
  dos::ArenaUsed(base, used);
  ASSERT_EQ(used, 0u);
  EXPECT_EQ(Run("touch ran"), kNoSwapMedium);
  EXPECT_FALSE(fs::exists(tree_.Host("ran")));
}

TEST_F(SwapEngine, AFilePutInTheSwapFilesPlaceIsLeftAlone) {
  void* keep = dos::GetMem(1000);
  std::memset(keep, 'k', 1000);
  EXPECT_EQ(Run("rm swap.0 && echo theirs > swap.0"), 0);
  EXPECT_EQ(support::ReadFile(tree_.Host("swap.0")), "theirs\n");
  EXPECT_EQ(static_cast<char*>(keep)[999], 'k') << "read back from the file it made";
  dos::FreeMem(keep, 1000);
}

TEST_F(SwapEngine, TheSwapFileGoesAlsoWhenItsDirectoryWasRenamedMeanwhile) {
  void* keep = dos::GetMem(1000);
  std::memset(keep, 'k', 1000);
  tree_.Dir("sub");
  fs::current_path(tree_.Host("sub"));
  EXPECT_EQ(Run("cd .. && mv sub moved", "D:\\SUB\\swap.0"), 0);
  EXPECT_TRUE(fs::is_directory(tree_.Host("moved")));
  EXPECT_FALSE(fs::exists(tree_.Host("moved/swap.0")));
  EXPECT_EQ(static_cast<char*>(keep)[999], 'k');
  fs::current_path(tree_.Host(""));
  dos::FreeMem(keep, 1000);
}

// In a child process: runs body and reports its exit code, or 128 + signal.
int InChild(const std::function<void()>& body, std::string* err = nullptr) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    body();
    _exit(99);
  }
  close(fds[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (err != nullptr) {
    *err = text;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(SwapEngine, AnImageThatCannotBeReadBackEndsTheProgramAndTheFileGoes) {
  std::string err;
  const int code = InChild(
      [] {
        void* keep = dos::GetMem(100000);
        (void)keep;
        (void)RunWithSwap(": > swap.0", true, nullptr, "D:\\swap.0");
      },
      &err);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("swap.0"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(tree_.Host("swap.0")));
}

// What the child does to the swap file: every change of the image's bytes,
// its size or its file ends the program before any of it is used (even with
// the old modification time put back); reading it does not.
TEST_F(SwapEngine, AnImageChangedMeanwhileIsNeverTakenBack) {
  struct Case {
    const char* What;
    const char* Command;
    int Code;
  };
  const Case cases[] = {
      {"read only", "cat swap.0 > /dev/null", 0},
      {"bytes overwritten", "head -c 3000 /dev/urandom | dd of=swap.0 conv=notrunc 2>/dev/null", 1},
      {"one byte, old time put back",
       "touch -r swap.0 when && printf 'Z' | dd of=swap.0 bs=1 seek=77 conv=notrunc 2>/dev/null "
       "&& touch -r when swap.0",
       1},
      {"a byte added", "printf x >> swap.0", 1},
      {"emptied", ": > swap.0", 1},
  };
  for (const Case& c : cases) {
    std::string err;
    const int code = InChild(
        [&] {
          auto* keep = static_cast<char*>(dos::GetMem(3u << 20));
          std::memset(keep, 'k', 3u << 20);
          const int run = RunWithSwap(c.Command, true, nullptr, "D:\\swap.0");
          _exit(run == 0 && keep[(3u << 20) - 1] == 'k' && keep[77] == 'k' ? 0 : 50 + run);
        },
        &err);
    EXPECT_EQ(code, c.Code) << c.What << ": " << err;
    if (c.Code == 1) {
      EXPECT_NE(err.find("swap.0"), std::string::npos) << c.What << ": " << err;
      EXPECT_NE(err.find("changed"), std::string::npos) << c.What << ": " << err;
    }
    EXPECT_FALSE(fs::exists(tree_.Host("swap.0"))) << c.What;
  }
}

TEST_F(SwapEngine, TheDiskMustHoldMoreThanTheImage) {
  // A 1 MiB file system of its own, in a private mount namespace.
  const int code = InChild([this] {
    const std::string mnt = tree_.Host("small");
    fs::create_directory(mnt);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) {
      _exit(77);
    }
    if (chdir(mnt.c_str()) != 0) {
      _exit(98);
    }
    // An image exactly as large as the free space is refused; one a little
    // smaller is written and the child runs.
    char* base = nullptr;
    std::size_t used = 1;
    dos::ArenaUsed(base, used);
    if (used != 0) {
      _exit(97);
    }
    constexpr std::size_t kFree = 1u << 20;
    void* equal = dos::GetMem(kFree);
    const int tooBig = RunWithSwap("touch ran", true, nullptr, "D:\\SMALL\\swap.0");
    dos::FreeMem(equal, kFree);
    void* smaller = dos::GetMem(kFree - 65536);
    const int fitting = RunWithSwap("touch ran", true, nullptr, "D:\\SMALL\\swap.0");
    dos::FreeMem(smaller, kFree - 65536);
    _exit(tooBig == kNoSwapMedium && fitting == 0 && fs::exists("ran")
              ? 0
              : 10 + (tooBig == kNoSwapMedium));
  });
  if (code == 77) {
    GTEST_SKIP() << "no private mount namespace here";
  }
  EXPECT_EQ(code, 0);
}

}  // namespace
