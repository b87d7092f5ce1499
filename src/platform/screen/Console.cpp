// The text stream while there is no full screen, and the message kept for the
// end of the program.
//
// Console phase (before BeginFullScreen): text goes to standard output as
// plain lines, CP437 through the glyph table to UTF-8, with no terminal
// take-over, so the banner and the start-up messages work in a pipe. A
// positioned write (GotoXY, then text up to ClrEol, a line end or the next
// GotoXY) is progress: on a terminal it is one line rewritten in place, and
// in a pipe or file it is left out. The next plain text erases that line.
//
// Exit message (full screen): the text-stream lines written since the last
// ClrScr or wait for a key are kept (at most the last kLogLines), so that a
// message the program writes just before it ends ("There are no Entries
// ...") can be printed again after the terminal is restored. Blank lines
// before it are dropped. The replay uses write() only: it also runs from an exit hook.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Cp437.hpp"
#include "ScreenState.hpp"

namespace scr {

namespace {

struct ConsoleState {
  bool Positioned = false;      // a positioned write is being collected
  bool StatusShown = false;     // the in-place line is on the terminal
  bool PendingCr = false;       // a CR waits to see whether LF follows
  bool ExitRegistered = false;  // the in-place line is erased at exit
  bool ToStderr = false;        // the text goes to standard error
  std::string Status;           // text of the in-place line (CP437)
};

ConsoleState& Con() {
  static ConsoleState c;
  return c;
}

// Where the console's text goes: standard output, or standard error while
// standard output carries data.
FILE* ConsoleStream() {
  return Con().ToStderr ? stderr : stdout;
}

// Only the console's own stream counts: a stream redirected away from the
// terminal (standard error) is treated as a pipe even on one.
bool StdoutIsTty() {
  return !Con().ToStderr && isatty(STDOUT_FILENO) == 1;
}

int TerminalWidth() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
    return ws.ws_col;
  }
  return kCols;
}

void Put(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), ConsoleStream());
}

void EraseStatusAtExit() {
  ConsoleFinishLine();
}

// Draws the in-place line again, cut to the terminal's width so it never wraps.
void ShowStatus() {
  ConsoleState& c = Con();
  const std::size_t width = static_cast<std::size_t>(TerminalWidth() - 1);
  std::string line = "\r" + cp437::ToUtf8(std::string_view(c.Status).substr(0, width)) + "\x1b[K";
  Put(line);
  std::fflush(ConsoleStream());
  c.StatusShown = true;
  if (!c.ExitRegistered) {
    c.ExitRegistered = true;
    std::atexit(EraseStatusAtExit);
  }
}

void PlainChar(uint8_t ch) {
  ConsoleState& c = Con();
  const bool tty = StdoutIsTty();
  if (c.PendingCr && ch != 10) {
    Put(tty ? "\r" : "\n");
  }
  c.PendingCr = false;
  switch (ch) {
    case 7:
      // The bell is part of the message even in a pipe or a file.
      Put("\a");
      return;
    case 8:
      if (tty) {
        Put("\b");
      }
      return;
    case 10:
      Put("\n");
      return;
    case 13:
      c.PendingCr = true;
      return;
    default: {
      std::string glyph;
      cp437::AppendUtf8(glyph, cp437::kToUnicode[ch]);
      Put(glyph);
    }
  }
}

// ---- the exit message ----

constexpr int kLogLines = 25;
constexpr int kLogWidth = 255;

struct LogLine {
  int Len = 0;
  char Text[kLogWidth];
};

struct MessageLog {
  LogLine Lines[kLogLines];
  int First = 0;       // ring index of the oldest line
  int Count = 0;       // lines in use, the last one being written
  bool Broken = true;  // the next character starts a new line
};

MessageLog& Log() {
  static MessageLog log;
  return log;
}

LogLine& NewLogLine() {
  MessageLog& log = Log();
  if (log.Count == kLogLines) {
    log.First = (log.First + 1) % kLogLines;
    --log.Count;
  }
  LogLine& line = log.Lines[(log.First + log.Count) % kLogLines];
  ++log.Count;
  line.Len = 0;
  log.Broken = false;
  return line;
}

