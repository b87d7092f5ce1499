// The program on a file system where every stat is slow, as on network
// storage: a FUSE passthrough made by the benchmark itself (SlowFs.hpp)
// sleeps SLOWFS_DELAY_US (default 1000) microseconds in every getattr,
// lookup and readdir, over folders made under /tmp and removed afterwards.
// Every side runs on the same mount, the sides taking turns round by round
// (the first of each round moving on by one), and each ratio is the median
// of the rounds' ratios.
//
//  1. The first frame over a folder of 10,000 files (SLOWFS_FILES): the
//     real binary in an 80 x 25 pseudo-terminal to its first complete
//     frame, against `ls -l`, `find -newermt`, nnn and mc (mc with a
//     one-file folder as its second panel; nnn and mc skipped with a note
//     where not installed). Goal: at most 0.3x the fastest of them in each
//     round (the program's stats run in parallel; the peers stat one file
//     after another).
//  2. /V over a tree of 200 directories (ten files each, none matching the
//     date): the real binary with `*.H 01-01-2030 - /V` to its first frame or
//     its end, against `find TREE -name '*.h' -newermt 2030-01-01`. No goal;
//     the ratio is printed.
//  3. F5 over 10,000 files, start to end with the listing included on both
//     sides, against `find DIR -maxdepth 1 -type f -delete` on the same
//     files made afresh. Goal: at most 1.0x; no file left behind.
//
// Skipped with a note (exit code 0) where FUSE cannot be used: no
// /dev/fuse, or the benchmark built without libfuse3.
//
//   slowfs_bench [AGELIST] [OTHER]   (AGELIST defaults to
//   $AGELIST_BENCH_BUILD/agelist; SLOWFS_ROUNDS sets the rounds, default 5;
//   SLOWFS_PARTS=frame,verify,f5 picks the parts run, all by default)
//
// With OTHER (another build of the program, say an older one), that build's
// F5 takes its turn in every F5 round too and is shown beside, for a before
// and after measured under the same load; the goals stay AGELIST's.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
#include "PtyRun.hpp"
#include "SlowFs.hpp"

namespace {

long EnvOr(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != 0 ? std::atol(v) : fallback;
}

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// A program in the pseudo-terminal to the markers of its first complete
// frame; wall time negative when none came.
bench::Run FrameRun(const std::vector<std::string>& argv, const std::string& dir,
                    const std::vector<std::string>& markers, const std::string& home) {
  bench::PtyRun run;
  if (!run.Start(argv, dir, {"HOME=" + home, "LANG=C.UTF-8"})) {
    return {-1, -1};
  }
  const double frame = run.FrameOn(markers, 300000);
  if (frame < 0) {
    std::printf("  (%s: %zu bytes of output, no complete frame)\n", argv[0].c_str(),
                run.Output.size());
    return {-1, -1};
  }
  return {frame, run.KillAndReap()};
}

// The program to its first frame (the key line's "Quit") or to its end,
// whichever comes first: /V with nothing kept ends with a message.
bench::Run FrameOrEnd(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& home) {
  bench::PtyRun run;
  if (!run.Start(argv, dir, {"HOME=" + home, "LANG=C.UTF-8"})) {
    return {-1, -1};
  }
  const double frame = run.FrameOn({"Quit"}, 300000);
  if (frame >= 0) {
    return {frame, run.KillAndReap()};
  }
  const bench::Run end = run.WaitEnd(1000);
  return end;
}

void MakeTree(const std::string& tree) {
  // 20 directories of 9 each: 200 in all, ten files in every one.
  for (int top = 0; top < 20; ++top) {
    const std::string t = tree + "/project" + std::to_string(top);
    for (int sub = -1; sub < 9; ++sub) {
      const std::string d = sub < 0 ? t : t + "/module" + std::to_string(sub);
      std::filesystem::create_directories(d);
      for (int f = 0; f < 10; ++f) {
        const std::string name = d + "/source" + std::to_string(f) + (f < 2 ? ".h" : ".c");
        std::FILE* out = std::fopen(name.c_str(), "w");
        if (out != nullptr) {
          std::fclose(out);
        }
      }
    }
  }
}

struct Side {
  explicit Side(const char* name) : Name(name) {}
  const char* Name;
  bench::Runs R;
  bool On = true;
};

// Each round's ratio of ours against the fastest of the others that ran
// in that round; the median with its spread.
bench::Figure AgainstFastest(const Side& ours, const std::vector<Side>& peers) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.R.Wall.size(); ++i) {
    double best = 1e30;
    for (const Side& p : peers) {
      if (p.On && i < p.R.Wall.size()) {
        best = std::min(best, p.R.Wall[i]);
      }
    }
    if (best < 1e30) {
      ratios.push_back(ours.R.Wall[i] / best);
    }
  }
  return bench::Summary(ratios);
}

