// Start-up as a user sees it, on directories of files with 50-character
// names (every one needs an alias), made under /tmp and removed afterwards:
//
//  1. The first look: the program's start-up to the filtered list in a fresh
//     process against a plain single-threaded readdir + stat scan, also in a
//     fresh process (goal: at most 0.6x the scan's wall time).
//  2. The real binary from exec to its first complete frame in an 80 x 25
//     pseudo-terminal, against nnn, vifm and mc on the same directory where
//     they are installed (skipped with a note where not), mc and vifm with a
//     one-file folder in their second panel, as a user comparing one
//     listing would start them: wall time, CPU time and peak resident
//     memory (goal: no slower than any of them). Each program's frame ends
//     when the texts it draws last on a complete screen have appeared; the
//     programs take turns round by round and each ratio is the median of
//     the ratios of the rounds.
//  3. Scaling: the real binary at 10k, 100k, 300k and 1M entries; the cost
//     per entry should stay flat. Memory per entry is the peak resident
//     memory to the first frame less that of a directory of one file (an
//     empty one ends the program before its first screen); goal at 1M: at
//     most 110 bytes, and 150 sorted by name (/ON, against a one-file start
//     with /ON). Where the bytes go is shown from the program's own
//     structures after a start-up in a child.
//
// Every figure is the median of bench::kRepeats runs with the minimum and
// maximum, memory and bytes per entry included. The CPU time of a program in
// the pseudo-terminal comes from wait4 once it is ended after its frame
// (exact, all threads; it also counts the few milliseconds of giving its
// memory back), its peak memory from the same call (ru_maxrss).
//
//   startup_bench [AGELIST] [--quick]   (--quick: 10k and 100k only; AGELIST defaults
//   to $AGELIST_BENCH_BUILD/agelist, as bench/run.sh sets it)
//   startup_bench [AGELIST] --views     (only the long-name view against the DOS view)
//   startup_bench --breakdown DIR       (only where the peak is reached and where
//   the bytes go, for a start-up in DIR)
//   startup_bench [AGELIST] --against OTHER [N]  (only N entries, default 1M: AGELIST
//   and another build of it taking turns round by round, first frame and bytes
//   per entry, plain and with /ON, each less its own one-file start)
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
#include "Names.hpp"
#include "PtyRun.hpp"
#include "app/AgeList.hpp"
#include "core/EntryList.hpp"
#include "platform/Dos.hpp"

namespace {

using bench::Runs;

// readdir + fstatat of every entry.
int PlainScan(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return 1;
  }
  long n = 0;
  struct stat st;
  while (dirent* e = readdir(d)) {
    n += fstatat(dirfd(d), e->d_name, &st, 0) == 0 ? 1 : 0;
  }
  closedir(d);
  return n > 0 ? 0 : 1;
}

// The program's start-up with no parameters in dir, standard output quiet.
int StartUpIn(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) {
    return 4;
  }
  const int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  char prog[] = "agelist";
  char* argv[] = {prog, nullptr};
  return StartUp(1, argv) < 0 && ListCount > 0 ? 0 : 2;
}

struct Look {
  Runs Time;
  std::vector<double> Peaks;  // bytes, one per run
  bool Ok = true;
  bench::Figure Peak() const { return bench::Summary(Peaks); }
};

// "20.1 MiB [20.0-20.3]"
std::string MiB(const bench::Figure& f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6.1f MiB [%.1f-%.1f]", f.Median / (1 << 20), f.Min / (1 << 20),
                f.Max / (1 << 20));
  return buf;
}

// One run of a program in the pseudo-terminal to its first complete frame
// (the markers of its complete screen seen), added to look; false when no
// frame came.
bool OneFrame(const std::vector<std::string>& argv, const std::string& dir,
              const std::vector<std::string>& markers, const std::string& home, Look& look,
              const std::string& extraEnv = "") {
  std::fflush(stdout);
  bench::PtyRun run;
  std::vector<std::string> env{"HOME=" + home, "LANG=C.UTF-8"};
  if (!extraEnv.empty()) {
    env.push_back(extraEnv);
  }
  if (!run.Start(argv, dir, env)) {
    return false;
  }
  const double frame = run.FrameOn(markers);
  if (frame < 0) {
    std::printf("  (%s: %zu bytes of output, no complete frame)\n", argv[0].c_str(),
                run.Output.size());
    return false;
  }
  long peak = 0;
  const double cpu = run.KillAndReap(&peak);
  if (cpu < 0) {
    return false;
  }
  look.Time.Add({frame, cpu});
  look.Peaks.push_back(double(peak));
  return true;
}

