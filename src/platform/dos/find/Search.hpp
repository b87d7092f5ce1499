// What the directory search's files share: the tuning of its chunks and
// helper threads, a stat result and its compact form, the chunks of
// candidates and the search itself, the reading of a directory into chunks
// and the stat'ing of them.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "DosHost.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos::search {

constexpr size_t kFirstChunks = 4;    // chunks of kSmallChunk entries before larger ones
constexpr size_t kSmallChunk = 256;   // entries stat'ed together, in the first chunks
constexpr size_t kLargeChunk = 1024;  // and in the later ones
constexpr size_t kThreadsFrom = 2;    // published chunks before helper threads start
constexpr unsigned kMaxThreads = 4;
// On a slow file system: chunks this small, helpers this many (each stat
// waits two round trips, the lookup and the attributes, so the listing takes
// about 2 x entries / helpers round trips; a network file system's client
// keeps some 64 requests in flight, more only queue there), and what one
// stat must take to count as slow.
constexpr size_t kSlowChunk = 32;
constexpr unsigned kMaxSlowThreads = 64;
constexpr auto kSlowStat = std::chrono::microseconds(200);
constexpr uint8_t kMaskBits = kHidden | kSysFile | kDirectory;

// What a stat leaves for the caller.
struct Stat {
  uint64_t Size = 0;
  FileId Id;  // the file stat'ed, kept in the entry when it is handed out
  uint32_t Time = 0;
  uint8_t Attr = 0;
  uint8_t Unused[3] = {};
};
static_assert(sizeof(Stat) % 8 == 0 && std::has_unique_object_representations_v<Stat>);
constexpr size_t kStatWords = sizeof(Stat) / 8;
// A stat result as written: a head byte (bit k: word k of the result differs
// from the one before; kNotKept alone when the entry vanished or the mask
// drops it), then for each differing word a byte naming its differing bytes
// and those bytes. The entries of a directory mostly share their device,
// and many their size, time and nearby inode numbers, so a result takes a
// fraction of its 40 bytes.
constexpr uint8_t kNotKept = 0x80;
constexpr size_t kMostPerStat = 1 + kStatWords * 9;
static_assert(kStatWords < 7);

// Reads back what PutStat wrote over the result before; false for kNotKept.
bool TakeStat(const uint8_t*& in, Stat& st);

// A chunk's candidates in pages of their own, given back to the system as
// soon as they have been handed out: a search of a large directory does not
// keep its stat results once the caller has them. Each candidate is one word
// (its entry with kDrop, or 2 for "." and 4 for ".."), and its stat result
// goes to the results written after the words, one after another; the pages
// the results do not reach are never touched.
class ChunkItems {
 public:
  static constexpr uintptr_t kDrop = 1;  // decided against once the new names were named
  explicit ChunkItems(size_t capacity) : cap_(capacity) {}
  ChunkItems(const ChunkItems&) = delete;
  ChunkItems& operator=(const ChunkItems&) = delete;
  ~ChunkItems() { Release(); }
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }
  size_t capacity() const { return cap_; }
  uintptr_t& operator[](size_t i) { return p_[i]; }
  uintptr_t operator[](size_t i) const { return p_[i]; }
  uint8_t* Results() const { return reinterpret_cast<uint8_t*>(p_ + cap_); }
  // Adds a candidate; false when no memory is left for the chunk.
  bool Add(names::Entry* e, uint8_t dot) {
    if (p_ == nullptr) {
      void* m = mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (m == MAP_FAILED) {
        return false;
      }
      // Small pages only, even where the system makes large ones of its own
      // accord: the results' room is mostly never touched.
      madvise(m, Bytes(), MADV_NOHUGEPAGE);
      p_ = static_cast<uintptr_t*>(m);
    }
    p_[n_++] = e != nullptr ? reinterpret_cast<uintptr_t>(e) : uintptr_t{dot} << 1;
    return true;
  }
  void Release() {
    if (p_ != nullptr) {
      munmap(p_, Bytes());
    }
    p_ = nullptr;
    n_ = 0;
  }
  static names::Entry* EntryOf(uintptr_t item) {
    return item > 4 ? reinterpret_cast<names::Entry*>(item & ~kDrop) : nullptr;
  }
  static const char* DotName(uintptr_t item) { return item == 2 ? "." : ".."; }
  static bool IsSelf(uintptr_t item) { return item == 2; }  // "."

 private:
  size_t Bytes() const {
    return (cap_ * (sizeof(uintptr_t) + kMostPerStat) + 4095) & ~size_t{4095};
  }
  uintptr_t* p_ = nullptr;
  size_t n_ = 0;
  size_t cap_;
};
static_assert(alignof(names::Entry) > ChunkItems::kDrop);

// A run of candidates in the host's order, stat'ed by whoever claims it.
struct Chunk {
  explicit Chunk(size_t capacity) : Items(capacity) {}
  ChunkItems Items;
  bool Pending = false;           // holds new names not yet matched
  std::atomic<uint8_t> State{0};  // 0 waiting, 1 being stat'ed, 2 done
};

struct Search {
  int DirFd = -1;
  uint8_t Mask = 0;
  bool ReadOnlyFs = false;
  bool Listing = false;  // builds the list the user sees: the identities it hands out are kept
  bool SlowFs = false;   // a stat takes a round trip: small chunks, many helpers
  std::vector<std::unique_ptr<Chunk>> Chunks;  // the caller's thread only
  size_t ChunkAt = 0, ItemAt = 0;              // next candidate to hand out
  const uint8_t* ResultAt = nullptr;           // its stat result, if it has one
  Stat Last;                                   // the result handed out last in the chunk
  size_t Published = 0;
  std::mutex Lock;  // guards Queue, Helping and Closed
  std::condition_variable Idle;
  std::deque<Chunk*> Queue;  // chunks for the helper threads
  unsigned Helping = 0;      // helper tasks working on Queue
  bool Closed = false;
  uint64_t Serial = 0;               // last use, for choosing what to settle
  const SearchRec* Owner = nullptr;  // the record the search was started with

  // Waits for the helper tasks to let go and gives the directory descriptor
  // back; chunks nobody began are stat'ed by Await when they are wanted.
  void StopHelpers() {
    {
      std::unique_lock<std::mutex> g(Lock);
      Closed = true;
      Idle.wait(g, [this] { return Helping == 0; });
    }
    if (DirFd >= 0) {
      close(DirFd);
      DirFd = -1;
    }
  }
  ~Search() { StopHelpers(); }
};

// Hands a decided chunk to the helper threads once the directory proves
// large enough to be worth it, asking the pool for another helper while
// fewer than the search may have are at work.
void Publish(Search& s, Chunk& c);

// Makes sure a chunk has been stat'ed, doing it here when nobody has begun.
void Await(const Search& s, Chunk& c);

// Reads the directory into chunks of candidates, in the host's order. Known
// names are matched at once and their chunks go to the helper threads while
// the reading goes on; a chunk holding new names waits until they are named.
bool Collect(Search& s, names::Table& t, const host::Pattern& pat, bool isRoot);

}  // namespace dos::search
