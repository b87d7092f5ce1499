// Sorting the entry list by one of five keys, through the record sort
// engine, which sorts the entries' records in memory and, when they do not
// all fit, through the work file "SOWRK.$$$" in the current directory.
#pragma once

#include <cstdint>
#include <string>

#include "core/List.hpp"
#include "scan/SortEngine.hpp"

// Result codes of a sort (SortError).
inline constexpr int kSortDone = 0;           // the list was sorted
inline constexpr int kSortNoMemory = 3;       // not enough memory for the buffers
inline constexpr int kSortBadRecordSize = 8;  // a record size of 1 or less
inline constexpr int kSortTooMany = 9;        // more entries than a 32-bit count holds
inline constexpr int kSortWriteFailed = 10;   // writing to the work file failed
inline constexpr int kSortReadFailed = 11;    // reading the work file back failed
inline constexpr int kSortCreateFailed = 12;  // creating the work file failed

// Sorts the entry list from head by the key letter (N name, E extension,
// S size, T time, D date; upper- or lower-case), ascending when ascending
// is non-zero, equal keys in their list order. The nodes stay where they
// are, linked as they were; each receives the record that belongs at its
// place. Returns the sort's result code; on a failure the list is left as
// it was before the sort. A nil head does nothing and a key letter outside
// N, E, S, T, D leaves the list unsorted; both return kSortDone.
// In the long-name view the name and extension keys are the host names of
// the entries of dosDir (nullptr: CurDir, the main list's directory).
int SortList(ListNode* head, char keyLetter, uint8_t ascending,
             const std::string* dosDir = nullptr);

// The comparison SortList uses for a key letter and direction: true when
// entry a comes before entry b; nullptr for a letter outside N, E, S, T, D.
[[nodiscard]] SortLessFunc EntryLessFor(char keyLetter, uint8_t ascending);
// The key text SortList orders entries by (ascending) for a key letter,
// written to out (room for kSortKeyMax bytes); its whole length, 0 for a
// letter outside N, E, S, T, D. The longest DOS key is 20 bytes (a size
// and a name); a host name's key may be longer than what is written. The
// texts of the date and time parts are a few bytes each that order as the
// date and time texts do (see Sort.cpp).
class PackedEntry;
std::size_t EntryKeyText(const PackedEntry& e, char keyLetter, char* out);