// A program to its first frame, kRepeats times.
Look FirstFrames(const std::vector<std::string>& argv, const std::string& dir,
                 const std::vector<std::string>& markers, const std::string& home) {
  Look look;
  for (int i = 0; i < bench::kRepeats && look.Ok; ++i) {
    look.Ok = OneFrame(argv, dir, markers, home, look);
  }
  return look;
}

// Resident memory of this process now and at its peak, in bytes.
struct Resident {
  long Now = 0, Peak = 0;
};
Resident ResidentNow() {
  Resident r;
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) {
    return r;
  }
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      r.Now = std::atol(line + 6) * 1024;
    } else if (std::strncmp(line, "VmHWM:", 6) == 0) {
      r.Peak = std::atol(line + 6) * 1024;
    }
  }
  std::fclose(f);
  return r;
}

std::size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// Where the bytes of a start-up go, from inside children that made one.
// The first child stops after the directory search's first entry (the read,
// the naming and the stat'ed entries waiting to be handed out, before any
// list node exists); the second makes the whole start-up to the list. Their
// peaks tell where the start-up's peak is reached.
void ShowBreakdown(const std::string& dir) {
  (void)bench::MeasureChild([&] {
    dos::InitMemory();
    const Resident before = ResidentNow();
    const std::size_t heapBefore = HeapInUse();
    if (chdir(dir.c_str()) != 0) {
      return 1;
    }
    dos::SearchRec rec;
    dos::FindFirstListing(dos::FExpand("*.*"), dos::kAnyFile, rec);
    const Resident r = ResidentNow();
    const dos::names::Table* own = dos::names::TableFor(dir, false);
    const std::size_t n = own != nullptr ? own->Size() : 1;
    std::size_t all = 0;
    const auto t = dos::names::AllTablesHeld(all);
    const double tables = double(t.Names + t.Entries + t.Indexes + t.Other);
    const double heap = double(HeapInUse() - heapBefore);
    std::printf("  where the peak is reached at %zu entries (bytes per entry):\n", n);
    std::printf(
        "    the search to its first entry: peak %.1f (what follows, the read's buffers and "
        "the naming's work, given back since); then %.1f = name table %.1f + other C heap %.1f "
        "+ the rest %.1f (the stat results waiting to be handed out, stacks)\n",
        double(r.Peak - before.Now) / double(n), double(r.Now - before.Now) / double(n),
        tables / double(n), (heap - tables) / double(n),
        (double(r.Now - before.Now) - heap) / double(n));
    std::fflush(stdout);
    return 0;
  });
  (void)bench::MeasureChild([&] {
    dos::InitMemory();
    const Resident before = ResidentNow();
    const std::size_t arenaFree = dos::MemAvail();
    const int out = dup(1);
    const int started = StartUpIn(dir);
    std::fflush(stdout);
    dup2(out, 1);
    if (started != 0) {
      return 1;
    }
    const Resident r = ResidentNow();
    const double n = ListCount;
    std::size_t entries = 0;
    const auto t = dos::names::AllTablesHeld(entries);
    const std::size_t arena = arenaFree - dos::MemAvail();
    std::printf("    the whole start-up to the list: peak %.1f, at its end %.1f: the peak is %s\n",
                double(r.Peak - before.Now) / n, double(r.Now - before.Now) / n,
                r.Peak - r.Now > long(n) ? "in the search, before the list is built"
                                         : "at the end, with the list and the tables");
    std::printf("  where the bytes go at the end (bytes per entry):\n");
    std::printf("    list nodes in the arena (links + %zu-byte record): %6.1f\n", kEntrySize,
                double(arena) / n);
    std::printf(
        "    name table: entries %.1f (%zu-byte records, identity %.1f of them), host names %.1f "
        "(length byte, NUL, padding, chunk room), indexes %.1f (two, 4-byte slots: entry number "
        "and hash bits), "
        "other %.1f\n",
        double(t.Entries) / n, sizeof(dos::names::Entry), double(t.Identity) / n,
        double(t.Names) / n, double(t.Indexes) / n, double(t.Other) / n);
    std::printf("    C heap in use after the search (tables included): %.1f\n",
                double(HeapInUse()) / n);
    std::fflush(stdout);
    return 0;
  });
}

