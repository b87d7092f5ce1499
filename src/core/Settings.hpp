// The settings parsed from the command line and read by the whole program.
// Written by the start-up and by the list screen's toggles only.
#pragma once

#include <cstdint>
#include <string>

// Where the list goes: the list screen, or written to standard output for
// another program (--print: one path a line; --print0: each ended by NUL).
enum class ListOutput : uint8_t { kScreen, kLines, kNul };

// The settings: the command line's results, the pattern walk and the list
// screen's toggles.
struct SettingsState {
  std::string CurDir;                       // the directory listed, full path ending in "\"
  std::string CurPattern;                   // the pattern being read
  std::string PatternList;                  // all patterns separated by ";"; empty for one
  std::string RemainingPatterns;            // working copy of PatternList
  std::string CompareDate;                  // MM-DD-YY (or MM-DD), today by default
  int CompareCentury = 0;                   // century of CompareDate's year (19, 20, 21, ...);
                                            // 0: by its two digits, 80-99 19xx, 00-79 20xx
  bool OnOrAfter = false;                   // "-": keep entries on or after CompareDate
  bool SubdirsMode = false;                 // /S: list and enter subdirectories
  bool VerifyMode = false;                  // /V: keep subdirectories whose tree matches
  bool FindOnReturn = false;                // /F: bar on the directory just left
  bool SortOnLoad = false;                  // /O: sort each loaded list
  char SortKey = 'N';                       // N, E, S, T or D
  uint8_t SortOrder = 1;                    // sort direction (1 ascending)
  bool LongNames = false;                   // the long-name view of host names (else 8.3)
  std::string ReturnName;                   // directory just left when moving up
  ListOutput Output = ListOutput::kScreen;  // the list screen, or the list on standard output
};
extern SettingsState Settings;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline std::string& CurDir = Settings.CurDir;
inline std::string& CurPattern = Settings.CurPattern;
inline std::string& PatternList = Settings.PatternList;
inline std::string& RemainingPatterns = Settings.RemainingPatterns;
inline std::string& CompareDate = Settings.CompareDate;
inline int& CompareCentury = Settings.CompareCentury;
inline bool& OnOrAfter = Settings.OnOrAfter;
inline bool& SubdirsMode = Settings.SubdirsMode;
inline bool& VerifyMode = Settings.VerifyMode;
inline bool& FindOnReturn = Settings.FindOnReturn;
inline bool& SortOnLoad = Settings.SortOnLoad;
inline char& SortKey = Settings.SortKey;
inline uint8_t& SortOrder = Settings.SortOrder;
// The long-name view: the list, the picker and the prompts show and take the
// host names (AGELIST_NAMES=long at start-up, Ctrl-N on the list screen);
// false is the DOS view of 8.3 names.
inline bool& LongNames = Settings.LongNames;
inline std::string& ReturnName = Settings.ReturnName;
inline ListOutput& Output = Settings.Output;

// The changes made after start-up, each by its one writer here.
// SetCurDir lists dir from now on and remembers returnName, the directory
// just left, for the bar to find again ("" when none).
void SetCurDir(std::string dir, std::string returnName);
// CurDir without its closing "\" (not a root's), as the shell's directory.
void TrimCurDir();
// ReturnName, left empty.
[[nodiscard]] std::string TakeReturnName();
// The list screen's toggles.
void ToggleFindOnReturn();
void ToggleLongNames();
void ToggleSortOrder();
// /V has nothing to do when every entry matches ("*.*"): turned off then.
void SettleVerifyMode();

// Pattern walking: FirstPattern puts RemainingPatterns back to PatternList
// and CurPattern on its first item; NextPattern moves CurPattern to the next
// item and returns false when none is left.
void FirstPattern();
[[nodiscard]] bool NextPattern();

inline constexpr const char* kVersion = "2.26";
