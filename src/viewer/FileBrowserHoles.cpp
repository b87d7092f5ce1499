// Holes of sparse files, and stopping long work with Esc.
//
// A hole reads as zeros, and a zero is no line end: the long walks (counting
// lines, going to a line, searching) step over a hole at once instead of
// reading it. Inside a hole only the cuts of a long run end lines: every
// multiple of kLongLine whose kLongLine bytes before it hold no CR or LF.
// Where the data lies comes from the file system, one stretch at a time; the
// holes found are kept (the most recent kHoleSlots) so that walks back over
// them skip them too. A hole too small to be worth the asking is read like
// data.
#include <chrono>

#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/FileBrowserInternal.hpp"

namespace {

constexpr int64_t kSmallestHole = 64 * 1024;
constexpr int64_t kStopCheckMs = 20;  // how often long work looks for Esc

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void LineWalker::ForgetHoles() {
  HoleCount = HoleNext = 0;
  Data = {};
}

int64_t LineWalker::HoleEnd(int64_t pos) {
  if (pos < 0 || pos > LastByte || (pos >= Data.Low && pos < Data.High)) {
    return pos;
  }
  for (int i = 0; i < HoleCount; ++i) {
    if (pos >= Holes[i].Low && pos < Holes[i].High) {
      return std::min(Holes[i].High, LastByte + 1);
    }
  }
  uint64_t start = 0, end = 0;
  dos::DataExtent(Fd, static_cast<uint64_t>(pos), start, end);
  FilePosition = -1;  // the file position moved
  if (dos::DosError() != 0) {
    Data = {pos, LastByte + 1};  // nothing known: read it all
    return pos;
  }
  const int64_t data = std::min(static_cast<int64_t>(start), LastByte + 1);
  const int64_t dataEnd = std::min(static_cast<int64_t>(end), LastByte + 1);
  if (data - pos < kSmallestHole) {
    // Data here, or a hole not worth skipping: read on to the data's end.
    Data = {pos, std::max(dataEnd, pos + 1)};
    return pos;
  }
  Holes[HoleNext] = {pos, data};
  HoleNext = (HoleNext + 1) % kHoleSlots;
  HoleCount = std::min(HoleCount + 1, kHoleSlots);
  if (data < dataEnd) {
    Data = {data, dataEnd};
  }
  return data;
}

int64_t LineWalker::KnownHoleStart(int64_t pos) const {
  for (int i = 0; i < HoleCount; ++i) {
    if (pos >= Holes[i].Low && pos < Holes[i].High) {
      return Holes[i].Low;
    }
  }
  return -1;
}

// Line ends at the cuts in (pos, end] (and not past the last byte), when
// [pos, end) holds no CR or LF and lastEol is the last one before pos: the
// first multiple after pos is a cut unless a line end lies in the kLongLine
// bytes before it; every later one is.
int64_t LineWalker::CutsIn(int64_t pos, int64_t end, int64_t lastEol) const {
  end = std::min(end, LastByte);
  const int64_t first = (pos / kLongLine + 1) * kLongLine;
  if (first > end) {
    return 0;
  }
  const int64_t all = (end - first) / kLongLine + 1;
  return lastEol < first - kLongLine ? all : all - 1;
}

// The k-th (from 1) of those cuts.
int64_t LineWalker::NthCut(int64_t pos, int64_t lastEol, int64_t k) const {
  int64_t first = (pos / kLongLine + 1) * kLongLine;
  if (lastEol >= first - kLongLine) {
    first += kLongLine;
  }
  return first + (k - 1) * kLongLine;
}

// While "Working..." shows, Esc stops the command in progress (the caller
// puts the view back). Other keys wait for their turn.
void FileBrowser::CheckStop() {
  if (StopArmed == 0 || WorkState != 0xFF) {
    return;
  }
  const int64_t now = NowMs();
  if (now - LastStopCheck < kStopCheckMs) {
    return;
  }
  LastStopCheck = now;
  if (scr::EscapeWaiting()) {
    throw browser_internal::WorkStopped{};
  }
}
