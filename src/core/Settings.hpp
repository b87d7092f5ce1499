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
extern bool OnOrAfter;                 // "-": keep entries on or after CompareDate
extern bool SubdirsMode;               // /S: list and enter subdirectories
extern bool VerifyMode;                // /V: keep subdirectories whose tree matches
extern bool FindOnReturn;              // /F: bar on the directory just left
extern bool SortOnLoad;                // /O: sort each loaded list
extern char SortKey;                   // N, E, S, T or D
extern uint8_t SortOrder;              // sort direction (1 ascending)
extern std::string ReturnName;         // directory just left when moving up

inline constexpr const char* kVersion = "2.26";