// The long-name view against the DOS view on the same 100,000 files, the
// two taking turns round by round: the first frame, and the memory per
// entry (peak less that of a one-file directory in the same view).
void CompareViews(const std::string& agelist, const std::string& dir, const std::string& one,
                  const std::string& home, bench::Goals& goals) {
  const std::vector<std::string> ourMarkers{"Quit"};
  {
    const std::string longEnv = "AGELIST_NAMES=long";
    Look dosView, longView, dosOne, longOne;
    for (int round = 0; round < bench::kRepeats; ++round) {
      (void)OneFrame({agelist}, dir, ourMarkers, home, dosView);
      (void)OneFrame({agelist}, dir, ourMarkers, home, longView, longEnv);
      (void)OneFrame({agelist}, one, ourMarkers, home, dosOne);
      (void)OneFrame({agelist}, one, ourMarkers, home, longOne, longEnv);
    }
    const auto runs = [](const Look& l) { return static_cast<int>(l.Time.Wall.size()); };
    const bool seen = runs(dosView) == bench::kRepeats && runs(longView) == bench::kRepeats &&
                      runs(dosOne) > 0 && runs(longOne) > 0;
    goals.Holds("both views draw their first frame", seen);
    if (seen) {
      const double dosPerEntry = (dosView.Peak().Median - dosOne.Peak().Median) / 100000.0;
      const double longPerEntry = (longView.Peak().Median - longOne.Peak().Median) / 100000.0;
      std::printf("\nlong-name view against the DOS view, 100000 files, taking turns:\n");
      std::printf("  DOS view  %s, %.1f bytes per entry\n", dosView.Time.Text().c_str(),
                  dosPerEntry);
      std::printf("  long view %s, %.1f bytes per entry\n", longView.Time.Text().c_str(),
                  longPerEntry);
      goals.PairedRatio("long view's first frame / DOS view's (wall)", longView.Time, dosView.Time,
                        1.1);
      goals.AtMost("long view's memory per entry / DOS view's", longPerEntry / dosPerEntry, 1.05);
    }
  }
}

