// The browser's page cache: 4096-byte pages of one file kept in buffers
// from the arena, found through a hash of their page numbers and kept in a
// list by use, so finding a page and choosing the least recently used one to
// replace are both constant time. Beside the pages it holds one stream
// buffer of kStreamPages pages for long scans, which read whole stretches
// of the file without pushing the pages around the view out of the cache.
//
// The cache holds bytes and decides which slot a new page goes into; it
// never reads the file itself. The owner reads into the buffer of the slot
// that Victim() hands out and then Store()s what it read.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kPageSize = 4096;
inline constexpr int kPageShift = 12;
inline constexpr int kStreamPages = 64;  // pages filled by one streaming read (256 KiB)

// One page buffer of the cache (a plain record in the arena).
struct PageSlot {
  int64_t Page = -1;   // file page held; -1 empty
  uint32_t Count = 0;  // bytes read into the buffer
  uint32_t Stamp = 0;  // use stamp (the use clock when last used)
  uint8_t* Buffer = nullptr;
  int32_t Newer = -1;     // use order: the slot used next after this one (-1: most recent)
  int32_t Older = -1;     // the slot used just before this one (-1: least recent)
  int32_t HashNext = -1;  // next slot in the same hash bucket
};

class PageCache {
 public:
  PageCache() = default;
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;
  ~PageCache() { Free(); }

  // Takes page buffers (and the stream buffer when the budget allows it)
  // from at most `budget` bytes of the arena, and no more than the largest
  // free block; false, with nothing kept, when fewer than two pages fit.
  [[nodiscard]] bool Allocate(std::size_t budget);
  // Gives every buffer back to the arena.
  void Free();
  // Every slot empty, in slot order from least to most recently used; the
  // stream buffer empty; the use clock 0.
  void Clear();

  int PageCount() const { return LastPage + 1; }
  const PageSlot* Slots() const { return Table; }
  uint32_t UseClock() const { return Clock; }

  // The slot holding `page`, or -1.
  [[nodiscard]] int Find(int64_t page) const;
  const PageSlot& Slot(int slot) const { return Table[slot]; }
  // Makes the slot the most recently used one.
  void Touch(int slot);
  // Empties the least recently used slot and returns it; its buffer is the
  // owner's to fill until Store or the next Victim.
  [[nodiscard]] int Victim();
  uint8_t* BufferOf(int slot) { return Table[slot].Buffer; }
  // Files the bytes read into a slot's buffer as `page` (count bytes).
  void Store(int slot, int64_t page, uint32_t count);
  // Forgets every page that holds bytes at or after `size` (the file became
  // that short) and cuts the stream to it.
  void DropFrom(int64_t size);

  // -- the stream buffer --
  bool HasStream() const { return Stream != nullptr; }
  // The buffer to read a stretch into; the stream is empty until SetStream.
  uint8_t* StreamBuffer() {
    StreamStart = -1;
    StreamLength = 0;
    return Stream;
  }
  void SetStream(int64_t start, int64_t length) {
    StreamStart = start;
    StreamLength = length;
  }
  bool InStream(int64_t offset) const {
    return StreamStart >= 0 && offset >= StreamStart && offset < StreamStart + StreamLength;
  }
  const uint8_t* StreamData() const { return Stream; }
  int64_t StreamBegin() const { return StreamStart; }
  int64_t StreamSize() const { return StreamLength; }

  static constexpr std::size_t kStreamBytes = std::size_t{kStreamPages} * kPageSize;

 private:
  void Unhash(int slot);
  void Hash(int slot);
  uint32_t Bucket(int64_t page) const;

  PageSlot* Table = nullptr;
  int32_t* Buckets = nullptr;  // hash heads, BucketMask + 1 of them
  uint32_t BucketMask = 0;
  int LastPage = -1;  // number of pages - 1
  int32_t Newest = -1, Oldest = -1;
  uint8_t** Groups = nullptr;  // page buffers, allocated in groups
  int GroupCount = 0;
  uint8_t* Stream = nullptr;  // may be absent when memory is short
  int64_t StreamStart = -1, StreamLength = 0;
  uint32_t Clock = 0;
};
