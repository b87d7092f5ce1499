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
  bool ClearScreen = false;    // clear the screen before the lines
  bool Refusal = false;        // a parameter was refused (not a text asked for)
  bool StandardError = false;  // the lines go to standard error in every mode
};

// The usage text of /?, one line each.
const std::vector<std::string>& UsageLines();
// The text of --help and -h: the usage text, then what the program takes
// beyond it on Linux (a directory, ISO dates, --print, the environment).
const std::vector<std::string>& HelpLines();

// Sets Output from --print / --print0 among the parameters (the last one
// given counts), before anything is written: with either, the banner and
// the messages stay off standard output.
void TakeOutputOption(const std::vector<std::string>& params);

// Sets every setting to its start-up default: flags off, SortOrder 1,
// CompareDate today, patterns and CurDir empty, ReturnName empty.
void SetDefaultSettings();

// Parses the parameters (without the program's name) into the settings and
// completes CurDir, CurPattern, PatternList and RemainingPatterns; the
// outcome says whether and how the program ends instead.
[[nodiscard]] ParseOutcome ParseParameters(const std::vector<std::string>& params);
