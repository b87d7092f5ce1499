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

double BestOf(int count, int perRun) {
  double best = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    double t = TimeDownKeys(count, perRun);
    best = t < best ? t : best;
  }
  return best;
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
  double small = BestOf(100, 99);
  double smallOneRun = BestOf(100, kKeys);
  double large = BestOf(100000, kKeys);
  scr::EndFullScreen();
  double ratio = large / small;
  std::printf("%d Down keys, best of %d runs\n", kKeys, kRounds);
  std::printf("  100000 entries, one run:            %8.3f ms\n", large * 1e3);
  std::printf("  100 entries, runs of 99 keys:       %8.3f ms\n", small * 1e3);
  std::printf("  100 entries, one run (end reached): %8.3f ms\n", smallOneRun * 1e3);
  std::printf("ratio 100000 / 100: %.2f (limit 3.00) %s\n", ratio,
              ratio <= 3.0 ? "ok" : "TOO SLOW");
  return ratio <= 3.0 ? 0 : 1;
}