// Two builds of the program on the same n entries, taking turns round by
// round (the one to go first alternating): first frame, and bytes per entry
// over each build's own one-file start, plain and sorted by name (/ON).
int Against(const std::string& agelist, const std::string& other, int n, const std::string& dir,
            const std::string& one, const std::string& home) {
  const std::vector<std::string> markers{"Quit"};
  const std::string builds[2] = {agelist, other};
  Look base[2][2], big[2][2];  // [build][plain, /ON]
  bench::MakeFiles(dir, 0, n);
  PlainScan(dir);
  for (int round = 0; round < bench::kRepeats; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const int b = (round + turn) % 2;
      for (int on = 0; on < 2; ++on) {
        std::vector<std::string> argv{builds[b]};
        if (on != 0) {
          argv.push_back("/ON");
        }
        if (!OneFrame(argv, one, markers, home, base[b][on]) ||
            !OneFrame(argv, dir, markers, home, big[b][on])) {
          std::printf("  %s: no frame seen\n", builds[b].c_str());
          return 1;
        }
      }
    }
  }
  std::printf(
      "%d files with 50-character names, the two builds taking turns; medians of %d "
      "[min-max]\n",
      n, bench::kRepeats);
  double perEntry[2][2];
  for (int b = 0; b < 2; ++b) {
    for (int on = 0; on < 2; ++on) {
      std::vector<double> perRun;
      for (double peak : big[b][on].Peaks) {
        perRun.push_back((peak - base[b][on].Peak().Median) / n);
      }
      const bench::Figure f = bench::Summary(perRun);
      perEntry[b][on] = f.Median;
      std::printf("  %-5s %s %s, peak %s, %.1f [%.1f-%.1f] bytes per entry\n",
                  b == 0 ? "this" : "other", on != 0 ? "/ON  " : "plain",
                  big[b][on].Time.Text().c_str(), MiB(big[b][on].Peak()).c_str(), f.Median, f.Min,
                  f.Max);
    }
  }
  bench::Goals goals;
  goals.PairedRatio("first frame / the other build's (wall)", big[0][0].Time, big[1][0].Time, 1.1);
  std::printf("  bytes per entry: %.2fx the other build's, with /ON %.2fx\n",
              perEntry[0][0] / perEntry[1][0], perEntry[0][1] / perEntry[1][1]);
  return goals.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
  const char* build = std::getenv("AGELIST_BENCH_BUILD");
  std::string agelist = build != nullptr ? std::string(build) + "/agelist" : "agelist";
  bool quick = false;
  bool views = false;
  std::string other;
  int againstCount = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
      other = std::filesystem::absolute(argv[++i]).string();
      if (i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
        againstCount = std::atoi(argv[++i]);
      }
    } else if (std::strcmp(argv[i], "--views") == 0) {
      views = true;
    } else if (std::strcmp(argv[i], "--breakdown") == 0 && i + 1 < argc) {
      ShowBreakdown(std::filesystem::absolute(argv[i + 1]).string());
      return 0;
    } else {
      agelist = argv[i];
    }
  }
  if (agelist.find('/') != std::string::npos) {
    agelist = std::filesystem::absolute(agelist).string();
  }
  bench::Goals goals;
  const std::string root = "/tmp/agelist-startup-" + std::to_string(getpid());
  const std::string dir = root + "/list";
  const std::string one = root + "/one";
  const std::string home = root + "/home";
  for (const std::string& d : {dir, one, home}) {
    std::filesystem::create_directories(d);
  }
  bench::MakeFiles(one, 0, 1);
  if (!other.empty()) {
    const int code = Against(agelist, other, againstCount, dir, one, home);
    std::filesystem::remove_all(root);
    return code;
  }
  const std::vector<int> sizes =
      quick ? std::vector<int>{10000, 100000} : std::vector<int>{10000, 100000, 300000, 1000000};

  // 1 and 2 at 100,000 entries.
  bench::MakeFiles(dir, 0, 100000);
  if (views) {
    CompareViews(agelist, dir, one, home, goals);
    std::filesystem::remove_all(root);
    return goals.ExitCode();
  }
  PlainScan(dir);  // the directory in the cache for everyone
  std::printf("100000 files with 50-character names; medians of %d runs [min-max]\n",
              bench::kRepeats);
  Runs scan, start;
  for (int i = 0; i < bench::kRepeats; ++i) {
    scan.Add(bench::MeasureChild([&] { return PlainScan(dir); }));
    start.Add(bench::MeasureChild([&] { return StartUpIn(dir); }));
  }
  std::printf("first look, start-up to the list (fresh process): %s\n", start.Text().c_str());
  std::printf("readdir + stat scan (fresh process, one thread):  %s\n", scan.Text().c_str());
  goals.Ratio("first look / readdir+stat scan (wall)", start, scan, 0.6);

  const std::vector<std::string> ourMarkers{"Quit"};
  const Look base = FirstFrames({agelist}, one, ourMarkers, home);
  const Look baseOn = FirstFrames({agelist, "/ON"}, one, ourMarkers, home);
  std::printf(
      "\nreal binary, exec to first complete frame in an 80x25 pty (programs taking turns "
      "round by round; the second panel of mc and vifm a one-file folder):\n");
  // Each program's frame ends on what it draws last on a complete screen:
  // AgeList its key line's last word; nnn its status line's "1/N"; vifm
  // the ruler "1/N+1" of its current pane (".." counted); mc rewrites the
  // whole screen once both panels are read, its menu line first and the
  // second panel's free-space figure last.
  const std::string count = std::to_string(100000);
  struct Peer {
    const char* Name;
    std::vector<std::string> Argv;
    std::vector<std::string> Markers;
    Look L;
  } peers[] = {
      {"agelist", {agelist}, ourMarkers, {}},
      {"nnn", {"nnn"}, {"1/" + count + " "}, {}},
      {"vifm", {"vifm", dir, one}, {"1/" + std::to_string(100001)}, {}},
      {"mc", {"mc", "--nosubshell", dir, one}, {"Options", "%)"}, {}},
  };
  for (Peer& p : peers) {
    if (!bench::Installed(p.Argv[0])) {
      std::printf("  %-8s not installed: skipped\n", p.Name);
      p.L.Ok = false;
    }
  }
  for (int round = 0; round < bench::kRepeats; ++round) {
    for (Peer& p : peers) {
      if (p.L.Ok && !OneFrame(p.Argv, dir, p.Markers, home, p.L)) {
        std::printf("  %-8s no frame seen: skipped\n", p.Name);
        p.L.Ok = false;
      }
    }
  }
  const Look& ours = peers[0].L;
  if (!ours.Ok) {
    goals.Holds("agelist draws its first frame", false);
  }
  for (const Peer& p : peers) {
    if (!p.L.Ok) {
      continue;
    }
    std::printf("  %-8s %s, peak %s\n", p.Name, p.L.Time.Text().c_str(), MiB(p.L.Peak()).c_str());
    if (&p != &peers[0] && ours.Ok) {
      goals.PairedRatio(std::string("first frame / ") + p.Name + "'s (wall)", ours.Time, p.L.Time,
                        1.0);
      std::printf("     memory %.2fx %s's\n", ours.Peak().Median / p.L.Peak().Median, p.Name);
    }
  }

  CompareViews(agelist, dir, one, home, goals);

  // 3: the same directory grown step by step.
  const double basePeak = base.Peak().Median;
  std::printf("\nscaling (agelist to first frame; memory less a one-file directory, %s):\n",
              MiB(base.Peak()).c_str());
  std::printf("  %8s %38s %9s %9s %22s %20s\n", "entries", "wall, CPU", "us/entry", "CPU us/e",
              "peak", "bytes/entry");
  int made = 100000;
  double perEntryAtMost = 0, perEntryOn = 0;
  for (int n : sizes) {
    if (n < made) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      made = 0;
    }
    bench::MakeFiles(dir, made, n);
    made = n;
    PlainScan(dir);
    const Look l = FirstFrames({agelist}, dir, ourMarkers, home);
    if (!l.Ok) {
      std::printf("  %8d no frame seen\n", n);
      goals.AtMost("a first frame at every size", 1, 0);
      continue;
    }
    std::vector<double> perRun;
    for (double peak : l.Peaks) {
      perRun.push_back((peak - basePeak) / n);
    }
    const bench::Figure perEntry = bench::Summary(perRun);
    std::printf("  %8d %38s %9.2f %9.2f %22s %8.1f [%.1f-%.1f]\n", n, l.Time.Text().c_str(),
                l.Time.W().Median / n * 1e6, l.Time.C().Median / n * 1e6, MiB(l.Peak()).c_str(),
                perEntry.Median, perEntry.Min, perEntry.Max);
    perEntryAtMost = perEntry.Median;
    if (n == sizes.back()) {
      // Sorted by name (/ON), less a one-file start with /ON.
      const Look on = FirstFrames({agelist, "/ON"}, dir, ourMarkers, home);
      std::vector<double> onRun;
      for (double peak : on.Peaks) {
        onRun.push_back((peak - baseOn.Peak().Median) / n);
      }
      const bench::Figure onEntry = bench::Summary(onRun);
      if (on.Ok) {
        std::printf("  %8s %38s %9.2f %9.2f %22s %8.1f [%.1f-%.1f]\n", "/ON",
                    on.Time.Text().c_str(), on.Time.W().Median / n * 1e6,
                    on.Time.C().Median / n * 1e6, MiB(on.Peak()).c_str(), onEntry.Median,
                    onEntry.Min, onEntry.Max);
      }
      perEntryOn = on.Ok ? onEntry.Median : 1e9;
      ShowBreakdown(dir);
    }
  }
  if (!quick) {
    goals.AtMost("bytes per entry at 1M entries", perEntryAtMost, 110);
    goals.AtMost("bytes per entry at 1M entries, /ON", perEntryOn, 150);
  }
  std::filesystem::remove_all(root);
  return goals.ExitCode();
}
