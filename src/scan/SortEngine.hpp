// The node sort engine under SortList. It orders the nodes of a list by
// their key texts without moving a payload and links them in the new order.
// The nodes are ordered as (key piece, node) pairs in one arena block sized
// from the largest free block; when the pairs do not all fit, sorted runs of
// them go to the work file "SOWRK.$$$" (128-byte blocks) in the current
// directory and are merged on the way out. Nodes whose keys are equal keep
// their list order. One sort runs at a time; the comparison must not start
// another.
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
// moves. In memory it takes 16 bytes per node; a list whose pairs do not
// fit goes through the work file. Everything it takes is given back before
// it returns, the work file gone. Returns kSortDone or a failure code of
// Sort.hpp, with the list as it was.
[[nodiscard]] int SortNodes(ListNode*& head, ListNode*& tail, const SortBy& by);

using SortLessFunc = bool (*)(const void* a, const void* b);  // true when a comes before b

// How much memory the engine takes for a given largest free block: SlotCount
// pages of BlocksPerPage 128-byte blocks, and room for two work records
// beside.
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
  // that many nodes have been put in their new places fails once, as a
  // failing disk would: the last merge places every node once, and the
  // linking of the forward links after it once more (so the count runs on
  // past the list's length). -1 (the default) injects nothing.
  int32_t SortFaultAfter = -1;
  // When above 0, the most nodes sorted in memory at once (a run of the
  // work file), so that a small list spills into many runs. 0 (the default)
  // lets the free memory decide.
  int32_t SortRunLimit = 0;
};
extern SortSeamsState SortSeams;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline int32_t& SortFaultAfter = SortSeams.SortFaultAfter;
inline int32_t& SortRunLimit = SortSeams.SortRunLimit;
