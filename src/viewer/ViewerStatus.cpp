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
constexpr std::size_t kLineLabel = 59;
constexpr std::size_t kColLabel = 72;
constexpr std::size_t kLineGap = 5;  // "Line" and a blank before the number
constexpr std::size_t kColGap = 4;   // "Col" and a blank
constexpr std::size_t kWidth = 80;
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

// Where the Line and Col labels go. Numbers that fit the template's fields
// (7 digits for the line, 5 for the column) keep its places; longer ones
// move the labels left so that both numbers show whole, a blank apart.
struct GroupPlace {
  std::size_t LineLabel = kLineLabel;
  std::size_t ColLabel = kColLabel;
};

GroupPlace PlaceGroup(std::size_t lineDigits, std::size_t colDigits) {
  GroupPlace g;
  g.ColLabel = std::min(kColLabel, kWidth + 1 - kColGap - colDigits);
  const std::size_t lineNumber = std::min(kLineLabel + kLineGap, g.ColLabel - 1 - lineDigits);
  g.LineLabel = lineNumber - kLineGap;
  return g;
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
  const std::string lineNo = std::to_string(f.TopLine);
  const std::string colNo = std::to_string(static_cast<int64_t>(f.ColumnOffset) + 1);
  const GroupPlace g = PlaceGroup(lineNo.size(), colNo.size());
  std::string line(kWidth, ' ');
  PutAt(line, 1, "VIEWING -");
  // The name ends a blank before "Line"; when the group moved left, a name
  // that no longer fits keeps its end.
  const std::size_t room = g.LineLabel - 1 - kNameColumn;
  std::string name(f.Name);
  if (name.size() > room) {
    name = "..." + name.substr(name.size() - (room - 3));
  }
  PutAt(line, kNameColumn, name);
  if (f.Working) {
    PutAt(line, kWorkColumn, "Working...");
  }
  bool up = f.LastCommand == CmdLineUp || f.LastCommand == CmdPageUp;
  bool down = f.LastCommand == CmdLineDown || f.LastCommand == CmdPageDown;
  if (up && f.TopLine == 1) {
    PutAt(line, 1, kNoMoreAbove);
  } else if (down && f.TopLine == f.LastLine) {
    PutAt(line, 1, kNoMoreBelow);
  }
  PutAt(line, g.LineLabel, "Line " + lineNo);
  PutAt(line, g.ColLabel, "Col " + colNo);
  return line;
}

NameField StatusNameField(const StatusFacts& f) {
  const bool up = f.LastCommand == CmdLineUp || f.LastCommand == CmdPageUp;
  const bool down = f.LastCommand == CmdLineDown || f.LastCommand == CmdPageDown;
  if ((up && f.TopLine == 1) || (down && f.TopLine == f.LastLine)) {
    return {};
  }
  const std::string lineNo = std::to_string(f.TopLine);
  const std::string colNo = std::to_string(static_cast<int64_t>(f.ColumnOffset) + 1);
  const GroupPlace g = PlaceGroup(lineNo.size(), colNo.size());
  std::size_t end = g.LineLabel - 1;
  if (f.Working) {
    end = std::min(end, kWorkColumn);
  }
  return {static_cast<int>(kNameColumn), static_cast<int>(end - kNameColumn)};
}

std::string ViewDirectoryOf(std::string_view name) {
  std::size_t sep = name.find_last_of(":\\");
  if (sep == std::string_view::npos) {
    return {};
  }
  return std::string(name.substr(0, sep + 1));
}

}  // namespace viewer
