// test_scenarios FILE.scn: runs one screen scenario and compares what the
// program showed with what the file expects; prints the differences and
// exits 1 on a mismatch. With AGELIST_SCN_UPDATE=1 it prints the actual
// screen in .scn syntax instead (a help to write a scenario, to be checked
// by eye, never accepted blindly), attributes in the fixed legend; with
// AGELIST_SCN_UPDATE=legend it rewrites the file's attrs: section in the
// fixed legend, every check kept.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runner.hpp"
#include "Scenario.hpp"

namespace {

// Runs one scenario and checks up to four parts of its outcome: characters, colour attributes,
// exit and standard output. The main function loads the scenario, lets scn::Run produce an
// outcome, and hands both to comparison functions that print their own differences and return
// whether they matched. Two other modes branch off: one prints the outcome as scenario text after
// the run, the other rewrites the legend of the scenario file without running anything. Both take
// their attribute characters from FixedNames, so they label attributes alike. Screen and attribute
// code assumes a grid of 25 rows by 80 columns.
constexpr int kRows = 25;
constexpr int kCols = 80;

// A "?" in the expected row accepts whatever glyph stands at that position, but still takes up
// one: "a?c" matches "abc" and not "ac". The loop stops at the shorter row, so the length test at
// the end is what rejects a missing or extra glyph.
bool CellsMatch(const std::string& want, const std::string& got) {
  const std::vector<std::string> w = scn::SplitGlyphs(want);
  const std::vector<std::string> g = scn::SplitGlyphs(got);
  for (std::size_t i = 0; i < w.size() && i < g.size(); ++i) {
    if (w[i] != "?" && w[i] != g[i]) {
      return false;
    }
  }
  return w.size() == g.size();
}

// Both sides must hold at least 25 rows, as they are indexed without a check; main skips the call
// when the scenario has no screen. The first pass only decides; on a mismatch the second prints
// all rows, so that a differing one is seen in context.
bool CompareScreen(const scn::Scenario& s, const std::vector<std::string>& got) {
  bool same = true;
  for (int r = 0; r < kRows; ++r) {
    same = same && CellsMatch(s.Screen[r], got[r]);
  }
  if (same) {
    return true;
  }
  std::printf("screen differs (expected | actual, '*' marks a differing row):\n");
  for (int r = 0; r < kRows; ++r) {
    const bool ok = CellsMatch(s.Screen[r], got[r]);
    std::printf("%c%2d |%s| |%s|\n", ok ? ' ' : '*', r + 1, s.Screen[r].c_str(), got[r].c_str());
  }
  return false;
}

// The video buffer holds two bytes per cell, the attribute in the second: row 1, column 2 (from 0)
// is at (80 + 2) * 2 + 1 = 165. A cell whose expected character is not in the legend is not
// checked.
bool CompareAttrs(const scn::Scenario& s, const uint8_t* video) {
  const std::map<char, int> legend = scn::ParseLegend(s.AttrLegend);
  std::map<int, char> names;
  for (auto [ch, attr] : legend) {
    // emplace keeps the first entry, so if two legend characters share an attribute, the lower one
    // shows it in the actual row.
    names.emplace(attr, ch);
  }
  bool same = true;
  for (int r = 0; r < kRows; ++r) {
    std::string actual;
    std::string runs;
    auto attrAt = [&](int c) { return static_cast<int>(video[(r * kCols + c) * 2 + 1]); };
    auto wrong = [&](int c) {
      const auto want = legend.find(s.Attrs[r][c]);
      return want != legend.end() && want->second != attrAt(c);
    };
    for (int c = 0; c < kCols; ++c) {
      const auto named = names.find(attrAt(c));
      actual += named != names.end() ? named->second : '?';
    }
    for (int c = 0; c < kCols; ++c) {
      if (!wrong(c)) {
        continue;
      }
      // Neighbouring wrong cells are joined while both the actual attribute and the expected
      // character stay the same. Wrong cells 4 to 6 (from 0) are thus reported once, as "cols
      // 5-7", and the scan resumes at 7.
      int last = c;
      while (last + 1 < kCols && wrong(last + 1) && attrAt(last + 1) == attrAt(c) &&
             s.Attrs[r][last + 1] == s.Attrs[r][c]) {
        ++last;
      }
      char run[64];
      std::snprintf(run, sizeof run, " cols %d-%d: %02X, expected %02X;", c + 1, last + 1,
                    attrAt(c), legend.at(s.Attrs[r][c]));
      runs += run;
      c = last;
    }
    if (!runs.empty()) {
      if (same) {
        std::printf(
            "attributes differ (expected, then actual with '?' for attributes not in "
            "the legend):\n");
      }
      same = false;
      std::printf("%2d |%s|\n   |%s|\n  %s\n", r + 1, s.Attrs[r].c_str(), actual.c_str(),
                  runs.c_str());
    }
  }
  return same;
}

// Splits at newlines; a last line without one still counts. Blank lines are kept inside the text
// and dropped at its end: "a\n\nb\n\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  return lines;
}

bool CompareStdout(const scn::Scenario& s, const std::string& text) {
  std::vector<std::string> want;
  for (const std::string& line : s.Stdout) {
    want.push_back(scn::Expand(line));
  }
  const std::vector<std::string> got = Lines(text);
  if (want == got) {
    return true;
  }
  std::printf("standard output differs:\n--- expected\n");
  for (const std::string& l : want) {
    std::printf("  %s\n", l.c_str());
  }
  std::printf("--- actual\n");
  for (const std::string& l : got) {
    std::printf("  %s\n", l.c_str());
  }
  return false;
}

