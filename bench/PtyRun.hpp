// A program run in an 80 x 25 pseudo-terminal, as a user starts it: its
// output is read as it comes, keys are sent, and its time, CPU and peak
// memory are read from /proc while it waits for a key, or exactly from
// wait4 once it is ended (KillAndReap). The first complete
// frame is the last output before the program falls quiet (as every full-
// screen program waits for a key once its screen is drawn), optionally only
// once a marker text has been seen.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchUtil.hpp"

namespace bench {

class PtyRun {
 public:
  // Starts argv in dir with the extra environment; false when it cannot.
  bool Start(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::string>& env = {}) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    Started = Now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
      return false;
    }
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) {
        _exit(126);
      }
      setenv("PWD", dir.c_str(), 1);  // shells and file managers start in $PWD
      setenv("TERM", "xterm-256color", 1);
      for (const std::string& e : env) {
        putenv(const_cast<char*>(e.c_str()));
      }
      std::vector<char*> args;
      for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
      }
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return true;
  }

  // Reads until the output has been quiet for quietMs after the marker was
  // seen (or the first output when the marker is empty), or timeoutMs pass;
  // the time of the last byte before the quiet, from the start, in seconds
  // (negative when the frame never came).
  double FirstFrame(const std::string& marker, int quietMs = 300, int timeoutMs = 60000) {
    double last = -1;
    bool marked = marker.empty();
    const double end = Now() + timeoutMs / 1000.0;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int wait = last >= 0 && marked ? quietMs : 50;
      const int r = poll(&p, 1, wait);
      if (r > 0) {
        char buf[65536];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) {
          return -1;  // ended before drawing a frame
        }
        Output.append(buf, static_cast<std::size_t>(n));
        if (Output.size() > (1u << 20)) {
          Output.erase(0, Output.size() - (1u << 19));
        }
        last = Now();
        marked = marked || Output.find(marker) != std::string::npos;
      } else if (r == 0 && last >= 0 && marked) {
        return last - Started;
      }
      if (Now() > end) {
        return -1;
      }
    }
  }

  // Reads until each marker has appeared, in this order, each after the one
  // before: the texts a program draws last on a complete screen. The time
  // from the start to the read that brought the last of them, in seconds
  // (negative when it ended or timeoutMs passed first).
  double FrameOn(const std::vector<std::string>& markers, int timeoutMs = 60000) {
    std::size_t next = 0, from = 0;  // marker looked for, where in Output it may start
    const double end = Now() + timeoutMs / 1000.0;
    while (next < markers.size()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[65536];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) {
          return -1;
        }
        Output.append(buf, static_cast<std::size_t>(n));
        const double at = Now();
        for (std::size_t hit; next < markers.size() &&
                              (hit = Output.find(markers[next], from)) != std::string::npos;) {
          from = hit + markers[next].size();
          ++next;
        }
        if (next == markers.size()) {
          return at - Started;
        }
        // Keep what a marker split between two reads needs.
        if (Output.size() > (1u << 20)) {
          const std::size_t cut = std::min(from, Output.size() - (1u << 16));
          Output.erase(0, cut);
          from -= cut;
        }
      }
      if (Now() > end) {
        return -1;
      }
    }
    return Now() - Started;
  }

  // Reads until text appears in the output; false after timeoutMs. Calls
  // seen (when given) with the time of each piece of output as it is read.
  bool WaitFor(const std::string& text, int timeoutMs = 60000,
               const std::function<void(double)>& seen = nullptr) {
    const double end = Now() + timeoutMs / 1000.0;
    while (Output.find(text) == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[65536];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) {
          return false;
        }
        if (seen) {
          seen(Now());
        }
        Output.append(buf, static_cast<std::size_t>(n));
      }
      if (Now() > end) {
        return false;
      }
    }
    return true;
  }

  // Reads until no output came for quietMs, or timeoutMs pass (output
  // already read counts as none).
  void WaitQuiet(int quietMs, int timeoutMs = 60000) {
    const double end = Now() + timeoutMs / 1000.0;
    pollfd p{fd_, POLLIN, 0};
    while (Now() < end && poll(&p, 1, quietMs) > 0) {
      char buf[65536];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        return;
      }
      Output.append(buf, static_cast<std::size_t>(n));
    }
  }

  void Send(const std::string& keys) { (void)!write(fd_, keys.data(), keys.size()); }

  // CPU seconds used so far (user + system, all threads).
  double CpuSoFar() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
      return 0;
    }
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
      const std::size_t sp = text.find(' ', at);
      fields.push_back(text.substr(at, sp - at));
      at = sp == std::string::npos ? text.size() : sp + 1;
    }
    // Fields from the state on: utime and stime are the 12th and 13th.
    const double tick = double(sysconf(_SC_CLK_TCK));
    return fields.size() > 12
               ? (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / tick
               : 0;
  }

  // Peak resident memory so far, in bytes.
  long PeakBytes() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmHWM:", 0) == 0) {
        return std::atol(line.c_str() + 6) * 1024;
      }
    }
    return -1;
  }

  // Waits for the end (reading what is left); its wall time from the start
  // and its CPU time. Kills it after timeoutMs.
  Run WaitEnd(int timeoutMs = 120000) {
    const double end = Now() + timeoutMs / 1000.0;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[65536];
        if (read(fd_, buf, sizeof buf) <= 0) {
          break;
        }
      }
      int status = 0;
      rusage u{};
      if (wait4(pid_, &status, WNOHANG, &u) == pid_) {
        pid_ = -1;
        return {Now() - Started, CpuOf(u)};
      }
      if (Now() > end) {
        kill(pid_, SIGKILL);
      }
    }
    int status = 0;
    rusage u{};
    wait4(pid_, &status, 0, &u);
    pid_ = -1;
    return {Now() - Started, CpuOf(u)};
  }

  // Ends a program that has drawn its frame and waits for a key, and reaps
  // it: its CPU time exactly (user + system of every thread, from wait4,
  // which also counts the few milliseconds of giving its memory back) and
  // its peak resident memory in bytes (ru_maxrss). Negative CPU when it
  // cannot be reaped.
  double KillAndReap(long* peakBytes = nullptr) {
    if (pid_ <= 0) {
      return -1;
    }
    kill(pid_, SIGKILL);
    int status = 0;
    rusage u{};
    const pid_t got = wait4(pid_, &status, 0, &u);
    pid_ = -1;
    if (got <= 0) {
      return -1;
    }
    if (peakBytes != nullptr) {
      *peakBytes = u.ru_maxrss * 1024;
    }
    return CpuOf(u);
  }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  ~PtyRun() {
    Kill();
    if (fd_ >= 0) {
      close(fd_);
    }
  }

  std::string Output;  // what the program wrote (the last part when it is long)
  double Started = 0;  // Now() when it was started

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

