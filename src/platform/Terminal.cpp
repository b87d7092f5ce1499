// The terminal backend. Output: ncursesw on the controlling terminal
// (/dev/tty, so a redirected standard output does not matter), fed only the
// cells that changed since the last show; ncurses sends only what differs
// on the glass. Input: libtermkey in abstract mode, fed the bytes read here,
// so that the number of bytes a key took tells Esc+digit from Alt+digit.
//
// The terminal is put in raw mode with flow control off, so Ctrl-C, Ctrl-Z,
// Ctrl-\, Ctrl-S and Ctrl-Q are keys. xterm and tmux are asked for
// modifyOtherKeys level 2 (Ctrl-M, Ctrl-H, Ctrl-Enter as themselves); it is
// turned off again whenever the terminal is handed back. Every way out goes
// through End or EmergencyRestore, which writes a restore sequence computed
// at Begin (modifyOtherKeys off, cursor shape and visibility, attributes,
// alternate screen left) and puts back the terminal modes.
#include "platform/Terminal.hpp"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <termkey.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/KeyDecode.hpp"
#include "platform/Screen.hpp"
#include "platform/ScreenState.hpp"
#include "platform/TerminalDraw.hpp"

namespace scr {

namespace {

constexpr int kEscWaitMs = 50;
constexpr const char* kOtherKeysOn = "\x1b[>4;2m";
constexpr const char* kOtherKeysOff = "\x1b[>4;0m";

int winchPipe[2] = {-1, -1};
const char* failure = "";
volatile sig_atomic_t resized = 0;

void OnWinch(int) {
  const int saved = errno;
  resized = 1;
  (void)!write(winchPipe[1], "w", 1);
  errno = saved;
}

// A terminfo string capability, or "" when the terminal has none.
std::string Cap(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) {
    return {};
  }
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {  // padding, which no terminal here needs
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

bool CodesetIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The locale rule: the user's locale when it is UTF-8; C.UTF-8 when no locale
// is set or the UTF-8 locale asked for is not installed; an explicitly
// chosen non-UTF-8 locale is kept (and the glyphs fall back to ASCII).
bool ChooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (CodesetIsUtf8()) {
    return true;
  }
  const char* v = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      break;
    }
  }
  const bool wantsUtf8 = v == nullptr || *v == '\0' || strcasestr(v, "utf-8") != nullptr ||
                         strcasestr(v, "utf8") != nullptr;
  return wantsUtf8 && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CodesetIsUtf8();
}

bool WantsOtherKeys() {
  const char* term = std::getenv("TERM");
  return term != nullptr && (std::strncmp(term, "xterm", 5) == 0 || std::strncmp(term, "tmux", 4) == 0);
}

enum class Shape { Hidden, Underline, Block };

// BIOS start/end scan lines to a terminal cursor: bit 5 of the start hides
// it; a tall cursor (three lines or more, as the insert shape) is a block.
Shape ShapeOf(uint16_t bios) {
  const int start = bios >> 8;
  const int end = bios & 0x1F;
  if (start & 0x20) {
    return Shape::Hidden;
  }
  return ((start & 0x1F) > end || end - (start & 0x1F) >= 2) ? Shape::Block : Shape::Underline;
}

class TerminalBackend final : public Backend {
 public:
  bool Begin() override;
  void End() override;
  void EmergencyRestore() override;
  void Show(const uint8_t* video, const CursorView& cursor) override;
  bool NextKey(DosKey& key, int timeoutMs) override;
  void Beep() override;
  bool HasColours() const override { return mode_ != ColourMode::Mono; }
  void Suspend() override;
  void Resume() override;

 private:
  bool OpenCurses();
  void SetRawModes();
  void Send(const std::string& bytes) const;
  bool TooSmall() const { return LINES < kRows || COLS < kCols; }
  void TakeResize();
  void DrawNotice();
  void Repaint();
  void ApplyShape(Shape shape);
  TermKeyResult DecodeOne(DosKey& key, bool force);
  bool ReadInput();

  int fd_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  TermKey* keys_ = nullptr;
  termios saved_{};
  bool utf8_ = true;
  bool otherKeys_ = false;
  ColourMode mode_ = ColourMode::Mono;
  std::string restore_;  // the bytes that give the terminal back
  std::string shapeOn_[3];  // cursor shape sequences per Shape (empty: none)
  uint8_t shown_[kScreenBytes] = {};
  uint8_t last_[kScreenBytes] = {};
  CursorView lastCursor_;
  bool force_ = true;
  bool noticeShown_ = false;
  bool shapeKnown_ = false;
  Shape shownShape_ = Shape::Underline;
};

