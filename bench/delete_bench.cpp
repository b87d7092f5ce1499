// Bulk delete as a user does it, against the commands a user would type
// instead: the real binary started in an 80 x 25 pseudo-terminal in a
// directory of 100,000 files, F5 as soon as its list is shown, Y at the
// question, until "All Files Deleted!"; against
// `find DIR -maxdepth 1 -type f -delete` and `rm -rf DIR` on the same files
// made afresh. Each side is timed from its start to its end with the
// listing included (find and rm read the directory as they go; the program
// reads and stats it for its list first), so the three time the same job.
// The sides take turns round by round, the first of each round moving on
// by one. Every file F5 erases goes through the identity check (device,
// inode and exact modification time compared on the open directory right
// before its unlinkat). The time from Y alone is printed beside. Goals: at
// most 1.0x find's and rm's median wall time; no file left behind.
//
//   delete_bench [AGELIST] [FILES] [OTHER]   (AGELIST defaults to $AGELIST_BENCH_BUILD/agelist)
//
// With OTHER (another build of the program, say an older one), that build
// takes its turn in every round too and is shown beside, for a before and
// after measured under the same load; the goals stay AGELIST's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  const std::string agelist = bench::AgeListProgram(argc, argv);
  const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string other = argc > 3 ? argv[3] : "";
  const int sides = other.empty() ? 3 : 4;
  const std::string root = "/tmp/agelist-delete-" + std::to_string(getpid());
  const std::string dir = root + "/files";
  const std::string home = root + "/home";
  std::filesystem::create_directories(home);
  std::printf("%d files; start to end, listing included; medians of %d rounds [min-max]\n", count,
              bench::kRepeats);
  bench::Runs ours, fromY, find, rm, theirs, theirsFromY;
  bool allGone = true;
  // Every way out removes the fixture.
  struct Cleanup {
    std::string Root;
    ~Cleanup() { std::filesystem::remove_all(Root); }
  } cleanup{root};
  for (int round = 0; round < bench::kRepeats; ++round) {
    for (int turn = 0; turn < sides; ++turn) {
      MakeFiles(dir, count);
      const int side = (round + turn) % sides;
      if (side == 0) {
        find.Add(bench::MeasureCommand("find '" + dir + "' -maxdepth 1 -type f -delete"));
      } else if (side == 1) {
        rm.Add(bench::MeasureCommand("rm -rf '" + dir + "'"));
      } else {
        bench::Run y;
        const bench::Run r = bench::DeleteAllRun(side == 2 ? agelist : other, dir, home, y);
        if (r.Wall < 0) {
          return 1;
        }
        (side == 2 ? ours : theirs).Add(r);
        (side == 2 ? fromY : theirsFromY).Add(y);
      }
      allGone = allGone && bench::EntriesIn(dir) == 0;
    }
  }
  std::printf("agelist, start to All Files Deleted: %s\n", ours.Text().c_str());
  std::printf("  of which Y to All Files Deleted:   %s\n", fromY.Text().c_str());
  std::printf("find DIR -maxdepth 1 -type f -delete: %s\n", find.Text().c_str());
  std::printf("rm -rf DIR:                           %s\n", rm.Text().c_str());
  if (!other.empty()) {
    std::printf("%s, start to end: %s (%.2fx find)\n  of which from Y:                    %s\n",
                other.c_str(), theirs.Text().c_str(), theirs.W().Median / find.W().Median,
                theirsFromY.Text().c_str());
  }
  bench::Goals goals;
  goals.Ratio("F5 / find -delete (wall, listing included)", ours, find, 1.0);
  goals.Ratio("F5 / rm -rf (wall, listing included)", ours, rm, 1.0);
  goals.AtMost("files left behind", allGone ? 0 : 1, 0);
  return goals.ExitCode();
}
