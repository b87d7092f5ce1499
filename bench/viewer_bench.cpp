// The file browser against the usual command-line tools, on one large text
// file: opening and showing the first page, Ctrl-End (counting every line)
// against `wc -l`, and a search for a text near the end against
// `LC_ALL=C grep -F -i -c`. Each figure is the median of five runs with
// their spread and CPU time; each baseline runs in the same process run, on
// the same (cached) file, taking turns with ours round by round. Goals: first page under 50 ms,
// Ctrl-End at most 0.8x `wc -l`, the search at most 1.0x grep, and memory bounded: the peak
// resident memory of the fifteen scans (five Ctrl-End, five walks back to a
// line, five searches) at most 4 MiB over the browser open on its first
// page, whatever the file's size. A scan streams the file through one
// 256 KiB buffer and keeps only the pages it shows; the arena is mapped in
// 2 MiB pages, so that fixed cost shows as one or two of them. Since those
// pages hide small growth, the page cache must also hold at most 16 pages
// (those shown) after the scans. Ctrl-End and the search are also timed
// in the long-name view, where the text is read as UTF-8, taking turns with
// the DOS view in the same rounds: at most 1.2x the DOS view, and the search
// finding the same line. Exit code 1 when a goal is missed.
//
// Usage: viewer_bench HOST-DIR NAME.EXT NEEDLE   (bench/viewer_bench.sh makes the file)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
#include "BenchViewer.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"

