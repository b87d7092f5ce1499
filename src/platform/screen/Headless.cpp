// The headless backend: a key queue in, VideoMemory read back as text. It has
// nothing to restore, so ending the full screen only tells the test.
#include "platform/Headless.hpp"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "Cp437.hpp"
#include "ScreenBackend.hpp"
#include "platform/Screen.hpp"

namespace scr {

namespace {

// KeyPressed polls without a key before the program counts as waiting.
constexpr int kIdlePollsBeforeWait = 10000;

class HeadlessBackend final : public Backend {
 public:
  bool Mono = false;
  std::deque<DosKey> Keys;
  std::function<void()> WaitHook;
  std::function<void()> EndHook;
  int Beeps = 0;
  int Shows = 0;
  // Counts polls in a row that found no key; delivering a key sets it back to 0, while ClearKeys
  // leaves it alone.
  int IdlePolls = 0;

  bool Begin() override { return true; }
  void End() override { TellEnd(); }
  void EmergencyRestore() override { TellEnd(); }
  void Show(const uint8_t*, const CellChar*, const CursorView&) override { ++Shows; }
  void Beep() override { ++Beeps; }
  bool HasColours() const override { return !Mono; }
  void Suspend(std::string_view) override {}
  void Resume() override {}

  // Never sleeps. With a timeout of 0 or more, the first 9999 polls on an empty queue return false
  // and leave key untouched; the 10000th counts as a wait, as a negative timeout does at once.
  bool NextKey(DosKey& key, int timeoutMs) override {
    if (Keys.empty()) {
      if (timeoutMs >= 0 && ++IdlePolls < kIdlePollsBeforeWait) {
        return false;
      }
      QueueRanDry();
    }
    IdlePolls = 0;
    key = Keys.front();
    Keys.pop_front();
    return true;
  }

 private:
  void TellEnd() {
    if (EndHook) {
      EndHook();
    }
  }

  // Returns only with a key queued, which NextKey relies on when it takes the front. The hook may
  // push keys; if it leaves the queue empty, the process ends with status 125, without running
  // exit handlers or destructors.
  void QueueRanDry() {
    if (WaitHook) {
      WaitHook();
    }
    if (Keys.empty()) {
      std::fputs("headless screen: the program waits for a key and none is queued\n", stderr);
      std::_Exit(125);
    }
  }
};

// Built on first use, so keys and hooks can be set before UseHeadless selects it.
HeadlessBackend& Headless() {
  static HeadlessBackend backend;
  return backend;
}

}  // namespace

void UseHeadless(bool mono) {
  Headless().Mono = mono;
  SelectBackend(&Headless());
}

void PushKey(uint8_t ch, bool ctrl) {
  Headless().Keys.push_back(DosKey{ch, 0, ctrl});
}
void PushExtendedKey(uint8_t scan, bool ctrl) {
  Headless().Keys.push_back(DosKey{0, scan, ctrl});
}
// A character with no CP437 byte is queued with code 0 and survives only in the typed field; U'é'
// gets 0x82 as well.
void PushTypedChar(char32_t cp) {
  Headless().Keys.push_back(DosKey{cp437::FromUnicode(cp), 0, false, cp});
}
void ClearKeys() {
  Headless().Keys.clear();
}
int QueuedKeys() {
  return static_cast<int>(Headless().Keys.size());
}
void SetKeyWaitHook(std::function<void()> hook) {
  Headless().WaitHook = std::move(hook);
}
void SetScreenEndHook(std::function<void()> hook) {
  Headless().EndHook = std::move(hook);
}

std::string ScreenRow(int row) {
  std::string out;
  if (row < 1 || row > kRows) {
    return out;
  }
  for (int c = 1; c <= kCols; ++c) {
    out += CellText(row, c);
  }
  return out;
}

std::string ScreenText() {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    out += ScreenRow(r);
    out += '\n';
  }
  return out;
}

uint8_t AttrAt(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    return 0;
  }
  // Cells are two bytes, the attribute second: row 2, column 3 reads offset 2 * kCols + 5.
  return VideoMemory[(row - 1) * kCols * 2 + (col - 1) * 2 + 1];
}

int BeepCount() {
  return Headless().Beeps;
}
int ShowCount() {
  return Headless().Shows;
}

}  // namespace scr