// True when SLOWFS_PARTS is unset or names this part.
bool PartWanted(const std::string& part) {
  const char* v = std::getenv("SLOWFS_PARTS");
  if (v == nullptr || *v == 0) {
    return true;
  }
  const std::string list = "," + std::string(v) + ",";
  return list.find("," + part + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  if (!slowfs::Available(&why)) {
    std::printf("slow file system not available (%s): skipped\n", why.c_str());
    return 0;
  }
  const std::string agelist = bench::AgeListProgram(argc, argv);
  std::string other = argc > 2 ? argv[2] : "";
  if (!other.empty()) {
    other = std::filesystem::absolute(other).string();
  }
  const long delay = EnvOr("SLOWFS_DELAY_US", 1000);
  const int rounds = static_cast<int>(EnvOr("SLOWFS_ROUNDS", bench::kRepeats));
  const int files = static_cast<int>(EnvOr("SLOWFS_FILES", 10000));
  const std::string root = "/tmp/agelist-slowfs-" + std::to_string(getpid());
  const std::string back = root + "/back", mnt = root + "/mnt", home = root + "/home";
  struct Cleanup {
    slowfs::Mount Fs;
    std::string Root;
    ~Cleanup() {
      Fs.Stop();
      std::error_code ec;
      std::filesystem::remove_all(Root, ec);
    }
  } c{{}, root};
  for (const std::string& d : {back + "/list", back + "/one", back + "/tree", mnt, home}) {
    std::filesystem::create_directories(d);
  }
  bench::MakeFiles(back + "/list", 0, files);
  bench::MakeFiles(back + "/one", 0, 1);
  MakeTree(back + "/tree");
  if (!c.Fs.Start(back, mnt, delay)) {
    std::printf("the slow file system did not mount: skipped\n");
    return 0;
  }
  std::printf(
      "slow file system: %ld us in every getattr, lookup and readdir; medians of %d "
      "rounds [min-max], the sides taking turns\n",
      delay, rounds);
  bench::Goals goals;

  // 1. The first frame.
  const std::string list = mnt + "/list";
  const std::string count = std::to_string(files);
  if (PartWanted("frame")) {
    Side ours{"agelist"};
    std::vector<Side> peers{Side("ls -l"), Side("find -newermt"), Side("nnn"), Side("mc")};
    for (Side& p : peers) {
      const std::string program = p.Name == std::string("ls -l")           ? "ls"
                                  : p.Name == std::string("find -newermt") ? "find"
                                                                           : p.Name;
      if (!bench::Installed(program)) {
        std::printf("  %s not installed: skipped\n", p.Name);
        p.On = false;
      }
    }
    for (int round = 0; round < rounds; ++round) {
      const int sides = 1 + static_cast<int>(peers.size());
      for (int turn = 0; turn < sides; ++turn) {
        const int who = (round + turn) % sides;
        if (who == 0) {
          const bench::Run r = FrameRun({agelist}, list, {"Quit"}, home);
          if (r.Wall < 0) {
            goals.Holds("agelist draws its first frame", false);
            return goals.ExitCode();
          }
          ours.R.Add(r);
          continue;
        }
        Side& p = peers[static_cast<std::size_t>(who - 1)];
        if (!p.On) {
          continue;
        }
        bench::Run r;
        switch (who) {
          case 1:
            r = bench::MeasureCommand("ls -l " + Quoted(list));
            break;
          case 2:
            r = bench::MeasureCommand("find " + Quoted(list) + " -maxdepth 1 -newermt 1980-01-01");
            break;
          case 3:
            r = FrameRun({"nnn"}, list, {"1/" + count + " "}, home);
            break;
          default:
            r = FrameRun({"mc", "--nosubshell", list, mnt + "/one"}, list, {"Options", "%)"}, home);
        }
        if (r.Wall < 0) {
          std::printf("  %s: no frame seen: skipped\n", p.Name);
          p.On = false;
          continue;
        }
        p.R.Add(r);
      }
    }
    std::printf("first frame over %d files:\n  %-14s %s\n", files, "agelist",
                ours.R.Text().c_str());
    for (const Side& p : peers) {
      if (p.On) {
        std::printf("  %-14s %s  (agelist %.2fx)\n", p.Name, p.R.Text().c_str(),
                    ours.R.W().Median / p.R.W().Median);
      }
    }
    const bench::Figure fastest = AgainstFastest(ours, peers);
    goals.AtMost("first frame / the fastest peer's (wall)", fastest.Median, 0.3);
    std::printf("     round by round [%.2f-%.2f]\n", fastest.Min, fastest.Max);
  }

  // 2. /V over the tree.
  const std::string tree = mnt + "/tree";
  if (PartWanted("verify")) {
    Side verify{"agelist /V"}, findTree{"find"};
    for (int round = 0; round < rounds; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        if ((round + turn) % 2 == 0) {
          const bench::Run r = FrameOrEnd({agelist, "*.H", "01-01-2030", "-", "/V"}, tree, home);
          if (r.Wall < 0) {
            goals.Holds("agelist /V comes to an end", false);
            return goals.ExitCode();
          }
          verify.R.Add(r);
        } else {
          findTree.R.Add(
              bench::MeasureCommand("find " + Quoted(tree) + " -name '*.h' -newermt 2030-01-01"));
        }
      }
    }
    std::printf("/V over 200 directories of ten files:\n  agelist /V     %s\n  find           %s\n",
                verify.R.Text().c_str(), findTree.R.Text().c_str());
    std::vector<double> vRatios;
    for (std::size_t i = 0; i < verify.R.Wall.size() && i < findTree.R.Wall.size(); ++i) {
      vRatios.push_back(verify.R.Wall[i] / findTree.R.Wall[i]);
    }
    const bench::Figure v = bench::Summary(vRatios);
    std::printf("     /V / find (wall) %.2f, round by round [%.2f-%.2f] (no goal)\n", v.Median,
                v.Min, v.Max);
  }
  if (!PartWanted("f5")) {
    return goals.ExitCode();
  }

  // 3. F5.
  const std::string del = mnt + "/del", delBack = back + "/del";
  Side erase{"agelist F5"}, findDelete{"find -delete"}, theirs{"OTHER F5"};
  bench::Runs eraseY, theirsY;
  bool allGone = true;
  const int sides = other.empty() ? 2 : 3;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < sides; ++turn) {
      std::filesystem::create_directories(delBack);
      bench::MakeFiles(delBack, 0, files);
      const int who = (round + turn) % sides;
      if (who != 1) {
        bench::Run y;
        const bench::Run r = bench::DeleteAllRun(who == 0 ? agelist : other, del, home, y, 300000);
        if (r.Wall < 0) {
          goals.Holds("agelist F5 empties the list", false);
          return goals.ExitCode();
        }
        (who == 0 ? erase.R : theirs.R).Add(r);
        (who == 0 ? eraseY : theirsY).Add(y);
      } else {
        findDelete.R.Add(
            bench::MeasureCommand("find " + Quoted(del) + " -maxdepth 1 -type f -delete"));
      }
      allGone = allGone && bench::EntriesIn(delBack) == 0;
    }
  }
  std::printf(
      "F5 over %d files, start to end, listing included:\n  agelist F5     %s\n  "
      "  from Y       %s\n  find -delete   %s\n",
      files, erase.R.Text().c_str(), eraseY.Text().c_str(), findDelete.R.Text().c_str());
  if (!other.empty()) {
    std::printf("  %s F5: %s (%.2fx find)\n    from Y       %s\n", other.c_str(),
                theirs.R.Text().c_str(), theirs.R.W().Median / findDelete.R.W().Median,
                theirsY.Text().c_str());
  }
  goals.PairedRatio("F5 / find -delete (wall)", erase.R, findDelete.R, 1.0);
  goals.AtMost("files left behind", allGone ? 0 : 1, 0);
  return goals.ExitCode();
}