bool TerminalBackend::Begin() {
  failure = "there is no controlling terminal (/dev/tty)";
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    failure = "TERM is not set";
  } else {
    failure = "the terminal type in TERM is not known here";
  }
  if (term == nullptr || *term == '\0' || tcgetattr(fd_, &saved_) != 0 || !OpenCurses()) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  failure = "";
  SetRawModes();
  mode_ = SetUpColours();
  keys_ = termkey_new_abstract(term,
                               TERMKEY_FLAG_CTRLC | (utf8_ ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW));
  if (keys_ == nullptr) {
    End();
    return false;
  }
  termkey_set_waittime(keys_, kEscWaitMs);
  otherKeys_ = WantsOtherKeys();
  const std::string ss = Cap("Ss");
  if (!ss.empty()) {
    shapeOn_[static_cast<int>(Shape::Block)] = tiparm(ss.c_str(), 1);
    shapeOn_[static_cast<int>(Shape::Underline)] = tiparm(ss.c_str(), 3);
  }
  restore_ = (otherKeys_ ? kOtherKeysOff : "") + Cap("Se") + Cap("sgr0") + Cap("cnorm") +
             Cap("rmcup");
  if (otherKeys_) {
    Send(kOtherKeysOn);
  }
  force_ = true;
  shapeKnown_ = false;
  return true;
}

