// The command line: the settings' defaults and the parser that turns the
// parameters into CurDir, the patterns, CompareDate and the switches.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kBanner = "AgeList - Version ";

// How parsing ended: ExitCode -1 means go on with the scan; otherwise the
// program prints Lines (each followed by a line end) and ends with ExitCode.
struct ParseOutcome {
  int ExitCode = -1;
  std::vector<std::string> Lines;
  bool ClearScreen = false;  // clear the screen before the lines
};

// The usage text of /?, one line each.
const std::vector<std::string>& UsageLines();

// Sets every setting to its start-up default: flags off, SortOrder 1,
// CompareDate today, patterns and CurDir empty, ReturnName empty.
void SetDefaultSettings();

// Parses the parameters (without the program's name) into the settings and
// completes CurDir, CurPattern, PatternList and RemainingPatterns; the
// outcome says whether and how the program ends instead.
[[nodiscard]] ParseOutcome ParseParameters(const std::vector<std::string>& params);
