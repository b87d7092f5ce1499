// The sort engine's work-file side. Each time the block is full of records,
// their key prefixes are sorted beside them and the records are written in
// that order to the work file as one run, each with its input position.
// After the input the runs are merged: each gets a read buffer in the block
// and a tournament tree over the runs' next records picks the one that comes
// first, deciding by the prefix, then (for prefixes that do not hold the
// whole key) by the caller's comparison, then by the input position, so
// that equal keys keep their input order as they do in memory. When there
// are more runs than the block has buffers for, groups of them are merged
// first into longer runs written after them in the file; the input's own
// runs stay where they are, so that a failed output can be put back.
#include "scan/SortRuns.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

#include "scan/Sort.hpp"

namespace sortrun {

namespace {

constexpr const char* kWorkName = "SOWRK.$$$";
constexpr std::size_t kMaxWriteBytes = std::size_t{1} << 20;
constexpr std::size_t kSlack = 64;  // alignment between the parts of the block
constexpr std::size_t kPerRun = 2 * (sizeof(RunCursor) + 2 * sizeof(int32_t));  // cursors, tree

std::size_t Align8(std::size_t n) {
  return (n + 7) & ~std::size_t{7};
}

uint64_t BlocksOf(int64_t records) {
  return (static_cast<uint64_t>(records) * E.Stride + kBlockSize - 1) / kBlockSize;
}

std::size_t RoundToBlocks(std::size_t n) {
  return (n + kBlockSize - 1) / kBlockSize * kBlockSize;
}

// Blocks of a read buffer in `bytes` (with its room before it): whole
// units, so that a buffer never ends inside a record that fits blocks.
uint64_t BufferBlocks(std::size_t bytes) {
  return (bytes - E.Carry) / E.Unit * (E.Unit / kBlockSize);
}

// Runs one merge can take with `bytes` of the block: a read buffer of at
// least one unit each, and cursors and tree nodes for up to twice as many.
int64_t FanIn(std::size_t bytes) {
  const std::size_t perRun = E.Carry + E.Unit + kPerRun;
  return bytes < kSlack ? 0 : static_cast<int64_t>((bytes - kSlack) / perRun);
}

bool InjectedFault() {
  if (!E.Outputting || SortFaultAfter < 0 || E.ReturnPos < SortFaultAfter) {
    return false;
  }
  SortFaultAfter = -1;
  return true;
}

// Moves whole blocks between memory and the work file; false with SortError
// set when not all of them went through.
bool Transfer(char* buf, uint64_t block, uint64_t blocks, bool write) {
  uint32_t done = 0;
  dos::Seek(E.Work, block);
  bool ok = dos::DosError() == 0 && !InjectedFault();
  if (ok && write) {
    dos::BlockWrite(E.Work, buf, static_cast<uint32_t>(blocks), done);
  } else if (ok) {
    dos::BlockRead(E.Work, buf, static_cast<uint32_t>(blocks), done);
  }
  ok = dos::DosError() == 0 && ok && done == blocks;
  if (!ok) {
    E.SortError = write ? kSortWriteFailed : kSortReadFailed;
  }
  return ok;
}

// Collects records for the work file and writes them Cap bytes at a time;
// the buffer has E.Spill bytes after those for the record that crosses its
// end, which moves to the front once the rest is written.
struct RunWriter {
  char* Buf;
  std::size_t Cap;  // whole units
  std::size_t Used;
  uint64_t Next;  // block the buffer goes to
  // Room for the next record, or nullptr with SortError set.
  char* Slot() {
    if (Used >= Cap) {
      if (!Transfer(Buf, Next, Cap / kBlockSize, true)) {
        return nullptr;
      }
      Next += Cap / kBlockSize;
      Used -= Cap;
      std::memmove(Buf, Buf + Cap, Used);
    }
    char* p = Buf + Used;
    Used += E.Stride;
    return p;
  }
  // Writes what is collected, the last block padded with zeros.
  bool Flush() {
    const uint64_t blocks = (Used + kBlockSize - 1) / kBlockSize;
    std::memset(Buf + Used, 0, blocks * kBlockSize - Used);
    if (blocks != 0 && !Transfer(Buf, Next, blocks, true)) {
      return false;
    }
    Next += blocks;
    Used = 0;
    return true;
  }
};

// A record in the work file: its Keyed (the prefix, and the input position
// with kPartial) and then the record.
void PutWorkRecord(char* to, const Keyed& k, const char* record, uint32_t pos) {
  const Keyed head{k.High, k.Low, k.Tail, pos | (k.Place & kPartial)};
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + sizeof head, record, E.Size);
  std::memset(to + sizeof head + E.Size, 0, E.Stride - sizeof head - E.Size);
}

const char* RecordOf(const char* work) {
  return work + sizeof(Keyed);
}

uint32_t PositionOf(const char* work) {
  uint32_t place;
  std::memcpy(&place, work + offsetof(Keyed, Place), 4);
  return place & ~kPartial;
}

// The record's prefix, all zero and partial without a prefix function.
Keyed PrefixOf(const char* record, uint32_t place) {
  SortKeyPrefix k;
  const bool whole = E.Prefix != nullptr && E.Prefix(record, k);
  return Keyed{k.High, k.Low, k.Tail, place | (whole ? 0 : kPartial)};
}

bool OpenWorkFile() {
  dos::Assign(E.Work, kWorkName);
  dos::RewriteTemp(E.Work, kBlockSize);
  if (dos::DosError() != 0) {
    return false;
  }
  E.WorkOpen = true;
  return true;
}

// ---- Merging ---------------------------------------------------------------

// The run's next record is at Cur: its prefix goes beside it, so that the
// tree compares without following the pointer. A finished run takes the
// largest prefix and its Cur is nullptr.
void TakeHead(RunCursor& c) {
  if (c.Cur == nullptr) {
    c.Head = Keyed{~uint64_t{0}, ~uint64_t{0}, ~uint32_t{0}, 0};
    return;
  }
  std::memcpy(&c.Head, c.Cur, sizeof c.Head);
}

// Reads the run's next blocks into the buffer, behind the start of a record
// still left in it, which moves to just before the buffer.
bool Refill(RunCursor& c) {
  const auto left = static_cast<std::size_t>(c.End - c.Cur);
  if (c.Left == 0) {
    c.Cur = nullptr;
    TakeHead(c);
    return true;
  }
  std::memmove(c.Buf - left, c.Cur, left);
  const uint64_t blocks = std::min<uint64_t>(c.Blocks, (c.Left + kBlockSize - 1) / kBlockSize);
  if (!Transfer(c.Buf, c.NextBlock, blocks, false)) {
    c.Cur = nullptr;
    TakeHead(c);
    return false;
  }
  const uint64_t got = std::min<uint64_t>(blocks * kBlockSize, c.Left);
  c.NextBlock += blocks;
  c.Left -= got;
  c.Cur = c.Buf - left;
  c.End = c.Buf + got;
  TakeHead(c);
  return true;
}

// Past the record at Cur: the next one of the run, read when needed.
bool Step(RunCursor& c) {
  c.Cur += E.Stride;
  if (static_cast<std::size_t>(c.End - c.Cur) < E.Stride) {
    return Refill(c);
  }
  TakeHead(c);
  return true;
}

// A cursor at the start of a run of `records` from block `first`, reading
// into `blocks` blocks at buf.
bool OpenRun(RunCursor& c, char* buf, uint64_t blocks, uint64_t first, int64_t records) {
  new (&c) RunCursor{};
  c.Buf = buf;
  c.Cur = buf;
  c.End = buf;
  c.NextBlock = first;
  c.Left = static_cast<uint64_t>(records) * E.Stride;
  c.Blocks = blocks;
  return Refill(c);
}

// Equal prefixes: a finished run comes last, then the comparison (unless
// the prefixes hold the whole keys) and the input position decide.
int32_t PickTied(int32_t a, int32_t b) {
  const char* x = E.Cursors[a].Cur;
  const char* y = E.Cursors[b].Cur;
  if (x == nullptr || y == nullptr) {
    return x == nullptr ? b : a;
  }
  if (((E.Cursors[a].Head.Place | E.Cursors[b].Head.Place) & kPartial) != 0) {
    if (E.Less(RecordOf(x), RecordOf(y))) {
      return a;
    }
    if (E.Less(RecordOf(y), RecordOf(x))) {
      return b;
    }
  }
  return (E.Cursors[a].Head.Place & ~kPartial) < (E.Cursors[b].Head.Place & ~kPartial) ? a : b;
}

// The run of a and b whose next record comes first.
int32_t Pick(int32_t a, int32_t b) {
  const Keyed& x = E.Cursors[a].Head;
  const Keyed& y = E.Cursors[b].Head;
  if (x.High != y.High) {
    return x.High < y.High ? a : b;
  }
  if (x.Low != y.Low) {
    return x.Low < y.Low ? a : b;
  }
  if (x.Tail != y.Tail) {
    return x.Tail < y.Tail ? a : b;
  }
  return PickTied(a, b);
}

void Replay(int32_t leaf) {
  for (int32_t node = (E.Leaves + leaf) / 2; node >= 1; node /= 2) {
    E.Tree[node] = Pick(E.Tree[2 * node], E.Tree[2 * node + 1]);
  }
}

int32_t Winner() {
  const int32_t w = E.Tree[1];
  return E.Cursors[w].Cur != nullptr ? w : -1;
}

// Past the winner's record, and the tree replayed.
bool Advance(int32_t w) {
  const bool ok = Step(E.Cursors[w]);
  Replay(w);
  return ok;
}

// Sets up the merge of runs first .. first + count - 1 of a level in the
// block's first `bytes` and reads the start of each. The tree's leaves are
// a power of two; those past the runs are finished runs.
bool SetUpMerge(const RunLevel& level, int64_t first, int32_t count, std::size_t bytes) {
  E.Leaves = 1;
  while (E.Leaves < count) {
    E.Leaves *= 2;
  }
  char* p = E.Block;
  E.Cursors = reinterpret_cast<RunCursor*>(p);
  p += Align8(sizeof(RunCursor) * static_cast<std::size_t>(E.Leaves));
  E.Tree = reinterpret_cast<int32_t*>(p);
  p += Align8(sizeof(int32_t) * 2 * static_cast<std::size_t>(E.Leaves));
  const std::size_t per =
      static_cast<std::size_t>(E.Block + bytes - p) / static_cast<std::size_t>(count) / 8 * 8;
  const uint64_t blocks = BufferBlocks(per);
  for (int32_t i = 0; i < E.Leaves; ++i) {
    new (&E.Cursors[i]) RunCursor{};
    TakeHead(E.Cursors[i]);
    E.Tree[E.Leaves + i] = i;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int64_t run = first + i;
    const int64_t records = std::min<int64_t>(level.Length, E.RecordCount - run * level.Length);
    char* buf = p + static_cast<std::size_t>(i) * per + E.Carry;
    if (!OpenRun(E.Cursors[i], buf, blocks,
                 level.First + static_cast<uint64_t>(run) * BlocksOf(level.Length), records)) {
      return false;
    }
  }
  for (int32_t node = E.Leaves - 1; node >= 1; --node) {
    E.Tree[node] = Pick(E.Tree[2 * node], E.Tree[2 * node + 1]);
  }
  return true;
}

// Merges the level's runs in groups into the longer runs of the next level,
// written after everything in the file.
bool MergePass(RunLevel& level) {
  std::size_t outCap = std::max(E.Unit, E.Room / 8 / E.Unit * E.Unit);
  if (FanIn(E.Room - outCap - E.Spill) < 2) {
    outCap = E.Unit;
  }
  const std::size_t outBytes = outCap + E.Spill;
  const int64_t fanIn = std::min(FanIn(E.Room - outBytes), level.Count);
  const RunLevel next{E.FileEnd, level.Length * fanIn, (level.Count + fanIn - 1) / fanIn};
  for (int64_t group = 0; group < next.Count; ++group) {
    const int64_t first = group * fanIn;
    const auto count = static_cast<int32_t>(std::min(fanIn, level.Count - first));
    if (!SetUpMerge(level, first, count, E.Room - outBytes)) {
      return false;
    }
    RunWriter out{E.Block + E.Room - outBytes, outCap, 0, E.FileEnd};
    for (int32_t w; (w = Winner()) >= 0;) {
      char* to = out.Slot();
      if (to == nullptr) {
        return false;
      }
      std::memcpy(to, E.Cursors[w].Cur, E.Stride);
      if (!Advance(w)) {
        return false;
      }
    }
    if (!out.Flush()) {
      return false;
    }
    E.FileEnd = out.Next;
  }
  level = next;
  return true;
}

// Fixes the block's parts for work-file records of `stride` bytes; true
// when the block can then merge runs.
bool LayOutWith(std::size_t stride) {
  E.Stride = stride;
  E.Unit = RoundToBlocks(stride);
  const bool fits = kBlockSize % stride == 0 || stride % kBlockSize == 0;
  E.Carry = fits ? 0 : stride;
  E.Spill = fits ? 0 : E.Unit;
  const std::size_t room = E.Room;
  constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - 1);
  E.BlockCap = static_cast<int32_t>(std::min(room / E.Size, kMaxCount));
  const std::size_t maxWrite = std::max(E.Unit, kMaxWriteBytes / E.Unit * E.Unit);
  E.WriteBytes = std::clamp(room / 16 / E.Unit * E.Unit, E.Unit, maxWrite);
  const std::size_t besides = E.WriteBytes + E.Spill + 16;
  const std::size_t forRuns = room > besides ? room - besides : 0;
  std::size_t runCap = std::min(forRuns / (E.Size + sizeof(Keyed)), kMaxCount);
  if (SortRunLimit > 0) {
    runCap = std::min(runCap, static_cast<std::size_t>(SortRunLimit));
  }
  E.RunCap = static_cast<int32_t>(runCap);
  E.Keys = reinterpret_cast<Keyed*>(E.Block + Align8(runCap * E.Size));
  E.WriteBuf = reinterpret_cast<char*>(E.Keys + runCap);
  const std::size_t out = E.Unit + E.Spill;
  E.CanMerge = E.RunCap >= 1 && room > out && FanIn(room - out) >= 2;
  return E.CanMerge;
}

}  // namespace

