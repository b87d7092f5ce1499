// The sort engine's state and its work-file side (SortRuns.cpp): sorted runs
// of work records written to the work file and merged back in key order.
// Shared by SortEngine.cpp and SortRuns.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Dos.hpp"
#include "scan/SortEngine.hpp"
#include "scan/SortPairs.hpp"

namespace sortrun {

inline constexpr uint32_t kBlockSize = 128;  // bytes per work-file block

// The head of a work record: the first piece of the record's key (as in its
// pair) and its input position. The record itself follows it, then zero
// padding up to the stride (E.Stride bytes in all).
struct WorkHead {
  uint64_t Hi;
  uint32_t Lo;
  uint32_t Place;
};
static_assert(sizeof(WorkHead) == 16);

// Where one run lies in the work file and how far the merge has read it.
struct RunCursor {
  const char* Cur = nullptr;  // the next work record, nullptr when the run is done
  const char* End = nullptr;  // end of what was read into the buffer
  char* Buf = nullptr;        // its read buffer
  uint64_t Blocks = 0;        // blocks the buffer holds
  uint64_t NextBlock = 0;     // next block of the run to read
  uint64_t Left = 0;          // records of the run not yet read
  const WorkHead& Head() const { return *reinterpret_cast<const WorkHead*>(Cur); }
};

// Runs laid one after another in the work file from block First, each
// starting on a block: Count runs of Length records (the last may be shorter).
struct RunLevel {
  uint64_t First = 0;
  int64_t Length = 0;
  int64_t Count = 0;
};

// The engine's state while a sort runs. The block holds RunCap records in
// input order, then their pairs, then the runs' write buffer; the merges
// use the whole block.
struct EngineState {
  sortpair::Order Order;       // what the records are ordered by
  uint32_t Size = 0;           // bytes per record
  std::size_t Stride = 0;      // bytes per work record: a power of two or whole blocks
  std::size_t Unit = 0;        // bytes of the fewest whole blocks that hold whole work records
  char* Block = nullptr;       // the arena block
  std::size_t BlockBytes = 0;  // its size
  std::size_t Room = 0;        // bytes of it the sort uses
  char* Records = nullptr;     // the records taken, in input order
  sortpair::Pair* Pairs = nullptr;
  int32_t RunCap = 0;        // records sorted in memory at once (a run)
  int32_t InBlock = 0;       // records in the block
  int64_t Count = 0;         // records taken
  char* WriteBuf = nullptr;  // after the pairs: the runs' write buffer
  std::size_t WriteBytes = 0;
  bool CanSpill = false;  // the block can merge two runs: records that do not fit spill
  bool WorkOpen = false;
  dos::File Work;
  uint64_t FileEnd = 0;          // blocks written to the work file
  int64_t Runs = 0;              // runs written from the input
  RunLevel Merged;               // the runs the output merges
  RunCursor* Cursors = nullptr;  // one per run being merged
  int32_t* Tree = nullptr;       // tournament tree over the cursors: Tree[1] is the next
  int32_t Leaves = 0;            // leaves of the tree (a power of two)
  int64_t Returned = 0;          // records handed back by GetRecord
  int64_t ReturnEnd = 0;         // GetRecord stops here
  bool Outputting = false;       // the output procedure is running
  bool Undoing = false;          // GetRecord hands back the records as they came in
  int64_t UndoRun = -1;          // the input run whose records are in the block while undoing
  int SortError = 0;
};

extern EngineState E;

// Runs one merge can take in `bytes` of the block.
int64_t FanIn(std::size_t bytes);
// Sorts the records in the block and writes them to the work file as the
// next run, creating the file first. False with E.SortError set.
bool SpillRun();
// After the input, with runs written: writes the last one and merges runs in
// groups until one merge can take them all. False with E.SortError set.
bool FinishRuns();
// Sets up the output's merge of every run. False with E.SortError set.
bool StartMerge();
// Copies the next record of the output's merge to record. False with
// E.SortError set.
bool NextMerged(void* record);
// Copies the record that came in at input position pos to record, reading
// its run back into the block. False with E.SortError set.
bool OriginalRecord(int64_t pos, void* record);

}  // namespace sortrun
