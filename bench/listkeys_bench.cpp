// Down keys on a long and a short list through the real command loop on the
// headless backend: 10,000 Down keys on a 100,000-entry list against the
// same 10,000 Down keys on a 100-entry list. On the short list a Down key at
// the list's end does nothing, so there the keys are given in runs that each
// start on a fresh first page (set up outside the timing): every timed key
// moves the bar on both lists, scrolling by one line below row 18. Moving
// the bar must cost the same whatever the list's length: the ratio is
// checked against 3. The figure with all 10,000 keys in one run (most of
// them at the short list's end, where they do nothing) is shown as well.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "loop/CommandLoop.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"

namespace {

constexpr int kKeys = 10000;
constexpr int kRounds = 5;

void BuildList(int count) {
  FreeBackward(ListTail, kEntrySize);
  InitList(ListHead, ListTail);
  DirEntry e{};
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d TXT", i);
    e.Name.Set(name);
    e.SizeText.Set("    1234");
    e.DateText.Set("05-17-91");
    e.TimeText.Set(" 09:05a");
    e.Attr = dos::kArchive;
    AppendNode(ListHead, ListTail, &e, kEntrySize);
    if (!ListOk) {
      std::fprintf(stderr, "list of %d entries does not fit the arena\n", count);
      std::exit(1);
    }
  }
  ListCount = count;
}

// Seconds for `keys` Down keys and F10 through CommandLoop on a fresh first
// page of the list.
double TimeRun(int keys) {
  DrawTemplate(MainScreen, true);
  RefreshListScreen();
  ClearRowsFrom(LastRow + 1);
  scr::ClearKeys();
  for (int i = 0; i < keys; ++i) {
    scr::PushExtendedKey(key::kDown);
  }
  scr::PushExtendedKey(key::kF10);
  auto start = std::chrono::steady_clock::now();
  CommandLoop();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Seconds for kKeys Down keys on a list of count entries, in runs of at most
// `perRun` keys.
double TimeDownKeys(int count, int perRun) {
  BuildList(count);
  double total = 0;
  for (int left = kKeys; left > 0; left -= perRun) {
    total += TimeRun(left < perRun ? left : perRun);
  }
  return total;
}

// The median of kRounds runs, with their spread.
bench::Figure MedianOf(int count, int perRun) {
  std::vector<double> runs;
  for (int r = 0; r < kRounds; ++r) {
    runs.push_back(TimeDownKeys(count, perRun));
  }
  return bench::Summary(runs);
}

void Show(const char* what, const bench::Figure& f) {
  std::printf("  %-36s %8.3f ms [%.3f-%.3f]\n", what, f.Median * 1e3, f.Min * 1e3, f.Max * 1e3);
}

}  // namespace

int main() {
  dos::InitMemory();
  scr::UseHeadless();
  scr::SetKeyWaitHook([] {
    std::fputs("key queue ran dry\n", stderr);
    std::exit(1);
  });
  if (!scr::BeginFullScreen()) {
    std::fputs("no headless screen\n", stderr);
    return 1;
  }
  InitCursorShapes();
  InitScreenStack();
  CurDir = "C:\\BENCH\\";
  CompareDate = "12-31-99";
  const bench::Figure small = MedianOf(100, 99);
  const bench::Figure smallOneRun = MedianOf(100, kKeys);
  const bench::Figure large = MedianOf(100000, kKeys);
  scr::EndFullScreen();
  std::printf("%d Down keys, medians of %d runs [min-max] (one thread: CPU is wall time)\n", kKeys,
              kRounds);
  Show("100000 entries, one run:", large);
  Show("100 entries, runs of 99 keys:", small);
  Show("100 entries, one run (end reached):", smallOneRun);
  bench::Goals goals;
  goals.AtMost("Down keys, 100000 entries / 100 entries", large.Median / small.Median, 3.0);
  return goals.ExitCode();
}
