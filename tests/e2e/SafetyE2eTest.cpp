// The real program in a pseudo-terminal, tried as an adversary would: signals
// from outside, a file-size limit during a sort that spills to its work
// file, files shuffled behind its back before F5, a cd file that is a FIFO,
// a device or a very long name, a terminal it cannot drive, a read-only file
// viewed by an ordinary user. Each time the terminal must come back as it
// was and no file may be touched but the one the user chose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "E2eFiles.hpp"
#include "PtyTerminal.hpp"
#include "XtermKeys.hpp"
#include "support/TempDrive.hpp"

namespace fs = std::filesystem;

namespace {

using namespace e2e::keys;

class SafetyE2E : public ::testing::Test {
 protected:
  // A file of `size` bytes dated 2024-01-05 10:30:00 UTC (and `nsec`).
  void File(const std::string& name, int size = 100, long nsec = 0) const {
    std::ofstream(dir_ / name) << std::string(static_cast<size_t>(size), 'x');
    tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mday = 5;
    t.tm_hour = 10;
    t.tm_min = 30;
    struct timespec ts[2] = {{timegm(&t), nsec}, {timegm(&t), nsec}};
    utimensat(AT_FDCWD, (dir_ / name).c_str(), ts, 0);
  }

  // Starts the program in the fixture (drive D:) through sh, with the shell
  // lines `prefix` run first (ulimit ...), and waits for the list screen.
  void Start(std::vector<std::string> args, std::vector<std::string> env = {},
             const std::string& prefix = "", bool waitForList = true) {
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "ulimit -c 0; " + prefix + " cd \"$1\" && shift && exec \"$@\"", "sh",
        dir_.string()};
    argv.insert(argv.end(), wrapper_.begin(), wrapper_.end());
    argv.push_back(binary_);
    argv.insert(argv.end(), args.begin(), args.end());
    env.insert(env.end(), {"LANG=C.UTF-8", "TZ=UTC", "HOME=" + dir_.string(),
                           "AGELIST_DRIVES=D=" + dir_.string()});
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& e) { return e.rfind("TERM=", 0) == 0; })) {
      env.push_back("TERM=xterm-256color");
    }
    ASSERT_TRUE(term_->Start(argv, env));
    if (waitForList) {
      ASSERT_TRUE(term_->WaitUntil([&] {
        return term_->ScreenHas("Quit") && term_->ScreenHas(" File");
      })) << term_->Text();
    }
  }

  std::string ListRows() const {
    std::string s;
    for (int r = 4; r < 24; ++r) {
      s += term_->Row(r).substr(0, 60) + "\n";
    }
    return s;
  }

  // True when process pid is stopped (state "T" in /proc/PID/stat).
  static bool Stopped(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
  }

  // Asks for a sort by name with the program's main thread followed from
  // one system call to the next, as a debugger does, until it comes back
  // from one with its sort work file open: kCaught leaves it stopped there
  // with this test its tracer, so a signal sent then is the first thing it
  // meets when let go. The program's output is taken meanwhile, so it never
  // waits on a full terminal. kSortEnded: it went 30 s without a system
  // call to come back from (waiting for a key) or ended, with no work file.
  enum class Catch { kCaught, kSortEnded, kCannotTrace };
  Catch SortCaughtWithWorkFileOpen() {
    term_->Send(kF9);
    if (!term_->WaitForText("Sort by")) {
      return Catch::kSortEnded;
    }
    const pid_t pid = term_->Pid();
    if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0 ||
        ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) {
      return Catch::kCannotTrace;
    }
    term_->Send("N");  // read once the program goes on
    auto idleUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < idleUntil) {
      int status = 0;
      const pid_t got = waitpid(pid, &status, WNOHANG | __WALL);
      if (got == 0) {
        term_->WaitQuiet(1, 1);
        continue;
      }
      if (got != pid || !WIFSTOPPED(status)) {
        return Catch::kSortEnded;
      }
      idleUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      int pass = 0;  // a signal the program was about to get goes on to it
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_EXIT && WorkFileOpen()) {
          return Catch::kCaught;
        }
      } else if (status >> 16 == 0) {
        pass = WSTOPSIG(status);
      }
      ptrace(PTRACE_SYSCALL, pid, nullptr, pass);
    }
    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    return Catch::kSortEnded;
  }

  // True while the program holds its sort work file: the named one in the
  // fixture, or an unnamed one there (its descriptor reads "DIR/#N (deleted)").
  bool WorkFileOpen() const {
    if (fs::exists(dir_ / "sowrk.$$$")) {
      return true;
    }
    std::error_code ec;
    const std::string prefix = dir_.string() + "/#";
    for (const auto& fd :
         fs::directory_iterator("/proc/" + std::to_string(term_->Pid()) + "/fd", ec)) {
      std::error_code rc;
      if (fs::read_symlink(fd.path(), rc).string().rfind(prefix, 0) == 0) {
        return true;
      }
    }
    return false;
  }

  support::TempDrive drive_{support::Enter::kNo, 0};  // started as a user would
  const fs::path dir_{drive_.Root};
  std::vector<std::string> wrapper_;  // a command the program runs under (setpriv ...)
  std::string binary_ = AGELIST_BINARY;
  std::unique_ptr<e2e::PtyTerminal> term_ = std::make_unique<e2e::PtyTerminal>();
};

