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
// write error (101); a FIFO with no reader is not ready (152). SIGPIPE and
// SIGXFSZ are ignored.
//
// A printer never holds the program: the descriptor is non-blocking, and a
// write waits while the printer takes nothing for at most the printer
// timeout (AGELIST_PRINTER_TIMEOUT seconds, default 10), then fails with
// "not ready" (152) so the caller can ask whether to go on; Esc pressed
// meanwhile gives the write up (kPrinterStopped). The close waits the same
// time, with Esc too, for the command to end.
//
// A printer command never outlives its printing or the program: it runs as
// the leader of a process group of its own, and when it is given up (the
// last write failed, or it did not end in time after the close) or the
// program ends by a signal, the group gets SIGTERM, then SIGKILL after 2
// seconds. Whatever it left running in its group after a normal end gets the
// same. The commands are kept in a fixed table the signal path reads
// without allocating.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "DosHost.hpp"
#include "ScreenState.hpp"
#include "platform/Dos.hpp"

extern char** environ;

namespace dos::host {
namespace {

constexpr int64_t kDefaultTimeoutMs = 10000;
constexpr int64_t kKillGraceMs = 2000;
constexpr int kPollSliceMs = 20;

// One printer command. State: 0 free, 1 being filled, 2 live.
struct CommandSlot {
  std::atomic<int> State{0};
  int Fd = -1;                         // the pipe's write end
  pid_t Pid = 0;                       // the command, leader of its own process group
  bool Failed = false;                 // the last write to it failed: it is given up at the close
  std::atomic<bool> Signalled{false};  // sent SIGTERM by the signal path
};

constexpr int kCommandSlots = 4;
CommandSlot commands[kCommandSlots];
int64_t timeoutMs = kDefaultTimeoutMs;  // read when the printer is opened

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// The printer timeout in milliseconds: AGELIST_PRINTER_TIMEOUT in seconds
// (fractions allowed), else 10 seconds.
int64_t TimeoutMs() {
  const char* v = std::getenv("AGELIST_PRINTER_TIMEOUT");
  if (v == nullptr || *v == 0) {
    return kDefaultTimeoutMs;
  }
  char* end = nullptr;
  const double seconds = std::strtod(v, &end);
  if (end == v || *end != 0 || !(seconds > 0) || seconds > 86400) {
    return kDefaultTimeoutMs;
  }
  return static_cast<int64_t>(seconds * 1000 + 0.5);
}

// Esc pressed on the full screen while the printer waits: taken, and true.
// Before the full screen (and while a child has the terminal) there is no
// keyboard to ask.
bool StopAsked() {
  const scr::ScreenState& s = scr::State();
  return s.FullScreen && !s.Suspended && scr::EscapeWaiting();
}

CommandSlot* SlotOf(int fd) {
  for (CommandSlot& s : commands) {
    if (s.State.load() == 2 && s.Fd == fd) {
      return &s;
    }
  }
  return nullptr;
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
  CommandSlot* slot = nullptr;
  for (CommandSlot& s : commands) {
    int free = 0;
    if (s.State.compare_exchange_strong(free, 1)) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr) {
    return -1;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    slot->State.store(0);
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
  posix_spawnattr_setpgroup(&attr, 0);  // a group of its own, ended as one
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string sh = "/bin/sh", dashC = "-c", cmd = command;
  char* argv[] = {sh.data(), dashC.data(), cmd.data(), nullptr};
  pid_t pid = 0;
  StopWorkers();  // no helper thread runs while a child starts
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[0]);
  if (rc != 0 || fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK) != 0) {
    close(fds[1]);
    if (rc == 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    slot->State.store(0);
    return -1;
  }
  slot->Fd = fds[1];
  slot->Pid = pid;
  slot->Failed = false;
  slot->Signalled.store(false);
  slot->State.store(2);
  return fds[1];
}

// Waits up to ms for the command to end (reaping it); with stop, Esc ends
// the wait too (stopped set). True when it ended, with its status. The wait
// wakes as the command ends (a pidfd), else it looks in short slices.
bool WaitCommand(pid_t pid, int64_t ms, bool stop, int& status, bool* stopped) {
  const int64_t deadline = NowMs() + ms;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) {
      ended = true;
      break;
    }
    if (stop && StopAsked()) {
      *stopped = true;
      break;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      break;
    }
    const int slice = static_cast<int>(left < kPollSliceMs ? left : kPollSliceMs);
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, slice);
    } else {
      SleepMs(slice);
    }
  }
  if (pidfd >= 0) {
    close(pidfd);
  }
  return ended;
}

