// forkpty for the program, libvterm for the screen. libvterm must be told
// the input is UTF-8, its callbacks must outlive it, and an erased cell reads
// as 0 while a written blank reads as 0x20. The master gives EIO once the
// program has closed the slave, which may be before it can be reaped, so the
// end is: read to EOF, then wait for the process.
#include "PtyTerminal.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int Bell(void* user) {
  ++static_cast<PtyTerminal*>(user)->Bells;
  return 1;
}

// libvterm calls this from inside vterm_input_write, so the public fields change only while Pump
// runs or during the reset in the constructor.
int TermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* t = static_cast<PtyTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    t->CursorVisible = val->boolean;
  } else if (prop == VTERM_PROP_CURSORSHAPE) {
    t->CursorShape = val->number;
  } else if (prop == VTERM_PROP_ALTSCREEN) {
    t->AltScreen = val->boolean;
  }
  return 1;
}

const VTermScreenCallbacks kCallbacks = [] {
  VTermScreenCallbacks cb{};
  cb.settermprop = TermProp;
  cb.bell = Bell;
  return cb;
}();

// Replies the emulator owes the program, such as a cursor position report, go back through the
// master as if typed. The user pointer is the address of fd_, not its value, because it is
// registered before Start has a descriptor.
void AnswerQueries(const char* s, size_t len, void* user) {
  (void)!write(*static_cast<int*>(user), s, len);
}

// Example: U+20AC gives 0xE0|2, 0x80|2, 0x80|0x2C, which is E2 82 AC.
void AppendUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The default test comes first: libvterm flags a default colour separately from its type, so it
// would otherwise also pass as indexed or RGB.
int ColourIndex(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    return -1;
  }
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;  // -2: direct RGB
}

}  // namespace

PtyTerminal::PtyTerminal(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm ignores the switch to the alternate screen, and AltScreen would stay
  // false.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // The reset follows the callbacks, so the initial cursor properties reach TermProp.
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, AnswerQueries, &fd_);
}

PtyTerminal::~PtyTerminal() {
  // Once WaitExit has reaped the process its pid may belong to another one, so it must not be
  // signalled.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) {
    close(fd_);
  }
  vterm_free(vt_);
}

// False means only that forkpty failed. A bad cwd or a failed exec happens in the child and shows
// up later as exit code 127 from WaitExit.
bool PtyTerminal::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& cwd) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
  if (pid_ < 0) {
    return false;
  }
  if (pid_ == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
      // _exit skips the exit handlers and the buffered output that the fork copied from the test
      // process.
      _exit(127);
    }
    clearenv();
    setenv("PATH", "/usr/bin:/bin", 1);
    // Applied after the default PATH, so a PATH in env replaces it. putenv keeps the pointer,
    // which stays valid because the child never leaves this function before the exec.
    for (const std::string& e : env) {
      putenv(const_cast<char*>(e.c_str()));
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return true;
}

void PtyTerminal::Send(std::string_view bytes) {
  (void)!write(fd_, bytes.data(), bytes.size());
}

void PtyTerminal::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // Emulator and kernel must hold the same size, and rows_ and cols_ bound the loops in Row, Text
  // and ScreenHas.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(fd_, TIOCSWINSZ, &ws);
}

void PtyTerminal::Signal(int sig) {
  kill(pid_, sig);
}

// True does not mean that data came: a timeout or an interrupted poll gives true as well.
// WaitQuiet therefore compares the length of output_.
bool PtyTerminal::Pump(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) {
    return true;
  }
  char buf[8192];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    return false;
  }
  // The raw bytes are kept beside the parsed screen because the key mode checks search them.
  output_.append(buf, static_cast<std::size_t>(n));
  vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
  vterm_screen_flush_damage(screen_);
  return true;
}

// pred is tested before any reading and once more after the time or the output ends, so a timeout
// of 0 still gives a real answer.
bool PtyTerminal::WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    const int left = MsLeft(end);
    if (left <= 0 || !Pump(left)) {
      return pred();
    }
  }
  return true;
}

bool PtyTerminal::WaitForText(std::string_view text, int timeoutMs) {
  return WaitUntil([&] { return ScreenHas(text); }, timeoutMs);
}

