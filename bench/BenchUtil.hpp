// What every benchmark shares: repeated runs summed up as median, minimum and
// maximum; CPU time (user + system, all threads) beside wall time, since the
// program's searches and walks use several threads; children timed by wait4;
// goals that set the exit code, so bench/run.sh shows a regression at once;
// and the folder of many empty files with long names that the scans read.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The program a benchmark runs: its first argument, else
// $AGELIST_BENCH_BUILD/agelist (bench/run.sh sets it), else agelist on the
// PATH; a path made absolute, since the program is started in the folder
// it lists.
inline std::string AgeListProgram(int argc, char** argv) {
  const char* build = std::getenv("AGELIST_BENCH_BUILD");
  std::string agelist = argc > 1           ? argv[1]
                        : build != nullptr ? std::string(build) + "/agelist"
                                           : "agelist";
  if (agelist.find('/') != std::string::npos) {
    agelist = std::filesystem::absolute(agelist).string();
  }
  return agelist;
}

// Entries left in dir; 0 when it is gone.
inline std::size_t EntriesIn(const std::string& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); ++it) {
    ++n;
  }
  return n;
}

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
  // "123.4 ms [120.1-130.2], CPU 200.3 ms" (digits after the point as asked)
  std::string Text(int digits = 1) const {
    char buf[160];
    const Figure w = W(), c = C();
    std::snprintf(buf, sizeof buf, "%8.*f ms [%.*f-%.*f], CPU %7.*f ms", digits, w.Median * 1e3,
                  digits, w.Min * 1e3, digits, w.Max * 1e3, digits, c.Median * 1e3);
    return buf;
  }
};

// "12.3 ms [10.1-15.2]": a figure of milliseconds that has no CPU time of
// its own (a gap, a difference of two runs).
inline std::string MsText(const Figure& f, int digits = 1) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%8.*f ms [%.*f-%.*f]", digits, f.Median * 1e3, digits,
                f.Min * 1e3, digits, f.Max * 1e3);
  return buf;
}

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

// Work done in this process and the children it waited for meanwhile (a
// command it runs and waits for, as a printer command).
inline Run MeasureWithChildren(const std::function<void()>& work) {
  rusage a{}, b{}, ca{}, cb{};
  getrusage(RUSAGE_SELF, &a);
  getrusage(RUSAGE_CHILDREN, &ca);
  const double t0 = Now();
  work();
  const double wall = Now() - t0;
  getrusage(RUSAGE_SELF, &b);
  getrusage(RUSAGE_CHILDREN, &cb);
  return {wall, CpuOf(b) - CpuOf(a) + CpuOf(cb) - CpuOf(ca)};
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

// Work done in a fresh child after an untimed first step there (so that
// the measured part finds what that step left, and nothing of this
// process's): its wall and CPU time as the child measured them; negative
// wall time when the child did not report.
inline Run MeasureInChild(const std::function<void()>& first, const std::function<void()>& work) {
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) {
    return {-1, -1};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    first();
    const Run r = Measure(work);
    _exit(write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  Run r{-1, -1};
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
    r = {-1, -1};
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

// A shell command, its output discarded.
inline Run MeasureCommand(const std::string& command) {
  return MeasureChild([&] {
    execl("/bin/sh", "sh", "-c", (command + " >/dev/null 2>&1").c_str(), nullptr);
    return 127;
  });
}

// n runs of one measurement (kRepeats by default).
inline Runs Repeat(const std::function<Run()>& one, int n = kRepeats) {
  Runs runs;
  for (int i = 0; i < n; ++i) {
    runs.Add(one());
  }
  return runs;
}

inline bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Adds the empty files numbered from `from` up to `count` to dir.
inline void MakeFiles(const std::string& dir, int from, int count) {
  for (int i = from; i < count; ++i) {
    char name[128];
    std::snprintf(name, sizeof name, "%s/Quarterly report %07d for the accounts team.txt",
                  dir.c_str(), i);
    const int fd = open(name, O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
      close(fd);
    }
  }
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
  // The median wall time of ours against that of the baseline measured in
  // the same run, with the CPU times' ratio printed beside (not a goal: the
  // program may use more threads than its peer).
  void Ratio(const std::string& what, const Runs& ours, const Runs& base, double limit) {
    AtMost(what, ours.W().Median / base.W().Median, limit);
    std::printf("     CPU %.2fx the baseline's (%.1f ms against %.1f ms)\n",
                ours.C().Median / base.C().Median, ours.C().Median * 1e3, base.C().Median * 1e3);
  }
  // Ours against the baseline run by run, the two taking turns (run i of
  // each in the same round): the median of the wall-time ratios of the
  // pairs, with their spread, and the CPU ratios' median beside.
  void PairedRatio(const std::string& what, const Runs& ours, const Runs& base, double limit) {
    std::vector<double> wall, cpu;
    for (std::size_t i = 0; i < ours.Wall.size() && i < base.Wall.size(); ++i) {
      wall.push_back(ours.Wall[i] / base.Wall[i]);
      cpu.push_back(base.Cpu[i] > 0 ? ours.Cpu[i] / base.Cpu[i] : 0);
    }
    const Figure w = Summary(wall);
    AtMost(what, w.Median, limit);
    std::printf("     pair by pair [%.2f-%.2f]; CPU %.2fx the baseline's (median of the pairs)\n",
                w.Min, w.Max, Summary(cpu).Median);
  }
  // A condition that must hold (the work was done, nothing was left behind).
  void Holds(const std::string& what, bool ok) {
    std::printf("check %-43s %s\n", what.c_str(), ok ? "ok" : "FAILED");
    missed_ += ok ? 0 : 1;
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