// Waits up to the grace time for the process group to empty, then kills
// what is left of it. The leader is reaped already.
void EndGroup(pid_t group, int64_t deadline) {
  while (kill(-group, 0) == 0 && NowMs() < deadline) {
    SleepMs(kPollSliceMs);
  }
  kill(-group, SIGKILL);
}

// Ends a printer command: unless it is given up, waits up to the printer
// timeout for it to end by itself (Esc ends the wait); then SIGTERM to its
// group, SIGKILL after 2 seconds. The DOS error of the close: 0 when it
// ended by itself with status 0, 160 when it ended otherwise, 152 when it
// had to be ended, kPrinterStopped after Esc; 0 for a command given up.
int FinishCommand(CommandSlot& s) {
  const pid_t pid = s.Pid;
  int status = 0;
  bool stopped = false;
  int error = 0;
  bool ended = !s.Failed && WaitCommand(pid, timeoutMs, true, status, &stopped);
  if (ended) {
    error = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kDeviceWriteFault;
  } else {
    error = s.Failed ? 0 : stopped ? kPrinterStopped : kDriveNotReady;
    kill(-pid, SIGTERM);
    if (!WaitCommand(pid, kKillGraceMs, false, status, nullptr)) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // Whatever it started in its group goes with it.
  if (kill(-pid, SIGTERM) == 0) {
    EndGroup(pid, NowMs() + kKillGraceMs);
  }
  s.State.store(0);
  return error;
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
  timeoutMs = TimeoutMs();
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
    // Opened without waiting, and kept so: a FIFO that nobody reads would
    // hold the open (and the whole screen) for good; it is a printer not
    // ready. Writes then wait as they do for any slow printer.
    fd = open(setting.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
              0666);
  }
  SetDosError(fd < 0 ? kDriveNotReady : 0);
  return fd;
}

int WritePrinter(int fd, const char* buf, std::size_t count, std::size_t& done) {
  CommandSlot* slot = SlotOf(fd);
  done = 0;
  int64_t deadline = 0;  // set when the printer first takes nothing
  int error = 0;
  while (done < count) {
    const ssize_t n = write(fd, buf + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = 0;  // the printer took something: a new wait
      continue;
    }
    const int err = n < 0 ? errno : ENOSPC;
    if (err == EINTR) {
      continue;
    }
    if (err != EAGAIN && err != EWOULDBLOCK) {
      const bool full = err == ENOSPC || err == EDQUOT || err == EFBIG;
      error = slot != nullptr || !full ? kDeviceWriteFault : ErrnoToDos(err, true);
      break;
    }
    if (StopAsked()) {
      error = kPrinterStopped;
      break;
    }
    const int64_t now = NowMs();
    if (deadline == 0) {
      deadline = now + timeoutMs;
    }
    const int64_t left = deadline - now;
    if (left <= 0) {
      error = kDriveNotReady;
      break;
    }
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left < kPollSliceMs ? left : kPollSliceMs));
  }
  if (slot != nullptr) {
    slot->Failed = error != 0;
  }
  return error;
}

int ClosePrinter(int fd) {
  int error = close(fd) == 0 ? 0 : kDeviceWriteFault;
  CommandSlot* slot = SlotOf(fd);
  if (slot == nullptr) {
    return error;
  }
  const int ended = FinishCommand(*slot);
  return ended != 0 ? ended : error;
}

void StopPrinterCommands() {
  for (CommandSlot& s : commands) {
    if (s.State.load() == 2 && !s.Signalled.exchange(true)) {
      kill(-s.Pid, SIGTERM);
    }
  }
}

void KillPrinterCommands() {
  const int64_t deadline = NowMs() + kKillGraceMs;
  for (;;) {
    bool left = false;
    for (CommandSlot& s : commands) {
      if (s.State.load() == 2 && s.Signalled.load()) {
        waitpid(s.Pid, nullptr, WNOHANG);  // a leader that ended leaves the group
        left = left || kill(-s.Pid, 0) == 0;
      }
    }
    if (!left || NowMs() >= deadline) {
      break;
    }
    SleepMs(kPollSliceMs);
  }
  for (CommandSlot& s : commands) {
    if (s.State.load() == 2 && s.Signalled.load()) {
      kill(-s.Pid, SIGKILL);
      waitpid(s.Pid, nullptr, WNOHANG);
    }
  }
}

}  // namespace dos::host