TEST_F(SafetyE2E, EveryEndingSignalRestoresTheTerminalAndEndsTheProgramByIt) {
  File("a.txt");
  for (int sig : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPROF, SIGVTALRM, SIGSYS, SIGTRAP,
                  SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    term_ = std::make_unique<e2e::PtyTerminal>();
    Start({});
    term_->Signal(sig);
    EXPECT_EQ(term_->WaitExit(), 128 + sig);
    EXPECT_EQ(term_->RestoreProblems(), "");
  }
  EXPECT_EQ(e2e::NamesIn(dir_), (std::set<std::string>{"a.txt"}));
}

constexpr int kSpillFiles = 12000;

class SpillE2E : public SafetyE2E {
 protected:
  void SetUp() override {
    SafetyE2E::SetUp();
    for (int i = 0; i < kSpillFiles; ++i) {
      // Host order differs from name order, so a sort shows.
      const int n = (i * 7919) % kSpillFiles;
      std::ofstream(dir_ / ("f" + std::to_string(100000 + n) + ".dat"));
    }
    ASSERT_NO_FATAL_FAILURE(FindSpillMemory());
  }

  // The memory in which sorting the list must spill to its work file: the
  // least in which the program still shows the list, found by starting it
  // with less and less, and 64 KiB more for the sort's buffers, far short
  // of what it orders for 12000 entries. Found anew for each run, so the
  // figure follows what a list entry and the sort's records cost.
  void FindSpillMemory() {
    static std::string found;
    if (found.empty()) {
      int fits = 4096, short_ = 64;  // KiB
      while (fits - short_ > 8) {
        const int mid = (fits + short_) / 2;
        bool shown = false;
        ASSERT_NO_FATAL_FAILURE(ListShownIn(mid, shown));
        (shown ? fits : short_) = mid;
      }
      found = "AGELIST_MEMORY=" + std::to_string(fits + 64) + "K";
      term_ = std::make_unique<e2e::PtyTerminal>();
    }
    spillMemory_ = found;
  }
  // Whether the program shows the list in `kib` KiB of memory, or ends
  // with "Not Enough Memory!".
  void ListShownIn(int kib, bool& shown) {
    term_ = std::make_unique<e2e::PtyTerminal>();
    ASSERT_NO_FATAL_FAILURE(Start({}, {"AGELIST_MEMORY=" + std::to_string(kib) + "K"}, "", false));
    const auto ended = [&] {
      return (term_->ScreenHas("Quit") && term_->ScreenHas(" File")) ||
             term_->ScreenHas("Not Enough Memory");
    };
    ASSERT_TRUE(term_->WaitUntil(ended)) << term_->Text();
    shown = !term_->ScreenHas("Not Enough Memory");
    if (shown) {
      term_->Send(kF10);
    }
    ASSERT_NE(term_->WaitExit(), -1);
  }
  // Asks for a sort by name (F9, then N at the sort prompt).
  void SortByName() {
    term_->Send(kF9);
    ASSERT_TRUE(term_->WaitForText("Sort by")) << term_->Text();
    term_->Send("N");
  }
  // The sort prompt and its work are gone from row 1.
  bool SortEnded() {
    return term_->WaitUntil([&] { return term_->Row(0).find("Sort") == std::string::npos; }, 10000);
  }

