// The process side of DOS: the environment, the command line, and program
// end with an exit code (the cd file is in DosCdFile.cpp). Program
// end runs the exit hooks (the screen gives the terminal back there) in
// reverse order of registration, once, whichever way the program ends: Halt,
// or any signal whose default action ends the process (SIGTERM, SIGHUP,
// SIGINT and SIGQUIT from outside, SIGUSR1, SIGALRM, a crash signal, ...),
// after which the program's registered temporary files are removed and the
// signal is raised again with its default action, so the process ends with
// the signal's usual status. Before the hooks, a child program that is
// running is hung up and every printer command is sent SIGTERM; before the
// signal is raised again, a printer command still there after 2 seconds is
// killed. In full screen Ctrl-C arrives as a key, not a
// signal. SIGPIPE and SIGXFSZ are ignored, so a printer command that stops
// reading or a file-size limit is a write error.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

constexpr int kMaxHooks = 16;
void (*hooks[kMaxHooks])() = {};
std::atomic<int> hookCount{0};
std::atomic<bool> hooksRan{false};

std::vector<std::string>& Args() {
  static auto* args = new std::vector<std::string>();
  return *args;
}

void RunExitHooks() {
  if (hooksRan.exchange(true)) {
    return;
  }
  for (int i = hookCount.load() - 1; i >= 0; --i) {
    hooks[i]();
  }
}

std::atomic<pid_t> ownerPid{0};  // the process the hooks and temporary files belong to
std::atomic<bool> endingBySignal{false};

// Every signal whose default action ends the process. SIGPIPE and SIGXFSZ
// are ignored instead: a reader that stops or a file-size limit is then an
// ordinary write error.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void OnEndingSignal(int sig) {
  // A child between fork and exec inherits the handler: it owns neither the
  // terminal state nor the temporary files.
  if (getpid() == ownerPid) {
    endingBySignal = true;
    host::HangUpChild();
    host::StopPrinterCommands();
    RunExitHooks();
    host::RemoveTempFiles();
    host::KillPrinterCommands();
  }
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
}

void RemoveTempFilesAtExit() {
  if (getpid() == ownerPid) {
    host::RemoveTempFiles();
  }
}

// Installs the handlers once; the process calling it owns the ending paths
// (a forked copy that runs the program calls it again).
void InstallSignals() {
  static bool installed = false;
  ownerPid = getpid();
  if (installed) {
    return;
  }
  installed = true;
  host::IgnoreSigPipe();
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa = {};
  sa.sa_handler = OnEndingSignal;
  sigfillset(&sa.sa_mask);  // one ending at a time
  auto install = [&](int sig) {
    struct sigaction old = {};
    // A signal ignored by whoever started the program stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      return;
    }
    sigaction(sig, &sa, nullptr);
  };
  for (int sig : kEndingSignals) {
    install(sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    install(sig);
  }
  std::atexit(RemoveTempFilesAtExit);
}

}  // namespace

std::string GetEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v != nullptr ? v : "";
}

void SetCommandLine(int argc, char** argv) {
  host::HoldClosedStandardHandles();
  InstallSignals();
  Args().assign(argv, argv + argc);
}

int ParamCount() {
  return Args().empty() ? 0 : static_cast<int>(Args().size()) - 1;
}

std::string ParamStr(int i) {
  return i >= 0 && i < static_cast<int>(Args().size()) ? Args()[static_cast<size_t>(i)] : "";
}

bool EndingBySignal() {
  return endingBySignal;
}

void AddExitHook(void (*hook)()) {
  InstallSignals();
  int n = hookCount.load();
  if (n < kMaxHooks) {
    hooks[n] = hook;
    hookCount.store(n + 1);
  }
}

void Halt(int code) {
  host::StopPrinterCommands();
  RunExitHooks();
  host::RemoveTempFiles();
  host::KillPrinterCommands();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(code);
}

void host::HoldClosedStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // open() takes the lowest free number, which is this one: the lower
    // handles are open by now. A placeholder the child programs see closed.
    const int held = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held != fd && held >= 0) {
      close(held);
    }
  }
}

}  // namespace dos
