// The page cache. Page k holds file bytes k * 4096 to k * 4096 + 4095. Slots
// are found through a hash of their page numbers and kept in a list by use,
// so finding a page and choosing the least recently used one to replace are
// both constant time. Long scans read 256 KiB at a time into a stream buffer
// of their own instead, so a pass over a large file leaves the cached pages
// around the view in place.
#include <algorithm>
#include <cstring>

#include "viewer/FileBrowser.hpp"
#include "viewer/FileBrowserInternal.hpp"

namespace {

constexpr int kGroupPages = 256;  // page buffers allocated together (1 MiB)
constexpr std::size_t kSlotCost = kPageSize + sizeof(PageSlot) + 2 * sizeof(int32_t);
constexpr std::size_t kStreamBytes = kStreamPages * kPageSize;
constexpr std::size_t kReserve = 1024;  // arena rounding of the small tables

const uint8_t kZeroByte = 0;

uint32_t HashPage(int64_t page) {
  uint64_t h = static_cast<uint64_t>(page) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(h >> 32);
}

}  // namespace

// ---- allocation ----------------------------------------------------------------

bool FileBrowser::AllocatePages(std::size_t bufferSize) {
  std::size_t budget = std::min(bufferSize, dos::MaxAvail());
  if (budget / 4106 <= 1) {
    return false;
  }
  const std::size_t reserve = kReserve + budget / 65536;  // rounding and the group table
  budget = budget > reserve ? budget - reserve : 0;
  const bool stream = budget >= kStreamBytes + 4 * kSlotCost;
  if (stream) {
    budget -= kStreamBytes;
  }
  const std::size_t pages = std::min<std::size_t>(budget / kSlotCost, 1u << 24);
  if (pages <= 1) {
    return false;
  }
  LastPage = static_cast<int>(pages) - 1;
  uint32_t buckets = 1;
  while (buckets < pages) {
    buckets <<= 1;
  }
  BucketMask = buckets - 1;
  GroupCount = static_cast<int>((pages + kGroupPages - 1) / kGroupPages);
  PageTable = static_cast<PageSlot*>(dos::GetMem(pages * sizeof(PageSlot)));
  Buckets = static_cast<int32_t*>(dos::GetMem(buckets * sizeof(int32_t)));
  Groups =
      static_cast<uint8_t**>(dos::GetMem(static_cast<std::size_t>(GroupCount) * sizeof(uint8_t*)));
  if (PageTable == nullptr || Buckets == nullptr || Groups == nullptr) {
    return false;
  }
  std::memset(static_cast<void*>(Groups), 0,
              static_cast<std::size_t>(GroupCount) * sizeof(uint8_t*));
  for (int g = 0; g < GroupCount; ++g) {
    const std::size_t n =
        std::min<std::size_t>(kGroupPages, pages - static_cast<std::size_t>(g) * kGroupPages);
    Groups[g] = static_cast<uint8_t*>(dos::GetMem(n * kPageSize));
    if (Groups[g] == nullptr) {
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      PageSlot& s = PageTable[static_cast<std::size_t>(g) * kGroupPages + i];
      s = PageSlot{};
      s.Buffer = Groups[g] + i * kPageSize;
    }
  }
  if (stream) {
    Stream = static_cast<uint8_t*>(dos::GetMem(kStreamBytes));
  }
  ResetPages();
  return true;
}

void FileBrowser::FreePages() {
  if (Stream != nullptr) {
    dos::FreeMem(Stream, kStreamBytes);
    Stream = nullptr;
  }
  const std::size_t pages = static_cast<std::size_t>(LastPage + 1);
  if (Groups != nullptr) {
    for (int g = GroupCount - 1; g >= 0; --g) {
      if (Groups[g] != nullptr) {
        const std::size_t n =
            std::min<std::size_t>(kGroupPages, pages - static_cast<std::size_t>(g) * kGroupPages);
        dos::FreeMem(Groups[g], n * kPageSize);
      }
    }
    dos::FreeMem(Groups, static_cast<std::size_t>(GroupCount) * sizeof(uint8_t*));
    Groups = nullptr;
  }
  if (Buckets != nullptr) {
    dos::FreeMem(Buckets, (BucketMask + 1) * sizeof(int32_t));
    Buckets = nullptr;
  }
  if (PageTable != nullptr) {
    dos::FreeMem(PageTable, pages * sizeof(PageSlot));
    PageTable = nullptr;
  }
  LastPage = -1;
  GroupCount = 0;
}

