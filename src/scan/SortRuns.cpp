// The sort engine's work-file side. Each time the block is full of pairs,
// they are sorted and written to the work file as one run of work records
// (a longer piece of each node's key, the node and its place in the list).
// After the list the runs are merged: each gets a read buffer in the block
// and a tournament tree over the runs' next records picks the one that
// comes first, deciding by the piece, then (for pieces that do not hold the
// whole key) by the whole comparison, then by the place, so that equal keys
// keep their list order as they do in memory. When there are more runs than
// the block has buffers for, groups of them are merged first into longer
// runs written after them in the file.
//
// The last merge gives each node its new back link and writes the nodes'
// order to the work file behind the runs; the forward links keep the old
// order until the merge is through, so a failure part-way puts the list back
// as it was from them. Then the order is read back and the forward links
// follow it; should that read fail, they are made from the back links.
#include "scan/SortRuns.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/List.hpp"
#include "scan/Sort.hpp"

namespace sortrun {

namespace {

constexpr const char* kWorkName = "SOWRK.$$$";
constexpr std::size_t kSlack = 64;  // alignment between the parts of the block
constexpr std::size_t kPerRun = 2 * (sizeof(RunCursor) + 2 * sizeof(int32_t));  // cursors, tree
constexpr std::size_t kRefsPerBlock = kBlockSize / sizeof(uint32_t);

std::size_t Align8(std::size_t n) {
  return (n + 7) & ~std::size_t{7};
}

uint64_t BlocksOf(int64_t records) {
  return (static_cast<uint64_t>(records) + kPerBlock - 1) / kPerBlock;
}

bool InjectedFault() {
  if (!E.Outputting || SortFaultAfter < 0 || E.Placed < SortFaultAfter) {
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
  if (!ok) {
    E.SortError = write ? kSortWriteFailed : kSortReadFailed;
  }
  return ok;
}

// Collects fixed-size items for the work file and writes them Cap bytes
// (whole blocks) at a time, from block Next on.
template <typename Item>
struct Writer {
  char* Buf;
  std::size_t Cap;
  std::size_t Used;
  uint64_t Next;
  bool Put(const Item& item) {
    if (Used == Cap) {
      if (!Transfer(Buf, Next, Cap / kBlockSize, true)) {
        return false;
      }
      Next += Cap / kBlockSize;
      Used = 0;
    }
    std::memcpy(Buf + Used, &item, sizeof item);
    Used += sizeof item;
    return true;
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

// Writes a settled run of pairs of one first piece as work records.
bool PutRecords(void* with, const sortpair::Pair* a, std::size_t n, uint64_t hi, uint32_t lo) {
  auto& out = *static_cast<Writer<WorkRecord>*>(with);
  for (std::size_t i = 0; i < n; ++i) {
    const WorkRecord r{hi, lo, a[i].Ref, E.Order.PlaceOf(a[i].Ref), {}};
    if (!out.Put(r)) {
      return false;
    }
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
  const uint64_t got = std::min<uint64_t>(blocks * kPerBlock, c.Left);
  c.NextBlock += blocks;
  c.Left -= got;
  c.Cur = c.Buf;
  c.End = c.Buf + got;
  return true;
}

// Past the record at Cur: the next one of the run, read when needed.
bool Step(RunCursor& c) {
  ++c.Cur;
  return c.Cur < c.End || Refill(c);
}

// Equal pieces: a finished run comes last, then the comparison (unless the
// pieces hold the whole keys) and the place decide.
int32_t PickTied(int32_t a, int32_t b) {
  const WorkRecord* x = E.Cursors[a].Cur;
  const WorkRecord* y = E.Cursors[b].Cur;
  if (x == nullptr || y == nullptr) {
    return x == nullptr ? b : a;
  }
  const unsigned length = (x->Lo ^ static_cast<uint32_t>(E.Order.Flip)) & 0xFF;
  if (length >= sortpair::kPairPiece) {
    const ListNode* nx = E.Order.Nodes.NodeOf(x->Ref);
    const ListNode* ny = E.Order.Nodes.NodeOf(y->Ref);
    if (E.Order.Less(nx, ny)) {
      return a;
    }
    if (E.Order.Less(ny, nx)) {
      return b;
    }
  }
  return x->Place < y->Place ? a : b;
}

// The run of a and b whose next record comes first.
int32_t Pick(int32_t a, int32_t b) {
  const WorkRecord* x = E.Cursors[a].Cur;
  const WorkRecord* y = E.Cursors[b].Cur;
  if (x != nullptr && y != nullptr && (x->Hi != y->Hi || x->Lo != y->Lo)) {
    return x->Hi != y->Hi ? (x->Hi < y->Hi ? a : b) : (x->Lo < y->Lo ? a : b);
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
  const std::size_t per = static_cast<std::size_t>(E.Block + bytes - p) /
                          static_cast<std::size_t>(count) / kBlockSize * kBlockSize;
  for (int32_t i = 0; i < E.Leaves; ++i) {
    new (&E.Cursors[i]) RunCursor{};
    E.Tree[E.Leaves + i] = i;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int64_t run = first + i;
    RunCursor& c = E.Cursors[i];
    c.Buf = reinterpret_cast<WorkRecord*>(p + static_cast<std::size_t>(i) * per);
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
  std::size_t outCap = std::max<std::size_t>(kBlockSize, E.Room / 8 / kBlockSize * kBlockSize);
  if (FanIn(E.Room - outCap) < 2) {
    outCap = kBlockSize;
  }
  const int64_t fanIn = std::min(FanIn(E.Room - outCap), level.Count);
  const RunLevel next{E.FileEnd, level.Length * fanIn, (level.Count + fanIn - 1) / fanIn};
  for (int64_t group = 0; group < next.Count; ++group) {
    const int64_t first = group * fanIn;
    const auto count = static_cast<int32_t>(std::min(fanIn, level.Count - first));
    if (!SetUpMerge(level, first, count, E.Room - outCap)) {
      return false;
    }
    Writer<WorkRecord> out{E.Block + E.Room - outCap, outCap, 0, E.FileEnd};
    for (int32_t w; (w = Winner()) >= 0;) {
      if (!out.Put(*E.Cursors[w].Cur) || !Advance(w)) {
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

// Each node's back link made again from the forward links.
void LinkBack(ListNode* head) {
  ListNode* prev = nullptr;
  for (ListNode* n = head; n != nullptr; n = n->Next) {
    n->Prev = prev;
    prev = n;
  }
}

// The forward links of the new order from the order written at block
// first: false when a read failed part-way.
bool LinkForward(uint64_t first, int64_t count) {
  auto* refs = reinterpret_cast<uint32_t*>(E.Block);
  const uint64_t bufBlocks = E.Room / kBlockSize;
  ListNode* prev = nullptr;
  for (int64_t done = 0; done < count;) {
    const auto want = static_cast<uint64_t>(count - done);
    const uint64_t blocks = std::min(bufBlocks, (want + kRefsPerBlock - 1) / kRefsPerBlock);
    if (!Transfer(refs, first, blocks, false)) {
      return false;
    }
    first += blocks;
    const int64_t got = static_cast<int64_t>(std::min<uint64_t>(blocks * kRefsPerBlock, want));
    for (int64_t i = 0; i < got; ++i) {
      ListNode* node = E.Order.Nodes.NodeOf(refs[i]);
      if (prev != nullptr) {
        prev->Next = node;
      }
      prev = node;
      ++E.Placed;
    }
    done += got;
  }
  return true;
}

}  // namespace

EngineState E;

int64_t FanIn(std::size_t bytes) {
  const std::size_t perRun = kBlockSize + kPerRun;
  return bytes < kSlack ? 0 : static_cast<int64_t>((bytes - kSlack) / perRun);
}

bool SpillRun() {
  if (!E.WorkOpen && !OpenWorkFile()) {
    E.SortError = kSortCreateFailed;
    return false;
  }
  Writer<WorkRecord> out{E.WriteBuf, E.WriteBytes, 0, E.FileEnd};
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
  while (level.Count > FanIn(E.Room - kBlockSize)) {  // a block is kept for the order
    if (!MergePass(level)) {
      return false;
    }
  }
  E.Merged = level;
  return true;
}

void MergeAndLink(ListNode*& head, ListNode*& tail) {
  // The order goes out through a buffer at the end of the block, the rest
  // reading the runs.
  std::size_t outCap = std::max<std::size_t>(kBlockSize, E.Room / 8 / kBlockSize * kBlockSize);
  while (outCap > kBlockSize && FanIn(E.Room - outCap) < E.Merged.Count) {
    outCap = std::max<std::size_t>(kBlockSize, outCap / 2 / kBlockSize * kBlockSize);
  }
  E.Outputting = true;
  E.Placed = 0;
  const uint64_t orderAt = E.FileEnd;
  Writer<uint32_t> order{E.Block + E.Room - outCap, outCap, 0, orderAt};
  ListNode* first = nullptr;
  ListNode* last = nullptr;
  bool ok = SetUpMerge(E.Merged, 0, static_cast<int32_t>(E.Merged.Count), E.Room - outCap);
  for (int32_t w; ok && (w = Winner()) >= 0;) {
    const WorkRecord& r = *E.Cursors[w].Cur;
    ListNode* node = E.Order.Nodes.NodeOf(r.Ref);
    node->Prev = last;
    first = first == nullptr ? node : first;
    last = node;
    ++E.Placed;
    ok = order.Put(r.Ref) && Advance(w);
  }
  ok = ok && E.Placed == E.Count && order.Flush();
  if (!ok) {
    if (E.SortError == kSortDone) {
      E.SortError = kSortReadFailed;
    }
    LinkBack(head);  // the forward links still hold the old order
    E.Outputting = false;
    return;
  }
  if (!LinkForward(orderAt, E.Count)) {
    // Every node has its new back link: the forward links are made from them.
    for (ListNode* n = last; n->Prev != nullptr; n = n->Prev) {
      n->Prev->Next = n;
    }
    E.SortError = kSortDone;
  }
  last->Next = nullptr;
  head = first;
  tail = last;
  E.Outputting = false;
}

}  // namespace sortrun
