// Showing VideoMemory on the terminal. Only the cells that changed since the
// last frame are given to ncurses, which sends only what differs on the glass;
// the cursor shape goes out through terminfo Ss after the refresh. A frame
// asked for during long work (ShowLater) is shown by a helper thread when its
// time comes, so a message written just before silent work ("Sorting . . .")
// is seen; every ncurses call, from either thread, is made under mu_.
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "TerminalBackend.hpp"

namespace scr {

namespace {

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

}  // namespace

bool TerminalBackend::TooSmall() const {
  return LINES < kRows || COLS < kCols;
}

void TerminalBackend::Show(const uint8_t* video, const CellChar* chars, const CursorView& cursor) {
  std::lock_guard lock(mu_);
  pending_ = false;
  if (!suspended_ && fd_ >= 0) {
    DrawFrame(video, chars, cursor);
  }
}

void TerminalBackend::ShowLater(const uint8_t* video, const CellChar* chars,
                                const CursorView& cursor, int delayMs) {
  std::lock_guard lock(mu_);
  if (fd_ < 0 || suspended_) {
    return;
  }
  std::memcpy(pendingVideo_, video, kScreenBytes);
  pendingHasChars_ = chars != nullptr;
  if (chars != nullptr) {
    std::copy(chars, chars + kCells, pendingChars_);
  }
  pendingCursor_ = cursor;
  if (pending_) {
    return;  // the helper is already waiting for the due time: it shows this frame then
  }
  pending_ = true;
  due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  if (!renderer_.joinable()) {
    // The helper thread takes no signals: they go to the program's thread.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    stopRenderer_ = false;
    renderer_ = std::thread([this] { RenderLoop(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  wake_.notify_one();
}

void TerminalBackend::RenderLoop() {
  std::unique_lock lock(mu_);
  while (!stopRenderer_) {
    if (!pending_) {
      wake_.wait(lock);
    } else if (std::chrono::steady_clock::now() < due_) {
      wake_.wait_until(lock, due_);
    } else {
      pending_ = false;
      if (!suspended_ && fd_ >= 0) {
        DrawFrame(pendingVideo_, pendingHasChars_ ? pendingChars_ : nullptr, pendingCursor_);
      }
    }
  }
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

void TerminalBackend::DrawFrame(const uint8_t* video, const CellChar* chars,
                                const CursorView& cursor) {
  std::memcpy(last_, video, kScreenBytes);
  if (chars == nullptr) {
    std::fill(lastChars_, lastChars_ + kCells, CellChar{});
  } else if (chars != lastChars_) {
    std::copy(chars, chars + kCells, lastChars_);
  }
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
    const int cell = i / 2;
    const CellChar& now = lastChars_[cell];
    const bool wide = now.Kind == CharKind::WideLeft;
    bool differs = force_ || video[i] != shown_[i] || video[i + 1] != shown_[i + 1] ||
                   !(now == shownChars_[cell]);
    if (wide) {
      // The two halves are drawn as one: a change in either redraws it.
      differs = differs || video[i + 2] != shown_[i + 2] || video[i + 3] != shown_[i + 3] ||
                !(lastChars_[cell + 1] == shownChars_[cell + 1]);
    }
    if (!differs) {
      continue;
    }
    changed = true;
    if (now.Kind == CharKind::None) {
      DrawCell(cell / kCols, cell % kCols, video[i], video[i + 1], mode_, utf8_);
    } else if (now.Kind != CharKind::WideRight) {
      DrawCharCell(cell / kCols, cell % kCols, now.Text, now.Len, wide ? 2 : 1, video[i + 1], mode_,
                   utf8_);
    }
    if (wide) {
      i += 2;  // the right half is the same glyph
    }
  }
  std::memcpy(shown_, video, kScreenBytes);
  std::copy(lastChars_, lastChars_ + kCells, shownChars_);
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
  DrawFrame(last_, lastChars_, lastCursor_);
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

}  // namespace scr
