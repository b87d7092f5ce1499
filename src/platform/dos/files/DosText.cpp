// Text files: DOS's line-oriented file services over record files. Lines
// are written with CR LF; reading takes one line at a time through a small
// read-ahead buffer and accepts LF or CR LF endings. The printer device
// ("PRN", "Prn", "prn", "LPT1") is a text file opened for writing.
#include <cstring>

#include "platform/Dos.hpp"

namespace dos {
namespace {

// Refills the read-ahead buffer; false at the end of the file or on error.
bool Fill(TextFile& t) {
  if (t.BufPos < t.BufEnd) {
    return true;
  }
  uint32_t done = 0;
  BlockRead(t.F, t.Buf, sizeof t.Buf, done);
  t.BufPos = 0;
  t.BufEnd = done;
  return done > 0;
}

}  // namespace

void AssignText(TextFile& t, std::string_view name) {
  Assign(t.F, name);
  t.BufPos = t.BufEnd = 0;
}

void RewriteText(TextFile& t) {
  t.BufPos = t.BufEnd = 0;
  Rewrite(t.F, 1);
}

void ResetText(TextFile& t) {
  t.BufPos = t.BufEnd = 0;
  ResetRead(t.F, 1);
}

void WriteText(TextFile& t, std::string_view text) {
  uint32_t done = 0;
  BlockWrite(t.F, text.data(), static_cast<uint32_t>(text.size()), done);
}

void WriteLn(TextFile& t, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteText(t, line);
}

std::string ReadLn(TextFile& t) {
  std::string line;
  while (Fill(t)) {
    const char* start = t.Buf + t.BufPos;
    const void* nl = std::memchr(start, '\n', t.BufEnd - t.BufPos);
    if (nl == nullptr) {
      line.append(start, t.BufEnd - t.BufPos);
      t.BufPos = t.BufEnd;
      continue;
    }
    size_t n = static_cast<const char*>(nl) - start;
    line.append(start, n);
    t.BufPos += static_cast<uint32_t>(n + 1);
    break;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

bool Eof(TextFile& t) {
  if (t.F.Handle < 0) {
    return true;
  }
  return !Fill(t);
}

void CloseText(TextFile& t) {
  t.BufPos = t.BufEnd = 0;
  Close(t.F);
}

}  // namespace dos