// Every slot empty, in slot order from least to most recently used.
void FileBrowser::ResetPages() {
  for (uint32_t b = 0; b <= BucketMask; ++b) {
    Buckets[b] = -1;
  }
  for (int i = 0; i <= LastPage; ++i) {
    PageSlot& s = PageTable[i];
    s.Page = -1;
    s.Count = 0;
    s.Stamp = 0;
    s.HashNext = -1;
    s.Older = i - 1;
    s.Newer = i < LastPage ? i + 1 : -1;
  }
  Oldest = LastPage >= 0 ? 0 : -1;
  Newest = LastPage;
  UseClock = 0;
  StreamStart = -1;
  StreamLength = 0;
  Scan.Low = Scan.High = 0;
  Scan.Ptr = nullptr;
  Scan.Page = -1;
}

// ---- the slot index ---------------------------------------------------------------

int FileBrowser::FindSlot(int64_t page) const {
  for (int32_t s = Buckets[HashPage(page) & BucketMask]; s >= 0; s = PageTable[s].HashNext) {
    if (PageTable[s].Page == page) {
      return s;
    }
  }
  return -1;
}

void FileBrowser::Hash(int slot) {
  int32_t& head = Buckets[HashPage(PageTable[slot].Page) & BucketMask];
  PageTable[slot].HashNext = head;
  head = slot;
}

void FileBrowser::Unhash(int slot) {
  if (PageTable[slot].Page < 0) {
    return;
  }
  int32_t* link = &Buckets[HashPage(PageTable[slot].Page) & BucketMask];
  while (*link >= 0 && *link != slot) {
    link = &PageTable[*link].HashNext;
  }
  if (*link == slot) {
    *link = PageTable[slot].HashNext;
  }
  PageTable[slot].HashNext = -1;
  PageTable[slot].Page = -1;
  PageTable[slot].Count = 0;
}

// Makes the slot the most recently used one.
void FileBrowser::Touch(int slot) {
  PageSlot& s = PageTable[slot];
  s.Stamp = ++UseClock;
  if (Newest == slot) {
    return;
  }
  if (s.Older >= 0) {
    PageTable[s.Older].Newer = s.Newer;
  } else {
    Oldest = s.Newer;
  }
  PageTable[s.Newer].Older = s.Older;
  s.Older = Newest;
  s.Newer = -1;
  PageTable[Newest].Newer = slot;
  Newest = slot;
}

int FileBrowser::TakeVictim() {
  const int slot = Oldest;
  Unhash(slot);
  return slot;
}

// ---- reading ------------------------------------------------------------------------

bool FileBrowser::ReadRaw(int64_t pos, uint8_t* buf, uint32_t count, uint32_t& done) {
  done = 0;
  if (FilePosition != pos) {
    dos::Seek(Fd, static_cast<uint64_t>(pos));
    if (const int err = dos::DosError(); err != 0) {
      FilePosition = -1;
      ReadFailed(err);
      return false;
    }
  }
  dos::BlockRead(Fd, buf, count, done);
  if (const int err = dos::DosError(); err != 0) {
    FilePosition = -1;
    ReadFailed(err);
    return false;
  }
  FilePosition = pos + done;
  if (done < count) {
    Shrunk(pos + done);
  }
  return true;
}

void FileBrowser::ReadFailed(int code) {
  Error(static_cast<uint16_t>(code), "Error reading file");
  if (ErrorReturns > 0) {
    throw browser_internal::ReadAbort{};
  }
  ReadBroken = true;
}

// The file is now shorter than it was: what lies beyond its end is gone.
void FileBrowser::Shrunk(int64_t newSize) {
  const uint64_t now = dos::FileSize(Fd);
  if (dos::DosError() == 0) {
    newSize = std::min(newSize, static_cast<int64_t>(now));
  }
  if (newSize - 1 >= LastByte) {
    return;
  }
  LastByte = newSize - 1;
  SizeChanged = true;
  LastLine = 0;
  OtherLastLine = 0;
  const int64_t endPage = newSize >> kPageShift;
  for (int i = 0; i <= LastPage; ++i) {
    if (PageTable[i].Page > endPage ||
        (PageTable[i].Page == endPage &&
         PageTable[i].Count > static_cast<uint32_t>(newSize & (kPageSize - 1)))) {
      Unhash(i);
    }
  }
  if (StreamStart >= 0) {
    StreamLength = std::max<int64_t>(0, std::min(StreamLength, newSize - StreamStart));
  }
  Scan.Low = Scan.High = 0;
}

