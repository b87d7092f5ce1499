// test_scenarios FILE.scn: runs one screen scenario and compares what the
// program showed with what the file expects; prints the differences and
// exits 1 on a mismatch. With AGELIST_SCN_UPDATE=1 it prints the actual
// screen in .scn syntax instead (a help to write a scenario, to be checked
// by eye, never accepted blindly).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Cp437.hpp"
#include "Runner.hpp"
#include "Scenario.hpp"

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

std::vector<std::string> ScreenRows(const uint8_t* video) {
  std::vector<std::string> rows;
  for (int r = 0; r < kRows; ++r) {
    std::string row;
    for (int c = 0; c < kCols; ++c) {
      cp437::AppendUtf8(row, cp437::kToUnicode[video[(r * kCols + c) * 2]]);
    }
    rows.push_back(row);
  }
  return rows;
}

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

// The legend "c=hex c=hex ..." as a map from character to attribute.
std::map<char, int> Legend(const std::string& text) {
  std::map<char, int> legend;
  for (std::size_t i = 0; i + 3 < text.size() + 1; ++i) {
    if (i + 2 < text.size() && text[i + 1] == '=' && (i == 0 || text[i - 1] == ' ')) {
      legend[text[i]] = static_cast<int>(std::strtol(text.c_str() + i + 2, nullptr, 16));
    }
  }
  return legend;
}

bool CompareAttrs(const scn::Scenario& s, const uint8_t* video) {
  const std::map<char, int> legend = Legend(s.AttrLegend);
  std::map<int, char> names;
  for (auto [ch, attr] : legend) {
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

// The actual outcome in .scn syntax, with a legend made for its attributes.
void PrintUpdate(const scn::Outcome& o) {
  std::printf("screen:\n");
  for (const std::string& row : ScreenRows(o.Video)) {
    std::printf("|%s|\n", row.c_str());
  }
  std::map<int, char> names;
  const std::string pool = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string rows;
  for (int r = 0; r < kRows; ++r) {
    rows += '|';
    for (int c = 0; c < kCols; ++c) {
      const int a = o.Video[(r * kCols + c) * 2 + 1];
      if (names.count(a) == 0 && names.size() < pool.size()) {
        names[a] = pool[names.size()];
      }
      rows += names.count(a) ? names[a] : '?';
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: test_scenarios FILE.scn\n");
    return 2;
  }
  setenv("TZ", "UTC", 1);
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
  const char* update = std::getenv("AGELIST_SCN_UPDATE");
  if (update != nullptr && std::string(update) == "1") {
    PrintUpdate(o);
    return 0;
  }
  bool ok = true;
  if (!s.Screen.empty()) {
    ok = CompareScreen(s, ScreenRows(o.Video)) && ok;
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
