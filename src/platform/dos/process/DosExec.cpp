// Running a child program, as DOS function 4B00h does: the caller waits
// until the child ends, and the child inherits the standard handles, the
// environment and the current directory. On Linux the child is started with
// posix_spawn (no fork of a process that may hold threads), with every
// signal at its default action and none blocked, whatever the program itself
// ignores; its environment carries AGELIST_LEVEL, one more than the
// program's own, so a prompt can tell that it runs inside AgeList. The
// command interpreter is COMSPEC, else SHELL, else /bin/sh. Ctrl-Break and
// Ctrl-C (SIGINT and SIGQUIT from the terminal or from outside) can be
// ignored while a child runs, as DOS programs point int 1Bh and int 23h at
// an empty routine. When the program ends by a signal while the child runs,
// the child is hung up first (HangUpChild), so no interpreter is left behind
// sharing the terminal with the user's own shell.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

extern char** environ;

namespace dos {
namespace {

constexpr const char* kLevelName = "AGELIST_LEVEL";
// How long an ending program waits for its hung-up child: 100 steps of 10 ms.
constexpr int kHangUpWaitSteps = 100;

struct sigaction savedInt {};
struct sigaction savedQuit {};
bool breakIgnored = false;
// The child Exec waits for, until it has ended (0: none). Cleared before the
// child is reaped, so its number is never signalled after it may be reused.
std::atomic<pid_t> runningChild{0};

// The program's environment with AGELIST_LEVEL set one above its own value
// (0 when it is absent or not a number).
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  long level = 0;
  const std::string prefix = std::string(kLevelName) + "=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) == 0) {
      char* end = nullptr;
      long v = std::strtol(*e + prefix.size(), &end, 10);
      level = end != *e + prefix.size() && *end == 0 && v >= 0 && v < 1000000 ? v : 0;
      continue;
    }
    env.emplace_back(*e);
  }
  env.push_back(prefix + std::to_string(level + 1));
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& t : texts) {
    out.push_back(t.data());
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string CommandInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::string v = GetEnv(name);
    if (!v.empty()) {
      return v;
    }
  }
  return "/bin/sh";
}

void Exec(std::string_view program, const std::vector<std::string>& args) {
  if (program.empty()) {
    SetDosError(kFileNotFound);
    return;
  }
  StopWorkers();  // no helper thread while a child starts
  std::vector<std::string> argv{std::string(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // A name without "/" is looked up on PATH, as the host's shells do.
  const bool search = argv[0].find('/') == std::string::npos;
  int err = search ? posix_spawnp(&pid, argv[0].c_str(), nullptr, &attr, argp.data(), envp.data())
                   : posix_spawn(&pid, argv[0].c_str(), nullptr, &attr, argp.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    SetDosError(err == EAGAIN || err == ENOMEM ? kNotEnoughMemory : host::ErrnoToDos(err));
    return;
  }
  runningChild.store(pid);
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  runningChild.store(0);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  SetDosError(0);  // how the child ended is not looked at
}

namespace host {

void HangUpChild() {
  const pid_t pid = runningChild.load();
  if (pid <= 0) {
    return;
  }
  const pid_t group = getpgid(pid);
  const pid_t own = getpgrp();
  pid_t target = pid;
  if (group > 0 && group != own) {
    target = -group;
  } else if (own == getpid()) {
    target = -own;  // blocked here: the program ends by its own signal
  }
  // A child stopped on the terminal acts on the hang-up only once it is
  // continued, as the kernel continues a hung-up terminal's stopped groups.
  // The child ends before the terminal is taken back: a shell putting its
  // terminal modes back on the way out would otherwise find the terminal
  // another group's, stop there, and stay stopped once the program is gone.
  // An interactive shell can miss a hang-up that comes while it prepares
  // its next line, so it is sent again every tenth of a second meanwhile.
  const timespec step{0, 10 * 1000 * 1000};
  for (int i = 0; i < kHangUpWaitSteps; ++i) {
    if (i % 10 == 0) {
      kill(target, SIGHUP);
      kill(target, SIGCONT);
    }
    nanosleep(&step, nullptr);
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 ||
        info.si_pid == pid) {
      return;
    }
  }
}

}  // namespace host

void IgnoreBreak(bool on) {
  if (on == breakIgnored) {
    return;
  }
  breakIgnored = on;
  if (on) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &savedInt);
    sigaction(SIGQUIT, &ign, &savedQuit);
  } else {
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
  }
}

uint64_t SystemMemAvail() {
  std::ifstream in("/proc/meminfo");
  std::string name;
  uint64_t kb = 0;
  std::string unit;
  while (in >> name >> kb) {
    std::getline(in, unit);
    if (name == "MemAvailable:") {
      return kb * 1024;
    }
  }
  return 0;
}

}  // namespace dos
