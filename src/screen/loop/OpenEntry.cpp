// Enter on the list: a directory is entered (the list is rebuilt for it, from
// the directory cache or from disk and then filtered by date), a file is
// shown in the viewer. Ctrl-M arrives as the same character with the Ctrl
// key held and shows the memory box instead. Going up to a parent directory
// leaves the name of the directory just left in ReturnName, so that the bar
// can be put on it when FindOnReturn is on.
#include <string>

#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "scan/DateFilter.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/loop/LoopCommands.hpp"
#include "viewer/Viewer.hpp"

namespace {

// Longest directory path the list can show and cache, its final "\" included.
constexpr std::size_t kMaxDirPath = 255;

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
// pushed by the caller is popped here, once the list has been read.
void EnterDirectory(LoopState& s, const std::string& name) {
  std::string target = FullPath(name);
  if (!target.empty() && target.back() != '\\') {
    target += '\\';
  }
  if (target.empty() || target.size() > kMaxDirPath) {
    PopScreen(true);
    ShowErrorLine("Directory Path Too Long!");
    SetListWindow();
    return;
  }
  FreeBackward(ListTail, kEntrySize);
  InitList(ListHead, ListTail);
  std::string oldDir = CurDir;
  CurDir = target;
  ReturnName = NameLeft(oldDir, CurDir);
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
  PushScreen();
  const DirEntry& e = EntryOf(ListCurrent);
  std::string name = EntryPath(e);
  if ((e.Attr & dos::kDirectory) != 0) {
    EnterDirectory(s, name);
  } else {
    ViewFile(name);
    PopScreen(true);
  }
  HideCursor();
}

}  // namespace

std::string EntryPath(const DirEntry& e) {
  std::string_view n = e.Name.View();
  std::string path = CurDir + TrimRightWhite(n.substr(0, 8));
  std::string ext = n.size() > 9 ? TrimTrailingBlanks(n.substr(9, 3)) : std::string();
  if (!ext.empty()) {
    path += "." + TrimWhite(ext);
  }
  return path;
}

void EnterCommand(LoopState& s) {
  if ((scr::KeyboardFlags() & key::kCtrlHeld) != 0) {
    MemoryCommand(s);
  } else {
    OpenEntry(s);
  }
}
