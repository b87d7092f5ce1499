// The /V tree check against find, both measured in this run: for each
// subdirectory of a large tree (default /usr), the program's VerifySearch
// with the pattern *.H and a date that matches nothing (on or after
// 01-01-30), so every subtree is walked whole, against
// `find SUBDIR -newermt 2030-01-01 -name '*.h' -print -quit` per subdirectory.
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

#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"
#include "scan/DateFilter.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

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

double RunFinds(const std::string& dir, const std::vector<std::string>& subs) {
  const auto t0 = Clock::now();
  for (const std::string& s : subs) {
    const std::string cmd =
        "find '" + dir + "/" + s + "' -newermt 2030-01-01 -name '*.h' -print -quit >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == -1) {
      return -1;
    }
  }
  return Seconds(t0);
}

// VerifySearch on every subdirectory of the DOS directory in a child;
// returns the seconds taken and the number kept.
double RunVerify(const std::string& dosDir, int& kept) {
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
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
      VerifySearch(dosDir + s + "\\");
      n += Keep ? 1 : 0;
    }
    if (write(fds[1], &n, sizeof n) != sizeof n) {
      _exit(3);
    }
    _exit(0);
  }
  close(fds[1]);
  if (read(fds[0], &kept, sizeof kept) != sizeof kept) {
    kept = -1;
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = std::filesystem::canonical(argc > 1 ? argv[1] : "/usr").string();
  setenv("AGELIST_DRIVES", ("T=" + dir).c_str(), 1);
  const std::vector<std::string> subs = Subdirs(dir);
  std::printf("%zu subdirectories of %s\n", subs.size(), dir.c_str());
  RunFinds(dir, subs);  // warm the caches for both
  double best_find = 1e9, best_verify = 1e9;
  int kept = 0;
  for (int round = 0; round < 3; ++round) {
    best_find = std::min(best_find, RunFinds(dir, subs));
    best_verify = std::min(best_verify, RunVerify("T:\\", kept));
  }
  std::printf("find per subdirectory: %8.1f ms\n", best_find * 1e3);
  std::printf("VerifySearch:          %8.1f ms (%d kept)\n", best_verify * 1e3, kept);
  std::printf("ratio VerifySearch / find: %.2f (target at most 0.50)\n", best_verify / best_find);
  return 0;
}