bool TerminalBackend::OpenCurses() {
  utf8_ = ChooseUtf8Locale();
  if (winchPipe[0] < 0 && pipe2(winchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  // Installed before ncurses starts, so that ncurses leaves SIGWINCH alone.
  struct sigaction sa{};
  sa.sa_handler = OnWinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  out_ = fdopen(dup(fd_), "w");
  in_ = fdopen(dup(fd_), "r");
  if (out_ == nullptr || in_ == nullptr) {
    return false;
  }
  use_env(FALSE);  // the size comes from the terminal, never from LINES/COLUMNS
  use_tioctl(TRUE);
  screen_ = newterm(nullptr, out_, in_);
  if (screen_ == nullptr) {
    fclose(out_);
    fclose(in_);
    out_ = in_ = nullptr;
    return false;
  }
  raw();
  noecho();
  nonl();
  typeahead(-1);  // never cut a refresh short: keys are read by libtermkey
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  return true;
}

// Raw mode with no signals from keys and no flow control, kept by ncurses as
// its program mode.
void TerminalBackend::SetRawModes() {
  termios t{};
  if (tcgetattr(fd_, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | IEXTEN | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
  }
  def_prog_mode();
}

void TerminalBackend::Send(const std::string& bytes) const {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t done = write(fd_, p, n);
    if (done <= 0) {
      if (done < 0 && errno == EINTR) {
        continue;
      }
      return;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
}

void TerminalBackend::End() {
  if (fd_ < 0) {
    return;
  }
  if (screen_ != nullptr) {
    endwin();
  }
  Send(restore_);
  tcsetattr(fd_, TCSADRAIN, &saved_);
  if (keys_ != nullptr) {
    termkey_destroy(keys_);
    keys_ = nullptr;
  }
  if (screen_ != nullptr) {
    delscreen(screen_);
    screen_ = nullptr;
  }
  if (out_ != nullptr) {
    fclose(out_);
    fclose(in_);
    out_ = in_ = nullptr;
  }
  close(fd_);
  fd_ = -1;
}

void TerminalBackend::EmergencyRestore() {
  if (fd_ < 0) {
    return;
  }
  Send(restore_);
  tcsetattr(fd_, TCSADRAIN, &saved_);
}

void TerminalBackend::ApplyShape(Shape shape) {
  if (shapeKnown_ && shape == shownShape_) {
    return;
  }
  shapeKnown_ = true;
  shownShape_ = shape;
  if (shape == Shape::Hidden) {
    curs_set(0);
    return;
  }
  curs_set(1);
  refresh();
  Send(shapeOn_[static_cast<int>(shape)]);
}

void TerminalBackend::DrawNotice() {
  erase();
  char text[96];
  std::snprintf(text, sizeof text, "The terminal is %dx%d; AgeList needs %dx%d.", COLS, LINES,
                kCols, kRows);
  mvaddnstr(0, 0, text, COLS);
  noticeShown_ = true;
  curs_set(0);
  shapeKnown_ = false;
  refresh();
}

void TerminalBackend::Show(const uint8_t* video, const CursorView& cursor) {
  std::memcpy(last_, video, kScreenBytes);
  lastCursor_ = cursor;
  if (resized) {
    TakeResize();  // draws everything again
    return;
  }
  if (TooSmall()) {
    if (!noticeShown_) {
      DrawNotice();
    }
    return;  // the notice stays until the terminal is large enough
  }
  noticeShown_ = false;
  const Shape shape = ShapeOf(cursor.Shape);
  bool changed = force_;
  for (int i = 0; i < kScreenBytes; i += 2) {
    if (force_ || video[i] != shown_[i] || video[i + 1] != shown_[i + 1]) {
      DrawCell(i / 2 / kCols, i / 2 % kCols, video[i], video[i + 1], mode_, utf8_);
      changed = true;
    }
  }
  std::memcpy(shown_, video, kScreenBytes);
  force_ = false;
  int row = 0;
  int col = 0;
  getyx(stdscr, row, col);
  if (!changed && row == cursor.Row - 1 && col == cursor.Col - 1 && shapeKnown_ &&
      shape == shownShape_) {
    return;
  }
  move(cursor.Row - 1, cursor.Col - 1);
  if (shape == Shape::Hidden) {
    ApplyShape(shape);
  }
  refresh();
  ApplyShape(shape);
}

void TerminalBackend::Repaint() {
  if (TooSmall()) {
    DrawNotice();
    return;
  }
  clearok(curscr, TRUE);
  force_ = true;
  shapeKnown_ = false;
  Show(last_, lastCursor_);
}

void TerminalBackend::TakeResize() {
  resized = 0;
  char buf[64];
  while (read(winchPipe[0], buf, sizeof buf) > 0) {
  }
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  Repaint();
}

// One key from what libtermkey holds; keys typed while the screen is too
// small are dropped, so nobody acts on a screen they cannot see.
TermKeyResult TerminalBackend::DecodeOne(DosKey& key, bool force) {
  for (;;) {
    const TermKeyResult r = DecodeNext(keys_, force, key);
    if (r != TERMKEY_RES_KEY || !TooSmall()) {
      return r;
    }
  }
}

// Reads what the terminal sent into libtermkey; false when the terminal is gone.
bool TerminalBackend::ReadInput() {
  char buf[256];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) {
    termkey_push_bytes(keys_, buf, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

bool TerminalBackend::NextKey(DosKey& key, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const TermKeyResult r = DecodeOne(key, false);
    if (r == TERMKEY_RES_KEY) {
      return true;
    }
    const bool partial = r == TERMKEY_RES_AGAIN;
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    if (partial && (wait < 0 || wait > kEscWaitMs)) {
      wait = kEscWaitMs;
    }
    pollfd p[2] = {{fd_, POLLIN, 0}, {winchPipe[0], POLLIN, 0}};
    const int ready = poll(p, 2, wait);
    if (ready < 0 && errno != EINTR) {
      return false;
    }
    if (p[1].revents & POLLIN) {
      TakeResize();
      continue;
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!ReadInput()) {
        EndProgram(1);  // the terminal has gone: nobody can answer
      }
      continue;
    }
    if (ready == 0 && partial && DecodeOne(key, true) == TERMKEY_RES_KEY) {
      return true;
    }
    if (ready == 0 && timeoutMs >= 0 && Clock::now() >= deadline) {
      return false;
    }
  }
}

void TerminalBackend::Beep() { beep(); }

void TerminalBackend::Suspend() {
  Send((otherKeys_ ? std::string(kOtherKeysOff) : std::string()) + Cap("Se"));
  curs_set(1);
  shapeKnown_ = false;
  def_prog_mode();
  endwin();
}

void TerminalBackend::Resume() {
  reset_prog_mode();
  if (otherKeys_) {
    Send(kOtherKeysOn);
  }
  Repaint();
}

}  // namespace

Backend& TheTerminal() {
  static TerminalBackend terminal;
  return terminal;
}

const char* TerminalFailure() { return failure; }

}  // namespace scr
