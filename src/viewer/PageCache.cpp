// The page cache. Page k holds file bytes k * 4096 to k * 4096 + 4095.
// Buffers come from the arena in groups of 256 pages; the slot table, the
// hash heads and the group table are arena blocks too.
#include "viewer/PageCache.hpp"

#include <algorithm>
#include <cstring>

#include "platform/Dos.hpp"

namespace {

// Keeps file pages in a fixed table of slots that are linked in two ways: in hash chains by page
// number and in one list by use. Allocate sizes and obtains the blocks, and Clear links the slots.
// On a miss in Find the owner takes Victim, fills its buffer, then calls Store and Touch. Store
// and DropFrom change what a slot holds through Unhash and Hash, so the chains stay in step with
// the table.
constexpr int kGroupPages = 256;  // page buffers allocated together (1 MiB)
// Two hash heads are charged per page because the bucket count is rounded up to a power of two and
// can come close to twice the pages.
constexpr std::size_t kSlotCost = kPageSize + sizeof(PageSlot) + 2 * sizeof(int32_t);
constexpr std::size_t kReserve = 1024;  // arena rounding of the small tables

// The upper half of the product is used because its bits depend on more of the page number than
// the low ones do.
uint32_t HashPage(int64_t page) {
  uint64_t h = static_cast<uint64_t>(page) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(h >> 32);
}

// The last group takes what is left: 600 pages make groups of 256, 256 and 88. Free relies on the
// same sizes.
std::size_t GroupSize(int group, std::size_t pages) {
  return std::min<std::size_t>(kGroupPages, pages - static_cast<std::size_t>(group) * kGroupPages);
}

}  // namespace

// ---- allocation ----------------------------------------------------------------

bool PageCache::Allocate(std::size_t budget) {
  Free();
  budget = std::min(budget, dos::MaxAvail());
  if (budget / 4106 <= 1) {
    return false;
  }
  const std::size_t reserve = kReserve + budget / 65536;  // rounding and the group table
  budget = budget > reserve ? budget - reserve : 0;
  // The stream buffer is taken only if four pages still fit beside it.
  const bool stream = budget >= kStreamBytes + 4 * kSlotCost;
  if (stream) {
    budget -= kStreamBytes;
  }
  const std::size_t pages = std::min<std::size_t>(budget / kSlotCost, 1u << 24);
  if (pages <= 1) {
    return false;
  }
  // LastPage, BucketMask and GroupCount are set before any block is requested, because Free works
  // out the block sizes from them.
  LastPage = static_cast<int>(pages) - 1;
  uint32_t buckets = 1;
  // A power of two lets Bucket use a mask: 600 pages give 1024 buckets and mask 1023.
  while (buckets < pages) {
    buckets <<= 1;
  }
  BucketMask = buckets - 1;
  GroupCount = static_cast<int>((pages + kGroupPages - 1) / kGroupPages);
  Table = static_cast<PageSlot*>(dos::GetMem(pages * sizeof(PageSlot)));
  Buckets = static_cast<int32_t*>(dos::GetMem(buckets * sizeof(int32_t)));
  Groups =
      static_cast<uint8_t**>(dos::GetMem(static_cast<std::size_t>(GroupCount) * sizeof(uint8_t*)));
  if (Table == nullptr || Buckets == nullptr || Groups == nullptr) {
    Free();
    return false;
  }
  // A null entry tells Free that this group was never obtained, should a later one fail.
  std::memset(static_cast<void*>(Groups), 0,
              static_cast<std::size_t>(GroupCount) * sizeof(uint8_t*));
  for (int g = 0; g < GroupCount; ++g) {
    const std::size_t n = GroupSize(g, pages);
    Groups[g] = static_cast<uint8_t*>(dos::GetMem(n * kPageSize));
    if (Groups[g] == nullptr) {
      Free();
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      PageSlot& s = Table[static_cast<std::size_t>(g) * kGroupPages + i];
      s = PageSlot{};
      s.Buffer = Groups[g] + i * kPageSize;
    }
  }
  // Failing to get this buffer is no error; HasStream then reports false.
  if (stream) {
    Stream = static_cast<uint8_t*>(dos::GetMem(kStreamBytes));
  }
  Clear();
  return true;
}

