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
};
// A stat result as written: a head byte naming the fields that differ from
// the result before (kNotKept alone when the entry vanished or the mask
// drops it), then each differing field as a variable-length number: the
// size, inode, seconds, nanoseconds and DOS time as their differences from
// the result before, the device (with the link bit) and the attributes as
// they are. The entries of a directory mostly share their device and many
// their size and time, and files made one after another have nearby inode
// numbers and times, so a result takes some 5 bytes rather than 40.
constexpr uint8_t kNotKept = 0x80;
constexpr size_t kMostPerStat = 1 + 10 + 10 + 10 + 5 + 5 + 5 + 1;

// Reads back what PutStat wrote over the result before; false for kNotKept.
bool TakeStat(const uint8_t*& in, Stat& st);

// A chunk's candidates and their stat results in pages of their own, given
// back to the system as soon as they have been handed out: a search of a
// large directory does not keep them once the caller has them. The
// candidates come first, one after another in the host's order, each a
// variable-length number whose first byte holds the bit kDrop: for an
// entry, how far it lies from the one before less how far that one lay from
// its own (entries made in one read lie one after another in the table's
// store, so this is mostly a single byte), and for "." or ".." which of the
// two. The stat results follow the last candidate, one after another, once
// the chunk is complete; the pages the chunk does not reach are never
// touched.
class ChunkItems {
 public:
  static constexpr uint8_t kDrop = 1;  // decided against once the new names were named
  static constexpr size_t kMostPerItem = 10;
  // One candidate as read back: its entry, or "." (1) or ".." (2) in Dot.
  struct Item {
    names::Entry* Entry = nullptr;
    uint8_t Dot = 0;
    uint8_t* Head = nullptr;  // its first byte, holding kDrop
    bool Dropped() const { return (*Head & kDrop) != 0; }
    const char* DotName() const { return Dot == 1 ? "." : ".."; }
  };
  // Reads a chunk's candidates back in order.
  class Cursor {
   public:
    Cursor() = default;
    explicit Cursor(const ChunkItems& c) : at_(c.p_), left_(c.n_) {}
    // The next candidate into it; false past the last.
    bool Next(Item& it) {
      if (left_ == 0) {
        return false;
      }
      --left_;
      it.Head = at_;
      uint64_t v = 0;
      for (unsigned shift = 0;; shift += 7) {
        const uint8_t b = *at_++;
        v |= uint64_t{b & 0x7fu} << shift;
        if ((b & 0x80) == 0) {
          break;
        }
      }
      if ((v & kDot) != 0) {
        it.Entry = nullptr;
        it.Dot = static_cast<uint8_t>(v >> 2);
        return true;
      }
      const uint64_t z = v >> 2;
      step_ += (z >> 1) ^ (0 - (z & 1));
      entryAt_ += step_ * 2;
      it.Entry = reinterpret_cast<names::Entry*>(entryAt_);
      it.Dot = 0;
      return true;
    }

   private:
    uint8_t* at_ = nullptr;
    size_t left_ = 0;
    uint64_t entryAt_ = 0;  // the address of the entry read last
    uint64_t step_ = 0;     // how far it lay from the one before, in 2-byte steps
  };

  explicit ChunkItems(size_t capacity) : cap_(capacity) {}
  ChunkItems(const ChunkItems&) = delete;
  ChunkItems& operator=(const ChunkItems&) = delete;
  ~ChunkItems() { Release(); }
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }
  size_t capacity() const { return cap_; }
  // Where the stat results go: right after the candidates, so only once the
  // chunk is complete.
  uint8_t* Results() const { return p_ + used_; }
  // Adds an entry, or "." (dot 1) or ".." (dot 2) when e is null; false when
  // no memory is left for the chunk.
  bool Add(names::Entry* e, uint8_t dot) {
    if (p_ == nullptr) {
      void* m = mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (m == MAP_FAILED) {
        return false;
      }
      // Small pages only, even where the system makes large ones of its own
      // accord: most of the room is never touched.
      madvise(m, Bytes(), MADV_NOHUGEPAGE);
      p_ = static_cast<uint8_t*>(m);
    }
    uint64_t v;
    if (e == nullptr) {
      v = uint64_t{dot} << 2 | kDot;
    } else {
      // Addresses of user memory are below 2^57, so a step and its change,
      // zigzagged and shifted past the two flag bits, fit 64 bits.
      const uint64_t at = reinterpret_cast<uintptr_t>(e);
      const auto step = static_cast<uint64_t>(static_cast<int64_t>(at - entryAt_) >> 1);
      const auto change = static_cast<int64_t>(step - step_);
      v = ((static_cast<uint64_t>(change) << 1) ^ static_cast<uint64_t>(change >> 63)) << 2;
      entryAt_ = at;
      step_ = step;
    }
    for (; v >= 0x80; v >>= 7) {
      p_[used_++] = static_cast<uint8_t>(v | 0x80);
    }
    p_[used_++] = static_cast<uint8_t>(v);
    ++n_;
    return true;
  }
  static void Drop(const Item& it) { *it.Head |= kDrop; }
  void Release() {
    if (p_ != nullptr) {
      munmap(p_, Bytes());
    }
    p_ = nullptr;
    n_ = used_ = 0;
    entryAt_ = step_ = 0;
  }

 private:
  static constexpr uint64_t kDot = 2;
  size_t Bytes() const { return (cap_ * (kMostPerItem + kMostPerStat) + 4095) & ~size_t{4095}; }
  uint8_t* p_ = nullptr;
  size_t n_ = 0, used_ = 0;
  size_t cap_;
  uint64_t entryAt_ = 0, step_ = 0;  // the last entry added and its step, as Cursor keeps them
};
static_assert(alignof(names::Entry) % 2 == 0);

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
  size_t ChunkAt = 0;                          // the chunk being handed out
  bool InChunk = false;                        // its candidates begun
  ChunkItems::Cursor ItemAt;                   // and the next of them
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
