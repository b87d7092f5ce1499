// The record sort engine under SortList. Records of one fixed size arrive one
// by one through the caller's input procedure (PutRecord), are sorted by the
// caller's comparison and go back through the caller's output procedure
// (GetRecord). They live in a virtual array of pages: page buffers in one
// arena block sized from the largest free block, and, once the buffers are
// full, the work file "SOWRK.$$$" (128-byte blocks) in the current directory.
// One sort runs at a time; the comparison must not start another.
#pragma once

#include <cstddef>
#include <cstdint>

using SortInputProc = void (*)();                             // calls PutRecord per record
using SortLessFunc = bool (*)(const void* a, const void* b);  // true when a comes before b
using SortOutputProc = void (*)();                            // calls GetRecord until NoMoreRecords
// The first 16 bytes of a record's key text as two big-endian numbers (zero
// padded; inverted for a descending order): a record whose key prefix is
// smaller comes first, and only equal prefixes need the comparison.
using SortPrefixFunc = void (*)(const void* record, uint64_t key[2]);

// Runs a whole sort and returns its result code (kSortDone or a failure code
// of Sort.hpp). The output procedure runs only when input and sorting
// succeeded. When a page transfer fails part-way through the output, the
// output procedure is run once more over the records already handed back;
// since GetRecord then exchanges, that second run gives every buffer back the
// content it had before the first. The work file is gone when this returns.
// With a prefix function, records that fit in memory are ordered by their key
// prefixes first (with the comparison for equal ones) when the arena has room
// for the prefixes, and by the comparison alone otherwise.
[[nodiscard]] int SortEngine(uint32_t recordSize, SortInputProc input, SortLessFunc less,
                             SortOutputProc output, SortPrefixFunc prefix = nullptr);

// Takes one record (recordSize bytes); does nothing once the sort has failed.
void PutRecord(const void* record);
// Fills the buffer with the next record in sorted order. While the work file
// is in use the buffer's old content takes the record's place, so that a
// failed output can be undone. Does nothing once the sort has failed or
// every record has been handed back.
void GetRecord(void* record);
// True when every record has been handed back or the sort has failed.
[[nodiscard]] bool NoMoreRecords();

// How the engine would lay out its buffers for a given largest free block.
struct SortPlan {
  int32_t SlotCount = 0;       // page buffers in memory, at least 3
  int32_t BlocksPerPage = 0;   // page size in 128-byte blocks
  int32_t RecordsPerPage = 0;  // whole records per page
};
// The buffer layout for a free block of maxAvail bytes, or false when it
// leaves no room for three pages of one record each.
[[nodiscard]] bool PlanSortBuffers(std::size_t maxAvail, uint32_t recordSize, SortPlan& plan);

// Test seam: when 0 or more, the first work-file page transfer made after
// that many records have been handed back fails once, as a failing disk
// would. -1 (the default) injects nothing.
extern int32_t SortFaultAfter;
