// The sort engine's state and its work-file side (SortRuns.cpp): sorted runs
// of the nodes' work records written to the work file and merged back in
// key order. Shared by SortEngine.cpp and SortRuns.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Dos.hpp"
#include "scan/SortEngine.hpp"
#include "scan/SortPairs.hpp"

namespace sortrun {

inline constexpr uint32_t kBlockSize = 128;  // bytes per work-file block

// One node in the work file: the first piece of its key text (as in its
// pair), the node and its place in the list. Four fill a block.
struct WorkRecord {
  uint64_t Hi;
  uint32_t Lo;
  uint32_t Ref;
  uint32_t Place;
  uint32_t Unused[3];
};
static_assert(sizeof(WorkRecord) == 32 && kBlockSize % sizeof(WorkRecord) == 0);
inline constexpr std::size_t kPerBlock = kBlockSize / sizeof(WorkRecord);

// Where one run lies in the work file and how far the merge has read it.
struct RunCursor {
  const WorkRecord* Cur = nullptr;  // the next record, nullptr when the run is done
  const WorkRecord* End = nullptr;  // end of what was read into the buffer
  WorkRecord* Buf = nullptr;        // its read buffer
  uint64_t Blocks = 0;              // blocks the buffer holds
  uint64_t NextBlock = 0;           // next block of the run to read
  uint64_t Left = 0;                // records of the run not yet read
};

// Runs laid one after another in the work file from block First, each
// starting on a block: Count runs of Length records (the last may be shorter).
struct RunLevel {
  uint64_t First = 0;
  int64_t Length = 0;
  int64_t Count = 0;
};

// The engine's state while a sort runs.
struct EngineState {
  sortpair::Order Order;       // what the nodes are ordered by
  char* Block = nullptr;       // the arena block: pairs and a write buffer, then the merge's parts
  std::size_t BlockBytes = 0;  // its size
  std::size_t Room = 0;        // bytes of it the sort uses
  sortpair::Pair* Pairs = nullptr;
  int32_t RunCap = 0;        // pairs sorted in memory at once (a run)
  int32_t InBlock = 0;       // pairs in the block
  int64_t Count = 0;         // nodes taken from the list
  char* WriteBuf = nullptr;  // after the pairs: the runs' write buffer
  std::size_t WriteBytes = 0;
  bool WorkOpen = false;
  dos::File Work;
  uint64_t FileEnd = 0;          // blocks written to the work file
  int64_t Runs = 0;              // runs written from the list
  RunLevel Merged;               // the runs the output merges
  RunCursor* Cursors = nullptr;  // one per run being merged
  int32_t* Tree = nullptr;       // tournament tree over the cursors: Tree[1] is the next
  int32_t Leaves = 0;            // leaves of the tree (a power of two)
  int64_t Placed = 0;            // nodes put in their new places (by the merge, then the linking)
  bool Outputting = false;       // the output (the last merge and the linking) is running
  int SortError = 0;
};

extern EngineState E;

// Runs one merge can take in `bytes` of the block.
int64_t FanIn(std::size_t bytes);
// Sorts the pairs in the block and writes them to the work file as the next
// run, creating the file first. False with E.SortError set.
bool SpillRun();
// After the list, with runs written: writes the last one and merges runs in
// groups until one merge can take them all. False with E.SortError set.
bool FinishRuns();
// The last merge: links the nodes in key order (head and tail the new
// ends). On a failure the list is as it was and E.SortError is set.
void MergeAndLink(ListNode*& head, ListNode*& tail);

}  // namespace sortrun
