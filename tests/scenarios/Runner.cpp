// The child: fixture mapped as drive D: (AGELIST_DRIVES, appended to any
// value the scenario sets), TZ=UTC, the scenario's environment, the start
// directory, the headless backend with the keys; then AgeListMain. The
// screen is sent to the parent through a pipe when the program asks for a
// key with the queue empty (the child then ends) or when it ends by itself.
#include "Runner.hpp"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/AgeList.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "support/TempDrive.hpp"

namespace scn {

namespace {

constexpr int kTimeoutMs = 10000;

// The shell function offered to set-up lines: mkfile NAME SIZE ["DATE TIME"].
constexpr const char* kMkfile =
    "mkfile() {\n"
    "  head -c \"$2\" /dev/zero | tr '\\0' x > \"$1\"\n"
    "  if [ -n \"$3\" ]; then touch -d \"$3\" \"$1\"; fi\n"
    "}\n";

// Variables of the platform that a scenario must set itself to have.
constexpr const char* kCleared[] = {"AGELIST_MEMORY",  "AGELIST_DRIVES", "AGELIST_PRINTER",
                                    "AGELIST_CD_FILE", "COMSPEC",        "NO_COLOR"};

int captureFd = -1;
bool captured = false;

// Sends kind ('W' waited for a key, 'E' ended) and the screen, once.
void Capture(char kind) {
  if (captured) {
    return;
  }
  captured = true;
  std::string record(1, kind);
  record.append(reinterpret_cast<const char*>(scr::VideoMemory), scr::kScreenBytes);
  record += scr::ScreenText();
  for (std::size_t at = 0; at < record.size();) {
    const ssize_t n = write(captureFd, record.data() + at, record.size() - at);
    if (n <= 0) {
      break;
    }
    at += static_cast<std::size_t>(n);
  }
}

void CaptureAtExit() {
  Capture('E');
  std::fflush(stdout);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void RemoveTree(const std::string& dir) {
  nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Runs shell lines with sh -e in the fixture; "" or what they printed.
std::string RunShell(const std::vector<std::string>& lines, const std::string& root,
                     const std::string& work) {
  if (lines.empty()) {
    return "";
  }
  std::string script = kMkfile;
  for (const std::string& line : lines) {
    script += line + "\n";
  }
  const std::string log = work + "/shell.log";
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    if (chdir(root.c_str()) != 0) {
      _exit(126);
    }
    setenv("TZ", "UTC", 1);
    execl("/bin/sh", "sh", "-e", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return "";
  }
  const std::string output = support::ReadFile(log);
  return output.empty() ? "(no output)\n" : output;
}

// Drops root for the program: the fixture becomes reachable, and the
// files in it keep the owners and modes the set-up gave them.
bool BecomeNobody(const std::string& work, const std::string& root) {
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) {
    return true;  // already an ordinary user
  }
  return chmod(work.c_str(), 0755) == 0 && chmod(root.c_str(), 0755) == 0 &&
         setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

[[noreturn]] void RunChild(const Scenario& s, const std::string& root, const std::string& work,
                           int fd) {
  captureFd = fd;
  const int out = open((work + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open((work + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  const int nul = open("/dev/null", O_RDONLY);
  dup2(nul, STDIN_FILENO);
  for (const char* name : kCleared) {
    unsetenv(name);
  }
  setenv("TZ", "UTC", 1);
  tzset();
  for (const std::string& e : s.Env) {
    const std::size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  const char* drives = std::getenv("AGELIST_DRIVES");
  const std::string mapped =
      (drives != nullptr && *drives ? std::string(drives) + ";" : "") + "D=" + root;
  setenv("AGELIST_DRIVES", mapped.c_str(), 1);
  if (s.FileSizeLimit >= 0) {
    const rlim_t limit = static_cast<rlim_t>(s.FileSizeLimit);
    const struct rlimit lim = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  if (s.AsNobody && !BecomeNobody(work, root)) {
    std::fprintf(stderr, "cannot run as nobody: %s\n", std::strerror(errno));
    _exit(126);
  }
  if (chdir((root + "/" + s.Cwd).c_str()) != 0) {
    std::fprintf(stderr, "cwd %s: %s\n", s.Cwd.c_str(), std::strerror(errno));
    _exit(126);
  }
  // NO_COLOR makes the machine a monochrome one, as it does on the terminal.
  const char* noColour = std::getenv("NO_COLOR");
  scr::UseHeadless(noColour != nullptr && *noColour != '\0');
  support::Push(KeysFor(s, root));
  scr::SetKeyWaitHook([] {
    Capture('W');
    std::fflush(stdout);
    _exit(0);
  });
  scr::SetScreenEndHook([] { Capture('E'); });
  std::atexit(CaptureAtExit);
  std::vector<std::string> args = {"agelist"};
  args.insert(args.end(), s.Args.begin(), s.Args.end());
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::exit(AgeListMain(static_cast<int>(args.size()), argv.data()));
}

// Reads the capture record until the child ends or the time is up.
bool Collect(int fd, pid_t pid, Outcome& o, int& status) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      o.Error = "the program did not finish within 10 s";
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buf[8192];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      break;  // the child has closed its end: it has ended
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  waitpid(pid, &status, 0);
  if (got.size() < 1 + 4000) {
    o.Error = "no screen came back from the program";
    return false;
  }
  o.Ended = got[0] == 'E';
  std::memcpy(o.Video, got.data() + 1, 4000);
  for (std::size_t at = 1 + 4000; at < got.size();) {
    const std::size_t end = got.find('\n', at);
    o.Rows.push_back(got.substr(at, end - at));
    at = end == std::string::npos ? got.size() : end + 1;
  }
  if (o.Rows.size() != 25) {
    o.Error = "the screen's text came back incomplete";
    return false;
  }
  return true;
}

}  // namespace

Outcome Run(const Scenario& s) {
  Outcome o;
  char tmpl[] = "/tmp/agelist-scn-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    o.Error = "mkdtemp failed";
    return o;
  }
  const std::string work = tmpl;
  const std::string root = work + "/root";
  mkdir(root.c_str(), 0700);
  o.Error = RunShell(s.Setup, root, work);
  if (!o.Error.empty()) {
    o.Error = "setup failed:\n" + o.Error;
  } else {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      o.Error = "pipe failed";
    } else {
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        close(pipeFds[0]);
        RunChild(s, root, work, pipeFds[1]);
      }
      close(pipeFds[1]);
      int status = 0;
      o.Ran = Collect(pipeFds[0], pid, o, status);
      close(pipeFds[0]);
      if (o.Ran && o.Ended) {
        o.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      o.Stdout = support::ReadFile(work + "/stdout");
      o.Stderr = support::ReadFile(work + "/stderr");
      if (o.Ran) {
        o.CheckFailure = RunShell(s.Check, root, work);
      }
    }
  }
  RemoveTree(work);
  return o;
}

}  // namespace scn