void PageCache::Free() {
  if (Stream != nullptr) {
    dos::FreeMem(Stream, kStreamBytes);
    Stream = nullptr;
  }
  const std::size_t pages = static_cast<std::size_t>(LastPage + 1);
  if (Groups != nullptr) {
    for (int g = GroupCount - 1; g >= 0; --g) {
      if (Groups[g] != nullptr) {
        dos::FreeMem(Groups[g], GroupSize(g, pages) * kPageSize);
      }
    }
    dos::FreeMem(Groups, static_cast<std::size_t>(GroupCount) * sizeof(uint8_t*));
    Groups = nullptr;
  }
  if (Buckets != nullptr) {
    dos::FreeMem(Buckets, (BucketMask + 1) * sizeof(int32_t));
    Buckets = nullptr;
  }
  if (Table != nullptr) {
    dos::FreeMem(Table, pages * sizeof(PageSlot));
    Table = nullptr;
  }
  LastPage = -1;
  GroupCount = 0;
  BucketMask = 0;
  Newest = Oldest = -1;
  StreamStart = -1;
  StreamLength = 0;
  Clock = 0;
}

void PageCache::Clear() {
  if (Table == nullptr) {
    return;
  }
  for (uint32_t b = 0; b <= BucketMask; ++b) {
    Buckets[b] = -1;
  }
  for (int i = 0; i <= LastPage; ++i) {
    PageSlot& s = Table[i];
    s.Page = -1;
    s.Count = 0;
    s.Stamp = 0;
    s.HashNext = -1;
    // Slot 0 starts as the oldest, so an empty cache fills in slot order.
    s.Older = i - 1;
    s.Newer = i < LastPage ? i + 1 : -1;
  }
  Oldest = LastPage >= 0 ? 0 : -1;
  Newest = LastPage;
  Clock = 0;
  StreamStart = -1;
  StreamLength = 0;
}

// ---- the slot index ---------------------------------------------------------------

uint32_t PageCache::Bucket(int64_t page) const {
  return HashPage(page) & BucketMask;
}

int PageCache::Find(int64_t page) const {
  if (Table == nullptr) {
    return -1;
  }
  for (int32_t s = Buckets[Bucket(page)]; s >= 0; s = Table[s].HashNext) {
    if (Table[s].Page == page) {
      return s;
    }
  }
  return -1;
}

void PageCache::Hash(int slot) {
  int32_t& head = Buckets[Bucket(Table[slot].Page)];
  Table[slot].HashNext = head;
  head = slot;
}

// Takes the slot out of its chain and empties it, but leaves its place in the use order alone. An
// empty slot is in no chain.
void PageCache::Unhash(int slot) {
  if (Table[slot].Page < 0) {
    return;
  }
  // Following the address of each link lets the bucket head and a link inside the chain be changed
  // in the same way.
  int32_t* link = &Buckets[Bucket(Table[slot].Page)];
  while (*link >= 0 && *link != slot) {
    link = &Table[*link].HashNext;
  }
  if (*link == slot) {
    *link = Table[slot].HashNext;
  }
  Table[slot].HashNext = -1;
  Table[slot].Page = -1;
  Table[slot].Count = 0;
}

// ---- use order ----------------------------------------------------------------------

void PageCache::Touch(int slot) {
  PageSlot& s = Table[slot];
  s.Stamp = ++Clock;
  // The newest slot has no newer neighbour, so the relinking below depends on this return. For
  // order 0, 1, 2, touching 0 gives 1, 2, 0.
  if (Newest == slot) {
    return;
  }
  if (s.Older >= 0) {
    Table[s.Older].Newer = s.Newer;
  } else {
    Oldest = s.Newer;
  }
  Table[s.Newer].Older = s.Older;
  s.Older = Newest;
  s.Newer = -1;
  Table[Newest].Newer = slot;
  Newest = slot;
}

// Needs an allocated cache. The slot stays the oldest until it is touched, so after a failed read
// the next call returns it again.
int PageCache::Victim() {
  const int slot = Oldest;
  Unhash(slot);
  return slot;
}

void PageCache::Store(int slot, int64_t page, uint32_t count) {
  // The old page must leave its chain before Page changes, since the chain is found from Page.
  Unhash(slot);
  Table[slot].Page = page;
  Table[slot].Count = count;
  Hash(slot);
}

void PageCache::DropFrom(int64_t size) {
  // For size 10000 this gives page 2 with 1808 bytes: later pages go, and page 2 goes if it holds
  // more than that. Empty slots, at page -1, never match.
  const int64_t endPage = size >> kPageShift;
  const uint32_t inEndPage = static_cast<uint32_t>(size & (kPageSize - 1));
  for (int i = 0; i <= LastPage; ++i) {
    if (Table[i].Page > endPage || (Table[i].Page == endPage && Table[i].Count > inEndPage)) {
      Unhash(i);
    }
  }
  if (StreamStart >= 0) {
    // A stream that starts at or beyond the new end is cut to length 0.
    StreamLength = std::max<int64_t>(0, std::min(StreamLength, size - StreamStart));
  }
}
