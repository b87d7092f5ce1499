// Ctrl-End on a sparse file against Ctrl-End on a text file, in the same
// run: holes are stepped over, not read, so a 20 GB file that holds 1 MB of
// data should take no longer than a 100 MB text file. Each figure is the
// best of three, each from a freshly opened browser (so nothing is known of
// the file yet); the files are read once before, so both come from the cache.
//
// Usage: sparse_bench HOST-DIR SPARSE.EXT TEXT.EXT   (bench/sparse_bench.sh makes them)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "BenchViewer.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"

namespace {

struct Figures {
  double Seconds = 1e9;
  int64_t Lines = 0;
  int64_t Read = 0;
};

Figures CtrlEnd(const std::string& dosName) {
  Figures f;
  for (int i = 0; i < 3; ++i) {
    FileBrowser* b = bench::OpenBrowser(dosName);
    const auto t0 = std::chrono::steady_clock::now();
    (void)b->ExecuteCommand(CmdFileEnd);
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    f.Seconds = std::min(f.Seconds, d.count());
    f.Lines = b->LastLine;
    f.Read = b->BytesRead;
    delete b;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sparse_bench HOST-DIR SPARSE.EXT TEXT.EXT\n");
    return 2;
  }
  const std::string dir = argv[1];
  setenv("AGELIST_DRIVES", ("T=" + dir).c_str(), 1);
  scr::UseHeadless();
  if (!scr::BeginFullScreen()) {
    return 1;
  }
  const Figures sparse = CtrlEnd(std::string("T:\\") + argv[2]);
  const Figures text = CtrlEnd(std::string("T:\\") + argv[3]);
  scr::EndFullScreen();
  std::printf("sparse file: Ctrl-End %8.3f ms, %lld lines, %.1f MiB read\n", sparse.Seconds * 1000,
              static_cast<long long>(sparse.Lines), static_cast<double>(sparse.Read) / (1 << 20));
  std::printf("text file:   Ctrl-End %8.3f ms, %lld lines, %.1f MiB read\n", text.Seconds * 1000,
              static_cast<long long>(text.Lines), static_cast<double>(text.Read) / (1 << 20));
  std::printf("ratio sparse / text: %.2fx (limit 1.0x)\n", sparse.Seconds / text.Seconds);
  return 0;
}
