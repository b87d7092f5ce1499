// The viewer's status line and the directory part of the file name: plain
// text work, kept apart from the hooks that put it on the screen.
#include <algorithm>
#include <string>

#include "viewer/FileBrowser.hpp"
#include "viewer/ViewerFrame.hpp"

namespace viewer {

namespace {

constexpr std::size_t kNameColumn = 11;
constexpr std::size_t kWorkColumn = 36;
constexpr std::size_t kLineColumn = 64;
constexpr std::size_t kColColumn = 76;
constexpr std::size_t kLongestName = 46;
constexpr std::size_t kNameTail = 43;

constexpr std::string_view kNoMoreAbove = " No more information above.                   ";
constexpr std::string_view kNoMoreBelow = " No more information below.                   ";
static_assert(kNoMoreAbove.size() == 46 && kNoMoreBelow.size() == 46);

// Writes text into line from column col (from 1), clipped at its end.
void PutAt(std::string& line, std::size_t col, std::string_view text) {
  std::size_t at = col - 1;
  if (at >= line.size()) {
    return;
  }
  line.replace(at, std::min(text.size(), line.size() - at), text.substr(0, line.size() - at));
}

}  // namespace

std::string StatusTemplate() {
  std::string t(80, ' ');
  PutAt(t, 1, "VIEWING -");
  PutAt(t, 59, "Line");
  PutAt(t, 72, "Col");
  return t;
}

std::string ShortenedName(std::string_view name) {
  if (name.size() <= kLongestName) {
    return std::string(name);
  }
  return "..." + std::string(name.substr(name.size() - kNameTail));
}

std::string StatusLine(const StatusFacts& f) {
  std::string line = StatusTemplate();
  PutAt(line, kNameColumn, f.Name);
  if (f.Working) {
    PutAt(line, kWorkColumn, "Working...");
  }
  PutAt(line, kLineColumn, std::to_string(f.TopLine));
  PutAt(line, kColColumn, std::to_string(f.ColumnOffset + 1));
  bool up = f.LastCommand == CmdLineUp || f.LastCommand == CmdPageUp;
  bool down = f.LastCommand == CmdLineDown || f.LastCommand == CmdPageDown;
  if (up && f.TopLine == 1) {
    PutAt(line, 1, kNoMoreAbove);
  } else if (down && f.TopLine == f.LastLine) {
    PutAt(line, 1, kNoMoreBelow);
  }
  return line;
}

std::string ViewDirectoryOf(std::string_view name) {
  std::size_t sep = name.find_last_of(":\\");
  if (sep == std::string_view::npos) {
    return {};
  }
  return std::string(name.substr(0, sep + 1));
}

}  // namespace viewer
