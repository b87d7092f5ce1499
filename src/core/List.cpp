// The list operations. Nodes live in the arena: each insertion first asks
// whether the largest free block can hold the node (links plus payload) and
// is refused, with nothing allocated or linked, when it cannot.
//
// Entry nodes are packed: past the first few hundred, they are cut side by
// side from runs of arena storage that grow with the lists (up to 1 MiB), so
// a node costs its links and payload and no block rounding; a run goes back
// to the arena when its last node is freed. The first entry nodes, and every
// other payload, take one arena block each, so small lists use the arena as
// they always did.
#include "core/List.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/Records.hpp"
#include "platform/Dos.hpp"

bool ListOk = true;

namespace {

constexpr std::size_t kUnit = 64;             // the arena's block size unit
constexpr std::size_t kPackedFrom = 256;      // entry nodes in use before runs are cut
constexpr std::size_t kLargestRun = 1 << 20;  // bytes

constexpr std::size_t NodeBytes(std::size_t size) {
  return sizeof(ListNode) + size;
}
constexpr std::size_t kStride = (NodeBytes(kEntrySize) + 3) & ~std::size_t{3};

// A run of arena storage cut into entry nodes.
struct Run {
  char* Base;
  std::size_t Bytes;
  uint32_t Slots;   // nodes it holds
  uint32_t Carved;  // nodes cut from it so far
  uint32_t Live;    // nodes in use
  char* Free;       // a freed node, the next one's address stored in it
};

struct Pool {
  std::vector<Run> Runs;  // ascending Base
  std::size_t Live = 0;   // entry nodes in use
  std::size_t Hint = 0;   // the run last taken from
};
Pool pool;

bool HasRoom(const Run& r) {
  return r.Free != nullptr || r.Carved < r.Slots;
}

char* Take(Run& r) {
  char* p = r.Free;
  if (p != nullptr) {
    std::memcpy(&r.Free, p, sizeof r.Free);
  } else {
    p = r.Base + std::size_t{r.Carved++} * kStride;
  }
  ++r.Live;
  ++pool.Live;
  return p;
}

// A new run from the arena, as large as the lists justify and the arena
// gives; false when not even one node's block is free.
bool AddRun() {
  std::size_t bytes = kStride;
  if (pool.Live >= kPackedFrom) {
    bytes = std::min(kLargestRun, (pool.Live * kStride / 4) & ~(kUnit - 1));
  }
  void* base = nullptr;
  for (;;) {
    base = dos::GetMem(bytes);
    if (base != nullptr || bytes <= kStride) {
      break;
    }
    bytes = std::max(kStride, (bytes / 2) & ~(kUnit - 1));
  }
  if (base == nullptr) {
    return false;
  }
  Run r{static_cast<char*>(base), bytes, static_cast<uint32_t>(bytes / kStride), 0, 0, nullptr};
  auto at = std::lower_bound(pool.Runs.begin(), pool.Runs.end(), r.Base,
                             [](const Run& x, const char* b) { return x.Base < b; });
  pool.Hint = static_cast<std::size_t>(at - pool.Runs.begin());
  pool.Runs.insert(at, r);
  return true;
}

void* NewEntryNode() {
  if (pool.Hint >= pool.Runs.size() || !HasRoom(pool.Runs[pool.Hint])) {
    auto it = std::find_if(pool.Runs.begin(), pool.Runs.end(), HasRoom);
    if (it != pool.Runs.end()) {
      pool.Hint = static_cast<std::size_t>(it - pool.Runs.begin());
    } else if (!AddRun()) {
      return nullptr;
    }
  }
  return Take(pool.Runs[pool.Hint]);
}

void FreeEntryNode(void* p) {
  char* c = static_cast<char*>(p);
  auto it = std::upper_bound(pool.Runs.begin(), pool.Runs.end(), c,
                             [](const char* b, const Run& x) { return b < x.Base; });
  if (it == pool.Runs.begin()) {
    return;  // not a node of the pool
  }
  Run& r = *--it;
  if (c >= r.Base + r.Bytes) {
    return;
  }
  std::memcpy(c, &r.Free, sizeof r.Free);
  r.Free = c;
  --r.Live;
  --pool.Live;
  if (r.Live == 0) {
    dos::FreeMem(r.Base, r.Bytes);
    pool.Runs.erase(it);
    pool.Hint = 0;
  }
}

// A zero-filled node holding a copy of record, or nullptr (ListOk false).
ListNode* NewNode(const void* record, std::size_t size) {
  const std::size_t bytes = NodeBytes(size);
  void* p = nullptr;
  if (dos::MaxAvail() >= bytes) {
    p = size == kEntrySize ? NewEntryNode() : dos::GetMem(bytes);
  }
  if (p == nullptr) {
    ListOk = false;
    return nullptr;
  }
  std::memset(p, 0, bytes);
  ListNode* n = new (p) ListNode;
  std::memcpy(n->Data(), record, size);
  ListOk = true;
  return n;
}

void FreeNode(ListNode* n, std::size_t size) {
  if (size == kEntrySize) {
    FreeEntryNode(n);
  } else {
    dos::FreeMem(n, NodeBytes(size));
  }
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
