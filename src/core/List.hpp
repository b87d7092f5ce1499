// Doubly linked lists of fixed-size payloads, the one container of the
// program. A node is a copy of the caller's record in zero-filled arena
// storage; an insertion that the largest free block cannot hold is refused
// with nothing changed and ListOk false. Entry records, of which a large
// directory has a million, are packed side by side in runs of arena storage;
// other payloads get an arena block each.
#pragma once

#include <cstddef>
#include <cstdint>

struct ListNode;

// A link between nodes, held in four bytes: the distance from the link to
// the node it names in 4-byte steps (0 for none). Nodes live in the arena,
// so every distance fits; a link reads and assigns as a ListNode pointer.
// It cannot be copied by value (its distance is only right where it lies).
class NodeLink {
 public:
  NodeLink() = default;
  NodeLink(const NodeLink&) = delete;
  NodeLink& operator=(const NodeLink& other) { return *this = other.Get(); }
  NodeLink& operator=(ListNode* node) {
    Steps =
        node == nullptr
            ? 0
            : static_cast<int32_t>(
                  (reinterpret_cast<const char*>(node) - reinterpret_cast<const char*>(this)) / 4);
    return *this;
  }
  ListNode* Get() const {
    return Steps == 0 ? nullptr
                      : reinterpret_cast<ListNode*>(const_cast<char*>(
                            reinterpret_cast<const char*>(this) + std::ptrdiff_t{Steps} * 4));
  }
  operator ListNode*() const { return Get(); }
  ListNode* operator->() const { return Get(); }

 private:
  int32_t Steps = 0;
};

struct ListNode {
  NodeLink Prev;  // previous node; nullptr at the head
  NodeLink Next;  // next node; nullptr at the tail
  // The payload follows, 4-byte aligned.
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
static_assert(sizeof(ListNode) == 8);

extern bool ListOk;  // result of the last list operation

void InitList(ListNode*& head, ListNode*& tail);
void FreeForward(ListNode*& head, std::size_t size);
void FreeBackward(ListNode*& tail, std::size_t size);
void InsertFirst(ListNode*& head, ListNode*& tail, const void* record, std::size_t size);
void AppendNode(ListNode*& head, ListNode*& tail, const void* record, std::size_t size);
void InsertAfter(ListNode*& tail, ListNode*& cursor, const void* record, std::size_t size);
void DeleteNode(ListNode*& head, ListNode*& tail, ListNode*& cursor, std::size_t size);
