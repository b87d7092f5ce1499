// The records every part of the program shares: one found entry as the
// fixed-width texts the screen, printer, search and sort work on, and one
// cached directory of the /V directory cache.
#pragma once

#include <cstdint>

#include "core/List.hpp"
#include "core/ShortString.hpp"

// One file or directory found by the scan, also the record of the sort work
// file. The texts are what every part shows and compares; Year keeps the
// century that the two-digit DateText cannot tell.
struct DirEntry {
  ShortStr<12> Name;     // base padded to 8, blank, extension padded to 3
  ShortStr<8> SizeText;  // right-aligned size, "********", or "   <DIR>"
  ShortStr<8> DateText;  // MM-DD-YY, or eight blanks
  ShortStr<8> TimeText;  // " HH:MMa" / " HH:MMp", or eight blanks
  uint8_t Attr;          // DOS attribute bits
  bool Marked;           // marked by the user
  uint16_t Year;         // the entry's year (1980-2107); 0 when DateText is blank
};
static_assert(sizeof(DirEntry) == 44);

// One directory whose filtered list is kept in the cache.
struct DirNode {
  uint8_t Depth;        // backslashes in Path
  ShortStr<255> Path;   // full path ending in a backslash
  int32_t SavedCount;   // entries kept for this directory
  ListNode* SavedHead;  // first node of the saved DirEntry list
  ListNode* SavedTail;  // last node of that list
};

inline constexpr std::size_t kEntrySize = sizeof(DirEntry);
inline constexpr std::size_t kDirNodeSize = sizeof(DirNode);
