// A screen scenario: the program's command line, environment, fixture set-up
// and keys, and what it must show. Read from a .scn file (see README.md).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/Keys.hpp"

namespace scn {

using support::Key;

struct Scenario {
  std::string Path;                // the .scn file
  std::vector<std::string> Args;   // after the program's name
  std::vector<std::string> Env;    // NAME=VALUE
  std::string Cwd;                 // start directory below the fixture ("" = its root)
  bool AsNobody = false;           // the program runs as the ordinary user nobody
  long FileSizeLimit = -1;         // RLIMIT_FSIZE of the program in bytes; -1 = none set
  std::vector<std::string> Setup;  // shell lines run in the fixture
  std::vector<Key> Keys;
  std::vector<std::string> KeyLines;  // the keys: lines as written, for {ROOT}
  std::vector<std::string> Screen;    // 25 rows of 80 cells (UTF-8), "?" matches any cell
  std::string AttrLegend;             // the legend line after "attrs:"
  std::vector<std::string> Attrs;     // 25 rows of 80 legend characters
  bool HasExit = false;
  int Exit = 0;
  bool HasStdout = false;
  std::vector<std::string> Stdout;  // expected lines of standard output
  std::vector<std::string> Check;   // shell lines run in the fixture after the run; must succeed
};

// Reads a scenario; false with a message naming the line when it is malformed.
[[nodiscard]] bool ReadScenario(const std::string& path, Scenario& out, std::string& error);

// The one attribute legend of every scenario: the character of a colour
// attribute ("." for 07, "#" for 70, a letter per colour on black: c cyan,
// C light cyan, Y yellow, W white, ...), 0 for an attribute it leaves open.
char LegendChar(int attr);
// Characters for attributes the fixed legend leaves open, taken in order.
inline constexpr const char* kOpenLegendChars = "0123456789";
// The legend "c=hex c=hex ..." as a map from character to attribute.
std::map<char, int> ParseLegend(const std::string& text);
// "" when every entry of a legend is the fixed legend's, or what is wrong.
std::string CheckLegend(const std::string& text);

// Splits a command line on blanks; a word may be put in double quotes.
std::vector<std::string> SplitArgs(const std::string& text);

// Today's date as MM-DD-YY (local time, which the runner sets to UTC).
std::string Today();
// The line with {TODAY} replaced.
std::string Expand(const std::string& line);
// The keys of a scenario with {ROOT} in its keys: lines typed as the
// fixture's host path (the same for every other key).
std::vector<Key> KeysFor(const Scenario& s, const std::string& root);

// Number of screen cells a UTF-8 text takes (a wide character two).
std::size_t Glyphs(const std::string& text);
// The cells of a UTF-8 text, one string each: a character with its
// combining marks, and "" for the right half of a wide character.
std::vector<std::string> SplitGlyphs(const std::string& text);

}  // namespace scn
