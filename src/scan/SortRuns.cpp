// The sort engine's work-file side. Each time the block is full of records,
// their pairs are sorted and the records written to the work file in that
// order as one run of work records (a piece of each record's key, its input
// position and the record). After the input the runs are merged: each gets
// a read buffer in the block and a tournament tree over the runs' next
// records picks the one that comes first, deciding by the piece, then (for
// pieces that do not hold the whole key) by the comparison, then by the
// input position, so that equal keys keep their input order as they do in
// memory. When there are more runs than the block has buffers for, groups
// of them are merged first into longer runs written after them in the file.
// The last merge runs as GetRecord asks for records.
#include "scan/SortRuns.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "scan/Sort.hpp"

namespace sortrun {

namespace {

constexpr const char* kWorkName = "SOWRK.$$$";
constexpr std::size_t kSlack = 64;  // alignment between the parts of the block
constexpr std::size_t kPerRun = 2 * (sizeof(RunCursor) + 2 * sizeof(int32_t));  // cursors, tree

std::size_t Align8(std::size_t n) {
  return (n + 7) & ~std::size_t{7};
}

uint64_t BlocksOf(int64_t records) {
  return (static_cast<uint64_t>(records) * E.Stride + kBlockSize - 1) / kBlockSize;
}

std::size_t DownToUnit(std::size_t bytes) {
  return bytes / E.Unit * E.Unit;
}

bool InjectedFault() {
  if (!E.Outputting || SortFaultAfter < 0 || E.Returned < SortFaultAfter) {
    return false;
  }
  SortFaultAfter = -1;
  return true;
}

// Moves whole blocks between memory and the work file; false with SortError
// set when not all of them went through.
bool Transfer(void* buf, uint64_t block, uint64_t blocks, bool write) {
  uint32_t done = 0;
  dos::Seek(E.Work, block);
  bool ok = dos::DosError() == 0 && !InjectedFault();
  if (ok && write) {
    dos::BlockWrite(E.Work, buf, static_cast<uint32_t>(blocks), done);
  } else if (ok) {
    dos::BlockRead(E.Work, buf, static_cast<uint32_t>(blocks), done);
  }
  ok = dos::DosError() == 0 && ok && done == blocks;
  if (!ok && E.SortError == kSortDone) {
    E.SortError = write ? kSortWriteFailed : kSortReadFailed;
  }
  return ok;
}

// Collects work records and writes them Cap bytes (whole units) at a time,
// from block Next on.
struct Writer {
  char* Buf;
  std::size_t Cap;
  std::size_t Used;
  uint64_t Next;
  // Room for the next work record, written out first when the buffer is full.
  char* Slot() {
    if (Used == Cap) {
      if (!Transfer(Buf, Next, Cap / kBlockSize, true)) {
        return nullptr;
      }
      Next += Cap / kBlockSize;
      Used = 0;
    }
    char* at = Buf + Used;
    Used += E.Stride;
    return at;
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

bool OpenWorkFile() {
  dos::Assign(E.Work, kWorkName);
  dos::RewriteTemp(E.Work, kBlockSize);
  if (dos::DosError() != 0) {
    return false;
  }
  E.WorkOpen = true;
  return true;
}

// Writes the records of a settled run of pairs of one first piece as work
// records.
bool PutRecords(void* with, const sortpair::Pair* a, std::size_t n, uint64_t hi, uint32_t lo) {
  auto& out = *static_cast<Writer*>(with);
  const auto runBase = static_cast<uint32_t>(E.Count - E.InBlock);
  for (std::size_t i = 0; i < n; ++i) {
    char* slot = out.Slot();
    if (slot == nullptr) {
      return false;
    }
    const WorkHead head{hi, lo, runBase + a[i].Ref};
    std::memcpy(slot, &head, sizeof head);
    std::memcpy(slot + sizeof head, E.Order.Records.RecordOf(a[i].Ref), E.Size);
    std::memset(slot + sizeof head + E.Size, 0, E.Stride - sizeof head - E.Size);
  }
  return true;
}

// ---- Merging ---------------------------------------------------------------

// Reads the run's next blocks into its buffer.
bool Refill(RunCursor& c) {
  if (c.Left == 0) {
    c.Cur = nullptr;
    return true;
  }
  const uint64_t blocks = std::min<uint64_t>(c.Blocks, BlocksOf(static_cast<int64_t>(c.Left)));
  if (!Transfer(c.Buf, c.NextBlock, blocks, false)) {
    c.Cur = nullptr;
    return false;
  }
  const uint64_t got = std::min<uint64_t>(blocks * kBlockSize / E.Stride, c.Left);
  c.NextBlock += blocks;
  c.Left -= got;
  c.Cur = c.Buf;
  c.End = c.Buf + got * E.Stride;
  return true;
}

// Past the record at Cur: the next one of the run, read when needed.
bool Step(RunCursor& c) {
  c.Cur += E.Stride;
  return c.Cur < c.End || Refill(c);
}

// Equal pieces: a finished run comes last, then the comparison (unless the
// pieces hold the whole keys) and the input position decide.
int32_t PickTied(int32_t a, int32_t b) {
  const RunCursor& x = E.Cursors[a];
  const RunCursor& y = E.Cursors[b];
  if (x.Cur == nullptr || y.Cur == nullptr) {
    return x.Cur == nullptr ? b : a;
  }
  const unsigned length = (x.Head().Lo ^ static_cast<uint32_t>(E.Order.Flip)) & 0xFF;
  if (length >= sortpair::kPairPiece) {
    const char* rx = x.Cur + sizeof(WorkHead);
    const char* ry = y.Cur + sizeof(WorkHead);
    if (E.Order.Less(rx, ry)) {
      return a;
    }
    if (E.Order.Less(ry, rx)) {
      return b;
    }
  }
  return x.Head().Place < y.Head().Place ? a : b;
}

// The run of a and b whose next record comes first.
int32_t Pick(int32_t a, int32_t b) {
  const RunCursor& x = E.Cursors[a];
  const RunCursor& y = E.Cursors[b];
  if (x.Cur != nullptr && y.Cur != nullptr) {
    const WorkHead& hx = x.Head();
    const WorkHead& hy = y.Head();
    if (hx.Hi != hy.Hi) {
      return hx.Hi < hy.Hi ? a : b;
    }
    if (hx.Lo != hy.Lo) {
      return hx.Lo < hy.Lo ? a : b;
    }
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
      DownToUnit(static_cast<std::size_t>(E.Block + bytes - p) / static_cast<std::size_t>(count));
  for (int32_t i = 0; i < E.Leaves; ++i) {
    new (&E.Cursors[i]) RunCursor{};
    E.Tree[E.Leaves + i] = i;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int64_t run = first + i;
    RunCursor& c = E.Cursors[i];
    c.Buf = p + static_cast<std::size_t>(i) * per;
    c.Blocks = per / kBlockSize;
    c.NextBlock = level.First + static_cast<uint64_t>(run) * BlocksOf(level.Length);
    c.Left = static_cast<uint64_t>(std::min<int64_t>(level.Length, E.Count - run * level.Length));
    if (!Refill(c)) {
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
  std::size_t outCap = std::max(E.Unit, DownToUnit(E.Room / 8));
  if (FanIn(E.Room - outCap) < 2) {
    outCap = E.Unit;
  }
  const int64_t fanIn = std::min(FanIn(E.Room - outCap), level.Count);
  const RunLevel next{E.FileEnd, level.Length * fanIn, (level.Count + fanIn - 1) / fanIn};
  for (int64_t group = 0; group < next.Count; ++group) {
    const int64_t first = group * fanIn;
    const auto count = static_cast<int32_t>(std::min(fanIn, level.Count - first));
    if (!SetUpMerge(level, first, count, E.Room - outCap)) {
      return false;
    }
    Writer out{E.Block + E.Room - outCap, outCap, 0, E.FileEnd};
    for (int32_t w; (w = Winner()) >= 0;) {
      char* slot = out.Slot();
      if (slot == nullptr) {
        return false;
      }
      std::memcpy(slot, E.Cursors[w].Cur, E.Stride);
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

}  // namespace

EngineState E;

int64_t FanIn(std::size_t bytes) {
  const std::size_t perRun = E.Unit + kPerRun;
  return bytes < kSlack ? 0 : static_cast<int64_t>((bytes - kSlack) / perRun);
}

bool SpillRun() {
  if (!E.WorkOpen && !OpenWorkFile()) {
    E.SortError = kSortCreateFailed;
    return false;
  }
  Writer out{E.WriteBuf, E.WriteBytes, 0, E.FileEnd};
  if (!sortpair::SortPairs(E.Pairs, static_cast<std::size_t>(E.InBlock), E.Order, PutRecords,
                           &out)) {
    return false;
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
    E.SortError = kSortReadFailed;  // the runs hold fewer records than were taken
    return false;
  }
  std::memcpy(record, E.Cursors[w].Cur + sizeof(WorkHead), E.Size);
  ++E.Returned;
  return Advance(w);
}

bool OriginalRecord(int64_t pos, void* record) {
  const int64_t run = pos / E.RunCap;
  const int64_t runBase = run * E.RunCap;
  if (E.UndoRun != run) {
    // The run's records go back to their input places in the block; its
    // work records are read through the write buffer, past the records.
    E.UndoRun = -1;
    uint64_t block = static_cast<uint64_t>(run) * BlocksOf(E.RunCap);
    const int64_t total = std::min<int64_t>(E.RunCap, E.Count - runBase);
    const std::size_t perBuf = E.WriteBytes / E.Stride;
    for (int64_t done = 0; done < total;) {
      const auto n = static_cast<int64_t>(
          std::min<std::size_t>(perBuf, static_cast<std::size_t>(total - done)));
      const uint64_t blocks = BlocksOf(n);
      if (!Transfer(E.WriteBuf, block, blocks, false)) {
        return false;
      }
      block += blocks;
      for (int64_t i = 0; i < n; ++i) {
        const char* w = E.WriteBuf + static_cast<std::size_t>(i) * E.Stride;
        WorkHead head;
        std::memcpy(&head, w, sizeof head);
        const int64_t at = static_cast<int64_t>(head.Place) - runBase;
        if (at < 0 || at >= total) {
          E.SortError = kSortReadFailed;
          return false;
        }
        std::memcpy(E.Records + static_cast<std::size_t>(at) * E.Size, w + sizeof head, E.Size);
      }
      done += n;
    }
    E.UndoRun = run;
  }
  std::memcpy(record, E.Records + static_cast<std::size_t>(pos - runBase) * E.Size, E.Size);
  return true;
}

}  // namespace sortrun
