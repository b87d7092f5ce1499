// A pseudo-terminal with a terminal emulator behind it, for end-to-end
// tests: start a command in a pty of a given size and environment, send it
// bytes, wait until its screen shows something, read cells back with their
// colours, wait for its end and check that it left the terminal as it was.
// The screen is libvterm's; every wait is a wait for content with a timeout.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// One cell as the emulator holds it. Fg/Bg: palette index, -1 the default colour.
struct Cell {
  uint32_t Ch = 0;  // 0 for a cell never written
  int Fg = -1;
  int Bg = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
  bool Underline = false;
};

class PtyTerminal {
 public:
  PtyTerminal(int rows = 25, int cols = 80);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts argv[0] (a path) with only PATH and env ("NAME=VALUE") set, in
  // the working directory cwd when given; false when the pty cannot be made.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& cwd = "");
  void Send(std::string_view bytes);
  // Changes the size; the kernel tells the program with SIGWINCH.
  void Resize(int rows, int cols);
  void Signal(int sig);
  pid_t Pid() const { return pid_; }  // the program's process (after an exec, the same)

  // Reads output until pred holds (checked after every chunk) or the time is up.
  // The default time is long enough for a sanitizer build on a loaded machine;
  // a wait that holds returns as soon as it does.
  static constexpr int kPatienceMs = 10000;
  bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = kPatienceMs);
  bool WaitForText(std::string_view text, int timeoutMs = kPatienceMs);
  // Reads until no output came for quietMs (for checks that nothing happens).
  void WaitQuiet(int quietMs, int timeoutMs = 3000);
  // Reads to the end and reaps the program: its exit code, 128 + the signal
  // that ended it, or -1 when it did not end in time.
  int WaitExit(int timeoutMs = kPatienceMs);

  Cell CellAt(int row, int col) const;  // from 0
  std::string Row(int row) const;       // UTF-8, blank cells as spaces, a wide character once
  bool ScreenHas(std::string_view text) const;
  std::string Text() const;  // every row, each ended by a newline (for failure messages)
  const std::string& Output() const { return output_; }  // every byte the program wrote

  // The key modes the program has set, as the emulator keeps them: DECCKM
  // (application cursor keys, ESC [?1h) and DECKPAM (application keypad,
  // ESC =), which the terminfo smkx strings turn on and rmkx off.
  bool CursorKeysMode() const;
  bool KeypadMode() const;

  // What is wrong with the terminal after the program ended: "" when the
  // alternate screen was left, the cursor is visible, modifyOtherKeys and
  // keypad transmit are off and the line discipline is back in cooked mode
  // with echo and flow control.
  std::string RestoreProblems() const;

  int Bells = 0;
  int CursorShape = 0;  // 1 block, 2 underline, 3 bar
  bool CursorVisible = true;
  bool AltScreen = false;

 private:
  bool Pump(int timeoutMs);  // false at the end of output

  int rows_;
  int cols_;
  int fd_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
};

}  // namespace e2e
