// The record sort engine under SortList. Records of one fixed size arrive one
// by one through the caller's input procedure (PutRecord), are sorted by the
// caller's comparison and go back through the caller's output procedure
// (GetRecord until NoMoreRecords). The records are kept in one arena block
// sized from the largest free block and ordered as small (key piece, record
// index) pairs beside them; when they do not all fit, sorted runs of them go
// to the work file "SOWRK.$$$" (128-byte blocks) in the current directory
// and are merged on the way out. Records that compare equal keep their input
// order. One sort runs at a time; the comparison must not start another.
#pragma once

#include <cstddef>
#include <cstdint>

using SortInputProc = void (*)();                             // calls PutRecord per record
using SortLessFunc = bool (*)(const void* a, const void* b);  // true when a comes before b
using SortOutputProc = void (*)();                            // calls GetRecord until NoMoreRecords

// The longest key text the engine reads of a record.
inline constexpr std::size_t kSortKeyMax = 64;
// A record's key text (ascending): its first kSortKeyMax bytes written to
// out; returns the whole text's length.
using SortKeyFunc = std::size_t (*)(const void* record, char* out);
// The key texts that the comparison orders records by, when the caller has
// them: the engine then orders by the texts' bytes (descending: the other
// way round) and asks the comparison only about keys longer than it reads.
struct SortKeys {
  SortKeyFunc Key = nullptr;
  bool Ascending = true;
};

// Runs a whole sort and returns its result code (kSortDone or a failure code
// of Sort.hpp; 8 for a record size of 1 or less). The output procedure runs
// only when input and sorting succeeded. When a work-file transfer fails
// part-way through the output, the output procedure is run once more and
// GetRecord then hands back, for the records already handed back, the
// records that came in at those places, so that the caller's buffers get
// their old contents back. The work file is gone when this returns.
[[nodiscard]] int SortEngine(uint32_t recordSize, SortInputProc input, SortLessFunc less,
                             SortOutputProc output, const SortKeys& keys = {});

// Takes one record (recordSize bytes); does nothing once the sort has failed.
void PutRecord(const void* record);
// Fills the buffer with the next record in sorted order. Does nothing once
// the sort has failed or every record has been handed back.
void GetRecord(void* record);
// True when every record has been handed back or the sort has failed.
[[nodiscard]] bool NoMoreRecords();

// How much memory the engine takes for a given largest free block: SlotCount
// pages of BlocksPerPage 128-byte blocks, and room for two records beside.
struct SortPlan {
  int32_t SlotCount = 0;       // page buffers in memory, at least 3
  int32_t BlocksPerPage = 0;   // page size in 128-byte blocks
  int32_t RecordsPerPage = 0;  // whole records per page
};
// The memory plan for a free block of maxAvail bytes, or false when it
// leaves no room for three pages of one record each.
[[nodiscard]] bool PlanSortBuffers(std::size_t maxAvail, uint32_t recordSize, SortPlan& plan);

// The sort's test seams, set by tests only.
struct SortSeamsState {
  // When 0 or more, the first work-file transfer of the output made after
  // that many records have been handed back fails once, as a failing disk
  // would. -1 (the default) injects nothing.
  int32_t SortFaultAfter = -1;
  // When above 0, the most records sorted in memory at once (a run of the
  // work file), so that a small list spills into many runs. 0 (the default)
  // lets the free memory decide.
  int32_t SortRunLimit = 0;
};
extern SortSeamsState SortSeams;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline int32_t& SortFaultAfter = SortSeams.SortFaultAfter;
inline int32_t& SortRunLimit = SortSeams.SortRunLimit;
