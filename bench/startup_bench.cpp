// Start-up to the filtered list against a plain single-threaded readdir +
// stat scan of the same directory, both measured in this run.
//
//   startup_bench [DIR|-] [FILES] [short]
//
// Without DIR (or with "-") a fresh directory of FILES (default 100,000)
// files is made under /tmp and removed afterwards: long names sharing their
// first six characters, so that every one needs an alias, or with "short"
// names that are already valid 8.3 names. Each start-up runs in a forked child, so every run starts
// with empty name tables as a fresh program would.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AgeList.hpp"
#include "core/EntryList.hpp"
#include "platform/Dos.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void MakeFiles(const std::string& dir, int count, bool shortNames) {
  std::filesystem::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, shortNames ? "%s/f%07d.txt" : "%s/document_%06d.txt",
                  dir.c_str(), i);
    const int fd = open(name, O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
      close(fd);
    }
  }
}

// readdir + fstatat of every entry; returns the entries seen.
long PlainScan(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return 0;
  }
  long n = 0;
  struct stat st;
  while (dirent* e = readdir(d)) {
    if (fstatat(dirfd(d), e->d_name, &st, 0) == 0) {
      ++n;
    }
  }
  closedir(d);
  return n;
}

// The program's start-up with no parameters in dir, in a child, as
// `agelist` typed in that directory; returns the child's exit status (0 when
// the list was built) and the entry count through a pipe.
int StartUpChild(const std::string& dir, long& entries) {
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (chdir(dir.c_str()) != 0) {
      _exit(4);
    }
    char prog[] = "agelist";
    char* argv[] = {prog, nullptr};
    const int code = StartUp(1, argv);
    const long count = ListCount;
    if (write(fds[1], &count, sizeof count) != sizeof count) {
      _exit(3);
    }
    _exit(code < 0 ? 0 : 2);
  }
  close(fds[1]);
  entries = 0;
  if (read(fds[0], &entries, sizeof entries) != sizeof entries) {
    entries = -1;
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The directory search alone (first look, fresh child): what the platform
// costs before the program adds its entries, list and filter.
double SearchOnlyChild(const std::string& dir) {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(4);
    }
    dos::InitMemory();
    dos::SearchRec rec;
    long n = 0;
    dos::FindFirst("*.*", dos::kAnyFile, rec);
    while (dos::DosError() == 0) {
      ++n;
      dos::FindNext(rec);
    }
    _exit(n > 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  std::string dir = argc > 1 && std::string(argv[1]) != "-" ? argv[1] : "";
  const bool shortNames = argc > 3 && std::string(argv[3]) == "short";
  const bool made = dir.empty();
  if (made) {
    dir = "/tmp/agelist-startup-" + std::to_string(getpid());
    std::printf("making %d files (%s names) in %s\n", count, shortNames ? "8.3" : "long",
                dir.c_str());
    MakeFiles(dir, count, shortNames);
  }
  dir = std::filesystem::canonical(dir).string();
  setenv("AGELIST_DRIVES", ("S=" + dir).c_str(), 1);
  // Quiet the banner: the child's standard output goes to /dev/null.
  const int saved = dup(1);
  std::fflush(stdout);
  const int devnull = open("/dev/null", O_WRONLY);
  PlainScan(dir);  // warm the directory cache for both
  double best_plain = 1e9, best_start = 1e9, best_search = 1e9;
  long plain_n = 0, start_n = 0;
  int code = 0;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    plain_n = PlainScan(dir);
    best_plain = std::min(best_plain, Seconds(t0));
    dup2(devnull, 1);
    t0 = Clock::now();
    code = StartUpChild(dir, start_n);
    best_start = std::min(best_start, Seconds(t0));
    dup2(saved, 1);
    best_search = std::min(best_search, SearchOnlyChild(dir));
  }
  std::printf("readdir+stat scan: %8.1f ms (%ld entries)\n", best_plain * 1e3, plain_n);
  std::printf("start-up to list:  %8.1f ms (%ld entries, exit %d)\n", best_start * 1e3, start_n,
              code);
  std::printf("search alone:      %8.1f ms (find first/next, first look)\n", best_search * 1e3);
  std::printf("ratio start-up / scan: %.2f (target at most 0.60)\n", best_start / best_plain);
  std::printf("ratio start-up / search alone: %.2f (what the list and filter add)\n",
              best_start / best_search);
  if (made) {
    std::filesystem::remove_all(dir);
  }
  return 0;
}
