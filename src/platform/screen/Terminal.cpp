// The terminal backend: taking the controlling terminal (/dev/tty, so a
// redirected standard output does not matter) and giving it back. Output is
// ncursesw (TerminalOutput.cpp), input libtermkey (TerminalInput.cpp).
//
// The terminal is put in raw mode with flow control off, so Ctrl-C, Ctrl-Z,
// Ctrl-\, Ctrl-S and Ctrl-Q are keys. xterm and tmux are asked for
// modifyOtherKeys level 2 (Ctrl-M, Ctrl-H, Ctrl-Enter as themselves); it is
// turned off again whenever the terminal is handed back. Keypad-transmit mode
// (smkx) is on while the full screen is up, as in every curses program: some
// terminals (st) send Ctrl-Home, Ctrl-End and the keypad in the forms their
// terminfo entry names only then; it is off (rmkx) while a child runs, while
// the program is stopped from outside, and after the end. Every way out goes
// through End or EmergencyRestore, which writes a restore sequence computed
// at Begin (modifyOtherKeys and keypad transmit off, cursor shape and
// visibility, attributes, alternate screen left, or the screen cleared where
// there is none) and puts back the terminal modes.
#include "Terminal.hpp"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "Cp437.hpp"
#include "TerminalBackend.hpp"