namespace {

long StatusKiB(const char* field);

// Makes the peak resident memory (VmHWM) start again from what is resident now.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Five timed runs; peaks (when given) gets each run's peak resident memory in MiB.
bench::Runs Times(const std::function<void()>& work, std::vector<double>* peaks = nullptr) {
  bench::Runs runs;
  for (int i = 0; i < bench::kRepeats; ++i) {
    ResetPeak();
    runs.Add(bench::Measure(work));
    if (peaks != nullptr) {
      peaks->push_back(static_cast<double>(StatusKiB("VmHWM:")) / 1024);
    }
  }
  return runs;
}

std::string MiBText(const std::vector<double>& v) {
  const bench::Figure f = bench::Summary(v);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.1f MiB [%.1f-%.1f]", f.Median, f.Min, f.Max);
  return buf;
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
    b = bench::OpenBrowser(dosName);
  });
  const double openMiB = static_cast<double>(StatusKiB("VmRSS:")) / 1024;
  std::vector<double> countPeaks, backPeaks, searchPeaks;
  b->SetPromptHook([&](uint16_t, std::string_view, bool, bool, uint8_t, std::string& value) {
    value = needle;
    return true;
  });
  // Each round times the DOS view's step (with its peak memory), the same
  // step in the long-name view (the text read as UTF-8) and the peer's
  // command, in turns, the first of each round moving on by one.
  const auto rounds = [&](const std::function<void()>& ours, std::vector<double>& peaks,
                          const std::string& command, bench::Runs& dos, bench::Runs& utf8,
                          bench::Runs& peer) {
    for (int round = 0; round < bench::kRepeats; ++round) {
      for (int turn = 0; turn < 3; ++turn) {
        switch ((round + turn) % 3) {
          case 0:
            b->Utf8Text = false;
            ResetPeak();
            dos.Add(bench::Measure(ours));
            peaks.push_back(static_cast<double>(StatusKiB("VmHWM:")) / 1024);
            break;
          case 1:
            b->Utf8Text = true;
            utf8.Add(bench::Measure(ours));
            b->Utf8Text = false;
            break;
          default:
            peer.Add(bench::MeasureCommand(command));
            break;
        }
      }
    }
  };
  bench::Runs count, countLong, wc, search, searchLong, grep;
  rounds(
      [&] {
        b->LastLine = 0;
        b->SetTop(0, 1);
        (void)b->ExecuteCommand(CmdFileEnd);
      },
      countPeaks, "wc -l '" + host + "'", count, countLong, wc);
  const int64_t lines = b->LastLine;
  const bench::Runs back = Times(
      [&] {
        (void)b->ExecuteCommand(CmdFileEnd);
        b->GotoLine(lines / 2 + lines / 10);  // nearer the end: walks back from there
      },
      &backPeaks);
  int64_t foundLine = 0, foundLong = 0;
  int foundColumn = 0, foundColumnLong = 0;
  rounds(
      [&] {
        b->SetTop(0, 1);
        b->ColumnOffset = 0;
        (void)b->ExecuteCommand(CmdSearch);
        (b->Utf8Text ? foundLong : foundLine) = b->ForTests().View.MatchPos >= 0 ? b->TopLine : -1;
        (b->Utf8Text ? foundColumnLong : foundColumn) = b->ColumnOffset;
      },
      searchPeaks, "LC_ALL=C grep -F -i -c '" + needle + "' '" + host + "'", search, searchLong,
      grep);
  double scansPeak = 0;
  for (const auto* v : {&countPeaks, &backPeaks, &searchPeaks}) {
    scansPeak = std::max(scansPeak, *std::max_element(v->begin(), v->end()));
  }
  const double cacheMiB = b->PageCount() * 4096.0 / (1 << 20);
  int held = 0;
  for (int i = 0; i < b->PageCount(); ++i) {
    held += b->Slots()[i].Page >= 0 ? 1 : 0;
  }
  delete b;
  scr::EndFullScreen();

  std::printf("file: %s, %.0f MiB, %lld lines\n", host.c_str(),
              static_cast<double>(std::ifstream(host, std::ios::ate | std::ios::binary).tellg()) /
                  (1 << 20),
              static_cast<long long>(lines));
  std::printf("medians of %d runs [min-max]\n", bench::kRepeats);
  std::printf("open and first page: %s\n", open.Text().c_str());
  std::printf("Ctrl-End (count):    %s\n", count.Text().c_str());
  std::printf("  long-name view:    %s\n", countLong.Text().c_str());
  std::printf("wc -l:               %s\n", wc.Text().c_str());
  std::printf("go to line %lld from the end: %s\n", static_cast<long long>(lines / 2 + lines / 10),
              back.Text().c_str());
  std::printf("search near the end: %s, line %lld, Col %d\n", search.Text().c_str(),
              static_cast<long long>(foundLine), foundColumn + 1);
  std::printf("  long-name view:    %s, line %lld, Col %d\n", searchLong.Text().c_str(),
              static_cast<long long>(foundLong), foundColumnLong + 1);
  std::printf("grep -F -i -c:       %s\n", grep.Text().c_str());
  std::printf("memory: resident with the first page shown %.1f MiB; peak of each run:\n", openMiB);
  std::printf("  Ctrl-End %s, go to line %s, search %s\n", MiBText(countPeaks).c_str(),
              MiBText(backPeaks).c_str(), MiBText(searchPeaks).c_str());
  std::printf("  page cache %.1f MiB (arena, touched on use); %d pages held after the scans\n",
              cacheMiB, held);
  bench::Goals goals;
  goals.AtMost("open and first page (ms)", open.W().Median * 1e3, 50);
  goals.AtMost("Ctrl-End / wc -l (wall)", count.W().Median / wc.W().Median, 0.8);
  goals.AtMost("search / grep (wall)", search.W().Median / grep.W().Median, 1.0);
  goals.AtMost("Ctrl-End, long-name view / DOS view (wall)",
               countLong.W().Median / count.W().Median, 1.2);
  goals.AtMost("search, long-name view / DOS view (wall)",
               searchLong.W().Median / search.W().Median, 1.2);
  goals.AtMost("search, long-name view finds the DOS view's line", foundLong == foundLine ? 0 : 1,
               0);
  goals.AtMost("scans' peak over the open browser (MiB)", scansPeak - openMiB, 4.0);
  goals.AtMost("pages the page cache holds after the scans", held, 16);
  return goals.ExitCode();
}
