// The record sort engine. The records come in one by one and fill one arena
// block sized from the largest free block, in input order, each with a
// (key piece, index) pair beside them. When they all fit, the pairs are
// sorted (SortPairs.cpp) and GetRecord hands the records back in their
// order. When they do not fit, each blockful is sorted the same way and
// written to the work file "SOWRK.$$$" as a run, and the runs are merged
// (SortRuns.cpp) as GetRecord asks. Equal keys keep their input order on
// every path, so the records come out the same however much memory there
// was.
#include "scan/SortEngine.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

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

// Without the caller's key texts every key reads as longer than the engine
// looks, so that the comparison decides between any two records.
std::size_t NoKey(const void* /*record*/, char* out) {
  std::memset(out, 0, kSortKeyMax);
  return kSortKeyMax + 1;
}

// A work record's stride: its head and the record, rounded up to a power of
// two up to a block and to whole blocks past it, so that whole work records
// fill whole blocks.
void SetStride(uint32_t size) {
  const std::size_t need = sizeof(sortrun::WorkHead) + size;
  E.Stride =
      need <= kBlockSize ? std::bit_ceil(need) : (need + kBlockSize - 1) / kBlockSize * kBlockSize;
  E.Unit = std::max<std::size_t>(E.Stride, kBlockSize);
}

// Lays the block out: records, their pairs, then the runs' write buffer.
// False when it cannot hold a record.
bool LayOut() {
  E.WriteBytes = std::clamp<std::size_t>(E.Room / 16 / E.Unit * E.Unit, E.Unit,
                                         std::max(E.Unit, kMaxWriteBytes / E.Unit * E.Unit));
  const std::size_t perRecord = E.Size + kPairBytes;
  if (E.Room < E.WriteBytes + kPairBytes + perRecord) {
    return false;
  }
  constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - 1);
  std::size_t cap = std::min((E.Room - E.WriteBytes - kPairBytes) / perRecord, kMaxCount);
  if (SortRunLimit > 0) {
    cap = std::min(cap, static_cast<std::size_t>(SortRunLimit));
  }
  E.RunCap = static_cast<int32_t>(cap);
  E.Records = E.Block;
  const std::size_t pairsAt = (cap * E.Size + kPairBytes - 1) / kPairBytes * kPairBytes;
  E.Pairs = reinterpret_cast<sortpair::Pair*>(E.Block + pairsAt);
  E.WriteBuf = E.Block + E.Room - E.WriteBytes;
  // Runs need a block that can merge at least two of them beside the
  // buffer a merge pass writes through.
  E.CanSpill = sortrun::FanIn(E.Room - E.Unit) >= 2;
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

void PutRecord(const void* record) {
  if (E.SortError != kSortDone) {
    return;
  }
  if (E.InBlock == E.RunCap) {
    if (!E.CanSpill) {
      E.SortError = kSortNoMemory;
      return;
    }
    if (!sortrun::SpillRun()) {
      return;
    }
  }
  if (E.Count == std::numeric_limits<int32_t>::max()) {
    E.SortError = kSortTooMany;
    return;
  }
  const auto ref = static_cast<uint32_t>(E.InBlock);
  std::memcpy(E.Records + std::size_t{ref} * E.Size, record, E.Size);
  E.Pairs[ref] = sortpair::PairOf(ref, E.Order);
  ++E.InBlock;
  ++E.Count;
}

void GetRecord(void* record) {
  if (NoMoreRecords()) {
    return;
  }
  if (E.Undoing) {
    if (sortrun::OriginalRecord(E.Returned, record)) {
      ++E.Returned;
    } else {
      E.ReturnEnd = E.Returned;  // nothing more can be put back
    }
  } else if (E.Runs == 0) {
    // The records are read in an order of their own: the one a few steps
    // on is asked for from memory now, so that its read does not wait.
    constexpr int64_t kAhead = 16;
    if (E.Returned + kAhead < E.Count) {
      __builtin_prefetch(E.Order.Records.RecordOf(E.Pairs[E.Returned + kAhead].Ref));
    }
    const uint32_t ref = E.Pairs[E.Returned++].Ref;
    std::memcpy(record, E.Order.Records.RecordOf(ref), E.Size);
  } else {
    (void)sortrun::NextMerged(record);
  }
}

bool NoMoreRecords() {
  if (E.Undoing) {
    return E.Returned >= E.ReturnEnd;
  }
  return E.SortError != kSortDone || !E.Outputting || E.Returned >= E.ReturnEnd;
}

int SortEngine(uint32_t recordSize, SortInputProc input, SortLessFunc less, SortOutputProc output,
               const SortKeys& keys) {
  if (recordSize <= 1) {
    return kSortBadRecordSize;
  }
  E = sortrun::EngineState{};
  E.Size = recordSize;
  SetStride(recordSize);
  SortPlan plan;
  if (!PlanSortBuffers(dos::MaxAvail(), static_cast<uint32_t>(E.Stride), plan)) {
    return kSortNoMemory;
  }
  const std::size_t blockBytes = SlotBytes(plan);
  char* block = static_cast<char*>(dos::GetMem(blockBytes));
  if (block == nullptr) {
    return kSortNoMemory;
  }
  E.Block = block;
  E.BlockBytes = blockBytes;
  E.Room = blockBytes / E.Unit * E.Unit;
  E.Order.Key = keys.Key != nullptr ? keys.Key : NoKey;
  E.Order.Less = less;
  E.Order.Flip = keys.Key == nullptr || keys.Ascending ? 0 : ~uint64_t{0};
  if (!LayOut()) {
    E.SortError = kSortNoMemory;
  } else {
    E.Order.Records = sortpair::RecordNames{E.Records, E.Size};
    input();
  }
  if (E.SortError == kSortDone) {
    if (E.Runs == 0) {
      sortpair::SortPairs(E.Pairs, static_cast<std::size_t>(E.InBlock), E.Order);
    } else if (sortrun::FinishRuns()) {
      E.Outputting = true;  // the merge's reads count as the output's
      (void)sortrun::StartMerge();
      E.Outputting = false;
    }
  }
  if (E.SortError == kSortDone) {
    E.Returned = 0;
    E.ReturnEnd = E.Count;
    E.Outputting = true;
    output();
    E.Outputting = false;
    if (E.SortError != kSortDone && E.Returned > 0) {
      // A transfer failed part-way: the records already handed back are
      // replaced by those that came in at their places.
      E.Undoing = true;
      E.ReturnEnd = E.Returned;
      E.Returned = 0;
      E.UndoRun = -1;
      output();
      E.Undoing = false;
    }
  }
  ReleaseAll();
  return E.SortError;
}
