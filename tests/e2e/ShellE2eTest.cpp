// Ctrl-D end to end: the real program in a pseudo-terminal runs a recording
// command interpreter (a script that logs the files of its working
// directory, that directory, its AGELIST_LEVEL and the program's resident
// memory, then exits; on request it waits for a release file first, or
// removes its working directory), or a real interactive bash with job
// control. The list must come back cell for cell, the swap file must exist
// only while the child runs, and the terminal must be the program's again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "E2eFiles.hpp"
#include "PtyTerminal.hpp"
#include "XtermKeys.hpp"
#include "support/TempDrive.hpp"

namespace fs = std::filesystem;

namespace {

using namespace e2e::keys;

// The recording interpreter. LOG names its log; HOLD, when set, a file whose
// appearance lets it end; DROP_CWD=1 makes it remove its working directory;
// TAMPER=1 makes it overwrite the start of the swap file. It logs its own
// pid and the swap file the program holds open (path and mode). It ends with
// a non-zero code, which the program does not look at.
constexpr const char* kRecorder = R"sh(#!/bin/sh
{
  echo "pwd=$(pwd)"
  echo "pid=$$"
  echo "ppid=$PPID"
  echo "level=$AGELIST_LEVEL"
  ls -a | sed 's/^/file=/'
  grep VmRSS /proc/$PPID/status
  for fd in /proc/$PPID/fd/*; do
    target=$(readlink "$fd")
    case $target in */swap.*) echo "swap=$target"; echo "mode=$(stat -L -c %a "$fd")";; esac
  done
} > "$LOG.part"
mv "$LOG.part" "$LOG"
if [ "$DROP_CWD" = 1 ]; then rm -rf "$PWD"; fi
if [ "$TAMPER" = 1 ]; then head -c 3000 /dev/urandom | dd of=swap.0 conv=notrunc 2>/dev/null; fi
while [ -n "$HOLD" ] && [ ! -e "$HOLD" ]; do sleep 0.02; done
echo RECORDER-DONE
exit 7
)sh";

using Snapshot = std::vector<std::array<int, 3>>;  // character, foreground, background

