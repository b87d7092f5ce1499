// F6's copy as a user waits on it, against cp on the same files in the same
// run (fixtures under /tmp, warm cache). Every timed step starts from the
// same state: after a sync, so that no step pays for the write-back of the
// one before, and with the memory its page cache will take touched just
// before (a virtual machine that hands freed memory back to its host makes
// whichever copy next takes it pay for the host's page faults, at random up
// to 8x a copy's time); cp and F6 take turns at going first.
//
//  1. One 1 GiB file: CopyOneFile against `cp` of it. Both move the bytes
//     in the kernel, so the copy of one large file should cost what cp's
//     does: goal at most 1.1x cp's wall time.
//  2. 10,000 small files (100 bytes to 4 KiB): F6 over the whole list
//     (NoteCopySources and CopyFiles) against `cp -p` of them, which keeps
//     the times as F6 does. Each of F6's files is checked against the
//     identity it was listed with and written to a temporary that takes
//     its name only when it is whole, which cp does not do: goal at most
//     1.5x cp -p's wall time.
//  3. The percentage while the large file is copied: the longest time
//     between two redraws of it in each run. A count that moves 25 times a
//     second looks continuous: goal at most 40 ms (median of the runs).
//
// Medians of seven runs with their spread, CPU time (user + system) beside
// wall time; the copies are checked against their sources (bytes, size and
// modification time). Exit code 1 when a goal is missed.
//
// Usage: copy_bench [megabytes] [small-files]
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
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

std::string fixture;  // removed on every way out

void RemoveFixture() {
  if (!fixture.empty()) {
    std::error_code ec;
    fs::remove_all(fixture, ec);
  }
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

double lastShown = 0;
double longestGap = 0;

void NoteRedraw() {
  const double now = bench::Now();
  longestGap = std::max(longestGap, now - lastShown);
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

constexpr int kRuns = 7;

std::size_t warmBytes = 0;  // the memory touched before each timed step

// An empty folder for the next copy, nothing of the last one waiting to be
// written back, and the memory the copy's page cache takes in use just
// before.
void Fresh(const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directory(dir);
  sync();
  void* p = mmap(nullptr, warmBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p != MAP_FAILED) {
    std::memset(p, 1, warmBytes);
    munmap(p, warmBytes);
  }
}

bench::Run OurBigCopy(const std::string& root) {
  Fresh(root + "/ours");
  dos::SearchRec rec;  // the file is listed as F6 needs: one directory search
  dos::FindFirst(DosDir(root, root) + "*.*", dos::kAnyFile, rec);
  while (dos::DosError() == 0) {
    dos::FindNext(rec);
  }
  scr::Window(1, 1, 80, 25);
  scr::GotoXY(20, 13);
  dos::FileId id;
  (void)dos::ListedId(DosDir(root, root) + "BIG.BIN", id);
  bool ok = false;
  longestGap = 0;
  CopyProgressSeen = NoteRedraw;
  const bench::Run r = bench::Measure([&] {
    lastShown = bench::Now();
    ok = CopyOneFile(DosDir(root, root) + "BIG.BIN", DosDir(root, root + "/ours") + "BIG.BIN", id);
  });
  CopyProgressSeen = nullptr;
  if (!ok) {
    Fail("the copy of the large file failed");
  }
  return r;
}

bench::Run OurSmallCopies(const std::string& root) {
  Fresh(root + "/sours");
  CurDir = DosDir(root, root + "/small");
  std::string pattern = CurDir + "*.*";
  ReadDirectoryFresh(ListHead, ListTail, ListCurrent, pattern, false, false);
  const bench::Run r = bench::Measure([&] {
    NoteCopySources();
    if (PushScreen()) {
      CopyFiles(DosDir(root, root + "/sours"));
    }
  });
  FreeBackward(ListTail, kEntrySize);
  InitList(ListHead, ListTail);
  return r;
}

bench::Run Cp(const std::string& command, const std::string& into) {
  Fresh(into);
  int code = 0;
  const bench::Run r = bench::MeasureChild(
      [&] {
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        return 127;
      },
      &code);
  if (code != 0) {
    Fail(("failed: " + command).c_str());
  }
  return r;
}

// True when copy has the size and modification time of source (and, when
// asked, its bytes).
bool SameFile(const std::string& source, const std::string& copy, bool bytes) {
  struct stat a, b;
  return stat(source.c_str(), &a) == 0 && stat(copy.c_str(), &b) == 0 && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         (!bytes || std::system(("cmp -s '" + source + "' '" + copy + "'").c_str()) == 0);
}

// True when every file of from has such a copy in to.
bool SameFiles(const std::string& from, const std::string& to) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(from)) {
    if (!SameFile(e.path().string(), to + "/" + e.path().filename().string(), false)) {
      return false;
    }
    ++n;
  }
  return n > 0;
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
  fixture = root;
  std::atexit(RemoveFixture);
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
  std::system(("cat '" + root + "/big.bin' '" + root + "'/small/* >/dev/null").c_str());
  bench::Runs ours, cp, oursSmall, cpSmall;
  std::vector<double> gaps;
  warmBytes = (static_cast<std::size_t>(megabytes) << 21) + (64u << 20);
  for (int round = 0; round < kRuns; ++round) {
    const auto theirs = [&] {
      cp.Add(Cp("cp '" + root + "/big.bin' '" + root + "/theirs/big.bin'", root + "/theirs"));
      cpSmall.Add(Cp("cp -p '" + root + "'/small/* '" + root + "/stheirs/'", root + "/stheirs"));
    };
    const auto mine = [&] {
      ours.Add(OurBigCopy(root));
      gaps.push_back(longestGap);
      oursSmall.Add(OurSmallCopies(root));
    };
    if (round % 2 == 0) {
      theirs();
      mine();
    } else {
      mine();
      theirs();
    }
  }
  scr::ClrScr();  // nothing of the copy box is printed as an exit message
  scr::EndFullScreen();
  const bool same = SameFile(root + "/big.bin", root + "/ours/big.bin", true) &&
                    SameFiles(root + "/small", root + "/sours");
  std::printf("medians of %d runs [min-max], CPU = user + system\n", kRuns);
  std::printf("%ld MiB file, F6:          %s\n", megabytes, ours.Text().c_str());
  std::printf("%ld MiB file, cp:          %s\n", megabytes, cp.Text().c_str());
  std::printf("%d small files, F6:    %s\n", smallFiles, oursSmall.Text().c_str());
  std::printf("%d small files, cp -p: %s\n", smallFiles, cpSmall.Text().c_str());
  std::printf("longest gap between two redraws of the percentage: %s\n",
              bench::MsText(bench::Summary(gaps)).c_str());
  bench::Goals goals;
  goals.Ratio("large file / cp (wall)", ours, cp, 1.1);
  goals.Ratio("small files / cp -p (wall)", oursSmall, cpSmall, 1.5);
  goals.AtMost("longest redraw gap (ms)", bench::Summary(gaps).Median * 1e3, 40);
  goals.Holds("copies equal their sources, times kept", same);
  return goals.ExitCode();
}
