// F5: erasing files from the disk. Each file is erased by the DOS name its
// entry shows, in the listed directory; the name table of that directory
// resolves the name to the one host file it was given to, so a file created
// or renamed by someone else since the list was read can never be hit
// instead (a name whose file vanished fails with error 2 and the entry
// stays). A file found under the name that is not the one listed (another
// device, inode or modification time: replaced, moved in or written to
// since) is not the file the user chose and is left alone too. A file that
// cannot be erased stays listed without a message; an erased one also leaves
// the cached copy of the directory. With AGELIST_TRASH=1 each file is moved
// to the desktop's trash instead, under the same checks; a file that cannot
// be moved there stays, and is never erased instead.
#include <string>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "ops/Marking.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "scan/DirReader.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/ScreenStack.hpp"

namespace {

// Longest DOS path a file can be named by; a longer one is never cut short
// (that could name another file) but left alone.
constexpr std::size_t kMaxPath = 255;

// True when F5 moves files to the trash instead of erasing them.
bool TrashWanted() {
  return dos::GetEnv("AGELIST_TRASH") == "1";
}

// Erases (or moves to the trash) dir + the entry's file name when that name
// still names the file the list was read from; true when the file is gone.
bool EraseEntryFile(const std::string& dir, const DirEntry& e, bool toTrash) {
  const std::string name = DosFileName(e);
  if (dir.size() + name.size() > kMaxPath) {
    return false;
  }
  if (toTrash) {
    dos::File f;
    dos::Assign(f, dir + name);
    dos::TrashListed(f);
  } else {
    dos::EraseListedIn(dir, name);  // the directory stays open for the next one
  }
  return dos::DosError() == 0;
}

// Drops the cached copy of an erased entry, when the directory is cached.
void ForgetCachedEntry(const DirEntry& e) {
  ListNode* cached = FindCachedEntry(e);
  if (cached == nullptr || DirCursor == nullptr) {
    return;
  }
  DirNode& dn = DirNodeOf(DirCursor);
  DeleteNode(dn.SavedHead, dn.SavedTail, cached, kEntrySize);
  --dn.SavedCount;
}

void ShowFileBeingErased(const DirEntry& e) {
  scr::GotoXY(5, 2);
  scr::WriteText(DosFileName(e));
  scr::ClrEol();
  scr::Tick();
}

}  // namespace

ListEnd DeleteFiles(uint8_t& cursorRow) {
  if (!PushScreen()) {
    return ListEnd::kKept;
  }
  // The listed directory, as start-up and every directory change leave it:
  // a whole DOS path ending in "\".
  const std::string& dir = CurDir;
  if (!AskYesNo(kDeleteQuestion)) {
    PopScreen(true);
    return ListEnd::kKept;
  }
  scr::Window(16, 12, 65, 14);
  scr::GotoXY(1, 2);
  scr::ClrEol();
  const bool toTrash = TrashWanted();
  const WalkEnd end = WalkChosenFiles([&](ListNode* n) {
    const DirEntry& e = EntryOf(n);
    ShowFileBeingErased(e);
    if (!EraseEntryFile(dir, e, toTrash)) {
      return WalkStep::kNext;
    }
    ForgetCachedEntry(e);
    return WalkStep::kTakeOut;
  });
  dos::EndErasing();
  if (end == WalkEnd::kEmptied) {
    return ListEnd::kAllDeleted;
  }
  SetListWindow();
  PopScreen(true);
  RepaintAfterRemoval(cursorRow);
  return ListEnd::kKept;
}
