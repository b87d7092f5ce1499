// The node sort engine. The list's nodes become (key piece, node) pairs in
// list order, filling one arena block sized from the largest free block,
// while each node's back link holds its place in the list. When they all
// fit, the pairs are sorted (SortPairs.cpp) and the nodes linked in their
// order. When they do not fit, each blockful is sorted the same way and
// written to the work file "SOWRK.$$$" as a run, and the runs are merged
// (SortRuns.cpp). Equal keys keep their list order on every path, so a list
// comes out the same however much memory it had. Until the nodes are
// linked in the new order the forward links keep the old one, from which
// every failure puts the back links back.
#include "scan/SortEngine.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "core/List.hpp"
#include "platform/Dos.hpp"
#include "scan/Sort.hpp"
#include "scan/SortPairs.hpp"
#include "scan/SortRuns.hpp"

SortSeamsState SortSeams;

namespace {

using sortrun::E;

constexpr uint32_t kBlockSize = sortrun::kBlockSize;
constexpr std::size_t kReserve = 2000;  // bytes left free beside the buffers
constexpr std::size_t kMaxPageBytes = 65534;
constexpr std::size_t kMaxWriteBytes = std::size_t{1} << 20;
constexpr std::size_t kPairBytes = sizeof(sortpair::Pair);

std::size_t SlotBytes(const SortPlan& plan) {
  return static_cast<std::size_t>(plan.BlocksPerPage) * kBlockSize *
         static_cast<std::size_t>(plan.SlotCount);
}

// Each node's back link made again from the forward links.
void LinkBack(ListNode* head) {
  ListNode* prev = nullptr;
  for (ListNode* n = head; n != nullptr; n = n->Next) {
    n->Prev = prev;
    prev = n;
  }
}

// Links the nodes of the sorted pairs in their order.
void LinkInOrder(const sortpair::Pair* a, std::size_t n, const sortpair::NodeNames& nodes,
                 ListNode*& head, ListNode*& tail) {
  constexpr std::size_t kAhead = 8;  // nodes asked for ahead of their links
  ListNode* prev = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      __builtin_prefetch(nodes.NodeOf(a[i + kAhead].Ref), 1);
    }
    ListNode* node = nodes.NodeOf(a[i].Ref);
    node->Prev = prev;
    if (prev != nullptr) {
      prev->Next = node;
    } else {
      head = node;
    }
    prev = node;
  }
  prev->Next = nullptr;
  tail = prev;
}

// Lays the block out: pairs, then the runs' write buffer. False when it
// cannot hold a pair.
bool LayOut() {
  E.WriteBytes =
      std::clamp<std::size_t>(E.Room / 16 / kBlockSize * kBlockSize, kBlockSize, kMaxWriteBytes);
  if (E.Room < E.WriteBytes + kPairBytes) {
    return false;
  }
  constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - 1);
  std::size_t cap = std::min((E.Room - E.WriteBytes) / kPairBytes, kMaxCount);
  if (SortRunLimit > 0) {
    cap = std::min(cap, static_cast<std::size_t>(SortRunLimit));
  }
  E.RunCap = static_cast<int32_t>(cap);
  E.Pairs = reinterpret_cast<sortpair::Pair*>(E.Block);
  E.WriteBuf = E.Block + E.Room - E.WriteBytes;
  return true;
}

// Takes the list's nodes as pairs, in list order, spilling full blocks into
// runs of the work file. False with E.SortError set.
bool TakeNodes(ListNode* head) {
  // Runs need a block that can merge at least two of them beside the
  // block the order goes out through.
  const bool canSpill = sortrun::FanIn(E.Room - kBlockSize) >= 2;
  for (ListNode* n = head; n != nullptr; n = n->Next) {
    if (E.InBlock == E.RunCap) {
      if (!canSpill) {
        E.SortError = kSortNoMemory;
        return false;
      }
      if (!sortrun::SpillRun()) {
        return false;
      }
    }
    if (E.Count == std::numeric_limits<int32_t>::max()) {
      E.SortError = kSortTooMany;
      return false;
    }
    n->Prev.HoldNumber(static_cast<uint32_t>(E.Count++));
    E.Pairs[E.InBlock++] = sortpair::PairOf(n, E.Order);
  }
  return true;
}

void ReleaseAll() {
  if (E.WorkOpen) {
    dos::Close(E.Work);  // the work file goes with the close
    (void)dos::DosError();
  }
  if (E.Block != nullptr) {
    dos::FreeMem(E.Block, E.BlockBytes);
  }
  const int code = E.SortError;
  E = sortrun::EngineState{};
  E.SortError = code;
}

}  // namespace

bool PlanSortBuffers(std::size_t maxAvail, uint32_t recordSize, SortPlan& plan) {
  const std::size_t reserve = 2 * static_cast<std::size_t>(recordSize) + kReserve;
  if (recordSize == 0 || maxAvail <= reserve) {
    return false;
  }
  const std::size_t budget = maxAvail - reserve;
  const std::size_t slots = std::max<std::size_t>(budget / kMaxPageBytes + 1, 3);
  std::size_t blocks = budget / kBlockSize / slots;
  // Pages that hold whole records with nothing left over: used where
  // rounding to them gives up at most a fifth of the page.
  const std::size_t unit = std::lcm<std::size_t>(recordSize, kBlockSize) / kBlockSize;
  if (blocks >= 4 * unit) {
    blocks -= blocks % unit;
  } else if (blocks > 20) {
    blocks -= blocks % 4;
  }
  const std::size_t perPage = blocks * kBlockSize / recordSize;
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  if (blocks == 0 || perPage == 0 || slots > kMax || perPage > kMax) {
    return false;
  }
  plan.SlotCount = static_cast<int32_t>(slots);
  plan.BlocksPerPage = static_cast<int32_t>(blocks);
  plan.RecordsPerPage = static_cast<int32_t>(perPage);
  return true;
}

int SortNodes(ListNode*& head, ListNode*& tail, const SortBy& by) {
  if (head == nullptr || head->Next == nullptr) {
    return kSortDone;
  }
  SortPlan plan;
  if (!PlanSortBuffers(dos::MaxAvail(), sizeof(sortrun::WorkRecord), plan)) {
    return kSortNoMemory;
  }
  const std::size_t blockBytes = SlotBytes(plan);
  char* block = static_cast<char*>(dos::GetMem(blockBytes));
  if (block == nullptr) {
    return kSortNoMemory;
  }
  E = sortrun::EngineState{};
  E.Block = block;
  E.BlockBytes = blockBytes;
  E.Room = blockBytes;
  E.Order.Key = by.Key;
  E.Order.Less = by.Less;
  E.Order.Flip = by.Ascending ? 0 : ~uint64_t{0};
  E.Order.Nodes.Base = reinterpret_cast<const char*>(head);
  if (!LayOut()) {
    E.SortError = kSortNoMemory;
  } else if (TakeNodes(head)) {
    if (E.Runs == 0) {
      sortpair::SortPairs(E.Pairs, static_cast<std::size_t>(E.InBlock), E.Order);
      LinkInOrder(E.Pairs, static_cast<std::size_t>(E.InBlock), E.Order.Nodes, head, tail);
    } else if (sortrun::FinishRuns()) {
      sortrun::MergeAndLink(head, tail);
    }
  }
  if (E.SortError != kSortDone) {
    LinkBack(head);  // as it was: the forward links keep the list's order until it is linked anew
  }
  ReleaseAll();
  return E.SortError;
}
