// The date-filtered scan: the date rule on the list just read, the /V tree
// check of subdirectories, the "." and ".." completion, and the reload of the
// list when the directory shown changes (from the /V cache or from disk).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr const char* kNoEntriesOnOrAfter = "There are no Entries On or After ";
inline constexpr const char* kNoEntriesPriorTo = "There are no Entries Prior to or On ";
inline constexpr const char* kSearching = "Searching ";

// The compare key of a date text: century and year digits, then the whole
// text (so MM-DD-YY texts compare by year, month, day); a text shorter than
// seven characters is its own key, and a blank date sorts below every dated one.
// The century is the one given (1-99: an entry's DirEntry::Year / 100, or
// CompareCentury), otherwise 19 for the years 80-99 and 20 for 00-79.
std::string DateKey(std::string_view date, int century = 0);
// DateKey written into out, which has room for date.size() + kDateKeyExtra
// characters; returns the key's length.
inline constexpr std::size_t kDateKeyExtra = 4;
std::size_t DateKeyTo(std::string_view date, char* out, int century = 0);

// Keeps the entries of the main list that pass the date rule (and, with /V,
// the subdirectories whose tree matches), adds "." and ".." where needed,
// counts them, sorts with /O and caches the list with /V. Ends the program
// with the "There are no Entries ..." line when nothing is left.
void FilterByDate();
// True when the tree at dir (a path ending in "\") holds an entry that
// matches a pattern and the date rule, or when dir is too long to search.
// Never follows a symbolic link to a directory and never enters a directory
// already on its own path.
[[nodiscard]] bool VerifySearch(const std::string& dir);
// Rebuilds the (empty) main list for CurDir: a copy of the cached list when
// there is one (DirCursor then points at it), otherwise read from disk
// (DirCursor nil).
void ReloadList();
// Reads CurDir once per pattern, from CurPattern on, into the main list.
void ReadPatterns();
// Sorts the main list by the key letter in SortOrder's direction; a failed
// sort leaves the list as it was, shown unsorted.
void SortMainList(char keyLetter);
