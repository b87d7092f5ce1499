// Bulk delete as a user does it: the real binary in an 80 x 25
// pseudo-terminal lists 100,000 files, F5, Y, and the time from the answer
// to the "Press Any Key" of the emptied list; against
// `find DIR -maxdepth 1 -type f ! -newermt TOMORROW -delete` on the same
// files made afresh. Every file goes through the identity check (device,
// inode and exact modification time compared on the open directory before
// its unlinkat). Goal: at most 1.1x find's wall time.
//
//   delete_bench [AGELIST] [FILES]   (AGELIST defaults to $AGELIST_BENCH_BUILD/agelist)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "BenchUtil.hpp"
#include "PtyRun.hpp"

namespace {

void MakeFiles(const std::string& dir, int count) {
  std::filesystem::create_directories(dir);
  bench::MakeFiles(dir, 0, count);
  sync();
}

std::size_t Left(const std::string& dir) {
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir);
       it != std::filesystem::directory_iterator(); ++it) {
    ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const char* build = std::getenv("AGELIST_BENCH_BUILD");
  std::string agelist = argc > 1           ? argv[1]
                        : build != nullptr ? std::string(build) + "/agelist"
                                           : "agelist";
  const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string root = "/tmp/agelist-delete-" + std::to_string(getpid());
  const std::string dir = root + "/files";
  const std::string home = root + "/home";
  std::filesystem::create_directories(home);
  char tomorrow[32];
  const time_t t = time(nullptr) + 86400;
  strftime(tomorrow, sizeof tomorrow, "%Y-%m-%d", localtime(&t));
  std::printf("%d files; medians of %d runs [min-max]\n", count, bench::kRepeats);
  bench::Runs ours, find;
  bool allGone = true;
  // Every way out removes the fixture.
  struct Cleanup {
    std::string Root;
    ~Cleanup() { std::filesystem::remove_all(Root); }
  } cleanup{root};
  for (int i = 0; i < bench::kRepeats; ++i) {
    MakeFiles(dir, count);
    find.Add(bench::MeasureCommand("find '" + dir + "' -maxdepth 1 -type f ! -newermt " + tomorrow +
                                   " -delete"));
    allGone = allGone && Left(dir) == 0;
    MakeFiles(dir, count);
    bench::PtyRun run;
    if (!run.Start({agelist}, dir, {"HOME=" + home, "LANG=C.UTF-8"}) || !run.WaitFor("Quit")) {
      std::printf("agelist did not show its list\n");
      return 1;
    }
    run.FirstFrame("");
    run.Send("\x1b[15~");  // F5
    if (!run.WaitFor("(Y/N)")) {
      std::printf("no question after F5\n");
      return 1;
    }
    const double cpu0 = run.CpuSoFar();
    const double t0 = bench::Now();
    run.Send("Y");
    if (!run.WaitFor("Press Any Key", 600000)) {
      std::printf("the list never emptied\n");
      return 1;
    }
    ours.Add({bench::Now() - t0, run.CpuSoFar() - cpu0});
    run.Send(" ");
    run.WaitEnd();
    allGone = allGone && Left(dir) == 0;
  }
  std::printf("agelist F5 over the whole list:    %s\n", ours.Text().c_str());
  std::printf("find -maxdepth 1 -newermt -delete: %s\n", find.Text().c_str());
  bench::Goals goals;
  goals.AtMost("F5 / find -delete (wall)", ours.W().Median / find.W().Median, 1.1);
  goals.AtMost("files left behind", allGone ? 0 : 1, 0);
  return goals.ExitCode();
}
