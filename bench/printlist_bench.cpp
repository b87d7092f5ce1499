// F7 on a 100,000-entry list into a printer file, against writing the same
// bytes with one write() per line to a file opened the same way (append).
// Both write into fresh files on the same file system, best of 5 rounds
// each; the list must print within 2x of the plain loop.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchList.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "ops/PrintList.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "screen/ScreenStack.hpp"

namespace {

constexpr int kEntries = 100000;
constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plain loop: the printed lines, built beforehand, one write each.
double TimePlain(const std::string& path, const std::vector<std::string>& lines) {
  unlink(path.c_str());
  const auto start = std::chrono::steady_clock::now();
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  for (const std::string& l : lines) {
    if (write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) {
      std::perror("write");
      std::exit(1);
    }
  }
  close(fd);
  return Seconds(start);
}

double TimePrint(const std::string& path) {
  unlink(path.c_str());
  const auto start = std::chrono::steady_clock::now();
  PrintList();
  return Seconds(start);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/agelist-printbench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  const std::string printer = dir + "/printer.txt";
  const std::string plain = dir + "/plain.txt";
  setenv("AGELIST_PRINTER", printer.c_str(), 1);
  dos::InitMemory();
  scr::UseHeadless();
  scr::SetKeyWaitHook([] {
    std::fputs("the print asked a question\n", stderr);
    std::exit(1);
  });
  if (!scr::BeginFullScreen()) {
    std::fputs("no headless screen\n", stderr);
    return 1;
  }
  InitScreenStack();
  CurDir = "C:\\BENCH\\";
  CurPattern = "*.*";
  bench::BuildList(kEntries);
  std::vector<std::string> lines{"Directory of C:\\BENCH\\*.*\r\n", "\r\n"};
  for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
    lines.push_back(PrintLine(EntryOf(n)) + "\r\n");
  }
  double print = 1e9, base = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    print = std::min(print, TimePrint(printer));
    base = std::min(base, TimePlain(plain, lines));
  }
  scr::EndFullScreen();
  const bool same = [&] {
    FILE* a = std::fopen(printer.c_str(), "rb");
    FILE* b = std::fopen(plain.c_str(), "rb");
    int ca = 0, cb = 0;
    do {
      ca = std::fgetc(a);
      cb = std::fgetc(b);
    } while (ca == cb && ca != EOF);
    std::fclose(a);
    std::fclose(b);
    return ca == cb;
  }();
  unlink(printer.c_str());
  unlink(plain.c_str());
  rmdir(dir.c_str());
  if (!same) {
    std::fputs("the printed bytes differ from the plain loop's\n", stderr);
    return 1;
  }
  const double ratio = print / base;
  std::printf("%d entries to a printer file, best of %d rounds\n", kEntries, kRounds);
  std::printf("  F7 print list:             %8.3f ms\n", print * 1e3);
  std::printf("  one write() per line:      %8.3f ms\n", base * 1e3);
  std::printf("ratio: %.2f (limit 2.00) %s\n", ratio, ratio <= 2.0 ? "ok" : "TOO SLOW");
  return ratio <= 2.0 ? 0 : 1;
}
