// What every benchmark shares: repeated runs summed up as median, minimum and
// maximum; CPU time (user + system, all threads) beside wall time, since the
// program's searches and walks use several threads; children timed by wait4;
// goals that set the exit code, so bench/run.sh shows a regression at once.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kRepeats = 5;  // runs behind every median

struct Run {
  double Wall = 0;  // seconds
  double Cpu = 0;   // seconds of user + system time
};

struct Figure {
  double Median = 0, Min = 0, Max = 0;
};

inline Figure Summary(std::vector<double> v) {
  if (v.empty()) {
    return {};
  }
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

struct Runs {
  std::vector<double> Wall, Cpu;
  void Add(const Run& r) {
    Wall.push_back(r.Wall);
    Cpu.push_back(r.Cpu);
  }
  Figure W() const { return Summary(Wall); }
  Figure C() const { return Summary(Cpu); }
  // "123.4 ms [120.1-130.2], CPU 200.3 ms"
  std::string Text() const {
    char buf[128];
    const Figure w = W(), c = C();
    std::snprintf(buf, sizeof buf, "%8.1f ms [%.1f-%.1f], CPU %7.1f ms", w.Median * 1e3,
                  w.Min * 1e3, w.Max * 1e3, c.Median * 1e3);
    return buf;
  }
};

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double CpuOf(const rusage& u) {
  return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) * 1e-6 + double(u.ru_stime.tv_sec) +
         double(u.ru_stime.tv_usec) * 1e-6;
}

// Work done in this process.
inline Run Measure(const std::function<void()>& work) {
  rusage a{}, b{};
  getrusage(RUSAGE_SELF, &a);
  const double t0 = Now();
  work();
  const double wall = Now() - t0;
  getrusage(RUSAGE_SELF, &b);
  return {wall, CpuOf(b) - CpuOf(a)};
}

// Work done in a fresh child (so that nothing the process learnt before
// helps): fn runs there and its result is the child's exit code.
inline Run MeasureChild(const std::function<int()>& fn, int* code = nullptr) {
  std::fflush(stdout);
  const double t0 = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(fn());
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  const double wall = Now() - t0;
  if (code != nullptr) {
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return {wall, CpuOf(u)};
}

// A shell command, its output discarded.
inline Run MeasureCommand(const std::string& command) {
  return MeasureChild([&] {
    execl("/bin/sh", "sh", "-c", (command + " >/dev/null 2>&1").c_str(), nullptr);
    return 127;
  });
}

inline bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Goals checked in one run; the exit code is 1 when any was missed.
class Goals {
 public:
  // value must be at most limit.
  void AtMost(const std::string& what, double value, double limit) {
    const bool met = value <= limit;
    std::printf("goal %-44s %8.2f  (at most %.2f)  %s\n", what.c_str(), value, limit,
                met ? "met" : "MISSED");
    missed_ += met ? 0 : 1;
  }
  int ExitCode() const {
    if (missed_ != 0) {
      std::printf("%d goal(s) missed\n", missed_);
    }
    return missed_ == 0 ? 0 : 1;
  }

 private:
  int missed_ = 0;
};

}  // namespace bench
