// The file browser against the usual command-line tools, on one large text
// file: opening and showing the first page, Ctrl-End (counting every line)
// against `wc -l`, and a search for a text near the end against
// `LC_ALL=C grep -F -i -c`. Each figure is the best of three runs; the
// baselines run in the same process run, on the same (cached) file.
//
// Usage: viewer_bench HOST-DIR NAME.EXT NEEDLE   (bench/viewer_bench.sh makes the file)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"

namespace {

double Seconds(const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
  }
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
  const double open = Seconds([&] {
    delete b;
    b = OpenBrowser(dosName);
  });
  const double count = Seconds([&] {
    b->LastLine = 0;
    b->SetTop(0, 1);
    (void)b->ExecuteCommand(CmdFileEnd);
  });
  const int64_t lines = b->LastLine;
  const double back = Seconds([&] {
    (void)b->ExecuteCommand(CmdFileEnd);
    b->GotoLine(lines / 2 + lines / 10);  // nearer the end: walks back from there
  });
  const double wc = Seconds([&] { Shell("wc -l '" + host + "' > /dev/null"); });

  b->SetPromptHook([&](uint16_t, std::string_view, bool, bool, uint8_t, std::string& value) {
    value = needle;
    return true;
  });
  int64_t foundLine = 0;
  const double search = Seconds([&] {
    b->SetTop(0, 1);
    (void)b->ExecuteCommand(CmdSearch);
    foundLine = b->MatchPos >= 0 ? b->TopLine : -1;
  });
  const double grep =
      Seconds([&] { Shell("LC_ALL=C grep -F -i -c '" + needle + "' '" + host + "' > /dev/null"); });
  const long peak = StatusKiB("VmHWM:");
  const double cacheMiB = b->PageCount() * 4096.0 / (1 << 20);
  delete b;
  scr::EndFullScreen();

  std::printf("file: %s, %.0f MiB, %lld lines\n", host.c_str(),
              static_cast<double>(std::ifstream(host, std::ios::ate | std::ios::binary).tellg()) /
                  (1 << 20),
              static_cast<long long>(lines));
  std::printf("open and first page: %8.2f ms   (limit 50 ms)\n", open * 1000);
  std::printf("Ctrl-End (count):    %8.3f s    wc -l %8.3f s   ratio %.2fx (limit 1.0x)\n", count,
              wc, count / wc);
  std::printf("go to line %lld from the end: %.3f s\n",
              static_cast<long long>(lines / 2 + lines / 10), back);
  std::printf(
      "search near the end: %8.3f s    grep  %8.3f s   ratio %.2fx (limit 1.0x), line %lld\n",
      search, grep, search / grep, static_cast<long long>(foundLine));
  std::printf("memory: peak resident %.1f MiB; page cache %.1f MiB (arena, touched on use)\n",
              peak / 1024.0, cacheMiB);
  return 0;
}