// The characters of the fixed legend for these attributes; those it leaves
// open get the open characters in the order of their values.
std::map<int, char> FixedNames(const std::set<int>& attrs) {
  std::map<int, char> names;
  std::size_t open = 0;
  for (int a : attrs) {
    const char fixed = scn::LegendChar(a);
    // Zero means that the fixed legend has no character for this attribute.
    if (fixed != 0) {
      names[a] = fixed;
    } else if (scn::kOpenLegendChars[open] != 0) {
      // The list of open characters ends with a zero. Once it is used up, further attributes get
      // no name, and PrintUpdate shows their cells as "?".
      names[a] = scn::kOpenLegendChars[open++];
    }
  }
  return names;
}

// The actual outcome in .scn syntax, with the fixed legend.
void PrintUpdate(const scn::Outcome& o) {
  std::printf("screen:\n");
  for (const std::string& row : o.Rows) {
    std::printf("|%s|\n", row.c_str());
  }
  std::set<int> seen;
  for (int i = 0; i < kRows * kCols; ++i) {
    seen.insert(o.Video[i * 2 + 1]);
  }
  const std::map<int, char> names = FixedNames(seen);
  std::string rows;
  for (int r = 0; r < kRows; ++r) {
    rows += '|';
    for (int c = 0; c < kCols; ++c) {
      const auto named = names.find(o.Video[(r * kCols + c) * 2 + 1]);
      rows += named != names.end() ? named->second : '?';
    }
    rows += "|\n";
  }
  std::printf("attrs:");
  for (auto [attr, ch] : names) {
    std::printf(" %c=%02X", ch, attr);
  }
  std::printf("\n%s", rows.c_str());
  if (o.Ended) {
    std::printf("exit: %d\n", o.ExitCode);
  }
  std::printf("stdout:\n");
  for (const std::string& l : Lines(o.Stdout)) {
    std::printf("  %s\n", l.c_str());
  }
}

// Rewrites the attrs: section of a scenario file with the fixed legend: each
// cell the old legend named gets its attribute's fixed character, any other
// cell stays unchecked ("-"). 0, or 2 with a message.
int RelabelAttrs(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // A file that cannot be opened fails without reaching its end, so this test stops the function
  // before the file is truncated below.
  if (!in.eof()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 2;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("attrs:", 0) != 0) {
      continue;
    }
    const std::map<char, int> old = scn::ParseLegend(lines[i].substr(6));
    std::set<int> attrs;
    for (auto [ch, attr] : old) {
      attrs.insert(attr);
    }
    const std::map<int, char> names = FixedNames(attrs);
    std::string legend = "attrs:";
    for (auto [attr, ch] : names) {
      char entry[8];
      std::snprintf(entry, sizeof entry, " %c=%02X", ch, attr);
      legend += entry;
    }
    lines[i] = legend;
    // At most the 25 lines after the legend are touched, and of these only the ones that begin
    // with "|". The last "|" closes the row, so an earlier one counts as a cell.
    for (std::size_t r = i + 1; r <= i + kRows && r < lines.size(); ++r) {
      std::string& row = lines[r];
      const std::size_t end = row.find_last_of('|');
      for (std::size_t c = 1; row[0] == '|' && c < end; ++c) {
        const auto was = old.find(row[c]);
        row[c] = was != old.end() ? names.at(was->second) : '-';
      }
    }
  }
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) {
    out << line << '\n';
  }
  return out ? 0 : 2;
}

}  // namespace

// Returns 0 for a match or a finished update, 1 when a check fails or the program could not be
// run, and 2 for wrong usage, an unreadable scenario or a failed rewrite.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: test_scenarios FILE.scn\n");
    return 2;
  }
  setenv("TZ", "UTC", 1);
  const char* update = std::getenv("AGELIST_SCN_UPDATE");
  if (update != nullptr && std::string(update) == "legend") {
    return RelabelAttrs(argv[1]);
  }
  scn::Scenario s;
  std::string error;
  if (!scn::ReadScenario(argv[1], s, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const scn::Outcome o = scn::Run(s);
  if (!o.Ran) {
    std::printf("%s: %s\n", argv[1], o.Error.c_str());
    std::printf("stderr of the program:\n%s", o.Stderr.c_str());
    return 1;
  }
  if (update != nullptr && std::string(update) == "1") {
    PrintUpdate(o);
    return 0;
  }
  // Each comparison stands before "&& ok", so it runs and prints its differences even when an
  // earlier one has failed. Sections the scenario leaves out are not checked.
  bool ok = true;
  if (!s.Screen.empty()) {
    ok = CompareScreen(s, o.Rows) && ok;
  }
  if (!s.Attrs.empty()) {
    ok = CompareAttrs(s, o.Video) && ok;
  }
  if (s.HasExit && !o.Ended) {
    std::printf("expected the program to end with %d; it waits for a key\n", s.Exit);
    ok = false;
  } else if (s.HasExit && o.ExitCode != s.Exit) {
    std::printf("exit code %d, expected %d\n", o.ExitCode, s.Exit);
    ok = false;
  }
  // A flag and not an empty list decides here, so a scenario can demand that nothing is printed.
  if (s.HasStdout) {
    ok = CompareStdout(s, o.Stdout) && ok;
  }
  if (!o.CheckFailure.empty()) {
    std::printf("the check lines failed:\n%s", o.CheckFailure.c_str());
    ok = false;
  }
  if (!ok && !o.Stderr.empty()) {
    std::printf("stderr of the program:\n%s", o.Stderr.c_str());
  }
  return ok ? 0 : 1;
}