class ShellE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = top_ / "list";
    fs::create_directory(dir_);
    chmod(top_.c_str(), 0755);
    recorder_ = top_ / "recorder.sh";
    std::ofstream(recorder_) << kRecorder;
    chmod(recorder_.c_str(), 0755);
    log_ = top_ / "log" / "seen";
    fs::create_directory(top_ / "log");
    chmod((top_ / "log").c_str(), 0777);
  }

  void File(const std::string& name) {
    std::ofstream(dir_ / name) << "x";
    tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mday = 5;
    utimbuf times{timegm(&t), timegm(&t)};
    utime((dir_ / name).c_str(), &times);
  }

  // Starts the program in the fixture (or a subdirectory) with the
  // recorder as COMSPEC unless env names an interpreter itself.
  void Start(std::vector<std::string> env = {}, const std::string& subdir = "") {
    std::vector<std::string> args{AGELIST_BINARY, "/ON"};
    args.insert(args.begin(), wrapper_.begin(), wrapper_.end());
    bool named = false;
    for (const std::string& e : env) {
      named |= e.rfind("COMSPEC=", 0) == 0 || e.rfind("SHELL=", 0) == 0;
    }
    if (!named) {
      env.push_back("COMSPEC=" + recorder_.string());
    }
    env.insert(env.end(), {"TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC", "HOME=" + top_.string(),
                           "LOG=" + log_.string()});
    if (underShell_) {
      // As from a login shell: the program is not the terminal's session
      // leader, so its end hangs up nothing by itself. The outer shell
      // notes the program's exit code and stays until it is let go.
      args.insert(args.begin(),
                  {"/bin/sh", "-c",
                   "\"$@\"; echo $? > '" + (top_ / "log" / "code").string() + "'; while [ ! -e '" +
                       (top_ / "log" / "outer-go").string() + "' ]; do sleep 0.02; done",
                   "sh"});
    }
    ASSERT_TRUE(term_.Start(args, env, dir_ / subdir));
    ASSERT_TRUE(ListShown()) << term_.Text();
  }

  bool ListShown(int timeoutMs = 3000) {
    return term_.WaitUntil(
        [&] { return term_.AltScreen && term_.ScreenHas("Quit") && term_.ScreenHas(" File"); },
        timeoutMs);
  }

  Snapshot Cells() const {
    Snapshot cells;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        const e2e::Cell cell = term_.CellAt(r, c);
        // A cell never written and a blank one look the same.
        cells.push_back({cell.Ch == 0 ? 32 : static_cast<int>(cell.Ch), cell.Fg, cell.Bg});
      }
    }
    return cells;
  }

  bool BarOnRow(int r) {
    return term_.WaitUntil(
        [&] { return term_.CellAt(r - 1, 2).Bg == 7 && term_.CellAt(r - 1, 60).Bg == 7; });
  }

  // The list is back with the same cells as before.
  void ExpectSameScreen(const Snapshot& before) {
    const bool same = term_.WaitUntil([&] { return term_.AltScreen && Cells() == before; });
    const Snapshot after = Cells();
    std::string diff;
    for (std::size_t i = 0; i < after.size() && diff.size() < 400; ++i) {
      if (after[i] != before[i]) {
        diff += "row " + std::to_string(i / 80 + 1) + " col " + std::to_string(i % 80 + 1) + ": " +
                std::to_string(before[i][0]) + "/" + std::to_string(before[i][1]) + "/" +
                std::to_string(before[i][2]) + " now " + std::to_string(after[i][0]) + "/" +
                std::to_string(after[i][1]) + "/" + std::to_string(after[i][2]) + "\n";
      }
    }
    ASSERT_TRUE(same) << diff << term_.Text();
  }

  void EndWithF10() {
    term_.Send(kF10);
    EXPECT_EQ(term_.WaitExit(), 0);
    EXPECT_EQ(term_.RestoreProblems(), "");
  }

  // The recorder's log is there (it writes nothing to the terminal first, so
  // the wait reads the terminal in short slices).
  bool LogWritten() {
    for (int i = 0; i < 150; ++i) {
      if (term_.WaitUntil([&] { return fs::exists(log_); }, 20)) {
        return true;
      }
    }
    return false;
  }

  // The value of "key=" in the recorder's log ("" when absent).
  std::string Logged(const std::string& key) {
    const std::string seen = support::ReadFile(log_);
    const std::size_t at = seen.find(key + "=");
    return at == std::string::npos
               ? ""
               : seen.substr(at + key.size() + 1, seen.find('\n', at) - at - key.size() - 1);
  }

  // True once process pid has ended (gone, or a zombie its new parent has
  // not reaped yet), waiting up to 3 seconds.
  static bool Ended(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
      const std::string stat = support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
      const std::size_t paren = stat.rfind(')');
      if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0)) {
        return true;
      }
      usleep(10000);
    }
    return false;
  }

  // The row-1 error line: its text is shown in light red.
  void ExpectErrorLine(const std::string& text) {
    ASSERT_TRUE(term_.WaitUntil([&] { return term_.Row(0).find(text) != std::string::npos; }))
        << term_.Text();
    const std::size_t at = term_.Row(0).find(text);
    EXPECT_EQ(term_.CellAt(0, static_cast<int>(at)).Fg, 9) << "light red";
  }

  support::TempDrive drive_{support::Enter::kNo, 0};  // started as a user would
  const fs::path top_{drive_.Root};
  fs::path dir_, recorder_, log_;
  bool underShell_ = false;           // run below an outer shell, as a user starts it
  std::vector<std::string> wrapper_;  // a command the program is started through
  e2e::PtyTerminal term_;

  // Under the outer shell: the program's exit code, once it has ended.
  int OuterCode() {
    const fs::path code = top_ / "log" / "code";
    term_.WaitUntil([&] { return fs::exists(code) && fs::file_size(code) > 0; });
    return std::atoi(support::ReadFile(code).c_str());
  }
  void LetOuterShellGo() {
    std::ofstream(top_ / "log" / "outer-go") << "go";
    EXPECT_EQ(term_.WaitExit(), 0);
  }
};

