// The sort engine's state and its work-file side (SortRuns.cpp): sorted runs
// of records written to the work file and merged back in key order. Shared
// by SortEngine.cpp and SortRuns.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Dos.hpp"
#include "scan/SortEngine.hpp"

namespace sortrun {

inline constexpr uint32_t kBlockSize = 128;  // bytes per work-file block

// Set in Keyed::Place when the prefix does not hold the whole key.
inline constexpr uint32_t kPartial = 0x80000000u;

// One record's key prefix and place.
struct Keyed {
  uint64_t High, Low;  // the key prefix
  uint32_t Tail;
  uint32_t Place;  // the record's place in the block, and kPartial
  int32_t At() const { return static_cast<int32_t>(Place & ~kPartial); }
};

// Where one run lies in the work file and how far the merge has read it.
struct RunCursor {
  char* Buf = nullptr;     // its read buffer (E.Carry bytes before it take a record's start)
  char* Cur = nullptr;     // the next record in the buffer, nullptr when the run is done
  char* End = nullptr;     // end of what was read into the buffer
  uint64_t NextBlock = 0;  // next block of the run to read
  uint64_t Left = 0;       // bytes of the run not yet read
  uint64_t Blocks = 0;     // blocks the buffer holds
  Keyed Head{};            // prefix of the record at Cur; Place: its input position
};

// Runs laid one after another in the work file from block First, each
// starting on a block: Count runs of Length records (the last may be shorter).
struct RunLevel {
  uint64_t First = 0;
  int64_t Length = 0;
  int64_t Count = 0;
};

// The engine's state. A record in the work file (Stride bytes) is its
// Keyed (prefix, and input position with kPartial), the record and zero
// padding. Transfers are of whole blocks; where records do not fit blocks
// exactly, a record may lie across two blocks, and each read buffer has room
// before it for the start of one.
struct EngineState {
  uint32_t Size = 0;       // bytes per record
  std::size_t Stride = 0;  // bytes per record in the work file
  std::size_t Unit = 0;    // the fewest whole blocks that hold a record
  std::size_t Carry = 0;   // room before a read buffer for a record's start
  std::size_t Spill = 0;   // room after a write buffer for a record's end
  char* Block = nullptr;   // the arena block: records and buffers, then one record's room
  std::size_t BlockBytes = 0;
  std::size_t Room = 0;  // bytes of the block before that record's room
  char* Temp = nullptr;  // one record's room
  SortLessFunc Less = nullptr;
  SortPrefixFunc Prefix = nullptr;
  int32_t RunCap = 0;     // records sorted in memory at once (a run)
  int32_t BlockCap = 0;   // records the block holds with no room for anything else
  Keyed* Keys = nullptr;  // room for a run's prefixes, after the records
  char* WriteBuf = nullptr;
  std::size_t WriteBytes = 0;
  bool CanMerge = false;    // the block is large enough to merge runs
  bool NoWorkFile = false;  // the work file could not be made: the records must fit
  int32_t InBlock = 0;      // records in the block
  int32_t RecordCount = 0;
  const Keyed* Order = nullptr;  // the order of records sorted in memory; nullptr: block order
  std::size_t OrderBytes = 0;    // its own arena block's size, 0 when in the block
  uint64_t FileEnd = 0;          // blocks written to the work file
  int64_t Runs = 0;              // runs written from the input
  RunLevel Merged;               // the runs the output merges
  RunCursor* Cursors = nullptr;  // one per run being merged
  int32_t* Tree = nullptr;       // tournament tree over the cursors: Tree[1] is the next
  int32_t Leaves = 0;            // leaves of the tree (a power of two)
  int64_t UndoRun = -1;          // the input run held in the block while undoing
  int32_t ReturnPos = 0;         // next record GetRecord hands back
  int32_t ReturnEnd = 0;         // GetRecord stops here
  bool Outputting = false;
  bool Undoing = false;
  bool WorkOpen = false;
  dos::File Work;
  int SortError = 0;
};

extern EngineState E;

// Sorts the prefixes of the block's first count records (equal keys in
// block order) into keys.
void SortKeys(int32_t count, Keyed* keys);
// Fixes the buffers of the block for records of E.Size; false when the block
// cannot hold even one record.
bool LayOut();
// Sorts the records in the block and writes them to the work file as the
// next run, creating the file first; on a failure to create it, sets
// E.NoWorkFile and writes nothing. False with E.SortError set on a failed write.
bool SpillRun();
// After the input, with runs written: writes the last one and merges runs in
// groups until one merge can take them all. False with E.SortError set.
bool FinishRuns();
// Fills the read buffers for the output's merge. False with E.SortError set.
bool StartMerge();
// Copies the next record of the merge to record. False with E.SortError set.
bool NextMerged(void* record);
// Copies the record that came in at input position pos to record, reading
// its run back into the block. False with E.SortError set.
bool OriginalRecord(int32_t pos, void* record);

}  // namespace sortrun