EngineState E;

namespace {

// Ranges shorter than this are sorted by comparisons alone.
constexpr std::size_t kRadixMin = 256;
constexpr int kPrefixBytes = 20;

// Byte d (0-19) of a prefix, in the order the prefixes compare.
unsigned PrefixByte(const Keyed& k, int d) {
  if (d < 8) {
    return static_cast<unsigned>(k.High >> (56 - 8 * d)) & 0xFF;
  }
  if (d < 16) {
    return static_cast<unsigned>(k.Low >> (56 - 8 * (d - 8))) & 0xFF;
  }
  return (k.Tail >> (24 - 8 * (d - 16))) & 0xFF;
}

// True when every prefix of the range has the same word at byte d (0, 8 or
// 16): a run of dates all alike steps over it at once.
bool WordShared(const Keyed* a, std::size_t n, int d) {
  for (std::size_t i = 1; i < n; ++i) {
    if (d == 0 ? a[i].High != a[0].High : d == 8 ? a[i].Low != a[0].Low : a[i].Tail != a[0].Tail) {
      return false;
    }
  }
  return true;
}

// Puts the range in the order of `less` (the prefix, then the comparison,
// then the place: a total order, so any correct sort gives the same
// result): split by the prefix's bytes from byte d on, in place, into 256
// buckets a level, down to ranges short enough for std::sort. Bytes that
// every prefix of a range shares are stepped over.
template <typename Less>
void PrefixSort(Keyed* a, std::size_t n, int d, const Less& less) {
  for (;;) {
    if (n < kRadixMin || d >= kPrefixBytes) {
      std::sort(a, a + n, less);
      return;
    }
    if (d % 8 == 0 && WordShared(a, n, d)) {
      d += d < 16 ? 8 : 4;
      continue;
    }
    uint32_t start[257] = {};
    for (std::size_t i = 0; i < n; ++i) {
      ++start[PrefixByte(a[i], d) + 1];
    }
    bool split = true;
    for (int b = 1; b <= 256; ++b) {
      split = split && start[b] != n;
      start[b] += start[b - 1];
    }
    if (!split) {
      ++d;
      continue;
    }
    uint32_t next[256];
    std::memcpy(next, start, sizeof next);
    for (unsigned b = 0; b < 256; ++b) {
      while (next[b] < start[b + 1]) {
        Keyed v = a[next[b]];
        for (unsigned vb = PrefixByte(v, d); vb != b; vb = PrefixByte(v, d)) {
          std::swap(v, a[next[vb]++]);
        }
        a[next[b]++] = v;
      }
    }
    for (unsigned b = 0; b < 256; ++b) {
      if (start[b + 1] - start[b] > 1) {
        PrefixSort(a + start[b], start[b + 1] - start[b], d + 1, less);
      }
    }
    return;
  }
}

}  // namespace

