// Program end with exit hooks, the printer device, the directory left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "DosFixture.hpp"
#include "DosHost.hpp"

namespace {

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
    _exit(99);
  }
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
  EXPECT_EQ(PrintTwoLines("|cat >/dev/null; exit 3"), dos::kDeviceWriteFault);
  EXPECT_EQ(PrintTwoLines("|exec cat >/dev/full"), dos::kDeviceWriteFault);
  EXPECT_EQ(PrintTwoLines(fx.Host("no/such/dir/file").c_str()), dos::kDriveNotReady);
  std::string path = getenv("PATH");
  setenv("PATH", fx.Root.c_str(), 1);  // no lp installed
  EXPECT_EQ(PrintTwoLines(nullptr, "Prn"), dos::kDriveNotReady);
  setenv("PATH", path.c_str(), 1);
}

// A FIFO as the printer file: with nobody reading it the device is not
// ready (the open used to wait for a reader for good); with a reader, lines
// far beyond the pipe's buffer all arrive, the writes waiting for it.
TEST(DosProcess, APrinterFifoWithNoReaderIsNotReady) {
  DosFixture fx;
  const std::string fifo = fx.Host("printer.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(20);  // a hang ends the test as a failure
  EXPECT_EQ(PrintTwoLines(fifo.c_str()), dos::kDriveNotReady);

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
  setenv("AGELIST_PRINTER", fifo.c_str(), 1);
  dos::TextFile t;
  dos::AssignText(t, "PRN");
  dos::RewriteText(t);
  EXPECT_EQ(dos::DosError(), 0);
  // The reader starts once the printer holds the FIFO open: before that a
  // read sees no writer and ends at once.
  std::string got;
  std::thread drain([&] {
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) {
      got.append(buf, static_cast<std::size_t>(n));
      usleep(100);
    }
  });
  const std::string line(1000, 'x');
  int errors = 0;
  for (int i = 0; i < 300; ++i) {
    dos::WriteLn(t, line);
    errors += dos::DosError() != 0 ? 1 : 0;
  }
  dos::CloseText(t);
  errors += dos::DosError() != 0 ? 1 : 0;
  unsetenv("AGELIST_PRINTER");
  drain.join();
  close(reader);
  alarm(0);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(got.size(), 300u * 1002u);
}

// True when process pid has ended (gone, or a zombie nobody reaped yet).
bool Ended(pid_t pid) {
  const std::string stat = support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
}

// The pid a printer command wrote into a file of the fixture, once it is there.
pid_t PidIn(const std::string& path) {
  for (int i = 0; i < 500 && support::ReadFile(path).empty(); ++i) {
    usleep(10000);
  }
  return static_cast<pid_t>(std::atoi(support::ReadFile(path).c_str()));
}

