// The record sort engine. Records arrive in input order and fill one arena
// block sized from the largest free block. When they all fit, an array of
// their key prefixes beside them is sorted (the comparison deciding only
// between equal prefixes) and the output hands the records back in that
// order without moving them. When they do not fit, each blockful is sorted
// the same way and written to the work file "SOWRK.$$$" as a run, and the
// output merges the runs (SortRuns.cpp). Equal keys keep their input order
// on every path, so a list comes out the same however much memory it had.
//
// When the work file cannot be made, the records are kept in the block as
// long as they fit there without room for prefixes, and sorted in place.
// When a transfer fails part-way through the output, the output procedure
// runs again over the records already handed back and receives the records
// that came in at those places, read back from the input's own runs.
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
#include "scan/SortStable.hpp"

SortSeamsState SortSeams;

namespace {

using sortrun::E;
using sortrun::Keyed;

constexpr uint32_t kBlockSize = sortrun::kBlockSize;
constexpr std::size_t kReserve = 2000;  // bytes left free beside the buffers
constexpr std::size_t kMaxPageBytes = 65534;

std::size_t SlotBytes(const SortPlan& plan) {
  return static_cast<std::size_t>(plan.BlocksPerPage) * kBlockSize *
         static_cast<std::size_t>(plan.SlotCount);
}

// The records that never left the block, put in order: by their prefixes
// where there is room for them beside the records or in a block of their
// own, else in place by the comparison alone.
void SortInMemory() {
  const int32_t count = E.InBlock;
  if (count < 2) {
    return;
  }
  if (count <= E.RunCap) {
    sortrun::SortKeys(count, E.Keys);
    E.Order = E.Keys;
    return;
  }
  const std::size_t bytes = sizeof(Keyed) * static_cast<std::size_t>(count);
  Keyed* own = dos::MaxAvail() >= bytes ? static_cast<Keyed*>(dos::GetMem(bytes)) : nullptr;
  if (own != nullptr) {
    sortrun::SortKeys(count, own);
    E.Order = own;
    E.OrderBytes = bytes;
    return;
  }
  sorts::StableSort(sorts::Records{E.Block, E.Size, E.Less, E.Temp},
                    static_cast<std::size_t>(count));
}

void RunOutput(SortOutputProc output) {
  E.ReturnPos = 0;
  E.ReturnEnd = E.RecordCount;
  E.Outputting = true;
  if (!E.WorkOpen || sortrun::StartMerge()) {
    output();
  }
  E.Outputting = false;
  const int32_t handedBack = E.ReturnPos;
  const int failure = E.SortError;
  if (failure != kSortDone && handedBack > 0) {
    E.SortError = kSortDone;
    E.Undoing = true;
    E.ReturnPos = 0;
    E.ReturnEnd = handedBack;
    output();
    E.Undoing = false;
    E.SortError = failure;
  }
}

void ReleaseAll() {
  if (E.WorkOpen) {
    dos::Close(E.Work);  // the work file goes with the close
    (void)dos::DosError();
  }
  if (E.OrderBytes != 0) {
    dos::FreeMem(const_cast<Keyed*>(E.Order), E.OrderBytes);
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

int SortEngine(uint32_t recordSize, SortInputProc input, SortLessFunc less, SortOutputProc output,
               SortPrefixFunc prefix) {
  if (recordSize <= 1) {
    return kSortBadRecordSize;
  }
  SortPlan plan;
  if (!PlanSortBuffers(dos::MaxAvail(), recordSize, plan)) {
    return kSortNoMemory;
  }
  const std::size_t blockBytes = SlotBytes(plan) + 2 * std::size_t{recordSize};
  char* block = static_cast<char*>(dos::GetMem(blockBytes));
  if (block == nullptr) {
    return kSortNoMemory;
  }
  E = sortrun::EngineState{};
  E.Size = recordSize;
  E.Block = block;
  E.BlockBytes = blockBytes;
  E.Room = SlotBytes(plan);
  E.Temp = block + E.Room;
  E.Less = less;
  E.Prefix = prefix;
  if (!sortrun::LayOut()) {
    E.SortError = kSortNoMemory;
  } else {
    input();
  }
  if (E.SortError == kSortDone) {
    if (E.WorkOpen) {
      (void)sortrun::FinishRuns();
    } else {
      SortInMemory();
    }
  }
  if (E.SortError == kSortDone) {
    RunOutput(output);
  }
  ReleaseAll();
  return E.SortError;
}

void PutRecord(const void* record) {
  if (E.SortError != kSortDone || E.Block == nullptr) {
    return;
  }
  if (E.RecordCount == std::numeric_limits<int32_t>::max()) {
    E.SortError = kSortTooMany;
    return;
  }
  if (E.InBlock == E.RunCap && E.CanMerge && !E.NoWorkFile && !sortrun::SpillRun()) {
    return;
  }
  if (E.InBlock == E.BlockCap) {  // only when the work file cannot take runs
    E.SortError = E.NoWorkFile ? kSortCreateFailed : kSortNoMemory;
    return;
  }
  std::memcpy(E.Block + static_cast<std::size_t>(E.InBlock) * E.Size, record, E.Size);
  ++E.InBlock;
  ++E.RecordCount;
}

void GetRecord(void* record) {
  if (NoMoreRecords()) {
    return;
  }
  if (E.Undoing) {
    if (sortrun::OriginalRecord(E.ReturnPos, record)) {
      ++E.ReturnPos;
    }
    return;
  }
  if (E.WorkOpen) {
    (void)sortrun::NextMerged(record);
    return;
  }
  const int32_t at = E.Order != nullptr ? E.Order[E.ReturnPos].At() : E.ReturnPos;
  std::memcpy(record, E.Block + static_cast<std::size_t>(at) * E.Size, E.Size);
  ++E.ReturnPos;
}

bool NoMoreRecords() {
  return E.SortError != kSortDone || E.Block == nullptr || E.ReturnPos >= E.ReturnEnd;
}

namespace {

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

}  // namespace

int SortNodes(ListNode*& head, ListNode*& tail, const SortBy& by) {
  if (head == nullptr || head->Next == nullptr) {
    return kSortDone;
  }
  constexpr std::size_t kPairBytes = sizeof(sortpair::Pair);
  const std::size_t avail = dos::MaxAvail();
  if (avail < kReserve + 2 * kPairBytes) {
    return kSortNoMemory;
  }
  constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  const std::size_t cap = std::min((avail - kReserve) / kPairBytes, kMaxCount);
  auto* pairs = static_cast<sortpair::Pair*>(dos::GetMem(cap * kPairBytes));
  if (pairs == nullptr) {
    return kSortNoMemory;
  }
  sortpair::Order order;
  order.Key = by.Key;
  order.Less = by.Less;
  order.Flip = by.Ascending ? 0 : ~uint64_t{0};
  order.Nodes.Base = reinterpret_cast<const char*>(head);
  std::size_t count = 0;
  for (ListNode* n = head; n != nullptr; n = n->Next) {
    if (count == cap) {
      LinkBack(head);
      dos::FreeMem(pairs, cap * kPairBytes);
      return kSortNoMemory;
    }
    n->Prev.HoldNumber(static_cast<uint32_t>(count));
    pairs[count++] = sortpair::PairOf(n, order);
  }
  sortpair::SortPairs(pairs, count, order);
  LinkInOrder(pairs, count, order.Nodes, head, tail);
  dos::FreeMem(pairs, cap * kPairBytes);
  return kSortDone;
}
