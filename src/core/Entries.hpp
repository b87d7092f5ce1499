// What every layer asks of one entry, putting entries into a list, and the
// two things done to a whole list of them: completing it with "." and ".."
// and freeing it.
#pragma once

#include <cstring>
#include <string>

#include "core/Records.hpp"
#include "platform/Dos.hpp"

// The Name field's base without trailing blanks ("." and ".." as they are).
std::string BaseName(const DirEntry& e);
// The Name field's extension without trailing blanks; "" when it has none.
std::string Extension(const DirEntry& e);
// The DOS file name of an entry: its base, and "." with the extension when
// it has one ("README.TXT", "MAKEFILE", "..").
std::string DosFileName(const DirEntry& e);
std::string DosFileName(const PackedEntry& e);
// The name the long-name view shows for an entry: its host name from the
// directory's table, else (".", "..", a name the table lost) its DOS name.
std::string ShownName(const DirEntry& e, const dos::HostNames& names);
std::string ShownName(const PackedEntry& e, const dos::HostNames& names);
// True for a directory. Its attribute has bit 0x10 exactly when its SizeText
// reads "   <DIR>": the reader and the dot entries set both together.
inline bool IsDir(const DirEntry& e) {
  return (e.Attr & dos::kDirectory) != 0;
}
inline bool IsDir(const PackedEntry& e) {
  return (e.Attr() & dos::kDirectory) != 0;
}
// True for "." and "..": a "." in Name, which no other entry can hold.
inline bool HasDot(const DirEntry& e) {
  return std::memchr(e.Name.Ch, '.', e.Name.Len) != nullptr;
}
inline bool HasDot(const PackedEntry& e) {
  return e.HasDot();
}
// The "." (or "..") entry a list is completed with.
DirEntry DotEntry(bool dotDot);
// An entry's texts packed into a new node, as AppendNode, InsertFirst and
// InsertAfter put a record in (ListOk false, nothing changed, on a refusal).
void AppendEntry(ListNode*& head, ListNode*& tail, const DirEntry& e);
void InsertEntryFirst(ListNode*& head, ListNode*& tail, const DirEntry& e);
void InsertEntryAfter(ListNode*& tail, ListNode*& cursor, const DirEntry& e);
// Puts "." first and ".." after it at the head of the list, or makes them
// its only entries. Returns how many went in (2 unless the arena refused
// one, which leaves ListOk false).
int AddDotEntries(ListNode*& head, ListNode*& tail);
// Frees every node of a list of DirEntry nodes; both ends are nil after.
void FreeEntryList(ListNode*& head, ListNode*& tail);
