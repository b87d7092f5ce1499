// Keys from the terminal: bytes read from /dev/tty are pushed into libtermkey
// (abstract mode, so the decoder sees how many bytes each key took), after
// rxvt's own key forms are rewritten, and decoded by the key table. While the terminal is too
// small to show the screen, keys are dropped, so nobody acts on a screen they cannot see, except
// F10 and Ctrl-C, which end the program as F10 on the list does: the notice must never trap the
// user. A lone Esc is Esc once 50 ms pass with nothing after it. In a UTF-8
// locale a typed character that code page 437 lacks comes too (Ch and Scan 0,
// Typed set), for the screen layer to drop or hand to a field that takes
// typed text; in any other locale the bytes' character set is not known, so
// no key carries a typed character.
#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "KeyDecode.hpp"
#include "ScreenState.hpp"
#include "TerminalBackend.hpp"
#include "platform/Keys.hpp"

namespace scr {

// Reads what the terminal sent into libtermkey; false when the terminal is
// gone.
bool TerminalBackend::ReadInput() {
  char buf[256];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) {
    const std::string bytes = rxvt_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    termkey_push_bytes(keys_, bytes.data(), bytes.size());
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Whether a decoded key goes to the program: every key while the screen can
// be shown; while the notice shows, F10 and Ctrl-C end the program (exit 0,
// the terminal restored by the exit hooks) and every other key is dropped.
bool TerminalBackend::Taken(DosKey& key) {
  if (!utf8_) {
    key.Typed = 0;
  }
  if (!TooSmall()) {
    return true;
  }
  if ((key.Ch == 0 && key.Scan == key::kF10) || key.Ch == 3) {
    EndProgram(0);
  }
  return false;
}

bool TerminalBackend::NextKey(DosKey& key, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::unique_lock lock(mu_);
  for (;;) {
    const TermKeyResult r = DecodeNext(keys_, false, numbering_, key, utf8_);
    if (r == TERMKEY_RES_KEY) {
      if (Taken(key)) {
        return true;
      }
      continue;
    }
    const bool partial = r == TERMKEY_RES_AGAIN || rxvt_.Holding();
    int wait = -1;
    if (timeoutMs >= 0) {
      // Rounded up: a remainder below one millisecond must still sleep,
      // or poll returns at once and the wait spins until the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    if (partial && (wait < 0 || wait > kEscWaitMs)) {
      wait = kEscWaitMs;
    }
    pollfd p[2] = {{fd_, POLLIN, 0}, {winchPipe[0], POLLIN, 0}};
    lock.unlock();  // the helper thread may show a frame meanwhile
    const int ready = poll(p, 2, wait);
    lock.lock();
    if (ready < 0 && errno != EINTR) {
      return false;
    }
    // Keys first: when both came, the keys were most likely typed before
    // the resize (the next show takes the resize).
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!ReadInput()) {
        EndProgram(1);  // the terminal has gone: nobody can answer
      }
      continue;
    }
    if (p[1].revents & POLLIN) {
      TakeResize();
      continue;
    }
    if (ready == 0 && partial) {
      const std::string held = rxvt_.Flush();  // nothing more came: take it as it stands
      termkey_push_bytes(keys_, held.data(), held.size());
      if (DecodeNext(keys_, true, numbering_, key, utf8_) == TERMKEY_RES_KEY && Taken(key)) {
        return true;
      }
    }
    if (ready == 0 && timeoutMs >= 0 && Clock::now() >= deadline) {
      return false;
    }
  }
}

void TerminalBackend::Beep() {
  std::lock_guard lock(mu_);
  beep();
}

}  // namespace scr
