// F6 as a user waits on it: the real binary in an 80 x 25 pseudo-terminal
// lists a directory, then F6, Esc in the picker, the destination typed as a
// DOS path, Enter, and the time from the answer Y to the list screen back;
// against cp on the same files in the same round (fixtures under /tmp, warm
// cache). The program reads no key while it copies, so F1 is sent right
// behind Y and the end is its help screen arriving: the time includes
// drawing that one screen, as cp's includes starting the shell that runs
// it. Every timed step starts from the same state: after a sync, so that no
// step pays for the write-back of the one before, and with the memory its
// page cache will take touched just before (a virtual machine that hands
// freed memory back to its host makes whichever copy next takes it pay for
// the host's page faults, at random up to 8x a copy's time); the two sides
// take turns at going first, round by round.
//
//  1. One 1 GiB file: F6 against `cp` of it. Both move the bytes in the
//     kernel, so the copy of one large file should cost what cp's does:
//     goal at most 1.02x cp's wall time.
//  2. 10,000 small files (100 bytes to 4 KiB): F6 over the whole list
//     against `cp -p` of them, which keeps the times as F6 does. Each of
//     F6's files is checked against the identity it was listed with and
//     written to a temporary that takes its name only when it is whole,
//     which cp does not do: goal at most 1.2x cp -p's wall time.
//  3. The percentage while the large file is copied: the longest time
//     between two pieces of output the terminal gets from Y to the end. The
//     program sends the terminal at most 25 frames a second (one each 40 ms)
//     and redraws the percentage more often than that, so the gap is that
//     tick and the scheduling around it: goal at most 50 ms (median of the
//     runs' longest gaps).
//
// Medians of seven runs with their spread, CPU time (user + system) beside
// wall time; the copies are checked against their sources (bytes, size and
// modification time). Exit code 1 when a goal is missed.
//
// Usage: copy_bench [AGELIST] [megabytes] [small-files]
//        (AGELIST defaults to $AGELIST_BENCH_BUILD/agelist)
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
#include "PtyRun.hpp"

namespace fs = std::filesystem;