// A printer that takes nothing fails the write after its timeout with "not
// ready", a printer command that does not end after the close is ended, and
// whatever a command leaves running in its group is ended with it: with
// SIGKILL when it ignores SIGTERM.
TEST(DosProcess, APrinterThatTakesNothingFailsInTimeAndNoCommandIsLeftBehind) {
  DosFixture fx;
  const std::string fifo = fx.Host("printer.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never reads
  ASSERT_GE(reader, 0);
  const std::string pid = fx.Host("pid"), bg = fx.Host("bg");
  const std::string hold = "echo $$ > '" + pid + "'; exec sleep 1000";
  struct Case {
    const char* What;
    std::string Printer;
    std::size_t Bytes;
    int WriteError, CloseError;
    bool Straggler;
  };
  const Case cases[] = {
      {"FIFO never read", fifo, 200000, dos::kDriveNotReady, 0, false},
      {"command never reading, more than the pipe", "|" + hold, 200000, dos::kDriveNotReady, 0,
       false},
      {"command never reading, less than the pipe", "|" + hold, 100, 0, dos::kDriveNotReady, false},
      {"command ignoring SIGTERM with a child",
       "|trap '' TERM; sleep 1000 & echo $! > '" + bg + "'; echo $$ > '" + pid + "'; wait", 100, 0,
       dos::kDriveNotReady, true},
      {"command that ends, leaving a child",
       "|echo $$ > '" + pid + "'; sleep 1000 & echo $! > '" + bg + "'; exec cat >/dev/null", 100, 0,
       0, true},
  };
  setenv("AGELIST_PRINTER_TIMEOUT", "0.3", 1);
  alarm(60);  // a hang ends the test as a failure
  for (const Case& c : cases) {
    unlink(pid.c_str());
    unlink(bg.c_str());
    setenv("AGELIST_PRINTER", c.Printer.c_str(), 1);
    dos::File prn;
    dos::Assign(prn, "PRN");
    dos::Rewrite(prn, 1);
    ASSERT_EQ(dos::DosError(), 0) << c.What;
    const std::string bytes(c.Bytes, 'x');
    uint32_t done = 0;
    dos::BlockWrite(prn, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
    EXPECT_EQ(dos::DosError(), c.WriteError) << c.What;
    EXPECT_EQ(done == bytes.size(), c.WriteError == 0) << c.What << ": " << done;
    const pid_t command = c.Printer[0] == '|' ? PidIn(pid) : 0;
    const pid_t child = c.Straggler ? PidIn(bg) : 0;
    dos::Close(prn);
    EXPECT_EQ(dos::DosError(), c.CloseError) << c.What;
    for (pid_t p : {command, child}) {
      if (p > 0) {
        for (int i = 0; i < 300 && !Ended(p); ++i) {
          usleep(10000);  // a grandchild ends once its new parent notices
        }
        EXPECT_TRUE(Ended(p)) << c.What << ": " << p << " still runs";
      }
    }
  }
  alarm(0);
  unsetenv("AGELIST_PRINTER");
  unsetenv("AGELIST_PRINTER_TIMEOUT");
  close(reader);
}

TEST(DosProcess, CdFileHoldsThePlainHostPath) {
  DosFixture fx;
  std::string hostile = "odd $(touch x) 'q' \\ -n \xff\n";
  fx.Dir(hostile);
  std::string cdFile = fx.Host("cd.out");
  setenv("AGELIST_CD_FILE", cdFile.c_str(), 1);
  std::vector<std::string> listed = DosFixture::List("D:\\*.*", dos::kDirectory);
  ASSERT_EQ(listed.size(), 1u);
  symlink("elsewhere", cdFile.c_str());  // a link at that name is replaced
  EXPECT_EQ(dos::WriteCdFile("D:\\" + listed[0]), "");
  EXPECT_EQ(fx.Read("cd.out"), fx.Host(hostile));
  EXPECT_FALSE(fx.Exists("elsewhere"));
  unsetenv("AGELIST_CD_FILE");
  EXPECT_EQ(dos::WriteCdFile("D:\\"), "");  // unset: nothing written
  EXPECT_EQ(fx.Read("cd.out"), fx.Host(hostile));
}

TEST(DosProcess, CdFileKeepsWhatIsNotARegularFileAndSaysWhenItCannotWrite) {
  DosFixture fx;
  fx.Dir("target dir");
  const std::vector<std::string> listed = DosFixture::List("D:\\*.*", dos::kDirectory);
  ASSERT_EQ(listed.size(), 1u);
  const std::string dosDir = "D:\\" + listed[0];
  const std::string want = fx.Host("target dir");
  struct Case {
    const char* What;
    std::string Name;
    void (*Make)(const std::string& path);
    const char* Failure;  // part of the message, or nullptr when written
  };
  const std::string longName(250, 'n');
  const Case kCases[] = {
      {"a name of 250 characters", longName, [](const std::string&) {}, nullptr},
      {"a regular file", "cd.out", [](const std::string& p) { close(creat(p.c_str(), 0644)); },
       nullptr},
      {"a FIFO nobody reads", "fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); },
       "nobody reads the FIFO"},
      {"a directory", "dir", [](const std::string& p) { mkdir(p.c_str(), 0755); },
       "is a directory"},
      {"a missing directory", "no/such", [](const std::string&) {}, "No such file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    const std::string target = fx.Host(c.Name);
    c.Make(target);
    struct stat before {};
    lstat(target.c_str(), &before);
    setenv("AGELIST_CD_FILE", target.c_str(), 1);
    const std::string failure = dos::WriteCdFile(dosDir);
    if (c.Failure == nullptr) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(fx.Read(c.Name), want);
    } else {
      EXPECT_NE(failure.find(c.Failure), std::string::npos) << failure;
      EXPECT_NE(failure.find(target), std::string::npos) << failure;
      struct stat after {};
      lstat(target.c_str(), &after);
      EXPECT_EQ(after.st_ino, before.st_ino) << "left as it was";
    }
  }
  unsetenv("AGELIST_CD_FILE");
  for (const auto& e : std::filesystem::directory_iterator(fx.Root)) {
    EXPECT_EQ(e.path().filename().string().rfind(".agelist", 0), std::string::npos)
        << "temporary left: " << e.path();
  }
}

TEST(DosProcess, CdFileWritesAFifoWithAReaderAndADeviceInPlace) {
  DosFixture fx;
  fx.Dir("sub");
  (void)DosFixture::List("D:\\*.*", dos::kDirectory);
  const std::string fifo = fx.Host("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  setenv("AGELIST_CD_FILE", fifo.c_str(), 1);
  EXPECT_EQ(dos::WriteCdFile("D:\\SUB"), "");
  char buf[4096] = {};
  const ssize_t n = read(reader, buf, sizeof buf);
  close(reader);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), fx.Host("sub"));
  // A character device of our own (the null device's numbers): written to,
  // never replaced by a regular file.
  const std::string dev = fx.Host("null");
  if (mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    unsetenv("AGELIST_CD_FILE");
    GTEST_SKIP() << "cannot make a device node here";
  }
  setenv("AGELIST_CD_FILE", dev.c_str(), 1);
  EXPECT_EQ(dos::WriteCdFile("D:\\SUB"), "");
  struct stat st {};
  ASSERT_EQ(lstat(dev.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  unsetenv("AGELIST_CD_FILE");
}

// Started with standard error closed, the program keeps the number taken:
// writes to it still fail as the user meant, and a file opened later gets
// another number instead of receiving the messages meant for standard error.
TEST(DosProcess, AClosedStandardHandleStaysClosedAndIsNotTakenByAFile) {
  const int saved = dup(2);
  ASSERT_GE(saved, 0);
  struct stat outBefore {};
  ASSERT_EQ(fstat(1, &outBefore), 0);
  close(2);
  dos::host::HoldClosedStandardHandles();
  const bool held = fcntl(2, F_GETFD) != -1;
  errno = 0;
  const bool wrote = write(2, "x", 1) == 1;
  const int writeError = errno;
  const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
  struct stat outAfter {};
  const bool outSame = fstat(1, &outAfter) == 0 && outAfter.st_ino == outBefore.st_ino &&
                       outAfter.st_dev == outBefore.st_dev;
  dup2(saved, 2);
  close(saved);
  if (next >= 0) {
    close(next);
  }
  EXPECT_TRUE(held);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(writeError, EBADF);
  EXPECT_NE(next, 2);
  EXPECT_TRUE(outSame) << "an open handle is left as it is";
}

}  // namespace
