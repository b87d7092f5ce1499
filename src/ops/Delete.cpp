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
// be moved there stays, and is never erased instead. Erasing goes by batches
// of the chosen files: the DOS side checks and unlinks a batch's files on a
// few threads at once and hands them back in list order, each name shown
// and each erased entry taken out as it comes, which leaves the list as one
// file at a time would.
#include <algorithm>
#include <string>
#include <vector>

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

// Moves dir + the entry's file name to the trash when that name still names
// the file the list was read from; true when the file is gone.
bool TrashEntryFile(const std::string& dir, const PackedEntry& e) {
  const std::string name = DosFileName(e);
  if (dir.size() + name.size() > kMaxPath) {
    return false;
  }
  dos::File f;
  dos::Assign(f, dir + name);
  dos::TrashListed(f);
  return dos::DosError() == 0;
}

// Drops the cached copy of an erased entry, when the directory is cached.
void ForgetCachedEntry(const PackedEntry& e) {
  ListNode* cached = FindCachedEntry(e);
  if (cached == nullptr || DirCursor == nullptr) {
    return;
  }
  DirNode& dn = DirNodeOf(DirCursor);
  DeleteNode(dn.SavedHead, dn.SavedTail, cached, kEntrySize);
  --dn.SavedCount;
}

void ShowFileBeingErased(std::string_view name) {
  scr::GotoXY(5, 2);
  scr::WriteText(name);
  scr::ClrEol();
  scr::Tick();
}

// Files moved to the trash one at a time: each may have to go to another
// file system's trash.
WalkEnd TrashFiles(const std::string& dir) {
  return WalkChosenFiles([&](ListNode* n) {
    const PackedEntry& e = PackedOf(n);
    ShowFileBeingErased(DosFileName(e));
    if (!TrashEntryFile(dir, e)) {
      return WalkStep::kNext;
    }
    ForgetCachedEntry(e);
    return WalkStep::kTakeOut;
  });
}

// Files erased a batch at a time (their checks and unlinks share the DOS
// side's helper threads); each file's name is shown and its entry taken out
// as soon as it and those before it have been tried, in list order, which
// leaves the list as one file at a time would.
constexpr std::size_t kEraseBatch = 16384;

WalkEnd EraseFiles(const std::string& dir) {
  std::vector<ListNode*> chosen;
  (void)WalkChosenFiles([&](ListNode* n) {
    chosen.push_back(n);
    return WalkStep::kNext;
  });
  std::vector<std::string> names;
  std::vector<dos::EraseItem> items;
  names.reserve(std::min(kEraseBatch, chosen.size()));
  items.reserve(names.capacity());
  bool emptied = false;
  for (std::size_t from = 0; from < chosen.size() && !emptied; from += kEraseBatch) {
    const std::size_t to = std::min(from + kEraseBatch, chosen.size());
    names.clear();
    items.clear();
    for (std::size_t i = from; i < to; ++i) {
      names.push_back(DosFileName(PackedOf(chosen[i])));
    }
    for (const std::string& name : names) {
      // A longer path is never cut short (that could name another file) but
      // left alone.
      items.push_back({dir.size() + name.size() > kMaxPath ? std::string_view() : name});
    }
    dos::EraseListedIn(dir, items, [&](std::size_t i) {
      ShowFileBeingErased(names[i]);
      if (items[i].Error != 0) {
        return;
      }
      ListNode* n = chosen[from + i];
      ForgetCachedEntry(PackedOf(n));
      TakeOutOfList(n);
      emptied = ListHead == nullptr;
    });
  }
  // The directory is let go of once the run is over, so that nothing of the
  // program keeps it (or a file system mounted there) busy.
  dos::EndErasing();
  return emptied ? WalkEnd::kEmptied : WalkEnd::kDone;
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
  const WalkEnd end = TrashWanted() ? TrashFiles(dir) : EraseFiles(dir);
  if (end == WalkEnd::kEmptied) {
    return ListEnd::kAllDeleted;
  }
  SetListWindow();
  PopScreen(true);
  RepaintAfterRemoval(cursorRow);
  return ListEnd::kKept;
}
