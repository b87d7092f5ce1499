// The main entry list with its page globals, and the directory cache.
// The list screen owns the main list; only the scan rebuilds it and only the
// marking and delete commands take entries out of it.
#pragma once

#include <cstdint>

#include "core/Records.hpp"

extern ListNode* ListHead;  // the main list of DirEntry nodes
extern ListNode* ListTail;
extern ListNode* ListCurrent;  // the entry under the bar; the scan's walking cursor
extern ListNode* PageTop;      // first entry shown on the page
extern ListNode* PageBottom;   // last entry shown on the page
extern uint8_t LastRow;        // list row (1-18) of the last entry drawn
extern int32_t ListCount;      // entries in the list, directories and "." and ".." included
extern DirEntry StagingEntry;  // the buffer an entry is built in before insertion

extern ListNode* DirHead;  // the DirNode list, ascending Depth
extern ListNode* DirTail;
extern ListNode* DirCursor;  // the DirNode last found or walked to

inline DirEntry& EntryOf(ListNode* n) {
  return n->As<DirEntry>();
}
inline DirNode& DirNodeOf(ListNode* n) {
  return n->As<DirNode>();
}

[[nodiscard]] bool FindDirNode();  // DirCursor on the node of CurDir
void SaveDirNode();                // caches the main list for CurDir unless cached
void InsertDirNode(const DirNode& rec);
void ReleaseOneDirNode();                // frees the deepest cached directory but DirCursor's
[[nodiscard]] bool CanReleaseDirNode();  // true when ReleaseOneDirNode would free one
// The saved copy of e (same Name and SizeText) in CurDir's cached list, or nil.
[[nodiscard]] ListNode* FindCachedEntry(const DirEntry& e);
