// Directory search cost: find first / find next over a directory of 100,000
// files whose long names share their first six characters (every one needs
// an alias), against a plain single-threaded readdir + stat loop over the
// same directory in the same run, the sides taking turns round by round. The headline is the first
// look in a fresh process, as a user meets it (goal: at most 0.6x the loop); later searches of the
// same directory, with its name table built, are shown beside it. Medians of five runs with their
// spread, CPU time beside wall time (the search stats with a few threads); exit code 1 when the
// goal is missed.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchUtil.hpp"
#include "platform/Dos.hpp"

namespace {

// The plain loop: readdir and one stat per entry, as a simple tool does it.
size_t PlainLoop(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  size_t n = 0;
  while (struct dirent* e = readdir(d)) {
    struct stat st;
    n += fstatat(dirfd(d), e->d_name, &st, 0) == 0 ? 1 : 0;
  }
  closedir(d);
  return n;
}

size_t DosLoop() {
  dos::SearchRec rec;
  size_t n = 0;
  dos::FindFirst("D:\\*.*", dos::kAnyFile, rec);
  while (dos::DosError() == 0) {
    ++n;
    dos::FindNext(rec);
  }
  return n;
}

int Remove(const char* p, const struct stat*, int, struct FTW*) {
  return remove(p);
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  char tmpl[] = "/tmp/agelist-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (size_t i = 0; i < count; ++i) {
    std::string p = dir + "/longname_" + std::to_string(i) + "_of_the_benchmark.txt";
    int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0644);
    close(fd);
  }
  setenv("AGELIST_DRIVES", ("D=" + dir).c_str(), 1);
  // Every side runs in a fresh child (a process that has searched has
  // helper threads, and a child forked from it could not use them), the
  // three taking turns round by round; "name table built" times a second
  // search in a child whose first search built it.
  const std::size_t listed = PlainLoop(dir);
  bench::Runs plain, first, again;
  for (int i = 0; i < bench::kRepeats; ++i) {
    for (int turn = 0; turn < 3; ++turn) {
      switch ((i + turn) % 3) {
        case 0:
          plain.Add(bench::MeasureChild([&] { return PlainLoop(dir) > 0 ? 0 : 1; }));
          break;
        case 1:
          first.Add(bench::MeasureChild([] { return DosLoop() > 0 ? 0 : 1; }));
          break;
        default:
          again.Add(bench::MeasureInChild([] { (void)DosLoop(); }, [] { (void)DosLoop(); }));
      }
    }
  }
  const std::size_t found = DosLoop();  // here, once no child is to come
  std::printf("entries: readdir %zu, find %zu; medians of %d runs [min-max]\n", listed, found,
              bench::kRepeats);
  std::printf("plain readdir + stat loop (fresh process):  %s\n", plain.Text().c_str());
  std::printf("find first/next, first look (fresh process): %s\n", first.Text().c_str());
  std::printf("find first/next, name table built:          %s (%.2fx)\n", again.Text().c_str(),
              again.W().Median / plain.W().Median);
  bench::Goals goals;
  goals.AtMost("first look / readdir+stat loop (wall)", first.W().Median / plain.W().Median, 0.6);
  std::printf("  CPU of the first look / the loop's CPU: %.2fx\n",
              first.C().Median / plain.C().Median);
  nftw(dir.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  return goals.ExitCode();
}