  std::string spillMemory_;  // AGELIST_MEMORY=...
};

TEST_F(SpillE2E, AFileSizeLimitMakesTheSortFailAndTheListStays) {
  Start({}, {spillMemory_}, "ulimit -f 100;");
  const std::string before = ListRows();
  ASSERT_NO_FATAL_FAILURE(SortByName());
  ASSERT_TRUE(SortEnded()) << term_->Text();
  term_->WaitQuiet(200);
  EXPECT_EQ(ListRows(), before) << "a failed sort leaves the list as it was";
  EXPECT_FALSE(WorkFileOpen());
  term_->Send(kF10);
  EXPECT_EQ(term_->WaitExit(), 0);
  EXPECT_EQ(term_->RestoreProblems(), "");
  EXPECT_EQ(e2e::NamesIn(dir_).size(), static_cast<size_t>(kSpillFiles)) << "no work file left";
}

TEST_F(SpillE2E, ASignalDuringTheSortLeavesNoWorkFile) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    term_ = std::make_unique<e2e::PtyTerminal>();
    Start({}, {spillMemory_});
    // The sort is followed call by call, so the signal is sent while the
    // work file is open however fast or slow the machine is.
    const Catch caught = SortCaughtWithWorkFileOpen();
    if (caught == Catch::kCannotTrace) {
      GTEST_SKIP() << "the program cannot be traced here";
    }
    ASSERT_EQ(caught, Catch::kCaught) << "the sort never used its work file\n" << term_->Text();
    term_->Signal(sig);
    // Let go; the program may be ending already (the signal taken on
    // another of its threads), when there is nothing to let go.
    ptrace(PTRACE_DETACH, term_->Pid(), nullptr, nullptr);
    EXPECT_EQ(term_->WaitExit(), 128 + sig);
    EXPECT_EQ(term_->RestoreProblems(), "");
    EXPECT_EQ(e2e::NamesIn(dir_).size(), static_cast<size_t>(kSpillFiles)) << "no work file left";
  }
}

TEST_F(SpillE2E, AWorkFileNameTakenByALinkOrAUserFileIsLeftAlone) {
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link to a user's file" : "a user's own file");
    std::ofstream(dir_ / "victim.txt") << "the user's data\n";
    if (link) {
      fs::create_symlink("victim.txt", dir_ / "sowrk.$$$");
    } else {
      std::ofstream(dir_ / "sowrk.$$$") << "the user's data\n";
    }
    term_ = std::make_unique<e2e::PtyTerminal>();
    Start({}, {spillMemory_});
    ASSERT_NO_FATAL_FAILURE(SortByName());
    ASSERT_TRUE(SortEnded()) << term_->Text();
    term_->Send(kF10);
    EXPECT_EQ(term_->WaitExit(), 0);
    for (const char* name : {"victim.txt", "sowrk.$$$"}) {
      const std::string got = support::ReadFile(dir_ / name);
      EXPECT_TRUE(got == "the user's data\n") << name << " now holds " << got.size() << " bytes";
    }
    EXPECT_EQ(fs::is_symlink(dir_ / "sowrk.$$$"), link);
    fs::remove(dir_ / "sowrk.$$$");
    fs::remove(dir_ / "victim.txt");
  }
}

