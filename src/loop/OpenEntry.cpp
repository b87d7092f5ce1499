// Enter on the list: a directory is entered (the list is rebuilt for it, from
// the directory cache or from disk and then filtered by date), a file is
// shown in the viewer. Ctrl-M arrives as the same character with the Ctrl
// key held and shows the memory box instead. Going up to a parent directory
// leaves the name of the directory just left in ReturnName, so that the bar
// can be put on it when FindOnReturn is on.
#include <string>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "loop/LoopCommands.hpp"
#include "platform/Dos.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "scan/DateFilter.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/ScreenStack.hpp"
#include "viewer/Viewer.hpp"

namespace {

// Longest path the directory services take, and the longest directory path
// the list can show and cache, its final "\" included.
constexpr std::size_t kMaxPath = 255;

// True when every pattern, read in dir as the reload reads it, gives a path
// the directory services take whole.
bool PatternsFit(const std::string& dir) {
  const std::string patterns = PatternList.empty() ? CurPattern : PatternList;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = patterns.find(';', start);
    std::string path = dir + patterns.substr(start, end - start);
    if (JustName(path).find('.') == std::string::npos) {
      path += ".*";
    }
    if (path.size() > kMaxPath) {
      return false;
    }
    if (end == std::string::npos) {
      return true;
    }
    start = end + 1;
  }
}

// The part of the old directory below the new one, without backslashes:
// the name of the directory just left when the move went up.
std::string NameLeft(const std::string& oldDir, const std::string& newDir) {
  if (oldDir.size() <= newDir.size()) {
    return {};
  }
  std::string name;
  for (char c : oldDir.substr(newDir.size())) {
    if (c != '\\') {
      name += c;
    }
  }
  return name;
}

// Rebuilds the list for the directory and shows its first page; the screen
// pushed by the caller is popped here, once the list has been read. A
// directory whose path the reload could not read whole is not entered: the
// list stays as it was.
void EnterDirectory(LoopState& s, const std::string& name) {
  std::string target = FullPath(name);
  if (!target.empty() && target.back() != '\\') {
    target += '\\';
  }
  if (target.empty() || target.size() > kMaxPath || !PatternsFit(target)) {
    PopScreen(true);
    ShowErrorLine("Directory Path Too Long!");
    SetListWindow();
    return;
  }
  FreeEntryList(ListHead, ListTail);
  SetCurDir(target, NameLeft(CurDir, target));
  ReloadList();
  PopScreen(true);
  if (DirCursor == nullptr) {
    FilterByDate();
    if (VerifyMode) {
      InitList(ListHead, ListTail);
      ReloadList();
    }
  }
  RefreshListScreen();
  ClearRowsFrom(LastRow + 1);
  s.LastHighlighted = nullptr;
  s.CursorRow = 1;
}

void OpenEntry(LoopState& s) {
  if (!PushScreen()) {
    return;
  }
  const DirEntry& e = EntryOf(ListCurrent);
  std::string name = EntryPath(e);
  if (IsDir(e)) {
    EnterDirectory(s, name);
  } else {
    ViewFile(name);
    PopScreen(true);
  }
  HideCursor();
}

}  // namespace

std::string EntryPath(const DirEntry& e) {
  return CurDir + DosFileName(e);
}

void EnterCommand(LoopState& s) {
  if ((scr::KeyboardFlags() & key::kCtrlHeld) != 0) {
    MemoryCommand(s);
  } else {
    OpenEntry(s);
  }
}
