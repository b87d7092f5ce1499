// F6's copy against cp on the same files in the same run: one 1 GiB file
// (CopyOneFile against `cp`), 10,000 small files (CopyFiles over the list
// against `cp -p`), and the longest time between two percentage redraws
// while the large file is copied.
// Usage: copy_bench [megabytes] [small-files]   (fixtures under /tmp)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "ops/Copy.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "scan/DirReader.hpp"
#include "screen/ScreenStack.hpp"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double TimeShell(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return Seconds(start);
}

Clock::time_point lastShown;
double longestGap = 0;

void NoteRedraw() {
  const auto now = Clock::now();
  longestGap = std::max(longestGap, std::chrono::duration<double>(now - lastShown).count());
  lastShown = now;
}

void WriteBigFile(const std::string& path, long megabytes) {
  std::vector<char> block(1 << 20);
  uint64_t x = 88172645463325252u;
  std::ofstream out(path, std::ios::binary);
  for (long m = 0; m < megabytes; ++m) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::copy_n(reinterpret_cast<const char*>(&x), 8, block.data() + i);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// The DOS path of a folder of the fixture, which is drive B:, ending in "\".
std::string DosDir(const std::string& root, const std::string& host) {
  std::string dos = "B:" + host.substr(root.size()) + "\\";
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

double TimeOurBigCopy(const std::string& root) {
  fs::remove_all(root + "/ours");
  fs::create_directory(root + "/ours");
  dos::SearchRec rec;  // the file is listed as F6 needs: one directory search
  dos::FindFirst(DosDir(root, root) + "*.*", dos::kAnyFile, rec);
  while (dos::DosError() == 0) {
    dos::FindNext(rec);
  }
  scr::Window(1, 1, 80, 25);
  scr::GotoXY(20, 13);
  longestGap = 0;
  lastShown = Clock::now();
  CopyProgressSeen = NoteRedraw;
  dos::FileId id;
  (void)dos::ListedId(DosDir(root, root) + "BIG.BIN", id);
  const auto start = Clock::now();
  const bool ok =
      CopyOneFile(DosDir(root, root) + "BIG.BIN", DosDir(root, root + "/ours") + "BIG.BIN", id);
  const double t = Seconds(start);
  CopyProgressSeen = nullptr;
  if (!ok) {
    std::fprintf(stderr, "the copy failed\n");
    std::exit(1);
  }
  return t;
}

double TimeOurSmallCopies(const std::string& root) {
  fs::remove_all(root + "/sours");
  fs::create_directory(root + "/sours");
  CurDir = DosDir(root, root + "/small");
  std::string pattern = CurDir + "*.*";
  ReadDirectoryFresh(ListHead, ListTail, ListCurrent, pattern, false, false);
  const auto start = Clock::now();
  NoteCopySources();
  if (PushScreen()) {
    CopyFiles(DosDir(root, root + "/sours"));
  }
  const double t = Seconds(start);
  FreeBackward(ListTail, kEntrySize);
  InitList(ListHead, ListTail);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
  const int smallFiles = argc > 2 ? std::atoi(argv[2]) : 10000;
  char tmpl[] = "/tmp/agelist-copy-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    return 1;
  }
  const std::string root = tmpl;
  setenv("AGELIST_DRIVES", ("B=" + root).c_str(), 1);
  dos::InitMemory();
  scr::UseHeadless();
  if (!scr::BeginFullScreen()) {
    return 1;
  }
  InitScreenStack();

  WriteBigFile(root + "/big.bin", megabytes);
  fs::create_directory(root + "/small");
  for (int i = 0; i < smallFiles; ++i) {
    std::ofstream(root + "/small/f" + std::to_string(i) + ".txt")
        << std::string(static_cast<std::size_t>(100 + i % 4000), 'x');
  }
  double ours = 1e9, cp = 1e9, oursSmall = 1e9, cpSmall = 1e9, gap = 0;
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(root + "/theirs");
    fs::create_directory(root + "/theirs");
    cp = std::min(cp, TimeShell("cp " + root + "/big.bin " + root + "/theirs/big.bin"));
    ours = std::min(ours, TimeOurBigCopy(root));
    gap = std::max(gap, longestGap);
    fs::remove_all(root + "/stheirs");
    fs::create_directory(root + "/stheirs");
    cpSmall = std::min(cpSmall, TimeShell("cp -p " + root + "/small/* " + root + "/stheirs/"));
    oursSmall = std::min(oursSmall, TimeOurSmallCopies(root));
  }
  scr::ClrScr();  // nothing of the copy box is printed as an exit message
  scr::EndFullScreen();
  fs::remove_all(root);
  std::printf("%ld MiB file:     ours %.3f s, cp %.3f s, ratio %.2fx (goal <= 1.1x)\n", megabytes,
              ours, cp, ours / cp);
  std::printf("%d small files: ours %.3f s, cp -p %.3f s, ratio %.2fx (goal <= 1.5x)\n", smallFiles,
              oursSmall, cpSmall, oursSmall / cpSmall);
  std::printf("percentage redraw: longest gap %.1f ms (goal <= 40 ms)\n", gap * 1000);
  return 0;
}
