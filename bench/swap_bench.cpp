// The shell's swap: a used arena of 100 MiB written out to the swap file,
// its pages given back, a child run, the image read back in place - against
// one large write and one large read of the same bytes to a file in the same
// directory. The swap's cost is RunWithSwap with the child "true" minus
// running "true" alone, both measured here. Then the program's resident
// memory while the child runs, as the child reads it from /proc, against a
// quarter of the used arena.
// Usage: swap_bench [MiB]  (runs in a fresh directory under /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Dos.hpp"
#include "shell/SwapEngine.hpp"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One write of the whole buffer to a new file, one read back into it.
double PlainWriteRead(char* buf, std::size_t bytes) {
  const auto start = Clock::now();
  const int fd = open("plain.bin", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && write(fd, buf, bytes) == static_cast<ssize_t>(bytes) &&
            pread(fd, buf, bytes, 0) == static_cast<ssize_t>(bytes);
  if (fd >= 0) {
    close(fd);
  }
  unlink("plain.bin");
  const double ms = Ms(start);
  if (!ok) {
    std::fprintf(stderr, "plain write/read failed\n");
    std::exit(1);
  }
  return ms;
}

double RunTrueAlone() {
  const auto start = Clock::now();
  dos::Exec("true", {});
  (void)dos::DosError();
  return Ms(start);
}

double RunTrueSwapped(const std::string& swapName) {
  const auto start = Clock::now();
  const int code = RunWithSwap("true", false, nullptr, swapName);
  const double ms = Ms(start);
  if (code != 0) {
    std::fprintf(stderr, "RunWithSwap failed: %d\n", code);
    std::exit(1);
  }
  return ms;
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

  std::vector<double> base, alone, swapped;
  for (int round = 0; round < 7; ++round) {
    base.push_back(PlainWriteRead(plain.data(), bytes));
    alone.push_back(RunTrueAlone());
    swapped.push_back(RunTrueSwapped(swapName));
  }
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    wrong += arena[i] != static_cast<char>(i * 131);
  }
  const double plainMs = Median(base);
  const double swapMs = Median(swapped) - Median(alone);
  std::printf("used arena          %zu MiB (%zu bytes wrong after the swaps)\n", mib, wrong);
  std::printf("one write + read    %8.1f ms\n", plainMs);
  std::printf("swap out + in       %8.1f ms  (run with swap %.1f ms - child alone %.1f ms)\n",
              swapMs, Median(swapped), Median(alone));
  std::printf("ratio               %8.2fx  (goal <= 2x)\n", swapMs / plainMs);

  std::vector<char>().swap(plain);  // the baseline's buffer is not the program's
  setenv("COMSPEC", "/bin/sh", 1);
  const int code = RunWithSwap("grep VmRSS /proc/$PPID/status > rss.txt", true, nullptr, swapName);
  std::ifstream in("rss.txt");
  std::string label;
  unsigned long kb = 0;
  in >> label >> kb;
  std::printf("resident meanwhile  %8.1f MiB of %zu MiB used (%.3f; goal <= 0.25)%s\n",
              static_cast<double>(kb) / 1024, mib, static_cast<double>(kb << 10) / bytes,
              code == 0 ? "" : " [run failed]");
  dos::FreeMem(arena, bytes);
  fs::current_path("/");
  fs::remove_all(dir);
  return wrong == 0 && code == 0 ? 0 : 1;
}
