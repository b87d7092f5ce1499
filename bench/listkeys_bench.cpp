// Down keys on a long and a short list through the real command loop on the
// headless backend: 10,000 Down keys on a 100,000-entry list against the
// same 10,000 Down keys on a 100-entry list. On the short list a Down key at
// the list's end does nothing, so there the keys are given in runs that each
// start on a fresh first page (set up outside the timing): every timed key
// moves the bar on both lists, scrolling by one line below row 18. Moving
// the bar must cost the same whatever the list's length: goal at most 3x
// the short list's wall time. The figure with all 10,000 keys in one run
// (most of them at the short list's end, where they do nothing) is shown as
// well. Medians of five runs with their spread, CPU time beside wall time;
// exit code 1 when the goal is missed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchList.hpp"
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

// `keys` Down keys and F10 through CommandLoop on a fresh first page of the
// list: wall and CPU time.
bench::Run TimeRun(int keys) {
  DrawTemplate(MainScreen, true);
  RefreshListScreen();
  ClearRowsFrom(LastRow + 1);
  scr::ClearKeys();
  for (int i = 0; i < keys; ++i) {
    scr::PushExtendedKey(key::kDown);
  }
  scr::PushExtendedKey(key::kF10);
  return bench::Measure([] { CommandLoop(); });
}

// kKeys Down keys on a list of count entries, in runs of at most `perRun`
// keys.
bench::Run TimeDownKeys(int count, int perRun) {
  bench::BuildList(count);
  bench::Run total;
  for (int left = kKeys; left > 0; left -= perRun) {
    const bench::Run r = TimeRun(left < perRun ? left : perRun);
    total.Wall += r.Wall;
    total.Cpu += r.Cpu;
  }
  return total;
}

// kRounds runs, each of kKeys keys.
bench::Runs MedianOf(int count, int perRun) {
  return bench::Repeat([&] { return TimeDownKeys(count, perRun); }, kRounds);
}

void Show(const char* what, const bench::Runs& r) {
  std::printf("  %-36s %s\n", what, r.Text(3).c_str());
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
  const bench::Runs small = MedianOf(100, 99);
  const bench::Runs smallOneRun = MedianOf(100, kKeys);
  const bench::Runs large = MedianOf(100000, kKeys);
  scr::EndFullScreen();
  std::printf("%d Down keys, medians of %d runs [min-max], CPU = user + system\n", kKeys, kRounds);
  Show("100000 entries, one run:", large);
  Show("100 entries, runs of 99 keys:", small);
  Show("100 entries, one run (end reached):", smallOneRun);
  bench::Goals goals;
  goals.Ratio("Down keys, 100000 entries / 100 entries", large, small, 3.0);
  return goals.ExitCode();
}
