// Ctrl-D's swap as a user waits on it, before the shell's prompt and after
// its EXIT: a used arena of 100 MiB written out to the swap file, its pages
// given back, a child run, the image read back in place. The swap's own cost
// is RunWithSwap with the child `true` less `true` run alone, the two timed
// back to back in each run. Its peer, measured in the same run, is one
// write() and one read() of the same bytes to a file in the same directory:
// what any program that moved the image out to a file and back would pay.
// Goal: at most 2x that (the swap file is made and removed, its pages given
// back and taken again). Then the program's resident memory while the child
// runs, as the child reads it from /proc: the point of the swap is that the
// child finds the memory free, so goal at most a quarter of the used arena.
// Medians of five runs with their spread, CPU time (user + system, the
// children's included) beside wall time; the arena is checked byte for byte
// after the swaps. Exit code 1 when a goal is missed.
//
// Usage: swap_bench [MiB]  (runs in a fresh directory under /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
#include "platform/Dos.hpp"
#include "shell/SwapEngine.hpp"

namespace fs = std::filesystem;

namespace {

// One write of the whole buffer to a new file, one read back into it.
bench::Run PlainWriteRead(char* buf, std::size_t bytes) {
  bool ok = false;
  const bench::Run r = bench::Measure([&] {
    const int fd = open("plain.bin", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ok = fd >= 0 && write(fd, buf, bytes) == static_cast<ssize_t>(bytes) &&
         pread(fd, buf, bytes, 0) == static_cast<ssize_t>(bytes);
    if (fd >= 0) {
      close(fd);
    }
    unlink("plain.bin");
  });
  if (!ok) {
    std::fprintf(stderr, "plain write/read failed\n");
    std::exit(1);
  }
  return r;
}

bench::Run RunTrueAlone() {
  return bench::MeasureWithChildren([] {
    dos::Exec("true", {});
    (void)dos::DosError();
  });
}

bench::Run RunTrueSwapped(const std::string& swapName) {
  int code = 0;
  const bench::Run r =
      bench::MeasureWithChildren([&] { code = RunWithSwap("true", false, nullptr, swapName); });
  if (code != 0) {
    std::fprintf(stderr, "RunWithSwap failed: %d\n", code);
    std::exit(1);
  }
  return r;
}

// The program's resident memory while a swapped child runs, in bytes, as
// the child reads it; -1 when the run failed.
double ResidentMeanwhile(const std::string& swapName) {
  unlink("rss.txt");
  const int code = RunWithSwap("grep VmRSS /proc/$PPID/status > rss.txt", true, nullptr, swapName);
  std::ifstream in("rss.txt");
  std::string label;
  unsigned long kb = 0;
  in >> label >> kb;
  return code == 0 && kb != 0 ? static_cast<double>(kb) * 1024 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::size_t bytes = mib << 20;
  char tmpl[] = "/tmp/agelist-swapbench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    return 1;
  }
  const fs::path dir = tmpl;
  fs::current_path(dir);
  setenv("AGELIST_MEMORY", std::to_string(2 * mib + 64).append("M").c_str(), 1);
  dos::InitMemory();
  ShowSwapMessages = false;
  const std::string swapName = dos::GetDir(0) + "\\swap.0";

  auto* arena = static_cast<char*>(dos::GetMem(bytes));
  std::vector<char> plain(bytes);
  if (arena == nullptr) {
    std::fprintf(stderr, "no arena block of %zu MiB\n", mib);
    return 1;
  }
  for (std::size_t i = 0; i < bytes; ++i) {
    arena[i] = static_cast<char>(i * 131);
    plain[i] = static_cast<char>(i * 131);
  }

  bench::Runs base, alone, swapped, swap;
  for (int round = 0; round < bench::kRepeats; ++round) {
    base.Add(PlainWriteRead(plain.data(), bytes));
    const bench::Run a = RunTrueAlone();
    const bench::Run s = RunTrueSwapped(swapName);
    alone.Add(a);
    swapped.Add(s);
    swap.Add({s.Wall - a.Wall, s.Cpu - a.Cpu});
  }
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    wrong += arena[i] != static_cast<char>(i * 131);
  }
  std::vector<char>().swap(plain);  // the baseline's buffer is not the program's
  setenv("COMSPEC", "/bin/sh", 1);
  std::vector<double> resident;
  bool ran = true;
  for (int round = 0; round < bench::kRepeats; ++round) {
    const double r = ResidentMeanwhile(swapName);
    ran = ran && r >= 0;
    resident.push_back(r / static_cast<double>(bytes));
  }
  const bench::Figure share = bench::Summary(resident);
  dos::FreeMem(arena, bytes);
  fs::current_path("/");
  fs::remove_all(dir);

  std::printf("used arena %zu MiB; medians of %d runs [min-max], CPU = user + system\n", mib,
              bench::kRepeats);
  std::printf("one write() + read():      %s\n", base.Text().c_str());
  std::printf("swap out + in:             %s\n", swap.Text().c_str());
  std::printf("  (run with swap           %s\n", swapped.Text().c_str());
  std::printf("   less the child alone    %s)\n", alone.Text().c_str());
  std::printf("resident while the child runs: %.1f MiB [%.1f-%.1f], %.3f of the arena\n",
              share.Median * static_cast<double>(mib), share.Min * static_cast<double>(mib),
              share.Max * static_cast<double>(mib), share.Median);
  bench::Goals goals;
  goals.Ratio("swap out + in / one write + read (wall)", swap, base, 2.0);
  goals.AtMost("resident meanwhile / used arena", share.Median, 0.25);
  goals.Holds("the arena is as it was after the swaps", wrong == 0);
  goals.Holds("every swapped run of the shell ran", ran);
  return goals.ExitCode();
}
