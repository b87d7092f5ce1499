// Directory search cost: find first / find next over a directory of 100,000
// files whose long names share their first six characters (every one needs
// an alias), against a plain single-threaded readdir + stat loop over the
// same directory in the same run. Prints the best of several runs of each
// and the ratio; the first search (which builds the name table) is shown too.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Dos.hpp"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The plain loop: readdir and one stat per entry, as a simple tool does it.
size_t PlainLoop(const std::string& dir, double& secs) {
  auto t0 = std::chrono::steady_clock::now();
  DIR* d = opendir(dir.c_str());
  size_t n = 0;
  uint64_t bytes = 0;
  while (struct dirent* e = readdir(d)) {
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, 0) == 0) {
      bytes += static_cast<uint64_t>(st.st_size);
      ++n;
    }
  }
  closedir(d);
  secs = Seconds(t0);
  return n + (bytes == 1 ? 1 : 0);
}

size_t DosLoop(double& secs) {
  auto t0 = std::chrono::steady_clock::now();
  dos::SearchRec rec;
  size_t n = 0;
  uint64_t bytes = 0;
  dos::FindFirst("D:\\*.*", dos::kAnyFile, rec);
  if (std::getenv("FIND_BENCH_SPLIT") != nullptr) {
    std::printf("  find first alone: %.4f s\n", Seconds(t0));
  }
  while (dos::DosError() == 0) {
    bytes += rec.Size;
    ++n;
    dos::FindNext(rec);
  }
  secs = Seconds(t0);
  return n + (bytes == 1 ? 1 : 0);
}

int Remove(const char* p, const struct stat*, int, struct FTW*) {
  return remove(p);
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  char tmpl[] = "/tmp/agelist-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (size_t i = 0; i < count; ++i) {
    std::string p = dir + "/longname_" + std::to_string(i) + "_of_the_benchmark.txt";
    int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0644);
    close(fd);
  }
  setenv("AGELIST_DRIVES", ("D=" + dir).c_str(), 1);
  double plain = 1e9, found = 1e9, first = 0, t = 0;
  size_t a = PlainLoop(dir, t);  // warms the directory cache
  size_t b = DosLoop(first);
  for (int i = 0; i < runs; ++i) {
    PlainLoop(dir, t);
    plain = std::min(plain, t);
    DosLoop(t);
    found = std::min(found, t);
  }
  std::printf("entries: readdir %zu, find %zu\n", a, b);
  std::printf("plain readdir + stat loop: %.4f s\n", plain);
  std::printf("find first/next, first look: %.4f s (%.2fx)\n", first, first / plain);
  std::printf("find first/next, best of %d: %.4f s\n", runs, found);
  std::printf("ratio: %.2fx (goal <= 0.60x)\n", found / plain);
  nftw(dir.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