namespace {

std::string fixture;  // removed on every way out

void RemoveFixture() {
  if (!fixture.empty()) {
    std::error_code ec;
    fs::remove_all(fixture, ec);
  }
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void WriteBigFile(const std::string& path, long megabytes) {
  std::vector<char> block(1 << 20);
  uint64_t x = 88172645463325252u;
  std::ofstream out(path, std::ios::binary);
  for (long m = 0; m < megabytes; ++m) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::copy_n(reinterpret_cast<const char*>(&x), 8, block.data() + i);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

constexpr int kRuns = 7;

// The keys as xterm sends them.
constexpr const char* kF1 = "\x1bOP";
constexpr const char* kF6 = "\x1b[17~";
constexpr const char* kEsc = "\x1b";

std::size_t warmBytes = 0;  // the memory touched before each timed step

// An empty folder for the next copy, nothing of the last one waiting to be
// written back, and the memory the copy's page cache takes in use just
// before.
void Fresh(const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directory(dir);
  sync();
  void* p = mmap(nullptr, warmBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p != MAP_FAILED) {
    std::memset(p, 1, warmBytes);
    munmap(p, warmBytes);
  }
}

// One F6 in the real binary: every file listed in folder `from` of the
// fixture (drive B:) into its folder `into`, typed as "B:\INTO", answered
// Y. The time from Y to the list screen back, with the longest gap between
// two pieces of output meanwhile.
bench::Run OurCopy(const std::string& agelist, const std::string& root, const std::string& from,
                   const std::string& into, double& longestGap) {
  Fresh(root + "/" + into);
  bench::PtyRun run;
  if (!run.Start({agelist}, root + "/" + from,
                 {"HOME=" + root + "/home", "LANG=C.UTF-8", "AGELIST_DRIVES=B=" + root}) ||
      !run.WaitFor("Quit")) {
    Fail("agelist did not show its list in " + from);
  }
  run.WaitQuiet(200);
  run.Send(kF6);
  run.WaitQuiet(200);  // the picker drawn
  run.Send(kEsc);
  if (!run.WaitFor("Destination:")) {
    Fail("no destination prompt after F6 and Esc");
  }
  run.Send("B:\\" + into + "\r");
  if (!run.WaitFor("(Y/N)")) {
    Fail("no question after the destination " + into);
  }
  run.WaitQuiet(100);
  const double cpu0 = run.CpuSoFar();
  double last = bench::Now();
  longestGap = 0;
  const double t0 = last;
  run.Send(std::string("Y") + kF1);
  if (!run.WaitFor("Overview", 600000, [&](double at) {
        longestGap = std::max(longestGap, at - last);
        last = at;
      })) {
    Fail("the list screen never came back after the copy into " + into);
  }
  const bench::Run r{bench::Now() - t0, run.CpuSoFar() - cpu0};
  if (run.Output.find("Error Occurred") != std::string::npos) {
    Fail("the copy into " + into + " failed");
  }
  run.KillAndReap();
  return r;
}

bench::Run Cp(const std::string& command, const std::string& into) {
  Fresh(into);
  int code = 0;
  const bench::Run r = bench::MeasureChild(
      [&] {
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        return 127;
      },
      &code);
  if (code != 0) {
    Fail("failed: " + command);
  }
  return r;
}

// True when copy has the size and modification time of source (and, when
// asked, its bytes).
bool SameFile(const std::string& source, const std::string& copy, bool bytes) {
  struct stat a, b;
  return stat(source.c_str(), &a) == 0 && stat(copy.c_str(), &b) == 0 && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         (!bytes || std::system(("cmp -s '" + source + "' '" + copy + "'").c_str()) == 0);
}

// True when every file of from has such a copy in to, and to holds nothing else.
bool SameFiles(const std::string& from, const std::string& to) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(from)) {
    if (!SameFile(e.path().string(), to + "/" + e.path().filename().string(), false)) {
      return false;
    }
    ++n;
  }
  std::size_t copies = 0;
  for (auto it = fs::directory_iterator(to); it != fs::directory_iterator(); ++it) {
    ++copies;
  }
  return n > 0 && copies == n;
}

double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) {
      load = -1;
    }
    std::fclose(f);
  }
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string agelist = bench::AgeListProgram(argc, argv);
  const long megabytes = argc > 2 ? std::atol(argv[2]) : 1024;
  const int smallFiles = argc > 3 ? std::atoi(argv[3]) : 10000;
  char tmpl[] = "/tmp/copy-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    return 1;
  }
  const std::string root = tmpl;
  fixture = root;
  std::atexit(RemoveFixture);
  fs::create_directory(root + "/home");
  fs::create_directory(root + "/big");
  WriteBigFile(root + "/big/big.bin", megabytes);
  fs::create_directory(root + "/small");
  for (int i = 0; i < smallFiles; ++i) {
    std::ofstream(root + "/small/f" + std::to_string(i) + ".txt")
        << std::string(static_cast<std::size_t>(100 + i % 4000), 'x');
  }
  std::system(("cat '" + root + "/big/big.bin' '" + root + "'/small/* >/dev/null").c_str());
  bench::Runs ours, cp, oursSmall, cpSmall;
  std::vector<double> gaps, loads;
  warmBytes = (static_cast<std::size_t>(megabytes) << 21) + (64u << 20);
  for (int round = 0; round < kRuns; ++round) {
    loads.push_back(LoadAverage());
    const auto theirs = [&] {
      cp.Add(Cp("cp '" + root + "/big/big.bin' '" + root + "/theirs/big.bin'", root + "/theirs"));
      cpSmall.Add(Cp("cp -p '" + root + "'/small/* '" + root + "/stheirs/'", root + "/stheirs"));
    };
    const auto mine = [&] {
      double gap = 0;
      ours.Add(OurCopy(agelist, root, "big", "ours", gap));
      gaps.push_back(gap);
      double unused = 0;
      oursSmall.Add(OurCopy(agelist, root, "small", "sours", unused));
    };
    if (round % 2 == 0) {
      theirs();
      mine();
    } else {
      mine();
      theirs();
    }
  }
  const bool same = SameFile(root + "/big/big.bin", root + "/ours/big.bin", true) &&
                    SameFiles(root + "/small", root + "/sours");
  const bench::Figure load = bench::Summary(loads);
  std::printf("medians of %d runs [min-max], CPU = user + system; load average %.1f [%.1f-%.1f]\n",
              kRuns, load.Median, load.Min, load.Max);
  std::printf("%ld MiB file, F6 (Y to the list):  %s\n", megabytes, ours.Text().c_str());
  std::printf("%ld MiB file, cp:                  %s\n", megabytes, cp.Text().c_str());
  std::printf("%d small files, F6 (Y to the list): %s\n", smallFiles, oursSmall.Text().c_str());
  std::printf("%d small files, cp -p:              %s\n", smallFiles, cpSmall.Text().c_str());
  std::printf("longest gap between two pieces of output during the large file: %s\n",
              bench::MsText(bench::Summary(gaps)).c_str());
  bench::Goals goals;
  goals.Ratio("large file / cp (wall)", ours, cp, 1.02);
  goals.Ratio("small files / cp -p (wall)", oursSmall, cpSmall, 1.2);
  goals.AtMost("longest output gap (ms)", bench::Summary(gaps).Median * 1e3, 50);
  goals.Holds("copies equal their sources, times kept", same);
  return goals.ExitCode();
}