// F5 over the whole list in a fresh process started in dir: the run from its
// start to "All Files Deleted!", and into fromY the part from the answer Y
// on; wall time negative when a screen never came. listTimeoutMs bounds the
// wait for the first list (long on a slow file system).
inline Run DeleteAllRun(const std::string& agelist, const std::string& dir, const std::string& home,
                        Run& fromY, int listTimeoutMs = 60000) {
  PtyRun run;
  const Run failed{-1, -1};
  if (!run.Start({agelist}, dir, {"HOME=" + home, "LANG=C.UTF-8"}) ||
      !run.WaitFor("Quit", listTimeoutMs)) {
    std::printf("agelist did not show its list\n");
    return failed;
  }
  run.Send("\x1b[15~");  // F5
  if (!run.WaitFor("(Y/N)")) {
    std::printf("no question after F5\n");
    return failed;
  }
  const double cpu0 = run.CpuSoFar();
  const double y = Now();
  run.Send("Y");
  if (!run.WaitFor("All Files Deleted!", 600000)) {
    std::printf("the list never emptied\n");
    return failed;
  }
  const double end = Now();
  fromY = {end - y, run.CpuSoFar() - cpu0};
  run.Send(" ");
  const Run whole = run.WaitEnd();
  return {end - run.Started, whole.Cpu};
}

}  // namespace bench