void WriteAll(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(STDOUT_FILENO, p, n);
    if (done <= 0) {
      return;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
}

}  // namespace

void ConsoleToStandardError() {
  std::fflush(stdout);
  Con().ToStderr = true;
}

void WriteOutputLine(std::string_view text) {
  if (!State().FullScreen || StdoutIsTty()) {
    WriteLine(text);
    return;
  }
  const std::string line = cp437::ToUtf8(text) + "\n";
  std::fflush(stdout);
  WriteAll(line.data(), line.size());
}

void ConsoleWrite(std::string_view text) {
  ConsoleState& c = Con();
  for (char raw : text) {
    const uint8_t ch = static_cast<uint8_t>(raw);
    if (c.Positioned) {
      if (ch == 10 || ch == 13) {
        c.Positioned = false;
      } else {
        if (ch >= 0x20 || (ch != 7 && ch != 8)) {
          c.Status += raw;
        }
        continue;
      }
    }
    if (c.StatusShown) {
      Put("\r\x1b[K");
      c.StatusShown = false;
    }
    PlainChar(ch);
  }
  if (c.Positioned && StdoutIsTty()) {
    ShowStatus();
  }
}

void ConsoleGotoXY() {
  Con().Positioned = true;
  Con().Status.clear();
}

void ConsoleClrEol() {
  Con().Positioned = false;
}

void ConsoleFinishLine() {
  ConsoleState& c = Con();
  c.Positioned = false;
  if (c.PendingCr) {
    Put("\n");
    c.PendingCr = false;
  }
  if (c.StatusShown) {
    Put("\r\x1b[K");
    c.StatusShown = false;
  }
  std::fflush(ConsoleStream());
}

void LogChar(uint8_t c) {
  MessageLog& log = Log();
  if (c == 10) {
    if (log.Broken || log.Count == 0) {
      NewLogLine();
    }
    log.Broken = true;
    return;
  }
  LogLine& line = (log.Broken || log.Count == 0)
                      ? NewLogLine()
                      : log.Lines[(log.First + log.Count - 1) % kLogLines];
  if (c == 8) {
    if (line.Len > 0) {
      --line.Len;
    }
  } else if (line.Len < kLogWidth) {
    line.Text[line.Len++] = static_cast<char>(c);
  }
}

void LogBreak() {
  Log().Broken = true;
}

void LogClear() {
  Log().Count = 0;
  Log().Broken = true;
}

void LogReplay() {
  MessageLog& log = Log();
  bool started = false;
  for (int i = 0; i < log.Count; ++i) {
    const LogLine& line = log.Lines[(log.First + i) % kLogLines];
    int len = line.Len;
    while (len > 0 && line.Text[len - 1] == ' ') {
      --len;
    }
    if (len == 0 && !started) {
      continue;
    }
    started = true;
    // Glyphs are converted into a fixed buffer: no allocation in an exit hook.
    char out[kLogWidth * 3 + 1];
    std::size_t n = 0;
    for (int k = 0; k < len; ++k) {
      n += static_cast<std::size_t>(
          cp437::EncodeUtf8(cp437::kToUnicode[static_cast<uint8_t>(line.Text[k])], out + n));
    }
    out[n++] = '\n';
    WriteAll(out, n);
  }
  LogClear();
}

bool ConsoleKey(DosKey& key, int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) {
    return false;
  }
  unsigned char byte = 0;
  if (read(STDIN_FILENO, &byte, 1) != 1) {
    if (timeoutMs >= 0) {
      return false;  // a poll at the end of input finds no key
    }
    // A wait at the end of input: Esc, which every prompt takes as "leave".
    key = DosKey{27, 0, false};
    return true;
  }
  key = DosKey{byte == 10 ? uint8_t{13} : byte, 0,
               byte >= 1 && byte <= 26 && byte != 9 && byte != 10 && byte != 13};
  return true;
}

}  // namespace scr
