// Program end with exit hooks, the printer device, the directory left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "dos_fixture.hpp"

namespace {

// Checks how the DOS layer ends a program and how it handles arguments, the printer and the cd
// file. For the exit cases a forked child runs one way out while its hooks write letters to a
// pipe, and the parent compares those letters and the wait status. hookPipe is set in the child
// after the fork, so the parent's copy stays -1. The printer and cd-file tests run in the test
// process and pass their settings through environment variables, which they unset afterwards.
int hookPipe = -1;
void HookA() {
  (void)!write(hookPipe, "A", 1);
}
void HookB() {
  (void)!write(hookPipe, "B", 1);
}

// Runs `body` in a child with two exit hooks; returns the wait status and
// what the hooks wrote.
int InChild(void (*body)(), std::string& hooks) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  dos::StopWorkers();  // a child starts with no helper thread
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    hookPipe = fds[1];
    dos::AddExitHook(HookA);
    dos::AddExitHook(HookB);
    body();
    // Reached when body returns instead of ending the process; 99 is no expected exit code, so
    // such a case fails.
    _exit(99);
  }
  // The parent must drop its own write end, or the read loop would never see end of file after the
  // child has gone.
  close(fds[1]);
  char buf[16];
  hooks.clear();
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    hooks.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(DosProcess, EveryWayOutRunsTheHooksOnceInReverse) {
  struct Case {
    void (*Body)();
    int Exit;    // expected exit code, or -1
    int Signal;  // expected signal, or 0
  };
  const Case cases[] = {
      {[] { dos::Halt(3); }, 3, 0},        {[] { raise(SIGTERM); }, -1, SIGTERM},
      {[] { raise(SIGHUP); }, -1, SIGHUP}, {[] { raise(SIGSEGV); }, -1, SIGSEGV},
      {[] { abort(); }, -1, SIGABRT},
  };
  for (const Case& c : cases) {
    std::string hooks;
    int status = InChild(c.Body, hooks);
    // HookA was added first and HookB second, so the last one added runs first; a hook run twice
    // would leave a longer string.
    EXPECT_EQ(hooks, "BA");
    if (c.Signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << c.Signal;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.Exit);
    }
  }
}

TEST(DosProcess, CommandLineAndEnvironment) {
  char a0[] = "agelist", a1[] = "*.TXT", a2[] = "/S";
  char* argv[] = {a0, a1, a2, nullptr};
  dos::SetCommandLine(3, argv);
  EXPECT_EQ(dos::ParamCount(), 2);
  EXPECT_EQ(dos::ParamStr(0), "agelist");
  EXPECT_EQ(dos::ParamStr(2), "/S");
  EXPECT_EQ(dos::ParamStr(3), "");
  setenv("AGELIST_TEST_VAR", "value", 1);
  EXPECT_EQ(dos::GetEnv("AGELIST_TEST_VAR"), "value");
  EXPECT_EQ(dos::GetEnv("AGELIST_NOT_SET_ANYWHERE"), "");
}

// Prints two lines to the printer device set by AGELIST_PRINTER.
int PrintTwoLines(const char* setting, const char* device = "PRN") {
  if (setting != nullptr) {
    setenv("AGELIST_PRINTER", setting, 1);
  } else {
    unsetenv("AGELIST_PRINTER");
  }
  dos::TextFile t;
  dos::AssignText(t, device);
  dos::RewriteText(t);
  if (int e = dos::DosError(); e != 0) {
    return e;
  }
  dos::WriteLn(t, "line one");
  int writeError = dos::DosError();
  dos::WriteLn(t, "line two");
  // The first failing write decides the result, and a close error counts when both writes
  // succeeded.
  writeError = writeError != 0 ? writeError : dos::DosError();
  dos::CloseText(t);
  int closeError = dos::DosError();
  unsetenv("AGELIST_PRINTER");
  return writeError != 0 ? writeError : closeError;
}

TEST(DosProcess, Printer) {
  DosFixture fx;
  std::string out = fx.Host("printed.txt");
  EXPECT_EQ(PrintTwoLines(("|cat > '" + out + "'").c_str()), 0);
  EXPECT_EQ(fx.Read("printed.txt"), "line one\r\nline two\r\n");
  EXPECT_EQ(PrintTwoLines(out.c_str(), "lpt1"), 0);  // a file is appended to
  EXPECT_EQ(fx.Read("printed.txt"), "line one\r\nline two\r\nline one\r\nline two\r\n");
  // The command takes in the whole text and then exits with 3, so the failure lies in its exit
  // status rather than in a write.
  EXPECT_EQ(PrintTwoLines("|cat >/dev/null; exit 3"), dos::kDeviceWriteFault);
  EXPECT_EQ(PrintTwoLines("|exec cat >/dev/full"), dos::kDeviceWriteFault);
  EXPECT_EQ(PrintTwoLines(fx.Host("no/such/dir/file").c_str()), dos::kDriveNotReady);
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string path = getenv("PATH");
  setenv("PATH", fx.Root.c_str(), 1);  // no lp installed
  EXPECT_EQ(PrintTwoLines(nullptr, "Prn"), dos::kDriveNotReady);
  setenv("PATH", path.c_str(), 1);
}

TEST(DosProcess, CdFileHoldsThePlainHostPath) {
  DosFixture fx;
  std::string hostile = "odd $(touch x) 'q' \\ -n \xff\n";
  fx.Dir(hostile);
  std::string cdFile = fx.Host("cd.out");
  setenv("AGELIST_CD_FILE", cdFile.c_str(), 1);
  // The directory is addressed by the name the listing gives it, since the host name holds
  // characters that a DOS name cannot carry.
  std::vector<std::string> listed = DosFixture::List("D:\\*.*", dos::kDirectory);
  ASSERT_EQ(listed.size(), 1u);
  symlink("elsewhere", cdFile.c_str());  // a link at that name is replaced
  dos::WriteCdFile("D:\\" + listed[0]);
  EXPECT_EQ(dos::DosError(), 0);
  EXPECT_EQ(fx.Read("cd.out"), fx.Host(hostile));
  // Had the write followed the link, a file called elsewhere would now exist.
  EXPECT_FALSE(fx.Exists("elsewhere"));
  unsetenv("AGELIST_CD_FILE");
  dos::WriteCdFile("D:\\");  // unset: nothing written
  EXPECT_EQ(fx.Read("cd.out"), fx.Host(hostile));
}

}  // namespace