void SortKeys(int32_t count, Keyed* keys) {
  const char* base = E.Block;
  const std::size_t size = E.Size;
  for (int32_t i = 0; i < count; ++i) {
    keys[i] = PrefixOf(base + static_cast<std::size_t>(i) * size, static_cast<uint32_t>(i));
  }
  const SortLessFunc less = E.Less;
  PrefixSort(keys, static_cast<std::size_t>(count), 0,
             [base, size, less](const Keyed& a, const Keyed& b) {
               if (a.High != b.High) {
                 return a.High < b.High;
               }
               if (a.Low != b.Low) {
                 return a.Low < b.Low;
               }
               if (a.Tail != b.Tail) {
                 return a.Tail < b.Tail;
               }
               if (((a.Place | b.Place) & kPartial) != 0) {
                 const char* x = base + static_cast<std::size_t>(a.At()) * size;
                 const char* y = base + static_cast<std::size_t>(b.At()) * size;
                 if (less(x, y)) {
                   return true;
                 }
                 if (less(y, x)) {
                   return false;
                 }
               }
               return a.At() < b.At();
             });
}

bool LayOut() {
  // Records packed to 8 bytes need transfers of several blocks; in a block
  // too small to merge with those, records padded to a power of two (or to
  // whole blocks) move a block at a time.
  const std::size_t raw = sizeof(Keyed) + E.Size;
  std::size_t padded = 8;
  while (padded < raw && padded < kBlockSize) {
    padded *= 2;
  }
  if (raw > kBlockSize) {
    padded = (raw + kBlockSize - 1) / kBlockSize * kBlockSize;
  }
  if (!LayOutWith(Align8(raw))) {
    (void)LayOutWith(padded);
  }
  return E.BlockCap >= 1;
}

