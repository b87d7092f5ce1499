// The file browser against the usual command-line tools, on one large text
// file: opening and showing the first page, Ctrl-End (counting every line)
// against `wc -l`, and a search for a text near the end against
// `LC_ALL=C grep -F -i -c`. Each figure is the median of five runs with
// their spread and CPU time; the baselines run in the same process run, on
// the same (cached) file. Goals: first page under 50 ms, Ctrl-End at most
// 0.8x `wc -l`, the search at most 1.0x grep; exit code 1 when one is missed.
//
// Usage: viewer_bench HOST-DIR NAME.EXT NEEDLE   (bench/viewer_bench.sh makes the file)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "BenchUtil.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"

namespace {

bench::Runs Times(const std::function<void()>& work) {
  bench::Runs runs;
  for (int i = 0; i < bench::kRepeats; ++i) {
    runs.Add(bench::Measure(work));
  }
  return runs;
}

bench::Runs Shell(const std::string& command) {
  bench::Runs runs;
  for (int i = 0; i < bench::kRepeats; ++i) {
    runs.Add(bench::MeasureCommand(command));
  }
  return runs;
}

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::atol(line.c_str() + std::string(field).size());
    }
  }
  return -1;
}

FileBrowser* OpenBrowser(const std::string& dosName) {
  FileBrowser* b = FileBrowser::Create(1, 3, 80, 22, &ViewerColors, 0, dos::MaxAvail() - 20 * 480);
  if (b == nullptr) {
    std::fprintf(stderr, "no browser\n");
    std::exit(1);
  }
  b->Open(dosName);
  if (!b->IsOpen()) {
    std::fprintf(stderr, "cannot open %s\n", dosName.c_str());
    std::exit(1);
  }
  b->Draw();
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: viewer_bench HOST-DIR NAME.EXT NEEDLE\n");
    return 2;
  }
  const std::string dir = argv[1], name = argv[2], needle = argv[3];
  const std::string host = dir + "/" + name;
  setenv("AGELIST_DRIVES", ("T=" + dir).c_str(), 1);
  const std::string dosName = "T:\\" + name;
  scr::UseHeadless();
  if (!scr::BeginFullScreen()) {
    return 1;
  }

  FileBrowser* b = nullptr;
  const bench::Runs open = Times([&] {
    delete b;
    b = OpenBrowser(dosName);
  });
  const bench::Runs count = Times([&] {
    b->LastLine = 0;
    b->SetTop(0, 1);
    (void)b->ExecuteCommand(CmdFileEnd);
  });
  const int64_t lines = b->LastLine;
  const bench::Runs back = Times([&] {
    (void)b->ExecuteCommand(CmdFileEnd);
    b->GotoLine(lines / 2 + lines / 10);  // nearer the end: walks back from there
  });
  const bench::Runs wc = Shell("wc -l '" + host + "'");

  b->SetPromptHook([&](uint16_t, std::string_view, bool, bool, uint8_t, std::string& value) {
    value = needle;
    return true;
  });
  int64_t foundLine = 0;
  const bench::Runs search = Times([&] {
    b->SetTop(0, 1);
    (void)b->ExecuteCommand(CmdSearch);
    foundLine = b->MatchPos >= 0 ? b->TopLine : -1;
  });
  const bench::Runs grep = Shell("LC_ALL=C grep -F -i -c '" + needle + "' '" + host + "'");
  const long peak = StatusKiB("VmHWM:");
  const double cacheMiB = b->PageCount() * 4096.0 / (1 << 20);
  delete b;
  scr::EndFullScreen();

  std::printf("file: %s, %.0f MiB, %lld lines\n", host.c_str(),
              static_cast<double>(std::ifstream(host, std::ios::ate | std::ios::binary).tellg()) /
                  (1 << 20),
              static_cast<long long>(lines));
  std::printf("medians of %d runs [min-max]\n", bench::kRepeats);
  std::printf("open and first page: %s\n", open.Text().c_str());
  std::printf("Ctrl-End (count):    %s\n", count.Text().c_str());
  std::printf("wc -l:               %s\n", wc.Text().c_str());
  std::printf("go to line %lld from the end: %s\n", static_cast<long long>(lines / 2 + lines / 10),
              back.Text().c_str());
  std::printf("search near the end: %s, line %lld\n", search.Text().c_str(),
              static_cast<long long>(foundLine));
  std::printf("grep -F -i -c:       %s\n", grep.Text().c_str());
  std::printf("memory: peak resident %.1f MiB; page cache %.1f MiB (arena, touched on use)\n",
              peak / 1024.0, cacheMiB);
  bench::Goals goals;
  goals.AtMost("open and first page (ms)", open.W().Median * 1e3, 50);
  goals.AtMost("Ctrl-End / wc -l (wall)", count.W().Median / wc.W().Median, 0.8);
  goals.AtMost("search / grep (wall)", search.W().Median / grep.W().Median, 1.0);
  return goals.ExitCode();
}