namespace scr {

int winchPipe[2] = {-1, -1};
volatile sig_atomic_t resized = 0;

namespace {

constexpr const char* kOtherKeysOn = "\x1b[>4;2m";
constexpr const char* kOtherKeysOff = "\x1b[>4;0m";

const char* failure = "";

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

bool CodesetIsUtf8() {
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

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

// A stop signal from outside (kill -TSTP; Ctrl-Z is a key in raw mode): the
// curses stop handler gives the screen and the terminal modes back and takes
// them again when the program is continued, but knows nothing of the modes
// set here (modifyOtherKeys, keypad transmit). They are turned off before it
// runs and on again after it. The bytes are made at Begin and only read here.
struct StopModes {
  int Fd = -1;
  std::string Off;
  std::string On;
  struct sigaction Curses {};
};

StopModes& Stop() {
  static StopModes* stop = new StopModes;  // read by a signal handler: never destroyed
  return *stop;
}

void WriteModes(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (fd >= 0 && n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
}

void OnStop(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  StopModes& stop = Stop();
  WriteModes(stop.Fd, stop.Off);
  if ((stop.Curses.sa_flags & SA_SIGINFO) != 0) {
    stop.Curses.sa_sigaction(sig, info, context);
  } else {
    stop.Curses.sa_handler(sig);
  }
  WriteModes(stop.Fd, stop.On);
  errno = saved;
}

// Puts OnStop in front of the curses stop handler, once; nothing when curses
// has none (the stop signal was ignored, or the program cannot be stopped).
void WrapStopHandler(int fd, const std::string& off, const std::string& on) {
  StopModes& stop = Stop();
  stop.Fd = -1;
  stop.Off = off;
  stop.On = on;
  stop.Fd = fd;
  struct sigaction current {};
  if (sigaction(SIGTSTP, nullptr, &current) != 0) {
    return;
  }
  const bool info = (current.sa_flags & SA_SIGINFO) != 0;
  const bool wrapped = info && current.sa_sigaction == OnStop;
  const bool none = !info && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN);
  if (wrapped || none) {
    return;
  }
  stop.Curses = current;
  struct sigaction sa = current;
  sa.sa_flags |= SA_SIGINFO;
  sa.sa_sigaction = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
}

bool WantsOtherKeys() {
  const char* term = std::getenv("TERM");
  return term != nullptr &&
         (std::strncmp(term, "xterm", 5) == 0 || std::strncmp(term, "tmux", 4) == 0);
}

}  // namespace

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
  if (term != nullptr && *term != '\0' && !CanAddressCursor(term, fd_)) {
    failure = "the terminal type in TERM cannot place the cursor";
    close(fd_);
    fd_ = -1;
    return false;
  }
  if (term == nullptr || *term == '\0' || tcgetattr(fd_, &saved_) != 0 || !OpenCurses()) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  failure = "";
  SetRawModes();
  mode_ = NoColourWanted() ? ColourMode::Mono : SetUpColours();
  keys_ = termkey_new_abstract(term,
                               TERMKEY_FLAG_CTRLC | (utf8_ ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW));
  if (keys_ == nullptr) {
    End();
    return false;
  }
  termkey_set_waittime(keys_, kEscWaitMs);
  numbering_ = NumberingFor(term);
  rxvt_ = RxvtForms();
  otherKeys_ = WantsOtherKeys();
  const std::string ss = Cap("Ss");
  if (!ss.empty()) {
    shapeOn_[static_cast<int>(Shape::Block)] = tiparm(ss.c_str(), 1);
    shapeOn_[static_cast<int>(Shape::Underline)] = tiparm(ss.c_str(), 3);
  }
  // Without an alternate screen (the Linux console) the list would stay
  // behind the shell's prompt: it is cleared, after sgr0 so that the
  // terminal's default colours fill it.
  const std::string rmcup = Cap("rmcup");
  keypadOn_ = Cap("smkx");
  keypadOff_ = Cap("rmkx");
  restore_ = (otherKeys_ ? kOtherKeysOff : "") + keypadOff_ + Cap("Se") + Cap("sgr0") +
             (rmcup.empty() ? Cap("clear") : std::string()) + Cap("cnorm") + rmcup;
  Send((otherKeys_ ? kOtherKeysOn : "") + keypadOn_);
  WrapStopHandler(fd_, (otherKeys_ ? kOtherKeysOff : "") + keypadOff_,
                  (otherKeys_ ? kOtherKeysOn : "") + keypadOn_);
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
  struct sigaction sa {};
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

// Stops the helper thread (it holds no frame worth showing once we end).
void TerminalBackend::StopRenderer() {
  {
    std::lock_guard lock(mu_);
    stopRenderer_ = true;
    pending_ = false;
  }
  wake_.notify_one();
  if (renderer_.joinable()) {
    renderer_.join();
  }
}

void TerminalBackend::End() {
  StopRenderer();
  std::lock_guard lock(mu_);
  if (fd_ < 0) {
    return;
  }
  if (screen_ != nullptr) {
    endwin();
  }
  Send(restore_);
  tcsetattr(fd_, TCSADRAIN, &saved_);
  Stop().Fd = -1;  // a stop from now on finds the terminal given back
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

// From an exit hook, possibly in a signal handler of the program's thread:
// waits a little for a frame the helper thread is drawing, then writes the
// restore bytes and puts back the modes. The lock is kept, so nothing is
// drawn after it; the process ends next.
void TerminalBackend::EmergencyRestore() {
  for (int i = 0; i < 200 && !mu_.try_lock(); ++i) {
    const timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
  stopRenderer_ = true;
  // While a child runs the terminal is already given back, and the child
  // (or a shell that took the foreground) owns its modes now.
  if (fd_ < 0 || suspended_) {
    return;
  }
  Send(restore_);
  tcsetattr(fd_, TCSADRAIN, &saved_);
}

void TerminalBackend::Suspend(std::string_view carry) {
  // The child starts with no helper thread beside the program's own; the
  // next frame after the child starts the drawing thread again.
  StopRenderer();
  std::lock_guard lock(mu_);
  pending_ = false;
  suspended_ = true;
  wasForeground_ = tcgetpgrp(fd_) == getpgrp();
  Send((otherKeys_ ? std::string(kOtherKeysOff) : std::string()) + keypadOff_ + Cap("Se"));
  curs_set(1);
  shapeKnown_ = false;
  def_prog_mode();
  endwin();
  // Ctrl-Z typed for the child stops the program plainly too: the curses
  // stop handler would give the program's modes and screen back when it is
  // continued, over the child that still runs.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(SIGTSTP, &plain, &tstp_);
  if (!carry.empty()) {
    Send(utf8_ ? cp437::ToUtf8(carry) + "\r\n" : std::string(carry) + "\r\n");
  }
}

// A shell with job control puts itself in a process group of its own and
// makes it the terminal's foreground; it normally hands the terminal back
// when it ends, but one that was killed leaves the program in the
// background, where its next read or mode change would stop it (SIGTTIN,
// SIGTTOU). The terminal is taken back with SIGTTOU blocked, so the call
// itself cannot stop the program either.
void TerminalBackend::TakeForeground() const {
  if (!wasForeground_ || tcgetpgrp(fd_) == getpgrp()) {
    return;
  }
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(fd_, getpgrp());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalBackend::Resume() {
  std::lock_guard lock(mu_);
  sigaction(SIGTSTP, &tstp_, nullptr);
  TakeForeground();
  suspended_ = false;
  reset_prog_mode();
  Send((otherKeys_ ? kOtherKeysOn : "") + keypadOn_);
  TakeResize();  // the terminal may have changed size while the child had it
}

Backend& TheTerminal() {
  // Never destroyed: its helper thread may still wait when the process exits.
  static TerminalBackend* terminal = new TerminalBackend;
  return *terminal;
}

const char* TerminalFailure() {
  return failure;
}

}  // namespace scr