bool SpillRun() {
  if (!E.WorkOpen && !OpenWorkFile()) {
    E.NoWorkFile = true;
    return true;
  }
  SortKeys(E.InBlock, E.Keys);
  RunWriter out{E.WriteBuf, E.WriteBytes, 0, E.FileEnd};
  const auto first = static_cast<uint32_t>(E.RecordCount - E.InBlock);
  for (int32_t i = 0; i < E.InBlock; ++i) {
    char* to = out.Slot();
    if (to == nullptr) {
      return false;
    }
    const Keyed& k = E.Keys[i];
    PutWorkRecord(to, k, E.Block + static_cast<std::size_t>(k.At()) * E.Size,
                  first + static_cast<uint32_t>(k.At()));
  }
  if (!out.Flush()) {
    return false;
  }
  E.FileEnd = out.Next;
  ++E.Runs;
  E.InBlock = 0;
  return true;
}

bool FinishRuns() {
  if (E.InBlock > 0 && !SpillRun()) {
    return false;
  }
  RunLevel level{0, E.RunCap, E.Runs};
  while (level.Count > FanIn(E.Room)) {
    if (!MergePass(level)) {
      return false;
    }
  }
  E.Merged = level;
  return true;
}

bool StartMerge() {
  return SetUpMerge(E.Merged, 0, static_cast<int32_t>(E.Merged.Count), E.Room);
}