void FileBrowser::ReadPage(int slot, int64_t page) {
  PageSlot& s = PageTable[slot];
  const int64_t start = page << kPageShift;
  const int64_t want = std::min<int64_t>(kPageSize, LastByte + 1 - start);
  uint32_t done = 0;
  WorkIndicator(false);
  if (!ReadRaw(start, s.Buffer, static_cast<uint32_t>(want), done)) {
    return;
  }
  s.Page = page;
  s.Count = done;
  Hash(slot);
  PageLoaded(s.Buffer, done);
}

// Points the scan cursor's buffer at the bytes holding `offset`: a cached
// page, the stream buffer, or a page read now. Beyond the end (or after a
// read failure outside a command) the cursor sees no buffer.
void FileBrowser::LoadAt(int64_t offset) {
  Scan.Low = Scan.High = 0;
  Scan.Ptr = &kZeroByte;
  if (offset < 0 || offset > LastByte || ReadBroken) {
    return;
  }
  const int64_t page = offset >> kPageShift;
  int slot = FindSlot(page);
  if (slot < 0 && StreamStart >= 0 && offset >= StreamStart &&
      offset < StreamStart + StreamLength) {
    Scan.Ptr = Stream;
    Scan.Low = StreamStart;
    Scan.High = StreamStart + StreamLength;
    Scan.Page = page;
    return;
  }
  if (slot < 0) {
    slot = TakeVictim();
    ReadPage(slot, page);
    if (PageTable[slot].Page != page) {
      return;
    }
  }
  Touch(slot);
  Scan.Ptr = PageTable[slot].Buffer;
  Scan.Low = page << kPageShift;
  Scan.High = Scan.Low + PageTable[slot].Count;
  Scan.Page = page;
  if (offset >= Scan.High) {
    Scan.Low = Scan.High = 0;
    Scan.Ptr = &kZeroByte;
  }
}

// Reads [start, start + 256 KiB) into the stream buffer.
void FileBrowser::FillStream(int64_t start) {
  StreamStart = -1;
  StreamLength = 0;
  if (Scan.Ptr == Stream) {  // the cursor's bytes are about to be replaced
    Scan.Low = Scan.High = 0;
  }
  const int64_t want = std::min<int64_t>(kStreamBytes, LastByte + 1 - start);
  if (want <= 0) {
    return;
  }
  uint32_t done = 0;
  WorkIndicator(false);
  if (!ReadRaw(start, Stream, static_cast<uint32_t>(want), done)) {
    return;
  }
  StreamStart = start;
  StreamLength = std::min<int64_t>(done, LastByte + 1 - start);
  PageLoaded(Stream, done);
}

FileBrowser::Span FileBrowser::SpanAt(int64_t offset, bool bulk, bool forward) {
  Span s;
  if (offset < 0 || offset > LastByte || ReadBroken) {
    return s;
  }
  if (StreamStart >= 0 && offset >= StreamStart && offset < StreamStart + StreamLength) {
    return {Stream, StreamStart, StreamLength};
  }
  const int64_t page = offset >> kPageShift;
  if (bulk && Stream != nullptr && FindSlot(page) < 0) {
    const int64_t first = forward ? page : std::max<int64_t>(0, page + 1 - kStreamPages);
    FillStream(first << kPageShift);
    if (StreamStart >= 0 && offset < StreamStart + StreamLength) {
      return {Stream, StreamStart, StreamLength};
    }
    return s;
  }
  LoadAt(offset);
  if (Scan.High <= Scan.Low) {
    return s;
  }
  return {Scan.Ptr, Scan.Low, Scan.High - Scan.Low};
}

uint8_t FileBrowser::ByteAt(int64_t offset) {
  if (offset < Scan.Low || offset >= Scan.High) {
    LoadAt(offset);
    if (offset < Scan.Low || offset >= Scan.High) {
      return 0;
    }
  }
  return Scan.Ptr[offset - Scan.Low];
}

uint8_t FileBrowser::ReadByte() {
  Scan.Current = static_cast<uint8_t>(ByteAt(Scan.Offset) & Mask);
  return Scan.Current;
}
