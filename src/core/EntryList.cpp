// The main entry list's globals and the directory cache used with /V. The
// cache is a list of DirNode records in ascending Depth; each DirNode owns
// the filtered list of its directory. When memory runs short the deepest
// directory saved longest ago is released first, never the one shown
// (DirCursor).
#include "core/EntryList.hpp"

#include <algorithm>

#include "core/Entries.hpp"
#include "core/Settings.hpp"
#include "platform/Dos.hpp"

// The header's ListHead, DirCursor and the other short names are references to this object's
// members, so a write through either form is seen by both.
EntryListState EntryList;

namespace {

// The cached node of CurDir, walking from start, or nullptr.
ListNode* NodeOfCurDir(ListNode* start) {
  ListNode* n = start;
  while (n != nullptr && DirNodeOf(n).Path.View() != CurDir) {
    n = n->Next;
  }
  return n;
}

}  // namespace

void FreeAllLists() {
  FreeEntryList(ListHead, ListTail);
  ListCurrent = PageTop = PageBottom = nullptr;
  // With DirCursor nil no directory is protected. Otherwise CanReleaseDirNode would turn false at
  // the shown directory's node and leave it unfreed.
  DirCursor = nullptr;
  while (VerifyMode && CanReleaseDirNode()) {
    ReleaseOneDirNode();
  }
}

void StartPageAt(ListNode* entry) {
  ListCurrent = entry;
  PageTop = entry;
}

void InitEntryLists() {
  InitList(ListHead, ListTail);
  InitList(DirHead, DirTail);
}

// Only the list's ends are reset: ListCurrent, the page pointers and ListCount keep their old
// values and must be set anew before use.
void FreeMainList() {
  FreeEntryList(ListHead, ListTail);
}

void ForgetMainList() {
  InitList(ListHead, ListTail);
}

void DeleteListEntry(ListNode*& entry) {
  DeleteNode(ListHead, ListTail, entry, kEntrySize);
  --ListCount;
}

void DeleteCurrentEntry() {
  DeleteListEntry(ListCurrent);
}

void FilterMainList(const std::function<bool(const PackedEntry&)>& keep) {
  ListCount = 0;
  ListCurrent = ListHead;
  while (ListCurrent != nullptr && ListOk) {
    if (!keep(PackedOf(ListCurrent))) {
      const bool wasTail = ListCurrent == ListTail;
      DeleteNode(ListHead, ListTail, ListCurrent, kEntrySize);
      // Deleting the tail moves ListCurrent back to an entry already kept. Going on would count it
      // twice: with A and B kept and C dropped, ListCount would end at 3 instead of 2.
      if (wasTail) {
        break;
      }
    } else {
      ListCurrent = ListCurrent->Next;
      ++ListCount;
    }
  }
}

void AddMainDots() {
  // Adds the number that really went in, so the count stays right when a dot entry is refused.
  ListCount += AddDotEntries(ListHead, ListTail);
}

namespace {

constexpr std::size_t kReleaseFloor = 50000;  // bytes kept free while copying a cached list

void AppendCopy(const PackedEntry& e) {
  StagingEntry = e;
  if (ListHead == nullptr) {
    AppendNode(ListHead, ListTail, &StagingEntry, kEntrySize);
  } else {
    InsertAfter(ListTail, ListTail, &StagingEntry, kEntrySize);
  }
}

}  // namespace

// DirCursor must be on a node, as after a successful FindDirNode. Releasing during the walk leaves
// n valid, because DirCursor's own list is never the one freed.
void CopyCachedList() {
  ListCount = 0;
  for (ListNode* n = DirNodeOf(DirCursor).SavedHead; n != nullptr; n = n->Next) {
    AppendCopy(PackedOf(n));
    if (ListOk) {
      ++ListCount;
    }
    // Free memory is measured again after each release, so no more directories are dropped than
    // needed to get back to 50000 bytes; the loop also ends when none is left to release.
    while (dos::MaxAvail() < kReleaseFloor && CanReleaseDirNode()) {
      ReleaseOneDirNode();
    }
  }
  ListCurrent = ListHead;
}

