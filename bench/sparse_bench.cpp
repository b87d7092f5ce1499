// Ctrl-End on a sparse file as a user waits on it: a 20 GB file that holds
// 1 MB of text in sixteen pieces (a disk image, a preallocated log), against
// Ctrl-End on a 100 MB text file in the same run. The holes read as zeros
// and are stepped over, not read, so the sparse file, with a hundredth of
// the text file's data, must not take longer: goal at most 1.0x the text
// file's wall time. Each run starts from a freshly opened browser (nothing
// is known of the file yet); both files are in the cache. Medians of five
// runs with their spread, CPU time beside wall time, and how much of each
// file was read. Exit code 1 when the goal is missed.
//
// Usage: sparse_bench HOST-DIR SPARSE.EXT TEXT.EXT   (bench/sparse_bench.sh makes them)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "BenchUtil.hpp"
#include "BenchViewer.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"

namespace {

struct Figures {
  bench::Runs Time;
  int64_t Lines = 0;
  int64_t Read = 0;
};

Figures CtrlEnd(const std::string& dosName) {
  Figures f;
  for (int i = 0; i < bench::kRepeats; ++i) {
    FileBrowser* b = bench::OpenBrowser(dosName);
    f.Time.Add(bench::Measure([&] { (void)b->ExecuteCommand(CmdFileEnd); }));
    f.Lines = b->LastLine;
    f.Read = b->ForTests().BytesRead;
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
  std::printf("medians of %d runs [min-max], CPU = user + system\n", bench::kRepeats);
  std::printf("sparse file: Ctrl-End %s, %lld lines, %.1f MiB read\n", sparse.Time.Text(3).c_str(),
              static_cast<long long>(sparse.Lines), static_cast<double>(sparse.Read) / (1 << 20));
  std::printf("text file:   Ctrl-End %s, %lld lines, %.1f MiB read\n", text.Time.Text(3).c_str(),
              static_cast<long long>(text.Lines), static_cast<double>(text.Read) / (1 << 20));
  bench::Goals goals;
  goals.Ratio("Ctrl-End sparse / text (wall)", sparse.Time, text.Time, 1.0);
  return goals.ExitCode();
}
