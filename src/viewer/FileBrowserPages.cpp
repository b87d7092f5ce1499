// Reading the file through the page cache. Pages come into the slot the
// cache gives up; long scans read 256 KiB at a time into the cache's stream
// buffer instead, so a pass over a large file leaves the cached pages around
// the view in place.
#include <algorithm>

#include "viewer/FileBrowser.hpp"
#include "viewer/LineWalker.hpp"

namespace {

constexpr std::size_t kStreamBytes = PageCache::kStreamBytes;

const uint8_t kZeroByte = 0;

}  // namespace

void LineWalker::Reset() {
  LastByte = -1;
  Scan = ScanCursor{};
  FilePosition = -1;
  ReadBroken = false;
  SizeChanged = false;
  BytesRead = 0;
  ForgetHoles();
}

void LineWalker::ResetPages() {
  Cache.Clear();
  Scan.Low = Scan.High = 0;
  Scan.Ptr = nullptr;
  Scan.Page = -1;
}

void LineWalker::Forget() {
  ResetPages();
  ForgetHoles();
  FilePosition = -1;
}

bool LineWalker::TakeShrunk() {
  const bool was = SizeChanged;
  SizeChanged = false;
  return was;
}

// ---- reading ------------------------------------------------------------------------

bool LineWalker::ReadRaw(int64_t pos, uint8_t* buf, uint32_t count, uint32_t& done) {
  done = 0;
  if (FilePosition != pos) {
    dos::Seek(Fd, static_cast<uint64_t>(pos));
    if (const int err = dos::DosError(); err != 0) {
      FilePosition = -1;
      Failed(err);
      return false;
    }
  }
  dos::BlockRead(Fd, buf, count, done);
  if (const int err = dos::DosError(); err != 0) {
    FilePosition = -1;
    Failed(err);
    return false;
  }
  FilePosition = pos + done;
  BytesRead += done;
  if (done < count) {
    Shrunk(pos + done);
  }
  return true;
}

// The owner abandons the command in progress, or returns when there is none:
// then nothing more is read until the next file.
void LineWalker::Failed(int code) {
  Owner.ReadFailed(code);
  ReadBroken = true;
}

// The file is now shorter than it was: what lies beyond its end is gone.
void LineWalker::Shrunk(int64_t newSize) {
  const uint64_t now = dos::FileSize(Fd);
  if (dos::DosError() == 0) {
    newSize = std::min(newSize, static_cast<int64_t>(now));
  }
  if (newSize - 1 >= LastByte) {
    return;
  }
  LastByte = newSize - 1;
  SizeChanged = true;
  Owner.FileShrunk();
  Cache.DropFrom(newSize);
  Scan.Low = Scan.High = 0;
}

void LineWalker::ReadPage(int slot, int64_t page) {
  uint8_t* buffer = Cache.BufferOf(slot);
  const int64_t start = page << kPageShift;
  const int64_t want = std::min<int64_t>(kPageSize, LastByte + 1 - start);
  uint32_t done = 0;
  Owner.BeforeRead(false);
  if (!ReadRaw(start, buffer, static_cast<uint32_t>(want), done)) {
    return;
  }
  Cache.Store(slot, page, done);
  Owner.AfterRead(buffer, done);
}

// Points the scan cursor's buffer at the bytes holding `offset`: a cached
// page, the stream buffer, or a page read now. Beyond the end (or after a
// read failure outside a command) the cursor sees no buffer.
void LineWalker::LoadAt(int64_t offset) {
  Scan.Low = Scan.High = 0;
  Scan.Ptr = &kZeroByte;
  if (offset < 0 || offset > LastByte || ReadBroken) {
    return;
  }
  const int64_t page = offset >> kPageShift;
  int slot = Cache.Find(page);
  if (slot < 0 && Cache.InStream(offset)) {
    Scan.Ptr = Cache.StreamData();
    Scan.Low = Cache.StreamBegin();
    Scan.High = Cache.StreamBegin() + Cache.StreamSize();
    Scan.Page = page;
    return;
  }
  if (slot < 0) {
    slot = Cache.Victim();
    ReadPage(slot, page);
    if (Cache.Slot(slot).Page != page) {
      return;
    }
  }
  Cache.Touch(slot);
  Scan.Ptr = Cache.Slot(slot).Buffer;
  Scan.Low = page << kPageShift;
  Scan.High = Scan.Low + Cache.Slot(slot).Count;
  Scan.Page = page;
  if (offset >= Scan.High) {
    Scan.Low = Scan.High = 0;
    Scan.Ptr = &kZeroByte;
  }
}

// Reads [start, start + 256 KiB) into the stream buffer.
void LineWalker::FillStream(int64_t start) {
  uint8_t* stream = Cache.StreamBuffer();
  if (Scan.Ptr == stream) {  // the cursor's bytes are about to be replaced
    Scan.Low = Scan.High = 0;
  }
  const int64_t want = std::min<int64_t>(kStreamBytes, LastByte + 1 - start);
  if (want <= 0) {
    return;
  }
  uint32_t done = 0;
  Owner.BeforeRead(true);
  if (!ReadRaw(start, stream, static_cast<uint32_t>(want), done)) {
    return;
  }
  Cache.SetStream(start, std::min<int64_t>(done, LastByte + 1 - start));
  Owner.AfterRead(stream, done);
}

LineWalker::Span LineWalker::SpanAt(int64_t offset, bool bulk, bool forward) {
  Span s;
  if (offset < 0 || offset > LastByte || ReadBroken) {
    return s;
  }
  if (Cache.InStream(offset)) {
    return {Cache.StreamData(), Cache.StreamBegin(), Cache.StreamSize()};
  }
  const int64_t page = offset >> kPageShift;
  if (bulk && Cache.HasStream() && Cache.Find(page) < 0) {
    const int64_t first = forward ? page : std::max<int64_t>(0, page + 1 - kStreamPages);
    FillStream(first << kPageShift);
    if (Cache.InStream(offset)) {
      return {Cache.StreamData(), Cache.StreamBegin(), Cache.StreamSize()};
    }
    return s;
  }
  LoadAt(offset);
  if (Scan.High <= Scan.Low) {
    return s;
  }
  return {Scan.Ptr, Scan.Low, Scan.High - Scan.Low};
}

uint8_t LineWalker::ByteAt(int64_t offset) {
  if (offset < Scan.Low || offset >= Scan.High) {
    LoadAt(offset);
    if (offset < Scan.Low || offset >= Scan.High) {
      return 0;
    }
  }
  return Scan.Ptr[offset - Scan.Low];
}

uint8_t FileBrowser::ReadByte() {
  Scan.Current = static_cast<uint8_t>(Walk.ByteAt(Scan.Offset) & Mask);
  return Scan.Current;
}