bool NextMerged(void* record) {
  const int32_t w = Winner();
  if (w < 0) {
    E.SortError = kSortReadFailed;
    return false;
  }
  std::memcpy(record, RecordOf(E.Cursors[w].Cur), E.Size);
  ++E.ReturnPos;
  return Advance(w);
}

bool OriginalRecord(int32_t pos, void* record) {
  const int64_t run = pos / E.RunCap;
  const int64_t first = run * E.RunCap;
  if (run != E.UndoRun) {
    E.UndoRun = -1;
    const int64_t records = std::min<int64_t>(E.RunCap, E.RecordCount - first);
    char* area = E.Block + Align8(static_cast<std::size_t>(E.RunCap) * E.Size);
    const uint64_t blocks = BufferBlocks(E.Room - static_cast<std::size_t>(area - E.Block));
    RunCursor c;
    bool ok = OpenRun(c, area + E.Carry, blocks, static_cast<uint64_t>(run) * BlocksOf(E.RunCap),
                      records);
    for (; ok && c.Cur != nullptr; ok = Step(c)) {
      const int64_t at = int64_t{PositionOf(c.Cur)} - first;
      if (at >= 0 && at < records) {
        std::memcpy(E.Block + static_cast<std::size_t>(at) * E.Size, RecordOf(c.Cur), E.Size);
      }
    }
    if (!ok) {
      return false;
    }
    E.UndoRun = run;
  }
  std::memcpy(record, E.Block + static_cast<std::size_t>(pos - first) * E.Size, E.Size);
  return true;
}

}  // namespace sortrun
