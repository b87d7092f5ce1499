// The terminal backend's class, shared by its three files: Terminal.cpp (taking
// and giving back the terminal), TerminalOutput.cpp (showing VideoMemory, now
// or at the Tick pace from a helper thread) and TerminalInput.cpp (keys).
#pragma once

#include <signal.h>
#include <termios.h>
#include <termkey.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "CellChars.hpp"
#include "KeyDecode.hpp"
#include "ScreenBackend.hpp"
#include "TerminalDraw.hpp"
#include "platform/Screen.hpp"

struct screen;

namespace scr {

// The self-pipe that SIGWINCH writes to, and the flag it sets.
extern int winchPipe[2];
extern volatile sig_atomic_t resized;

enum class Shape { Hidden, Underline, Block };

// How long an Esc waits for the rest of an escape sequence, in ms: a lone
// Esc is the Esc key once this has passed.
inline constexpr int kEscWaitMs = 50;

class TerminalBackend final : public Backend {
 public:
  bool Begin() override;
  void End() override;
  void EmergencyRestore() override;
  void Show(const uint8_t* video, const CellChar* chars, const CursorView& cursor) override;
  void ShowLater(const uint8_t* video, const CellChar* chars, const CursorView& cursor,
                 int delayMs) override;
  bool NextKey(DosKey& key, int timeoutMs) override;
  void Beep() override;
  bool HasColours() const override { return mode_ != ColourMode::Mono; }
  void Suspend(std::string_view carry) override;
  void Resume() override;

 private:
  // Terminal.cpp
  bool OpenCurses();
  void SetRawModes();
  void Send(const std::string& bytes) const;
  void StopRenderer();
  void TakeForeground() const;
  // TerminalOutput.cpp (called with mu_ held)
  bool TooSmall() const;
  void DrawFrame(const uint8_t* video, const CellChar* chars, const CursorView& cursor);
  void DrawNotice();
  void Repaint();
  void TakeResize();
  void ApplyShape(Shape shape);
  void RenderLoop();
  // TerminalInput.cpp
  bool ReadInput();
  bool Taken(DosKey& key);

  int fd_ = -1;          // /dev/tty
  FILE* out_ = nullptr;  // ncurses' output and input streams on it
  FILE* in_ = nullptr;
  struct screen* screen_ = nullptr;
  TermKey* keys_ = nullptr;
  RxvtForms rxvt_;  // rxvt's key forms on their way to libtermkey
  FKeyNumbering numbering_ = FKeyNumbering::Xterm;
  termios saved_{};         // the modes to give back
  bool utf8_ = true;        // glyphs as UTF-8 (else line drawing and ASCII)
  bool otherKeys_ = false;  // modifyOtherKeys was asked for
  ColourMode mode_ = ColourMode::Mono;
  std::string keypadOn_;  // smkx and rmkx ("" when the terminal has none)
  std::string keypadOff_;
  std::string restore_;               // the bytes that give the terminal back
  std::string shapeOn_[3];            // cursor shape sequences per Shape (empty: none)
  uint8_t shown_[kScreenBytes] = {};  // what the terminal shows
  uint8_t last_[kScreenBytes] = {};   // the last frame asked for (redrawn after a resize)
  // The characters beside those bytes (CharKind::None: the byte shows).
  CellChar shownChars_[kCells] = {};
  CellChar lastChars_[kCells] = {};
  CursorView lastCursor_;
  bool force_ = true;         // the next frame draws every cell
  bool noticeShown_ = false;  // the too-small notice is on the terminal
  bool shapeKnown_ = false;
  Shape shownShape_ = Shape::Underline;

  // Everything ncurses does happens under mu_; the helper thread shows a
  // frame left by ShowLater once its time has come.
  std::recursive_mutex mu_;
  std::condition_variable_any wake_;
  std::thread renderer_;
  bool stopRenderer_ = false;
  bool suspended_ = false;
  bool wasForeground_ = false;  // the program had the terminal's foreground when a child started
  struct sigaction tstp_ {};    // the stop signal's handling while no child runs
  bool pending_ = false;
  std::chrono::steady_clock::time_point due_;
  uint8_t pendingVideo_[kScreenBytes] = {};
  CellChar pendingChars_[kCells] = {};
  bool pendingHasChars_ = false;
  CursorView pendingCursor_;
};

}  // namespace scr