TEST_F(ShellE2E, TheChildRunsWithTheSwapFileAndTheListComesBackUnchanged) {
  File("alpha.txt");
  File("beta.doc");
  File("gamma.c");
  File("delta.h");
  File("eps.txt");
  Start({"AGELIST_LEVEL=2"});
  term_.Send(std::string(kDown) + " " + kDown);
  ASSERT_TRUE(BarOnRow(7)) << term_.Text();
  term_.WaitQuiet(50);
  const Snapshot before = Cells();

  term_.Send(kCtrlD);
  ASSERT_TRUE(LogWritten()) << term_.Text();
  ExpectSameScreen(before);
  const std::string seen = support::ReadFile(log_);
  EXPECT_NE(seen.find("pwd=" + dir_.string() + "\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("file=swap.0\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("level=3\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("VmRSS:"), std::string::npos) << seen;
  EXPECT_FALSE(fs::exists(dir_ / "swap.0"));
  // The status line is the first line the child's output follows.
  const std::string& out = term_.Output();
  const std::size_t status = out.find("Swapping to disk ");
  ASSERT_NE(status, std::string::npos);
  const std::size_t lineEnd = out.find("\r\n", status);
  EXPECT_NE(out.substr(status, lineEnd - status).find(" bytes... "), std::string::npos);
  EXPECT_NE(out.substr(status, lineEnd - status).find("K available."), std::string::npos);
  EXPECT_EQ(out.find("RECORDER-DONE", status), lineEnd + 2) << out.substr(status, 200);

  term_.Send(std::string(kDown) + " ");
  ASSERT_TRUE(term_.WaitUntil([&] { return term_.CellAt(7, 6).Ch == 0x25BA; }))
      << "keys work, the old mark is kept\n"
      << term_.Text();
  EXPECT_EQ(term_.CellAt(5, 6).Ch, 0x25BAu);
  EndWithF10();
}

TEST_F(ShellE2E, SwapNamesGoOnToTwoDigits) {
  for (int i = 0; i <= 9; ++i) {
    File("swap." + std::to_string(i));
  }
  Start();
  term_.Send(kCtrlD);
  ASSERT_TRUE(LogWritten()) << term_.Text();
  const std::string seen = support::ReadFile(log_);
  EXPECT_NE(seen.find("file=swap.00\n"), std::string::npos) << seen;
  ASSERT_TRUE(ListShown());
  EXPECT_FALSE(fs::exists(dir_ / "swap.00"));
  EndWithF10();
}

TEST_F(ShellE2E, ADirectoryOfASwapNameIsNotTakenAndTheSwapFileGoesElsewhere) {
  // The name search finds files only: the directory's name is chosen, the
  // swap file cannot be made there, and it goes to the first spare
  // directory; the directory is left as it was.
  fs::create_directory(dir_ / "swap.0");
  fs::create_directory(top_ / "xdg");
  File("alpha.txt");
  Start({"XDG_RUNTIME_DIR=" + (top_ / "xdg").string()});
  term_.Send(kCtrlD);
  ASSERT_TRUE(LogWritten()) << term_.Text();
  EXPECT_EQ(Logged("swap"), (top_ / "xdg" / "swap.0").string());
  ASSERT_TRUE(ListShown());
  EXPECT_TRUE(fs::is_directory(dir_ / "swap.0"));
  EXPECT_TRUE(fs::is_empty(dir_ / "swap.0"));
  EXPECT_TRUE(fs::is_empty(top_ / "xdg"));
  EndWithF10();
}

TEST_F(ShellE2E, WhenEverySwapNameIsTakenNoChildRuns) {
  for (std::string n : {"0", "00", "000"}) {
    for (;;) {
      File("swap." + n);
      std::size_t i = n.size();
      while (i > 0 && n[i - 1] == '9') {
        n[--i] = '0';
      }
      if (i == 0) {
        break;
      }
      ++n[i - 1];
    }
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1110);
  Start();
  term_.Send(kCtrlD);
  ExpectErrorLine("No Open Swap Names Exist");
  EXPECT_FALSE(fs::exists(log_));
  term_.Send(kDown);
  ASSERT_TRUE(term_.WaitUntil([&] { return term_.Row(0).find("Swap") == std::string::npos; }));
  EXPECT_TRUE(BarOnRow(6)) << "the key that closed the line is read by the list\n" << term_.Text();
  EndWithF10();
}

TEST_F(ShellE2E, TheInterpreterIsShellWhenComspecIsUnset) {
  File("alpha.txt");
  Start({"SHELL=" + recorder_.string()});
  term_.Send(kCtrlD);
  ASSERT_TRUE(LogWritten()) << term_.Text();
  ASSERT_TRUE(ListShown());
  EndWithF10();
}

TEST_F(ShellE2E, AMissingInterpreterIsDosError2) {
  File("alpha.txt");
  Start({"COMSPEC=" + (top_ / "no-such-shell").string()});
  term_.Send(kCtrlD);
  ExpectErrorLine("DOS error 2.");
  EXPECT_FALSE(fs::exists(dir_ / "swap.0"));
  EndWithF10();
}

// Ctrl-D in a directory that cannot take the swap file (a read-only bind
// mount of it, so that it holds for root too): the swap file is made in
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, readable by the user alone and
// removed afterwards; with none of them writable the shell is refused. A
// directory named swap.0 there (anyone may make one in /tmp) does not keep
// the swap file out: it takes the next name.
struct SpareCase {
  const char* What;
  bool Xdg, TmpDir;           // the variable names a writable directory (else a missing one)
  const char* Where;          // "xdg", "tmpdir", "/tmp", or "" when no shell runs
  bool DirNamedSwap = false;  // a directory named swap.0 in the spare directory
};

class SpareSwapE2E : public ShellE2E, public ::testing::WithParamInterface<SpareCase> {
 protected:
  // Starts the program with these directories read-only, in a private
  // mount namespace (as root, or as a user in a user namespace of its own).
  void StartReadOnly(const std::vector<fs::path>& readOnly, std::vector<std::string> env) {
    const std::vector<std::string> unshare =
        geteuid() == 0 ? std::vector<std::string>{"/usr/bin/unshare", "-m"}
                       : std::vector<std::string>{"/usr/bin/unshare", "-r", "-m"};
    std::string probe;
    for (const std::string& a : unshare) {
      probe += a + " ";
    }
    if (std::system((probe + "mount -t tmpfs none /mnt 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "no private mount namespace here (" << probe << ")";
    }
    std::string script = "set -e; here=$(pwd); ";
    for (const fs::path& d : readOnly) {
      script += "mount --bind '" + d.string() + "' '" + d.string() +
                "'; mount -o remount,bind,ro '" + d.string() + "'; ";
    }
    script += "cd \"$here\"; exec \"$@\"";
    wrapper_ = unshare;
    wrapper_.insert(wrapper_.end(), {"/bin/sh", "-c", script, "sh"});
    Start(std::move(env));
  }
};

TEST_P(SpareSwapE2E, AReadOnlyDirectoryPutsTheSwapFileInASpareDirectory) {
  const SpareCase& c = GetParam();
  File("alpha.txt");
  fs::create_directory(top_ / "xdg");
  fs::create_directory(top_ / "tmpdir");
  if (c.DirNamedSwap) {
    fs::create_directory(top_ / "xdg" / "swap.0");
  }
  std::vector<fs::path> readOnly{dir_};
  if (*c.Where == 0) {
    readOnly.push_back("/tmp");  // and so everything below it
  }
  StartReadOnly(readOnly, {"XDG_RUNTIME_DIR=" + (top_ / (c.Xdg ? "xdg" : "no-xdg")).string(),
                           "TMPDIR=" + (top_ / (c.TmpDir ? "tmpdir" : "no-tmpdir")).string()});
  if (IsSkipped()) {
    return;
  }
  term_.Send(kCtrlD);
  if (*c.Where == 0) {
    ExpectErrorLine("Unable to allocate EMS or open swap file.");
    EXPECT_FALSE(fs::exists(log_));
    EndWithF10();
    return;
  }
  ASSERT_TRUE(LogWritten()) << term_.Text();
  const fs::path swap = Logged("swap");
  const fs::path where = c.Where[0] == '/' ? fs::path(c.Where) : top_ / c.Where;
  EXPECT_EQ(swap.parent_path(), where) << swap;
  EXPECT_EQ(swap.filename().string().rfind("swap.", 0), 0u) << swap;
  if (c.DirNamedSwap) {
    EXPECT_EQ(swap.filename(), "swap.1");
  }
  EXPECT_EQ(Logged("mode"), "600");
  EXPECT_EQ(support::ReadFile(log_).find("file=swap."), std::string::npos)
      << "nothing in the read-only directory";
  ASSERT_TRUE(ListShown()) << term_.Text();
  EXPECT_FALSE(fs::exists(swap)) << "removed after the shell";
  EndWithF10();
}

INSTANTIATE_TEST_SUITE_P(
    Dirs, SpareSwapE2E,
    ::testing::Values(SpareCase{"xdg", true, true, "xdg"},
                      SpareCase{"tmpdir", false, true, "tmpdir"},
                      SpareCase{"xdg_holding_a_swap_dir", true, true, "xdg", true},
                      SpareCase{"tmp", false, false, "/tmp"}, SpareCase{"none", false, false, ""}),
    [](const ::testing::TestParamInfo<SpareCase>& p) { return std::string(p.param.What); });

TEST_F(ShellE2E, SigtermWhileTheChildRunsLeavesNoSwapFileAndTheTerminalRestored) {
  File("alpha.txt");
  underShell_ = true;
  Start({"HOLD=" + (top_ / "release").string()});
  term_.Send(kCtrlD);
  ASSERT_TRUE(LogWritten()) << term_.Text();
  ASSERT_TRUE(fs::exists(dir_ / "swap.0"));
  const pid_t child = std::atoi(Logged("pid").c_str());
  const pid_t program = std::atoi(Logged("ppid").c_str());
  ASSERT_GT(child, 0);
  ASSERT_GT(program, 0);
  kill(program, SIGTERM);
  EXPECT_EQ(OuterCode(), 128 + SIGTERM);
  EXPECT_FALSE(fs::exists(dir_ / "swap.0"));
  EXPECT_TRUE(Ended(child)) << "the interpreter was not hung up";
  std::ofstream(top_ / "release") << "go";
  LetOuterShellGo();
  EXPECT_EQ(term_.RestoreProblems(), "");
}

// The child changes the swap file while it runs: the image read back is not
// the one written, so none of it is used; the program ends at once with the
// terminal restored, the reason after the restore, exit code 1, and the
// swap file removed.
TEST_F(ShellE2E, ASwapFileChangedMeanwhileEndsTheProgramBeforeTheImageIsUsed) {
  File("alpha.txt");
  Start({"TAMPER=1"});
  term_.Send(kCtrlD);
  EXPECT_EQ(term_.WaitExit(), 1) << term_.Text();
  EXPECT_EQ(term_.RestoreProblems(), "");
  const std::string& out = term_.Output();
  const std::size_t line = out.find("Cannot read the swap file C:");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_NE(out.find("changed", line), std::string::npos) << out.substr(line);
  EXPECT_GT(line, out.rfind("\x1b[?1049l")) << "written after the terminal is restored";
  EXPECT_FALSE(fs::exists(dir_ / "swap.0"));
}

// Ctrl-Z typed while a child without job control runs reaches the program
// too: it stops (or, with no shell to stop for, goes on) as the child does,
// and never draws the list over the child's screen meanwhile.
TEST_F(ShellE2E, CtrlZWhileTheChildRunsLeavesTheChildsScreenAlone) {
  File("alpha.txt");
  Start({"HOLD=" + (top_ / "release").string()});
  term_.Send(kCtrlD);
  ASSERT_TRUE(LogWritten()) << term_.Text();
  ASSERT_FALSE(term_.AltScreen);
  term_.Send("\x1a");  // Ctrl-Z, a stop signal from the terminal
  term_.WaitQuiet(300);
  EXPECT_FALSE(term_.AltScreen) << term_.Text();
  EXPECT_FALSE(term_.ScreenHas("Quit")) << "the list drawn while the child runs\n" << term_.Text();
  std::ofstream(top_ / "release") << "go";
  ASSERT_TRUE(ListShown()) << term_.Text();
  term_.Send(kDown);
  EXPECT_TRUE(BarOnRow(5)) << term_.Text();
  EndWithF10();
}

TEST_F(ShellE2E, ADirectoryRemovedMeanwhileEndsTheProgramAfterTheRestore) {
  fs::create_directory(dir_ / "sub");
  File("sub/alpha.txt");
  Start({"DROP_CWD=1"}, "sub");
  term_.Send(kCtrlD);
  EXPECT_EQ(term_.WaitExit(), 3);
  EXPECT_EQ(term_.RestoreProblems(), "");
  const std::string& out = term_.Output();
  const std::size_t line = out.find("Cannot change back to C:");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_GT(line, out.rfind("\x1b[?1049l")) << "written after the terminal is restored";
}

// A real bash: interactive, with job control, so it takes the terminal's
// foreground for a process group of its own.
class BashE2E : public ShellE2E {
 protected:
  void StartBash() {
    File("alpha.txt");
    File("beta.txt");
    Start({"COMSPEC=/bin/bash", "PS1=inside$ "});
    term_.Send(kCtrlD);
    ASSERT_TRUE(term_.WaitUntil([&] { return !term_.AltScreen; })) << term_.Text();
    term_.Send("case $- in *m*) echo job-control-$AGELIST_LEVEL;; esac\r");
    ASSERT_TRUE(term_.WaitForText("job-control-1")) << term_.Text();
  }
  void ExpectKeysRead() {
    ASSERT_TRUE(ListShown()) << term_.Text();
    term_.Send(kDown);
    EXPECT_TRUE(BarOnRow(6)) << term_.Text();
    EndWithF10();
    EXPECT_FALSE(fs::exists(dir_ / "swap.0"));
  }
};

TEST_F(BashE2E, ExitFromAJobControlShellGivesTheKeysBack) {
  StartBash();
  term_.Send("exit\r");
  ExpectKeysRead();
}

TEST_F(BashE2E, AShellKilledWhileItHoldsTheTerminalGivesTheKeysBack) {
  StartBash();
  term_.Send("kill -9 $$\r");
  ExpectKeysRead();
}

// SIGTERM to the program while a job-control shell holds the terminal: the
// shell is hung up (it has a process group of its own) and does not stay
// behind sharing the terminal with the user's own shell.
TEST_F(BashE2E, ASignalToTheProgramHangsUpTheShell) {
  underShell_ = true;
  StartBash();
  const fs::path pid = top_ / "log" / "bash.pid";
  term_.Send("echo $$ $PPID > " + pid.string() + "\r");
  ASSERT_TRUE(term_.WaitUntil([&] { return fs::exists(pid) && fs::file_size(pid) > 0; }));
  std::ifstream in(pid);
  pid_t shell = 0, program = 0;
  in >> shell >> program;
  ASSERT_GT(program, 0);
  kill(program, SIGTERM);
  EXPECT_EQ(OuterCode(), 128 + SIGTERM);
  EXPECT_TRUE(Ended(shell)) << "bash still runs: "
                            << support::ReadFile("/proc/" + std::to_string(shell) + "/stat");
  EXPECT_FALSE(fs::exists(dir_ / "swap.0"));
  LetOuterShellGo();
  EXPECT_EQ(term_.RestoreProblems(), "");
}

}  // namespace