TEST_F(SafetyE2E, F5LeavesWhatWasPutInPlaceOfTheMarkedFileAlone) {
  // Two long names alike in size and time: only the inode tells them apart.
  // Put in place of the marked one: the other file, or a link to the marked
  // file itself (moved aside), which is not the entry the list showed.
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to it" : "the other file");
    File("long name one.txt", 100);
    File("long name two.txt", 100);
    term_ = std::make_unique<e2e::PtyTerminal>();
    Start({"/ON"});
    ASSERT_TRUE(term_->ScreenHas("LONGNA~1")) << term_->Text();
    term_->Send(" ");  // marks the first entry, LONGNA~1.TXT
    term_->WaitQuiet(100);
    const fs::path one = dir_ / "long name one.txt";
    if (link) {
      fs::rename(one, dir_ / "aside.txt");
      fs::create_symlink("aside.txt", one);
    } else {
      fs::rename(dir_ / "long name two.txt", one);
    }
    struct stat put {};
    ASSERT_EQ(lstat(one.c_str(), &put), 0);
    term_->Send(kF5);
    ASSERT_TRUE(term_->WaitForText("Y/N")) << term_->Text();
    term_->Send("Y");
    term_->WaitQuiet(200);
    struct stat now {};
    ASSERT_EQ(lstat(one.c_str(), &now), 0) << "what was put there survives";
    EXPECT_EQ(now.st_ino, put.st_ino);
    term_->Send(kF10);
    EXPECT_EQ(term_->WaitExit(), 0);
    for (const auto& e : fs::directory_iterator(dir_)) {
      fs::remove(e.path());
    }
  }
}

// Once F5 is done the program holds nothing open in the directory it erased
// in, so a file system mounted there can be unmounted while AgeList runs.
TEST_F(SafetyE2E, F5LeavesNoDescriptorOpenOnTheDirectory) {
  fs::create_directory(dir_ / "stick");
  std::ofstream(dir_ / "stick" / "a.txt") << "a";
  std::ofstream(dir_ / "stick" / "b.txt") << "b";
  Start({(dir_ / "stick").string(), "/ON"});
  ASSERT_TRUE(term_->ScreenHas("A        TXT")) << term_->Text();
  term_->Send(" ");  // marks A.TXT
  term_->Send(kF5);
  ASSERT_TRUE(term_->WaitForText("Y/N")) << term_->Text();
  term_->Send("Y");
  ASSERT_TRUE(term_->WaitUntil([&] { return !term_->ScreenHas("A        TXT"); })) << term_->Text();
  EXPECT_FALSE(fs::exists(dir_ / "stick" / "a.txt"));
  std::vector<std::string> held;
  std::error_code ec;
  for (const auto& fd :
       fs::directory_iterator("/proc/" + std::to_string(term_->Pid()) + "/fd", ec)) {
    std::error_code rc;
    const fs::path to = fs::read_symlink(fd.path(), rc);
    if (!rc && to.string().rfind((dir_ / "stick").string(), 0) == 0) {
      held.push_back(to.string());
    }
  }
  EXPECT_EQ(held, std::vector<std::string>{});
  term_->Send(kF10);
  EXPECT_EQ(term_->WaitExit(), 0);
}

// The viewer searches for the name it opens; that search must not make the
// file moved onto the name since the listing the one F5 may erase.
TEST_F(SafetyE2E, F5AfterViewingLeavesAFileMovedOntoTheListedOneAlone) {
  File("long name one.txt", 100);
  File("long name two.txt", 200);
  Start({"/ON"});
  ASSERT_TRUE(term_->ScreenHas("LONGNA~1")) << term_->Text();
  struct stat two {};
  ASSERT_EQ(stat((dir_ / "long name two.txt").c_str(), &two), 0);
  fs::rename(dir_ / "long name two.txt", dir_ / "long name one.txt");
  term_->Send(kEnter);  // views the file now under LONGNA~1.TXT
  term_->WaitQuiet(200);
  term_->Send(kF10);
  ASSERT_TRUE(term_->WaitForText("LONGNA~1")) << term_->Text();
  term_->WaitQuiet(100);
  term_->Send(" ");
  term_->WaitQuiet(100);
  term_->Send(kF5);
  ASSERT_TRUE(term_->WaitForText("Y/N")) << term_->Text();
  term_->Send("Y");
  term_->WaitQuiet(200);
  struct stat now {};
  ASSERT_EQ(stat((dir_ / "long name one.txt").c_str(), &now), 0) << "never listed, not erased";
  EXPECT_EQ(now.st_ino, two.st_ino);
  term_->Send(kF10);
  EXPECT_EQ(term_->WaitExit(), 0);
}

