// The memory arena: DOS's own heap with its "largest free block". One mmap
// reservation of AGELIST_MEMORY bytes (default 256 MiB; suffixes K, M, G),
// committed lazily by the kernel page by page. Blocks are whole 64-byte
// units, so every block is 64-byte aligned. The bookkeeping lives beside the
// payload, not in it: a tag per unit (block size and a free bit at a block's
// first and last unit) gives O(1) coalescing of neighbours, and the free
// blocks are kept in exact-size lists up to 4 KiB and in a size-ordered set
// above, so allocation, release and MaxAvail are O(1) or O(log n). The
// untouched tail of the reservation is one more free block. The payload area
// is a single contiguous range, so its used part can be written out and read
// back in place.
#include <malloc.h>
#include <sys/mman.h>

#include <bit>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/Dos.hpp"

namespace dos {
namespace {

constexpr std::size_t kUnit = 64;
constexpr uint32_t kSmall = 64;  // exact-size lists for 1..64 units
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kFreeBit = 0x80000000u;
constexpr std::size_t kDefault = 256u << 20;
// The list links nodes by 32-bit distances in 4-byte steps, which span 8 GiB
// either way: a larger arena is held to that.
constexpr unsigned long long kLargest = 8ull << 30;

struct Arena {
  char* Base = nullptr;
  uint32_t* Tag = nullptr;  // per unit: size | kFreeBit at both ends of a block
  uint32_t Units = 0;       // capacity
  uint32_t Top = 0;         // first unit never handed out (the free tail)
  uint32_t FreeUnits = 0;   // units in freed blocks below Top
  uint32_t UsedBlocks = 0;
  uint32_t Head[kSmall + 1];                      // exact-size free lists
  uint64_t Mask = 0;                              // bit k-1: list k non-empty
  std::set<std::pair<uint32_t, uint32_t>> Large;  // (size, start) of larger free blocks
};

Arena arena;
bool ready = false;

struct Links {
  uint32_t Next, Prev;
};
Links& LinksOf(uint32_t unit) {
  return *reinterpret_cast<Links*>(arena.Base + unit * kUnit);
}

std::size_t ParseSize(const char* text) {
  if (text == nullptr || *text == 0) {
    return kDefault;
  }
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (end == text || n == 0) {
    return kDefault;
  }
  unsigned long long mul = 1;
  switch (*end) {
    case 'k':
    case 'K':
      mul = 1ull << 10;
      ++end;
      break;
    case 'm':
    case 'M':
      mul = 1ull << 20;
      ++end;
      break;
    case 'g':
    case 'G':
      mul = 1ull << 30;
      ++end;
      break;
    default:
      break;
  }
  if (*end == 'b' || *end == 'B') {
    ++end;
  }
  if (*end != 0 || n > (64ull << 30) / mul) {
    return kDefault;
  }
  if (n > kLargest / mul) {
    return static_cast<std::size_t>(kLargest);
  }
  return static_cast<std::size_t>(n * mul);
}

void SetTags(uint32_t start, uint32_t size, bool isFree) {
  uint32_t v = size | (isFree ? kFreeBit : 0);
  arena.Tag[start] = v;
  arena.Tag[start + size - 1] = v;
}

void Insert(uint32_t start, uint32_t size) {
  SetTags(start, size, true);
  arena.FreeUnits += size;
  if (size > kSmall) {
    arena.Large.emplace(size, start);
    return;
  }
  LinksOf(start) = {arena.Head[size], kNone};
  if (arena.Head[size] != kNone) {
    LinksOf(arena.Head[size]).Prev = start;
  }
  arena.Head[size] = start;
  arena.Mask |= 1ull << (size - 1);
}

void Unlink(uint32_t start, uint32_t size) {
  arena.FreeUnits -= size;
  if (size > kSmall) {
    arena.Large.erase({size, start});
    return;
  }
  Links l = LinksOf(start);
  if (l.Prev != kNone) {
    LinksOf(l.Prev).Next = l.Next;
  } else {
    arena.Head[size] = l.Next;
  }
  if (l.Next != kNone) {
    LinksOf(l.Next).Prev = l.Prev;
  }
  if (arena.Head[size] == kNone) {
    arena.Mask &= ~(1ull << (size - 1));
  }
}

// Takes `units` from the free block at `start` of `size`, freeing the rest.
void* Carve(uint32_t start, uint32_t size, uint32_t units) {
  Unlink(start, size);
  if (size > units) {
    Insert(start + units, size - units);
  }
  SetTags(start, units, false);
  ++arena.UsedBlocks;
  return arena.Base + static_cast<std::size_t>(start) * kUnit;
}

uint32_t LargestUnits() {
  uint32_t best = arena.Units - arena.Top;
  if (!arena.Large.empty()) {
    best = std::max(best, arena.Large.rbegin()->first);
  }
  if (arena.Mask != 0) {
    best = std::max(best, static_cast<uint32_t>(64 - std::countl_zero(arena.Mask)));
  }
  return best;
}

void EnsureReady() {
  if (!ready) {
    InitMemory();
  }
}

}  // namespace

void InitMemory() {
  // The host's own heap (name tables, search buffers) keeps large blocks
  // in mappings of their own at a fixed size threshold, so a large
  // directory's passing work goes back to the system when it is freed.
  static const bool fixedThreshold = mallopt(M_MMAP_THRESHOLD, 256 << 10) != 0;
  (void)fixedThreshold;
  if (ready && arena.UsedBlocks != 0) {
    return;  // blocks are in use: the reservation stays
  }
  if (ready) {
    munmap(arena.Base, static_cast<std::size_t>(arena.Units) * kUnit);
    munmap(arena.Tag, static_cast<std::size_t>(arena.Units) * sizeof(uint32_t));
    arena.Large.clear();
  }
  std::size_t bytes = ParseSize(std::getenv("AGELIST_MEMORY"));
  for (;; bytes /= 2) {
    std::size_t units = (bytes + kUnit - 1) / kUnit;
    void* base = mmap(nullptr, units * kUnit, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* tags = base == MAP_FAILED
                     ? MAP_FAILED
                     : mmap(nullptr, units * sizeof(uint32_t), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (tags != MAP_FAILED) {
      // Large pages where the kernel offers them: the swap image is read
      // back into pages given back to the system, and faulting those in
      // 4 KiB at a time costs more than the read itself.
      madvise(base, units * kUnit, MADV_HUGEPAGE);
      arena.Base = static_cast<char*>(base);
      arena.Tag = static_cast<uint32_t*>(tags);
      arena.Units = static_cast<uint32_t>(units);
      break;
    }
    if (base != MAP_FAILED) {
      munmap(base, units * kUnit);
    }
    if (bytes < (1u << 20)) {
      arena = Arena{};
      break;  // nothing can be reserved: every request fails
    }
  }
  arena.Top = arena.FreeUnits = arena.UsedBlocks = 0;
  arena.Mask = 0;
  for (uint32_t& h : arena.Head) {
    h = kNone;
  }
  ready = true;
}

void* GetMem(std::size_t size) {
  EnsureReady();
  std::size_t want = std::max<std::size_t>(1, (size + kUnit - 1) / kUnit);
  if (want > LargestUnits()) {
    return nullptr;  // nothing changes
  }
  uint32_t units = static_cast<uint32_t>(want);
  if (units <= kSmall) {
    uint64_t fits = arena.Mask & ~((1ull << (units - 1)) - 1);
    if (fits != 0) {
      uint32_t size2 = static_cast<uint32_t>(std::countr_zero(fits)) + 1;
      return Carve(arena.Head[size2], size2, units);
    }
  }
  auto it = arena.Large.lower_bound({units, 0});
  if (it != arena.Large.end()) {
    return Carve(it->second, it->first, units);
  }
  uint32_t start = arena.Top;
  arena.Top += units;
  SetTags(start, units, false);
  ++arena.UsedBlocks;
  return arena.Base + static_cast<std::size_t>(start) * kUnit;
}

void FreeMem(void* p, std::size_t /*size*/) {
  char* c = static_cast<char*>(p);
  if (!ready || c < arena.Base || c >= arena.Base + static_cast<std::size_t>(arena.Top) * kUnit ||
      (c - arena.Base) % kUnit != 0) {
    return;  // not a block of the arena
  }
  uint32_t start = static_cast<uint32_t>((c - arena.Base) / kUnit);
  uint32_t tag = arena.Tag[start];
  if ((tag & kFreeBit) != 0 || tag == 0) {
    return;  // already free
  }
  uint32_t size = tag;
  --arena.UsedBlocks;
  if (start > 0 && (arena.Tag[start - 1] & kFreeBit) != 0) {
    uint32_t left = arena.Tag[start - 1] & ~kFreeBit;
    Unlink(start - left, left);
    start -= left;
    size += left;
  }
  uint32_t right = start + size;
  if (right < arena.Top && (arena.Tag[right] & kFreeBit) != 0) {
    uint32_t rsize = arena.Tag[right] & ~kFreeBit;
    Unlink(right, rsize);
    size += rsize;
  }
  if (start + size == arena.Top) {
    arena.Top = start;  // back into the untouched tail
    arena.Tag[start] = 0;
    return;
  }
  Insert(start, size);
}

std::size_t MaxAvail() {
  EnsureReady();
  return static_cast<std::size_t>(LargestUnits()) * kUnit;
}

std::size_t MemAvail() {
  EnsureReady();
  return (static_cast<std::size_t>(arena.Units - arena.Top) + arena.FreeUnits) * kUnit;
}

void ArenaUsed(char*& base, std::size_t& bytes) {
  EnsureReady();
  base = arena.Base;
  bytes = static_cast<std::size_t>(arena.Top) * kUnit;
}

void ArenaDiscard() {
  EnsureReady();
  if (arena.Top != 0) {
    madvise(arena.Base, static_cast<std::size_t>(arena.Top) * kUnit, MADV_DONTNEED);
  }
}

}  // namespace dos
