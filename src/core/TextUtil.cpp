// Text and path helpers. Texts are single-byte strings; the path helpers
// speak DOS paths through the platform's path expansion and directory search.
#include "core/TextUtil.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Dos.hpp"
#include "platform/Screen.hpp"

namespace {

// Narrower than IsWhite: a tab, line feed or carriage return at the end of a text is kept. The
// argument is unsigned because a plain char may be signed, and byte 255 would then compare as -1.
bool IsTrailingBlank(unsigned char c) {
  return c == 0 || c == 32 || c == 255;
}
bool IsWhite(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 13 || c == 32 || c == 255;
}

// The remainder also cuts a full year to its last two digits, so 2026 gives "26" and 7 gives "07".
std::string TwoDigits(int n) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

// Rebuilds an expanded path that still holds "." or ".." components: drive
// part kept, "." dropped, ".." removing the last component but never the
// root, a final backslash kept.
std::string ResolveDots(const std::string& path) {
  const std::size_t colon = path.find(':');
  // Index of the first byte after the drive part, 0 without a colon. It is also the length of out
  // before any component is added, which both later tests against restAt rely on.
  const std::size_t restAt = colon == std::string::npos ? 0 : colon + 1;
  std::string out = path.substr(0, restAt);
  const std::string_view rest = std::string_view(path).substr(restAt);
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t end = rest.find('\\', i);
    if (end == std::string_view::npos) {
      end = rest.size();
    }
    const std::string_view part = rest.substr(i, end - i);
    if (part == "..") {
      const std::size_t cut = out.rfind('\\');
      // A ".." with no component left to remove is ignored: "C:\A\..\..\B" shrinks to "C:", stays
      // there for the second "..", and ends as "C:\B".
      if (cut != std::string::npos && cut >= restAt) {
        out.resize(cut);
      }
    } else if (!part.empty() && part != ".") {
      out += '\\';
      out += part;
    }
    i = end + 1;
  }
  // Components are added with a leading backslash only, so a closing one must be put back here.
  // The first test covers a path with nothing left: "C:\A\.." has become "C:" and must end as the
  // root "C:\".
  if (out.size() == restAt || (!rest.empty() && rest.back() == '\\')) {
    out += '\\';
  }
  return out;
}

}  // namespace

// Only ever lengthens: a text already at or over width comes back whole. The size is compared as
// an int so that a zero or negative width adds nothing.
std::string Pad(std::string_view s, int width, bool rightAlign, char fill) {
  std::string out(s);
  if (static_cast<int>(out.size()) < width) {
    const std::string filler(static_cast<std::size_t>(width) - out.size(), fill);
    out = rightAlign ? filler + out : out + filler;
  }
  return out;
}

std::string TrimTrailingBlanks(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsTrailingBlank(static_cast<unsigned char>(s[n - 1]))) {
    --n;
  }
  return std::string(s.substr(0, n));
}

std::string TrimLeftWhite(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsWhite(static_cast<unsigned char>(s[i]))) {
    ++i;
  }
  return std::string(s.substr(i));
}

std::string TrimRightWhite(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsWhite(static_cast<unsigned char>(s[n - 1]))) {
    --n;
  }
  return std::string(s.substr(0, n));
}

std::string TrimWhite(std::string_view s) {
  return TrimRightWhite(TrimLeftWhite(s));
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::string TodayText() {
  int year = 0, month = 0, day = 0, dayOfWeek = 0;
  dos::GetDate(year, month, day, dayOfWeek);
  return TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year);
}

// std::round takes halves away from zero before printing, so 2.5 gives "3"; "%.0f" alone would
// normally give "2". A width of 0 returns the bare digits.
std::string RealText(double x, int width) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", std::round(x));
  return Pad(buf, width, true, ' ');
}

