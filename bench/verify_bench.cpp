// The /V tree check against find, both measured in this run: for each
// subdirectory of a large tree (default /usr), the program's VerifySearch
// with the pattern *.H and a date that matches nothing (on or after
// 01-01-30), so every subtree is walked whole, against
// `find SUBDIR -newermt 2030-01-01 -name '*.h' -print -quit` per subdirectory
// (goal: at most 0.5x), and against fdfind, the multi-threaded peer, where it
// is installed. Medians of five runs with their spread and CPU time (the walk
// uses several threads, find one); exit code 1 when the goal is missed.
//
//   verify_bench [HOSTDIR]
//
// The program's walk runs in a forked child so that its name tables start
// empty, as in a fresh program.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"
#include "scan/DateFilter.hpp"

namespace {

// Host names of the real subdirectories of dir (no links), sorted.
std::vector<std::string> Subdirs(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_directory() && !e.is_symlink()) {
      out.push_back(e.path().filename().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// One command per subdirectory, in turn; wall time and the children's CPU.
bench::Run RunEach(const std::string& dir, const std::vector<std::string>& subs,
                   const std::string& before, const std::string& after) {
  rusage a{}, b{};
  getrusage(RUSAGE_CHILDREN, &a);
  const double t0 = bench::Now();
  for (const std::string& s : subs) {
    const std::string cmd = before + " '" + dir + "/" + s + "' " + after + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == -1) {
      break;
    }
  }
  const double wall = bench::Now() - t0;
  getrusage(RUSAGE_CHILDREN, &b);
  return {wall, bench::CpuOf(b) - bench::CpuOf(a)};
}

bench::Run RunFinds(const std::string& dir, const std::vector<std::string>& subs) {
  return RunEach(dir, subs, "find", "-newermt 2030-01-01 -name '*.h' -print -quit");
}

bench::Run RunFd(const std::string& dir, const std::vector<std::string>& subs) {
  return RunEach(dir, subs, "fdfind -u --changed-after 2030-01-01 -g '*.h' --max-results 1 .", "");
}

// VerifySearch on every subdirectory of the DOS directory in a child; the
// number kept comes back as its exit code.
bench::Run RunVerify(const std::string& dosDir, int& kept) {
  return bench::MeasureChild(
      [&] {
        dos::InitMemory();
        CurPattern = "*.H";
        PatternList.clear();
        CompareDate = "01-01-30";
        OnOrAfter = true;
        int n = 0;
        dos::SearchRec rec;
        std::vector<std::string> subs;
        dos::FindFirst(dosDir + "*.*", dos::kAnyFile, rec);
        while (dos::DosError() == 0) {
          const std::string name = rec.Name;
          if ((rec.Attr & dos::kDirectory) != 0 && name != "." && name != "..") {
            subs.push_back(name);
          }
          dos::FindNext(rec);
        }
        for (const std::string& s : subs) {
          n += VerifySearch(dosDir + s + "\\") ? 1 : 0;
        }
        return std::min(n, 255);
      },
      &kept);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = std::filesystem::canonical(argc > 1 ? argv[1] : "/usr").string();
  setenv("AGELIST_DRIVES", ("T=" + dir).c_str(), 1);
  const std::vector<std::string> subs = Subdirs(dir);
  std::printf("%zu subdirectories of %s\n", subs.size(), dir.c_str());
  RunFinds(dir, subs);  // warm the caches for both
  const bool fd = bench::Installed("fdfind");
  bench::Runs finds, verify, fds;
  int kept = 0;
  for (int round = 0; round < bench::kRepeats; ++round) {
    finds.Add(RunFinds(dir, subs));
    verify.Add(RunVerify("T:\\", kept));
    if (fd) {
      fds.Add(RunFd(dir, subs));
    }
  }
  std::printf("medians of %d runs [min-max]\n", bench::kRepeats);
  std::printf("find per subdirectory:   %s\n", finds.Text().c_str());
  if (fd) {
    std::printf("fdfind per subdirectory: %s\n", fds.Text().c_str());
  } else {
    std::printf("fdfind not installed: skipped\n");
  }
  std::printf("VerifySearch:            %s (%d kept)\n", verify.Text().c_str(), kept);
  bench::Goals goals;
  goals.AtMost("VerifySearch / find (wall)", verify.W().Median / finds.W().Median, 0.5);
  std::printf("  CPU of VerifySearch / find's CPU: %.2fx\n", verify.C().Median / finds.C().Median);
  if (fd) {
    std::printf("  VerifySearch / fdfind: wall %.2fx, CPU %.2fx\n",
                verify.W().Median / fds.W().Median, verify.C().Median / fds.C().Median);
  }
  return goals.ExitCode();
}