TEST_F(SafetyE2E, AListedFileReplacedByALinkIsNotViewed) {
  File("a.txt", 10);
  fs::create_directory(dir_ / "keep");
  std::ofstream(dir_ / "keep" / "secret") << "SECRETBYTES";
  Start({});
  ASSERT_TRUE(term_->ScreenHas("TXT")) << term_->Text();
  fs::remove(dir_ / "a.txt");
  fs::create_symlink("keep/secret", dir_ / "a.txt");
  term_->Send(kEnter);  // the cursor is on A.TXT, listed as a file
  ASSERT_TRUE(term_->WaitForText("Unable to open file")) << term_->Text();
  EXPECT_FALSE(term_->ScreenHas("SECRETBYTES")) << term_->Text();
}

TEST_F(SafetyE2E, TheCdFileIsWrittenInPlaceOrTheFailureIsReported) {
  fs::create_directory(dir_ / "sub");
  struct Case {
    const char* What;
    std::string Name;
    int Kind;  // 0 regular (none yet), 1 FIFO nobody reads, 2 character device
    int Exit;
    const char* Says;  // on the terminal after the end
  };
  const Case kCases[] = {
      {"a name of 250 characters", std::string(250, 'c'), 0, 0, nullptr},
      {"a FIFO nobody reads", "fifo", 1, 1, "nobody reads the FIFO"},
      {"a device node", "null", 2, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    const fs::path target = dir_ / "out" / c.Name;
    fs::create_directories(dir_ / "out");
    if (c.Kind == 1) {
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    } else if (c.Kind == 2 && mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      std::cout << "skipped: cannot make a device node here\n";
      continue;
    }
    term_ = std::make_unique<e2e::PtyTerminal>();
    Start({"/S", "/ON"}, {"AGELIST_CD_FILE=" + target.string()});
    term_->Send(kAltF10);
    EXPECT_EQ(term_->WaitExit(5000), c.Exit) << "the exit must not hang";
    EXPECT_EQ(term_->RestoreProblems(), "");
    if (c.Says != nullptr) {
      EXPECT_NE(term_->Output().find(c.Says), std::string::npos) << term_->Output().substr(0, 200);
    }
    struct stat st {};
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    if (c.Kind == 0) {
      EXPECT_EQ(support::ReadFile(target), dir_.string());
    } else {
      EXPECT_EQ(c.Kind == 1 ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode), true) << "kept";
    }
    fs::remove_all(dir_ / "out");
  }
}

TEST_F(SafetyE2E, ATerminalThatCannotPlaceTheCursorIsRefused) {
  File("a.txt");
  Start({}, {"TERM=dumb"}, "", false);
  EXPECT_EQ(term_->WaitExit(), 1);
  EXPECT_NE(term_->Output().find("cannot place the cursor"), std::string::npos) << term_->Output();
  EXPECT_EQ(term_->Output().find("\x1b["), std::string::npos) << "no screen drawn";
}

TEST_F(SafetyE2E, AReadOnlyFileIsViewedByAnOrdinaryUser) {
  std::unique_ptr<e2e::NobodysCopy> nobodysCopy;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) {
      GTEST_SKIP() << "setpriv is needed to run as an ordinary user";
    }
    wrapper_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    nobodysCopy = std::make_unique<e2e::NobodysCopy>(AGELIST_BINARY);
    ASSERT_NE(nobodysCopy->Path(), "") << nobodysCopy->Error();
    binary_ = nobodysCopy->Path();
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  std::ofstream(dir_ / "ro.txt") << "only to be read\n";
  fs::permissions(dir_ / "ro.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Start({});
  term_->Send(kEnter);
  ASSERT_TRUE(term_->WaitForText("only to be read")) << term_->Text();
  term_->Send(kF10);  // leaves the viewer
  ASSERT_TRUE(term_->WaitForText("Quit")) << term_->Text();
  term_->Send(kF10);
  EXPECT_EQ(term_->WaitExit(), 0);
}

}  // namespace