std::string FullPath(std::string_view p) {
  std::string full = dos::FExpand(p);
  if (full.empty()) {
    return full;  // FExpand's error stays pending for the caller
  }
  full = UpperCase(full);
  // A cheap test that may also hit a name such as "A..B"; ResolveDots leaves that alone, because
  // it acts only on a component that is exactly "..".
  if (full.find("..") == std::string::npos) {
    return full;
  }
  return ResolveDots(full);
}

// Call this straight after the refusal, before another DOS service can replace the pending error.
// Every error other than path-not-found gets the invalid-path message.
std::string PathRefusal(std::string_view path) {
  const int err = dos::DosError();
  return (err == dos::kPathNotFound ? kPathTooLong : kInvalidPath) + std::string(path);
}

// A path ending in a separator gives an empty name, "C:FILE" gives "FILE", and a text without
// separators comes back whole.
std::string JustName(std::string_view p) {
  const std::size_t cut = p.find_last_of(":\\");
  return std::string(cut == std::string_view::npos ? p : p.substr(cut + 1));
}

bool IsDirectory(std::string_view p) {
  const std::string full = FullPath(p);
  // Wildcards are refused because the search below would answer for whichever entry matched, not
  // for the path itself.
  if (full.empty() || full.find_first_of("*?") != std::string::npos) {
    return false;
  }
  if (full.back() == '\\') {
    // A path ending in a backslash names a directory when that directory
    // exists; asking for its attribute answers that without listing it.
    const uint8_t attr = dos::GetFileAttr(full);
    return dos::DosError() == 0 && (attr & dos::kDirectory) != 0;
  }
  dos::SearchRec rec;
  bool found = false;
  dos::FindFirst(full, dos::kAnyFile, rec);
  // The search may return entries that are not directories, so it goes on until one has the
  // directory bit or the search reports an error.
  while (!found && dos::DosError() == 0) {
    found = (rec.Attr & dos::kDirectory) != 0;
    if (!found) {
      dos::FindNext(rec);
    }
  }
  dos::FindClose(rec);
  return found;
}

std::string CutMiddle(std::string_view text, int cells) {
  std::vector<scr::Glyph> glyphs;
  int total = 0;
  // Steps by whole glyphs, so a later cut cannot split a UTF-8 sequence.
  for (std::size_t at = 0; at < text.size(); at += glyphs.back().Bytes) {
    glyphs.push_back(scr::NextGlyph(text, at));
    total += glyphs.back().Cells;
  }
  if (total <= cells) {
    return std::string(text);
  }
  if (cells <= 0) {
    return {};
  }
  const int room = cells - 1;  // the ellipsis takes one cell
  // The head gets up to 4 cells, or a fifth of the room once that is more. For 21 cells, room is
  // 20 and the head gets 4, leaving 16; for 41, room is 40 and the split is 8 and 32.
  const int headRoom = std::max(std::min(4, room / 2), room / 5);
  std::size_t headBytes = 0;
  std::size_t first = 0;  // glyphs in the head
  int used = 0;
  while (first < glyphs.size() && used + glyphs[first].Cells <= headRoom) {
    used += glyphs[first].Cells;
    headBytes += glyphs[first++].Bytes;
  }
  std::size_t tailBytes = 0;
  std::size_t last = glyphs.size();  // the tail starts at this glyph
  // Measured against the whole room, so cells the head could not fill with a wide glyph go to the
  // tail. Stopping at first keeps the two parts from overlapping.
  while (last > first && used + glyphs[last - 1].Cells <= room) {
    used += glyphs[last - 1].Cells;
    tailBytes += glyphs[--last].Bytes;
  }
  std::string out(text.substr(0, headBytes));
  out += "\xE2\x80\xA6";  // U+2026
  out += text.substr(text.size() - tailBytes);
  return out;
}

std::string ShowableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const scr::Glyph g = scr::NextGlyph(text, at);
    if (g.Replaced) {
      out += "\xEF\xBF\xBD";
    } else {
      out += text.substr(at, g.Bytes);
    }
    // Advances by the bytes read from the input, not by the three bytes a replacement writes.
    at += g.Bytes;
  }
  return out;
}
