// The printer device. DOS programs print by writing to the device names
// "PRN" or "LPT1"; here the device is what AGELIST_PRINTER names: "|command
// args" pipes the output into a command run by /bin/sh -c (the setting is
// the user's own command line; running it is the point), anything else is a
// host file the output is appended to. Unset, the device is `lp` when it is
// installed; otherwise (and for "|" with no command) opening the device fails
// with "drive not ready" (152), so the caller's retry question appears. The
// command's standard output and error go to /dev/null (they would break the
// full screen); a command that ends with a non-zero status, or stops
// reading, is a device write fault (160) on the write or the close, never a
// success; a printer file on a full disk (or past the file-size limit) is a
// write error (101); a FIFO with no reader is not ready (152). SIGPIPE and SIGXFSZ are ignored.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

extern char** environ;

namespace dos::host {
namespace {

std::unordered_map<int, pid_t>& Children() {
  static auto* children = new std::unordered_map<int, pid_t>();  // write end -> command
  return *children;
}

bool OnPath(const std::string& prog) {
  const char* path = std::getenv("PATH");
  std::string p = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t pos = 0; pos <= p.size();) {
    size_t end = p.find(':', pos);
    end = end == std::string::npos ? p.size() : end;
    std::string dir = p.substr(pos, end - pos);
    if (!dir.empty() && access((dir + "/" + prog).c_str(), X_OK) == 0) {
      return true;
    }
    pos = end + 1;
  }
  return false;
}

int StartCommand(const std::string& command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
    sigaddset(&defaults, sig);
  }
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string sh = "/bin/sh", dashC = "-c", cmd = command;
  char* argv[] = {sh.data(), dashC.data(), cmd.data(), nullptr};
  pid_t pid = 0;
  StopWorkers();  // no helper thread runs while a child starts
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return -1;
  }
  Children()[fds[1]] = pid;
  return fds[1];
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void IgnoreSigPipe() {
  static bool done = false;
  if (!done) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);  // a write past the file-size limit fails with EFBIG
    done = true;
  }
}

bool IsPrinterName(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  std::string up;
  for (char c : last) {
    up += Upper(c);
  }
  return up == "PRN" || up == "LPT1";
}

int OpenPrinter() {
  IgnoreSigPipe();
  const char* env = std::getenv("AGELIST_PRINTER");
  std::string setting = env != nullptr ? env : "";
  if (setting.empty() && OnPath("lp")) {
    setting = "|lp";
  }
  int fd = -1;
  if (!setting.empty() && setting[0] == '|') {
    // "|" with no command names no printer at all.
    const std::string command = setting.substr(1);
    if (command.find_first_not_of(" \t") != std::string::npos) {
      fd = StartCommand(command);
    }
  } else if (!setting.empty()) {
    // Opened without waiting: a FIFO that nobody reads would hold the
    // open (and the whole screen) for good; it is a printer not ready.
    // Writes then wait as they do for any slow printer.
    fd = open(setting.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
              0666);
    if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      close(fd);
      fd = -1;
    }
  }
  SetDosError(fd < 0 ? kDriveNotReady : 0);
  return fd;
}

bool IsPrinterCommand(int fd) {
  return Children().count(fd) != 0;
}

int ClosePrinter(int fd) {
  int error = close(fd) == 0 ? 0 : kDeviceWriteFault;
  auto it = Children().find(fd);
  if (it == Children().end()) {
    return error;
  }
  pid_t pid = it->second;
  Children().erase(it);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    error = kDeviceWriteFault;
  }
  return error;
}

}  // namespace dos::host
