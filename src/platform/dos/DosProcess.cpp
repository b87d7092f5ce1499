// The process side of DOS: the environment, the command line, program end
// with an exit code, and leaving a directory for the parent shell. Program
// end runs the exit hooks (the screen gives the terminal back there) in
// reverse order of registration, once, whichever way the program ends: Halt,
// SIGTERM, SIGHUP, or a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), after which the signal is raised again with its default action.
// SIGINT keeps its default: in full screen Ctrl-C arrives as a key. SIGPIPE
// is ignored, so a printer command that stops reading is a write error, and
// so is SIGXFSZ, so a write past the file-size limit is one too.
// A process cannot change its parent's directory: when AGELIST_CD_FILE names
// a file, WriteCdFile puts the host path of the directory into it as plain
// bytes with no newline and nothing else, through a temporary file in the
// same directory renamed over it (so a link at that name is replaced, never
// followed).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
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

void OnFatalSignal(int sig) {
  RunExitHooks();
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallSignals() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  host::IgnoreSigPipe();
  signal(SIGXFSZ, SIG_IGN);  // a file-size limit is an ordinary write error
  struct sigaction sa = {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(sig, &sa, nullptr);
  }
}

bool WriteAll(int fd, const std::string& data) {
  size_t put = 0;
  while (put < data.size()) {
    ssize_t n = write(fd, data.data() + put, data.size() - put);
    if (n <= 0) {
      return false;
    }
    put += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string GetEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v != nullptr ? v : "";
}

void SetCommandLine(int argc, char** argv) {
  InstallSignals();
  Args().assign(argv, argv + argc);
}

int ParamCount() {
  return Args().empty() ? 0 : static_cast<int>(Args().size()) - 1;
}

std::string ParamStr(int i) {
  return i >= 0 && i < static_cast<int>(Args().size()) ? Args()[static_cast<size_t>(i)] : "";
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
  RunExitHooks();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(code);
}

void WriteCdFile(std::string_view dosDir) {
  std::string target = GetEnv("AGELIST_CD_FILE");
  if (target.empty()) {
    return;
  }
  std::string path = HostPath(dosDir);
  if (path.empty()) {
    return;  // the error stays pending
  }
  std::string temp = target + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    host::FailErrno(errno, true);
    return;
  }
  bool ok = WriteAll(fd, path);
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
    err = ok ? errno : err;
    unlink(temp.c_str());
    host::FailErrno(err, true);
    return;
  }
  SetDosError(0);
}

}  // namespace dos
