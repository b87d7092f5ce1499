// Doubly linked lists of fixed-size payloads, the one container of the
// program. A node is a copy of the caller's record in zero-filled arena
// storage; an insertion that the largest free block cannot hold is refused
// with nothing changed and ListOk false.
#pragma once

#include <cstddef>

struct ListNode {
  ListNode* Prev;  // previous node; nullptr at the head
  ListNode* Next;  // next node; nullptr at the tail
  // The payload follows, 16-byte aligned.
  void* Data() { return reinterpret_cast<char*>(this) + sizeof(ListNode); }
  const void* Data() const { return reinterpret_cast<const char*>(this) + sizeof(ListNode); }
  template <class T>
  T& As() {
    return *static_cast<T*>(Data());
  }
  template <class T>
  const T& As() const {
    return *static_cast<const T*>(Data());
  }
};

extern bool ListOk;  // result of the last list operation

void InitList(ListNode*& head, ListNode*& tail);
void FreeForward(ListNode*& head, std::size_t size);
void FreeBackward(ListNode*& tail, std::size_t size);
void InsertFirst(ListNode*& head, ListNode*& tail, const void* record, std::size_t size);
void AppendNode(ListNode*& head, ListNode*& tail, const void* record, std::size_t size);
void InsertAfter(ListNode*& tail, ListNode*& cursor, const void* record, std::size_t size);
void DeleteNode(ListNode*& head, ListNode*& tail, ListNode*& cursor, std::size_t size);
