// The record sort engine. Records form one virtual array indexed from 0:
// record r lives in page r / RecordsPerPage. Slot (page buffer) i starts out
// holding page i; when the input outgrows the slots, the work file is created,
// the first slots are written as their pages and the last slot is written out
// and reused for each further page. The sort is an iterative quicksort over
// the virtual array that makes each record's page resident before it looks at
// it, reusing the lowest slot whose page it need not keep and writing a slot
// back only when it changed. A range that lies within one page, and the whole
// array when it never left memory, is sorted in place as plain memory.
//
// The output exchanges each record with the caller's buffer, so the slots end
// up holding what the caller's buffers held. When a transfer fails part-way,
// the output procedure runs again over the records already handed back and
// gets its old contents back; during that run no page that is still needed
// is given up without being written first.
#include "scan/SortEngine.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "core/Records.hpp"
#include "platform/Dos.hpp"
#include "scan/Sort.hpp"
#include "scan/SortQuick.hpp"

int32_t SortFaultAfter = -1;

namespace {

constexpr uint32_t kBlockSize = 128;    // bytes per work-file block
constexpr std::size_t kReserve = 2000;  // bytes left free beside the buffers
constexpr std::size_t kMaxPageBytes = 65534;
constexpr const char* kWorkName = "SOWRK.$$$";
constexpr std::size_t kEntryRecordSize = sizeof(DirEntry);  // sorted with a fixed-size move

// One record's place in the prefix sort.
struct Keyed {
  uint64_t High, Low;  // the key prefix
  int32_t At;          // the record's place in the slots
};

struct EngineState {
  uint32_t Size = 0;  // bytes per record
  SortPlan Plan;      // slots and page geometry
  std::size_t PageBytes = 0;
  bool Flat = false;      // pages hold whole records only: slots form one array
  char* Block = nullptr;  // the arena block: the slots, then pivot and swap area
  std::size_t BlockBytes = 0;
  char* Pivot = nullptr;
  char* SwapArea = nullptr;
  SortLessFunc Less = nullptr;
  SortPrefixFunc Prefix = nullptr;
  const Keyed* Order = nullptr;    // the sorted order of records that never left memory
  std::size_t OrderBytes = 0;      // its own arena block's size, 0 when in the slots
  std::vector<int32_t> SlotPage;   // page held by each slot, -1 for none
  std::vector<uint8_t> SlotDirty;  // slot differs from its page in the work file
  std::vector<int32_t> PageSlot;   // slot holding each page, -1 when on disk only
  int32_t RecordCount = 0;
  int32_t FillPage = 0;   // page being filled by PutRecord
  int32_t FillCount = 0;  // records already in it
  int32_t ReturnPos = 0;  // next record GetRecord hands back
  int32_t ReturnEnd = 0;  // GetRecord stops here
  bool Outputting = false;
  bool Undoing = false;
  bool WorkOpen = false;
  dos::File Work;
  int SortError = kSortDone;
};

EngineState E;

char* SlotAddr(int32_t slot) {
  return E.Block + static_cast<std::size_t>(slot) * E.PageBytes;
}
int32_t PageOf(int32_t r) {
  return r < 0 ? -1 : r / E.Plan.RecordsPerPage;
}

bool InjectedFault() {
  if (!E.Outputting || SortFaultAfter < 0 || E.ReturnPos < SortFaultAfter) {
    return false;
  }
  SortFaultAfter = -1;
  return true;
}

// Moves one page between a slot and the work file; false with SortError set
// when the whole page did not go through.
bool TransferPage(int32_t slot, int32_t page, bool write) {
  const uint32_t blocks = static_cast<uint32_t>(E.Plan.BlocksPerPage);
  uint32_t done = 0;
  dos::Seek(E.Work, static_cast<uint64_t>(page) * blocks);
  bool ok = dos::DosError() == 0 && !InjectedFault();
  if (ok && write) {
    dos::BlockWrite(E.Work, SlotAddr(slot), blocks, done);
  } else if (ok) {
    dos::BlockRead(E.Work, SlotAddr(slot), blocks, done);
  }
  ok = dos::DosError() == 0 && ok && done == blocks;
  if (!ok) {
    E.SortError = write ? kSortWriteFailed : kSortReadFailed;
  }
  return ok;
}

bool WritePage(int32_t slot) {
  if (!TransferPage(slot, E.SlotPage[slot], true)) {
    return false;
  }
  E.SlotDirty[slot] = 0;
  return true;
}

// While the output is being undone, a slot whose page lies wholly outside
// the records still to give back may be reused without writing it.
bool Discardable(int32_t page) {
  return E.Undoing && (page < PageOf(E.ReturnPos) || page > PageOf(E.ReturnEnd - 1));
}

int32_t PickSlot(int32_t spareA, int32_t spareB) {
  const int32_t slots = E.Plan.SlotCount;
  if (E.Undoing) {
    for (int32_t s = 0; s < slots; ++s) {
      if (Discardable(E.SlotPage[s])) {
        return s;
      }
    }
  }
  for (int32_t s = 0; s < slots; ++s) {
    if (E.SlotPage[s] != spareA && E.SlotPage[s] != spareB) {
      return s;
    }
  }
  return 0;  // unreachable: there are at least three slots
}

// Address of record r with its page in a slot, keeping the pages spareA and
// spareB where they are; nullptr with SortError set when a transfer failed.
char* Resident(int32_t r, int32_t spareA, int32_t spareB) {
  const int32_t page = PageOf(r);
  int32_t slot = E.PageSlot[page];
  if (slot < 0) {
    slot = PickSlot(spareA, spareB);
    const int32_t old = E.SlotPage[slot];
    if (E.SlotDirty[slot] && !Discardable(old) && !WritePage(slot)) {
      return nullptr;
    }
    if (old >= 0) {
      E.PageSlot[old] = -1;
    }
    E.SlotPage[slot] = -1;
    E.SlotDirty[slot] = 0;
    if (!TransferPage(slot, page, false)) {
      return nullptr;
    }
    E.SlotPage[slot] = page;
    E.PageSlot[page] = slot;
  }
  const std::size_t offset = static_cast<std::size_t>(r % E.Plan.RecordsPerPage) * E.Size;
  return SlotAddr(slot) + offset;
}

void MarkDirty(int32_t r) {
  E.SlotDirty[E.PageSlot[PageOf(r)]] = 1;
}

// ---- The paged array -------------------------------------------------------

using sortq::FlatRecords;
using sortq::QuickSort;
using sortq::SortTools;

SortTools Tools() {
  return {E.Less, E.Pivot, E.SwapArea, E.Size};
}

// The records of a plain array ordered by their key prefixes, the
// comparison deciding only between equal prefixes; the records stay where
// they are and the output takes them in that order (E.Order). The prefixes
// take the slots' room after the records, or a block of their own; false
// when neither is there (nothing changed).
bool SortByPrefix(char* base, int32_t count, char* roomEnd) {
  const std::size_t bytes = sizeof(Keyed) * static_cast<std::size_t>(count);
  const std::size_t used = static_cast<std::size_t>(count) * E.Size;
  const std::size_t start = (used + alignof(Keyed) - 1) / alignof(Keyed) * alignof(Keyed);
  Keyed* keys = nullptr;
  bool own = false;
  if (count < 2) {
    return false;
  }
  if (base + start + bytes <= roomEnd) {
    keys = reinterpret_cast<Keyed*>(base + start);
  } else if (dos::MaxAvail() >= bytes) {
    keys = static_cast<Keyed*>(dos::GetMem(bytes));
    own = keys != nullptr;
  }
  if (keys == nullptr) {
    return false;
  }
  const std::size_t size = E.Size;
  for (int32_t i = 0; i < count; ++i) {
    uint64_t k[2];
    E.Prefix(base + static_cast<std::size_t>(i) * size, k);
    keys[i] = Keyed{k[0], k[1], i};
  }
  const SortLessFunc less = E.Less;
  std::sort(keys, keys + count, [base, size, less](const Keyed& a, const Keyed& b) {
    if (a.High != b.High) {
      return a.High < b.High;
    }
    if (a.Low != b.Low) {
      return a.Low < b.Low;
    }
    return less(base + static_cast<std::size_t>(a.At) * size,
                base + static_cast<std::size_t>(b.At) * size);
  });
  E.Order = keys;
  E.OrderBytes = own ? bytes : 0;
  return true;
}

void SortMemory(char* base, int32_t count) {
  if (E.Size == kEntryRecordSize) {
    (void)QuickSort(FlatRecords<kEntryRecordSize>{base, Tools()}, count);
  } else {
    (void)QuickSort(FlatRecords<0>{base, Tools()}, count);
  }
}

// The virtual array, paging through the slots and the work file.
struct PagedRecords {
  SortTools T;
  std::size_t RecSize() const { return T.Size; }
  char* Get(int32_t r, int32_t keepA, int32_t keepB) const {
    return Resident(r, PageOf(keepA), PageOf(keepB));
  }
  bool Exchange(int32_t i, int32_t j, int32_t m) const {
    char* a = Get(i, j, m);
    char* b = a != nullptr ? Get(j, i, m) : nullptr;
    if (b == nullptr) {
      return false;
    }
    std::memcpy(T.Swap, a, T.Size);
    std::memcpy(a, b, T.Size);
    std::memcpy(b, T.Swap, T.Size);
    MarkDirty(i);
    MarkDirty(j);
    return true;
  }
  // A range within one page is sorted where it lies.
  bool FinishRange(int32_t lo, int32_t hi) const {
    if (PageOf(lo) != PageOf(hi)) {
      return false;
    }
    char* base = Get(lo, -1, -1);
    if (base != nullptr) {
      SortMemory(base, hi - lo + 1);
      MarkDirty(lo);
    }
    return true;
  }
  bool Failed() const { return E.SortError != kSortDone; }
};

// ---- Phases ----------------------------------------------------------------

std::size_t SlotBytes(const SortPlan& plan) {
  return static_cast<std::size_t>(plan.BlocksPerPage) * kBlockSize *
         static_cast<std::size_t>(plan.SlotCount);
}

void StartSort(uint32_t size, const SortPlan& plan, char* block, std::size_t blockBytes,
               SortLessFunc less) {
  E = EngineState{};
  E.Plan = plan;
  E.PageBytes = static_cast<std::size_t>(plan.BlocksPerPage) * kBlockSize;
  E.Size = size;
  E.Flat = E.PageBytes == static_cast<std::size_t>(plan.RecordsPerPage) * size;
  E.Block = block;
  E.BlockBytes = blockBytes;
  E.Pivot = block + SlotBytes(plan);
  E.SwapArea = E.Pivot + size;
  E.Less = less;
  E.SlotPage.resize(static_cast<std::size_t>(plan.SlotCount));
  std::iota(E.SlotPage.begin(), E.SlotPage.end(), 0);
  E.SlotDirty.assign(static_cast<std::size_t>(plan.SlotCount), 1);
}

bool OpenWorkFile() {
  dos::Assign(E.Work, kWorkName);
  dos::RewriteTemp(E.Work, kBlockSize);
  if (dos::DosError() != 0) {
    E.SortError = kSortCreateFailed;
    return false;
  }
  E.WorkOpen = true;
  return true;
}

// The slots are all full and another page begins: send the full slots to
// the work file and give the last one to the new page.
bool SpillForNewPage() {
  const int32_t last = E.Plan.SlotCount - 1;
  if (!E.WorkOpen) {
    if (!OpenWorkFile()) {
      return false;
    }
    for (int32_t s = 0; s < last; ++s) {
      if (!WritePage(s)) {
        return false;
      }
    }
  }
  if (!WritePage(last)) {
    return false;
  }
  E.SlotPage[last] = E.FillPage;
  E.SlotDirty[last] = 1;
  return true;
}

void MapPages() {
  const int32_t rpp = E.Plan.RecordsPerPage;
  const int32_t pages = E.RecordCount / rpp + (E.RecordCount % rpp != 0 ? 1 : 0);
  E.PageSlot.assign(static_cast<std::size_t>(pages), -1);
  for (int32_t s = 0; s < E.Plan.SlotCount; ++s) {
    if (E.SlotPage[s] < pages) {
      E.PageSlot[E.SlotPage[s]] = s;
    }
  }
}

void SortRecords() {
  MapPages();
  if (E.Flat && !E.WorkOpen) {
    if (E.Prefix == nullptr || !SortByPrefix(E.Block, E.RecordCount, E.Pivot)) {
      SortMemory(E.Block, E.RecordCount);
    }
  } else {
    (void)QuickSort(PagedRecords{Tools()}, E.RecordCount);
  }
}

void RunOutput(SortOutputProc output) {
  E.ReturnPos = 0;
  E.ReturnEnd = E.RecordCount;
  E.Outputting = true;
  output();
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
  E = EngineState{};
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
  // Pages that hold whole records with nothing left over let the slots be
  // one plain array while the records fit in memory; they are used where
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
  StartSort(recordSize, plan, block, blockBytes, less);
  E.Prefix = prefix;
  input();
  if (E.SortError == kSortDone) {
    SortRecords();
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
  if (E.FillCount == 0 && E.FillPage >= E.Plan.SlotCount && !SpillForNewPage()) {
    return;
  }
  const int32_t slot = std::min(E.FillPage, E.Plan.SlotCount - 1);
  std::memcpy(SlotAddr(slot) + static_cast<std::size_t>(E.FillCount) * E.Size, record, E.Size);
  ++E.RecordCount;
  if (++E.FillCount == E.Plan.RecordsPerPage) {
    ++E.FillPage;
    E.FillCount = 0;
  }
}

void GetRecord(void* record) {
  if (NoMoreRecords()) {
    return;
  }
  if (!E.WorkOpen) {
    const int32_t at = E.Order != nullptr ? E.Order[E.ReturnPos].At : E.ReturnPos;
    const char* p =
        E.Flat ? E.Block + static_cast<std::size_t>(at) * E.Size : Resident(E.ReturnPos, -1, -1);
    std::memcpy(record, p, E.Size);
    ++E.ReturnPos;
    return;
  }
  char* p = Resident(E.ReturnPos, PageOf(E.ReturnPos - 1), -1);
  if (p == nullptr) {
    return;
  }
  std::memcpy(E.SwapArea, p, E.Size);
  std::memcpy(p, record, E.Size);
  std::memcpy(record, E.SwapArea, E.Size);
  MarkDirty(E.ReturnPos);
  ++E.ReturnPos;
}

bool NoMoreRecords() {
  return E.SortError != kSortDone || E.Block == nullptr || E.ReturnPos >= E.ReturnEnd;
}
