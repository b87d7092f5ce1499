// The list operations. Nodes live in the arena: each insertion first asks
// whether the largest free block can hold the node (links plus payload) and
// is refused, with nothing allocated or linked, when it cannot.
#include "core/List.hpp"

#include <cstring>
#include <new>

#include "platform/Dos.hpp"

bool ListOk = true;

namespace {

std::size_t NodeBytes(std::size_t size) {
  return sizeof(ListNode) + size;
}

// A zero-filled node holding a copy of record, or nullptr (ListOk false).
ListNode* NewNode(const void* record, std::size_t size) {
  const std::size_t bytes = NodeBytes(size);
  void* p = dos::MaxAvail() >= bytes ? dos::GetMem(bytes) : nullptr;
  if (p == nullptr) {
    ListOk = false;
    return nullptr;
  }
  std::memset(p, 0, bytes);
  ListNode* n = new (p) ListNode{nullptr, nullptr};
  std::memcpy(n->Data(), record, size);
  ListOk = true;
  return n;
}

void FreeNode(ListNode* n, std::size_t size) {
  dos::FreeMem(n, NodeBytes(size));
}

}  // namespace

void InitList(ListNode*& head, ListNode*& tail) {
  head = nullptr;
  tail = nullptr;
  ListOk = true;
}

void FreeForward(ListNode*& head, std::size_t size) {
  while (head != nullptr) {
    ListNode* next = head->Next;
    FreeNode(head, size);
    head = next;
  }
  ListOk = true;
}

void FreeBackward(ListNode*& tail, std::size_t size) {
  while (tail != nullptr) {
    ListNode* prev = tail->Prev;
    FreeNode(tail, size);
    tail = prev;
  }
  ListOk = true;
}

void InsertFirst(ListNode*& head, ListNode*& tail, const void* record, std::size_t size) {
  ListNode* n = NewNode(record, size);
  if (n == nullptr) {
    return;
  }
  n->Next = head;
  if (head == nullptr) {
    tail = n;
  } else {
    head->Prev = n;
  }
  head = n;
}

void AppendNode(ListNode*& head, ListNode*& tail, const void* record, std::size_t size) {
  ListNode* n = NewNode(record, size);
  if (n == nullptr) {
    return;
  }
  if (head == nullptr) {
    head = n;
  } else {
    n->Prev = tail;
    tail->Next = n;
  }
  tail = n;
}

void InsertAfter(ListNode*& tail, ListNode*& cursor, const void* record, std::size_t size) {
  ListNode* at = cursor;
  if (at == nullptr) {  // an empty list has nothing to insert after
    ListOk = false;
    return;
  }
  ListNode* n = NewNode(record, size);
  if (n == nullptr) {
    return;
  }
  n->Prev = at;
  n->Next = at->Next;
  if (at == tail) {
    at->Next = n;
    tail = n;
  } else {
    at->Next->Prev = n;
    at->Next = n;
  }
}

void DeleteNode(ListNode*& head, ListNode*& tail, ListNode*& cursor, std::size_t size) {
  ListNode* n = cursor;
  ListOk = true;
  if (n == nullptr) {
    return;
  }
  if (head == tail) {
    head = nullptr;
    tail = nullptr;
    cursor = nullptr;
  } else if (n == head) {
    ListNode* next = n->Next;
    next->Prev = nullptr;
    head = next;
    cursor = next;
  } else if (n == tail) {
    ListNode* prev = n->Prev;
    prev->Next = nullptr;
    tail = prev;
    cursor = prev;
  } else {
    n->Prev->Next = n->Next;
    n->Next->Prev = n->Prev;
    cursor = n->Next;
  }
  FreeNode(n, size);
}
