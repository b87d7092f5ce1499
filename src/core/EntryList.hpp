// The main entry list with its page, and the directory cache.
// The list screen owns the main list; only the scan rebuilds it and only the
// marking and delete commands take entries out of it.
#pragma once

#include <cstdint>
#include <functional>

#include "core/Records.hpp"

// The main list, its page on screen and the /V directory cache.
struct EntryListState {
  ListNode* ListHead = nullptr;     // the main list of entry nodes (PackedEntry payloads)
  ListNode* ListTail = nullptr;     // its last node
  ListNode* ListCurrent = nullptr;  // the entry under the bar; the scan's walking cursor
  ListNode* PageTop = nullptr;      // first entry shown on the page
  ListNode* PageBottom = nullptr;   // last entry shown on the page
  uint8_t LastRow = 0;              // list row (1-18) of the last entry drawn
  int32_t ListCount = 0;            // entries in the list, directories and "." and ".." included
  PackedEntry StagingEntry{};       // the buffer an entry is built in before insertion
  ListNode* DirHead = nullptr;      // the DirNode list, ascending Depth
  ListNode* DirTail = nullptr;      // its deepest node
  ListNode* DirCursor = nullptr;    // the DirNode last found or walked to
};
extern EntryListState EntryList;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline ListNode*& ListHead = EntryList.ListHead;
inline ListNode*& ListTail = EntryList.ListTail;
inline ListNode*& ListCurrent = EntryList.ListCurrent;
inline ListNode*& PageTop = EntryList.PageTop;
inline ListNode*& PageBottom = EntryList.PageBottom;
inline uint8_t& LastRow = EntryList.LastRow;
inline int32_t& ListCount = EntryList.ListCount;
inline PackedEntry& StagingEntry = EntryList.StagingEntry;
inline ListNode*& DirHead = EntryList.DirHead;
inline ListNode*& DirTail = EntryList.DirTail;
inline ListNode*& DirCursor = EntryList.DirCursor;

// An entry node's record as it is kept: its mark and name are set there.
inline PackedEntry& PackedOf(ListNode* n) {
  return n->As<PackedEntry>();
}
inline const PackedEntry& PackedOf(const ListNode* n) {
  return n->As<PackedEntry>();
}
// An entry node's texts, made from its record (a copy: changing it changes
// nothing in the list).
inline const DirEntry EntryOf(const ListNode* n) {
  return n->As<PackedEntry>().Entry();
}
inline DirNode& DirNodeOf(ListNode* n) {
  return n->As<DirNode>();
}

// Frees the main list and every cached directory; the list's ends, the bar's
// entry, the page and DirCursor are nil after.
void FreeAllLists();
// The bar on entry and the page starting with it (drawn by the caller).
void StartPageAt(ListNode* entry);
// The main list and the directory cache empty, at start-up.
void InitEntryLists();
// Frees the main list's entries (not the cached copies); its ends are nil after.
void FreeMainList();
// Lets go of the main list without freeing it, once the directory cache
// holds its nodes; its ends are nil after.
void ForgetMainList();
// Takes entry out of the main list and the count; entry is on the node after
// it then (the one before when it was the tail, nil when the list emptied).
void DeleteListEntry(ListNode*& entry);
// The same for the bar's entry: ListCurrent moves on as entry does above.
void DeleteCurrentEntry();
// Keeps the main list's entries for which keep is true, in their order, and
// counts them in ListCount; ListCurrent walks the list (keep may not move
// it) and the walk stops early when a list operation ran out of room.
void FilterMainList(const std::function<bool(const PackedEntry&)>& keep);
// "." first and ".." after it, or both appended to an empty main list; each
// is counted as it is added, like every other entry of the list.
void AddMainDots();
// Rebuilds the (empty) main list as a copy of DirCursor's cached list and
// counts it, releasing other cached directories while free memory is low;
// the bar is on its head after.
void CopyCachedList();
[[nodiscard]] bool FindDirNode();  // DirCursor on the node of CurDir
void SaveDirNode();                // caches the main list for CurDir unless cached
void InsertDirNode(const DirNode& rec);
void ReleaseOneDirNode();                // frees the deepest cached directory but DirCursor's
[[nodiscard]] bool CanReleaseDirNode();  // true when ReleaseOneDirNode would free one
// The saved copy of e (same name and size text) in CurDir's cached list, or nil.
[[nodiscard]] ListNode* FindCachedEntry(const PackedEntry& e);