// A miss leaves DirCursor nil, and then no cached directory is protected from release.
bool FindDirNode() {
  DirCursor = NodeOfCurDir(DirHead);
  return DirCursor != nullptr;
}

// Mirrors the choice in ReleaseOneDirNode: the tail can go unless it is DirCursor's node, and then
// the one before it must exist. Loops that release rely on this to end.
bool CanReleaseDirNode() {
  return VerifyMode && DirTail != nullptr && (DirTail != DirCursor || DirTail->Prev != nullptr);
}

void SaveDirNode() {
  if (NodeOfCurDir(DirHead) != nullptr) {
    return;
  }
  DirNode rec{};
  // CurDir ends with a backslash, so "C:\" has depth 1 and "C:\SRC\" depth 2.
  rec.Depth = static_cast<uint8_t>(std::count(CurDir.begin(), CurDir.end(), '\\'));
  rec.Path.Set(CurDir);
  rec.SavedCount = ListCount;
  // The record takes over the main list's own nodes, not copies. Once it is cached, the main list
  // is let go with ForgetMainList; FreeMainList would free nodes the cache still points to.
  rec.SavedHead = ListHead;
  rec.SavedTail = ListTail;
  InsertDirNode(rec);
}

void InsertDirNode(const DirNode& rec) {
  if (DirHead == nullptr) {
    AppendNode(DirHead, DirTail, &rec, kDirNodeSize);
    return;
  }
  // DirCursor serves as the walking cursor here, so a caller that needs CurDir's node has to find
  // it again afterwards.
  DirCursor = DirHead;
  // Stops at the first node at least as deep as rec, or at the last node. With depths 1, 2, 3 and
  // a new 2, it stops at the old 2, steps back to 1 and inserts after it. The newer of two equal
  // depths thus comes first, and the older is nearer the tail, where release begins.
  while (DirCursor->Next != nullptr && DirNodeOf(DirCursor).Depth < rec.Depth) {
    DirCursor = DirCursor->Next;
  }
  if (DirNodeOf(DirCursor).Depth < rec.Depth) {
    InsertAfter(DirTail, DirTail, &rec, kDirNodeSize);
  } else if (DirCursor->Prev != nullptr) {
    DirCursor = DirCursor->Prev;
    InsertAfter(DirTail, DirCursor, &rec, kDirNodeSize);
  } else {
    InsertFirst(DirHead, DirTail, &rec, kDirNodeSize);
  }
}

void ReleaseOneDirNode() {
  if (!VerifyMode) {
    return;
  }
  ListNode* victim = DirTail;
  if (victim != nullptr && victim == DirCursor) {
    victim = victim->Prev;
  }
  if (victim == nullptr) {
    return;
  }
  // The saved list goes first, because its ends are stored in the node deleted next.
  FreeEntryList(DirNodeOf(victim).SavedHead, DirNodeOf(victim).SavedTail);
  DeleteNode(DirHead, DirTail, victim, kDirNodeSize);
}

// Moves DirCursor to CurDir's node when it is elsewhere, and leaves it nil when that directory is
// not cached. The date and time are not compared, so an entry whose date alone changed still
// matches.
ListNode* FindCachedEntry(const PackedEntry& e) {
  if (!VerifyMode) {
    return nullptr;
  }
  if (DirCursor == nullptr || DirNodeOf(DirCursor).Path.View() != CurDir) {
    DirCursor = NodeOfCurDir(DirHead);
    if (DirCursor == nullptr) {
      return nullptr;
    }
  }
  ListNode* n = DirNodeOf(DirCursor).SavedHead;
  while (n != nullptr && !(PackedOf(n).SameName(e) && PackedOf(n).SizeText() == e.SizeText())) {
    n = n->Next;
  }
  return n;
}
