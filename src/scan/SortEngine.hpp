// The record sort engine under SortList. Records of one fixed size arrive one
// by one through the caller's input procedure (PutRecord), are sorted by the
// caller's comparison and go back through the caller's output procedure
// (GetRecord). They are kept in one arena block sized from the largest free
// block; when they do not all fit, sorted runs of them go to the work file
// "SOWRK.$$$" (128-byte blocks) in the current directory and are merged on
// the way out. Records that compare equal keep their input order. One sort
// runs at a time; the comparison must not start another.
#pragma once

#include <cstddef>
#include <cstdint>

struct ListNode;

// The longest key text the engine reads of a node.
inline constexpr std::size_t kSortKeyMax = 64;
// A node's key text (ascending): its first kSortKeyMax bytes written to out;
// returns the whole text's length.
using SortKeyFunc = std::size_t (*)(const ListNode* node, char* out);
// True when node a comes before node b by their whole keys, in the sort's
// direction.
using SortNodeLess = bool (*)(const ListNode* a, const ListNode* b);
// What SortNodes orders a list by.
struct SortBy {
  SortKeyFunc Key = nullptr;
  SortNodeLess Less = nullptr;
  bool Ascending = true;
};

// Orders the list head..tail by its nodes' key texts, compared byte by byte
// (descending: the other way round), equal keys in their list order, and
// links the nodes in that order: head and tail are the new ends; no payload
// moves. Its only memory is 16 bytes per node, given back before it returns.
// Returns kSortDone, or kSortNoMemory with the list as it was when that
// does not fit into the largest free block.
[[nodiscard]] int SortNodes(ListNode*& head, ListNode*& tail, const SortBy& by);

using SortInputProc = void (*)();                             // calls PutRecord per record
using SortLessFunc = bool (*)(const void* a, const void* b);  // true when a comes before b
using SortOutputProc = void (*)();                            // calls GetRecord until NoMoreRecords
// A record's key prefix: the first 20 bytes of its key text, zero padded,
// read as big-endian numbers and inverted for a descending order. A record
// whose prefix is smaller comes first.
struct SortKeyPrefix {
  uint64_t High = 0;  // bytes 0-7
  uint64_t Low = 0;   // bytes 8-15
  uint32_t Tail = 0;  // bytes 16-19
};
// Fills in a record's key prefix; true when it holds the whole key text (at
// most 20 bytes, not ending in a zero byte), so that two records whose
// prefixes are equal and both whole have equal keys.
using SortPrefixFunc = bool (*)(const void* record, SortKeyPrefix& key);

// Runs a whole sort and returns its result code (kSortDone or a failure code
// of Sort.hpp). The output procedure runs only when input and sorting
// succeeded. When a work-file transfer fails part-way through the output,
// the output procedure is run once more over the records already handed
// back, and GetRecord then hands back the records that came in at those
// places, so that the caller's buffers get their old contents back. The work
// file is gone when this returns. With a prefix function, records are
// ordered by their key prefixes first and by the comparison only between
// equal prefixes that do not hold the whole key.
[[nodiscard]] int SortEngine(uint32_t recordSize, SortInputProc input, SortLessFunc less,
                             SortOutputProc output, SortPrefixFunc prefix = nullptr);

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
  // When 0 or more, the first work-file page transfer made after that many
  // records have been handed back fails once, as a failing disk would. -1
  // (the default) injects nothing.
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