void PtyTerminal::WaitQuiet(int quietMs, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < end) {
    const std::size_t before = output_.size();
    // Each chunk starts a new quiet period. The last Pump may overrun the limit: with quietMs 200
    // and timeoutMs 3000 the call can take about 3200 ms.
    if (!Pump(quietMs) || output_.size() == before) {
      return;
    }
  }
}

int PtyTerminal::WaitExit(int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool eof = false;
  while (!reaped_ && Clock::now() < end) {
    // Output is drained while waiting, since a program blocked on a full pty could not exit. After
    // EOF poll would return at once, so a short sleep keeps the loop from spinning.
    if (!eof) {
      eof = !Pump(10);
    } else {
      usleep(1000);
    }
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
    }
  }
  // The process can be reaped with output still unread. Pump also returns true when nothing is
  // there, so the extra poll ends the loop if a descendant still holds the slave open.
  while (!eof && Pump(0)) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
      break;
    }
  }
  if (!reaped_) {
    return -1;
  }
  // For example, death by SIGTERM (15) gives 143.
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

// Only the first code point is returned; Row also includes the combining marks.
Cell PtyTerminal::CellAt(int row, int col) const {
  VTermScreenCell sc{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &sc);
  return Cell{
      sc.chars[0],         ColourIndex(sc.fg, true), ColourIndex(sc.bg, false), sc.attrs.bold != 0,
      sc.attrs.blink != 0, sc.attrs.reverse != 0,    sc.attrs.underline != 0};
}

// The result is indexed by byte, not column: a wide or non-ASCII character shifts what follows.
std::string PtyTerminal::Row(int row) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell sc{};
    vterm_screen_get_cell(screen_, VTermPos{row, c}, &sc);
    if (sc.chars[0] == static_cast<uint32_t>(-1)) {
      continue;  // the right half of a wide character
    }
    AppendUtf8(out, sc.chars[0] == 0 ? ' ' : sc.chars[0]);
    for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && sc.chars[i] != 0; ++i) {
      AppendUtf8(out, sc.chars[i]);  // combining marks
    }
  }
  return out;
}

std::string PtyTerminal::Text() const {
  std::string s;
  for (int r = 0; r < rows_; ++r) {
    s += Row(r) + "\n";
  }
  return s;
}

// Rows are searched one at a time, so text that wraps onto the next row is not found.
bool PtyTerminal::ScreenHas(std::string_view text) const {
  for (int r = 0; r < rows_; ++r) {
    if (Row(r).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

namespace {

// Whether the last of the two sequences in out is `on` (neither: off).
bool LastIs(const std::string& out, const char* on, const char* off) {
  // Example: with the on sequence at offset 0 and the off sequence at 5, b < a fails and the mode
  // counts as off.
  const std::size_t a = out.rfind(on);
  const std::size_t b = out.rfind(off);
  return a != std::string::npos && (b == std::string::npos || b < a);
}

}  // namespace

// Searched for in the raw output, as TermProp does not record this mode.
bool PtyTerminal::CursorKeysMode() const {
  return LastIs(output_, "\x1b[?1h", "\x1b[?1l");
}

bool PtyTerminal::KeypadMode() const {
  return LastIs(output_, "\x1b=", "\x1b>");
}

// Meant to follow WaitExit, which has drained the final restore sequences; before that they may
// still be unread.
std::string PtyTerminal::RestoreProblems() const {
  std::string problems;
  if (AltScreen) {
    problems += "the alternate screen is still on; ";
  }
  if (!CursorVisible) {
    problems += "the cursor is hidden; ";
  }
  const std::size_t on = output_.rfind("\x1b[>4;2m");
  const std::size_t off = output_.rfind("\x1b[>4;0m");
  if (on != std::string::npos && (off == std::string::npos || off < on)) {
    problems += "modifyOtherKeys is still on; ";
  }
  if (CursorKeysMode() || KeypadMode()) {
    problems += "keypad transmit is still on; ";
  }
  termios t{};
  // On Linux the master reports the slave's settings, so this works after the program has gone. If
  // the call fails, both checks are skipped.
  if (tcgetattr(fd_, &t) == 0) {
    // All three flags must be set; a missing ECHO alone is enough to report.
    if ((t.c_lflag & (ICANON | ECHO | ISIG)) != (ICANON | ECHO | ISIG)) {
      problems += "the line discipline is not back in cooked mode; ";
    }
    if ((t.c_iflag & IXON) == 0) {
      problems += "flow control is still off; ";
    }
  }
  return problems;
}

}  // namespace e2e
