// The settings parsed from the command line and read by the whole program.
// Written by the start-up and by the list screen's toggles only.
#pragma once

#include <cstdint>
#include <string>

extern std::string CurDir;             // the directory listed, full path ending in "\"
extern std::string CurPattern;         // the pattern being read
extern std::string PatternList;        // all patterns separated by ";"; empty for one
extern std::string RemainingPatterns;  // working copy of PatternList
extern std::string CompareDate;        // MM-DD-YY (or MM-DD), today by default
extern int CompareCentury;             // century of CompareDate's year (19, 20, 21, ...);
                                       // 0: by its two digits, 80-99 19xx, 00-79 20xx
extern bool OnOrAfter;                 // "-": keep entries on or after CompareDate
extern bool SubdirsMode;               // /S: list and enter subdirectories
extern bool VerifyMode;                // /V: keep subdirectories whose tree matches
extern bool FindOnReturn;              // /F: bar on the directory just left
extern bool SortOnLoad;                // /O: sort each loaded list
extern char SortKey;                   // N, E, S, T or D
extern uint8_t SortOrder;              // sort direction (1 ascending)
extern std::string ReturnName;         // directory just left when moving up
// The long-name view: the list, the picker and the prompts show and take the
// host names (AGELIST_NAMES=long at start-up, Ctrl-N on the list screen);
// false is the DOS view of 8.3 names.
extern bool LongNames;

// Where the list goes: the list screen, or written to standard output for
// another program (--print: one path a line; --print0: each ended by NUL).
enum class ListOutput : uint8_t { kScreen, kLines, kNul };
extern ListOutput Output;

inline constexpr const char* kVersion = "2.26";
