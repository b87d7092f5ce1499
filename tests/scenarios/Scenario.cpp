// Reading .scn files: header lines (args, env, cwd, keys, exit), indented
// blocks (setup, check, stdout) and the 25-line screen and attribute pictures.
#include "Scenario.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/Screen.hpp"

namespace scn {

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) {
    return "";
  }
  // A trailing carriage return is dropped as well, so a header value read from a file with CRLF
  // line ends does not carry one.
  const std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// A header value without a trailing comment (a blank, "# ", then text).
std::string Value(const std::string& rest) {
  // Quotes are tracked here but left in place, because SplitArgs still needs them. So "a # b" c #
  // note gives "a # b" c, while x#y and #=70 stay whole: the # of a comment needs a blank or the
  // start before it and a space or the end after it.
  std::string v = rest;
  bool quoted = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && v[i] == '#' && (i == 0 || v[i - 1] == ' ' || v[i - 1] == '\t') &&
               (i + 1 == v.size() || v[i + 1] == ' ')) {
      v.resize(i);
      break;
    }
  }
  return Trim(v);
}

bool Indented(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// Named keys: <F1>.., <S-F1>.., <Up>, <C-Home>, <Enter>, ...
// Reads 25 picture rows "|...|" of 80 cells after line i.
bool ReadPicture(const std::vector<std::string>& lines, std::size_t& i,
                 std::vector<std::string>& rows, std::string& error) {
  for (int r = 0; r < kRows; ++r) {
    // i moves before each read, so it starts on the line after the header and stops on the last
    // picture row, which the loop in ReadScenario then steps past.
    if (++i >= lines.size()) {
      error = "the picture has fewer than 25 rows";
      return false;
    }
    // Expanding comes before the cells are counted: {TODAY} is 7 characters and the date is 8, so
    // a row holding it once is written 79 cells wide to come out at 80.
    const std::string line = Expand(lines[i]);
    const std::size_t end = line.find_last_not_of(" \t\r");
    // end == 0 is a lone bar, which would otherwise pass as both the left and the right border.
    if (line.empty() || line[0] != '|' || end == 0 || line[end] != '|') {
      error = "line " + std::to_string(i + 1) + ": a picture row is |80 cells|";
      return false;
    }
    std::string cells = line.substr(1, end - 1);
    if (Glyphs(cells) != kCols) {
      error = "line " + std::to_string(i + 1) + ": " + std::to_string(Glyphs(cells)) +
              " cells instead of 80";
      return false;
    }
    rows.push_back(cells);
  }
  return true;
}

// Reads the indented lines after line i.
std::vector<std::string> ReadBlock(const std::vector<std::string>& lines, std::size_t& i) {
  std::vector<std::string> block;
  // Looks one line ahead, so i stays on the last line taken and the next header is left for
  // ReadScenario. Blank lines do not end a block, but those at its end are dropped below.
  while (i + 1 < lines.size() && (Indented(lines[i + 1]) || Trim(lines[i + 1]).empty())) {
    std::string line = lines[++i];
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // Takes off two spaces, or else a single blank, so deeper indentation survives: four spaces
    // before a word leave two.
    const std::size_t strip = line.compare(0, 2, "  ") == 0 ? 2 : (Indented(line) ? 1 : 0);
    block.push_back(line.substr(strip));
  }
  while (!block.empty() && Trim(block.back()).empty()) {
    block.pop_back();
  }
  return block;
}

}  // namespace

std::size_t Glyphs(const std::string& text) {
  return SplitGlyphs(text).size();
}

std::vector<std::string> SplitGlyphs(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const scr::Glyph g = scr::NextGlyph(text, at);
    out.push_back(text.substr(at, g.Bytes));
    // The empty entry keeps index and screen column equal: in a wide character followed by x, the
    // x is at index 2.
    if (g.Cells == 2) {
      out.emplace_back();  // the right half of a wide character
    }
    at += g.Bytes;
  }
  return out;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m-%d-%y", &tm);
  return buf;
}

std::string Expand(const std::string& line) {
  std::string out = line;
  for (std::size_t at; (at = out.find("{TODAY}")) != std::string::npos;) {
    out.replace(at, 7, Today());
  }
  return out;
}

std::vector<Key> KeysFor(const Scenario& s, const std::string& root) {
  std::vector<Key> keys;
  std::string error;
  // The lines are parsed again because in s.Keys {ROOT} has already been split into single keys.
  // ParseKeys appends, so several lines give one sequence in file order.
  for (std::string line : s.KeyLines) {
    for (std::size_t at; (at = line.find("{ROOT}")) != std::string::npos;) {
      line.replace(at, 6, root);
    }
    if (!support::ParseKeys(line, keys, error)) {
      return s.Keys;  // a root holding a quote: the keys as read
    }
  }
  return keys;
}

std::vector<std::string> SplitArgs(const std::string& text) {
  std::vector<std::string> args;
  std::string word;
  // Kept apart from word being empty, so that "" still gives an argument: a "b c" "" splits into
  // a, b c and an empty string. Quotes also join inside a word, x"y z" being one argument, and an
  // unclosed quote runs to the end of the text.
  bool inWord = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) {
        args.push_back(word);
      }
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) {
    args.push_back(word);
  }
  return args;
}

char LegendChar(int attr) {
  static const std::map<int, char> fixed = {
      {0x07, '.'}, {0x70, '#'}, {0x00, 'k'}, {0x01, 'b'}, {0x02, 'g'}, {0x03, 'c'},
      {0x04, 'r'}, {0x05, 'm'}, {0x06, 'n'}, {0x08, 'K'}, {0x09, 'B'}, {0x0A, 'G'},
      {0x0B, 'C'}, {0x0C, 'R'}, {0x0D, 'M'}, {0x0E, 'Y'}, {0x0F, 'W'}, {0x1E, '+'},
      {0x1F, '='}, {0x2F, '%'}, {0x7E, '*'}, {0x7F, '@'}, {0x4F, '!'}, {0x17, ':'}};
  const auto it = fixed.find(attr);
  return it != fixed.end() ? it->second : 0;
}

std::map<char, int> ParseLegend(const std::string& text) {
  std::map<char, int> legend;
  // The bound leaves at least one character after the equals sign. In #=70 .=07 the first entry
  // reads 0x70, as strtol stops at the blank. A character given twice keeps its last value.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i + 1] == '=' && (i == 0 || text[i - 1] == ' ')) {
      legend[text[i]] = static_cast<int>(std::strtol(text.c_str() + i + 2, nullptr, 16));
    }
  }
  return legend;
}

std::string CheckLegend(const std::string& text) {
  // The map is walked in character order, so of several wrong entries the one reported need not be
  // the first written. x=70 fails because 0x70 belongs to #, while 5=31 passes because 0x31 is not
  // in the fixed table and 5 is an open character.
  for (auto [ch, attr] : ParseLegend(text)) {
    const char fixed = LegendChar(attr);
    char want[8];
    std::snprintf(want, sizeof want, "%c=%02X", fixed, attr);
    char got[8];
    std::snprintf(got, sizeof got, "%c=%02X", ch, attr);
    if (fixed != 0 && fixed != ch) {
      return std::string("legend entry ") + got + " is " + want + " in the fixed legend";
    }
    if (fixed == 0 && std::string(kOpenLegendChars).find(ch) == std::string::npos) {
      return std::string("legend entry ") + got + ": an attribute outside the fixed legend takes " +
             "one of " + kOpenLegendChars;
    }
  }
  return "";
}

bool ReadScenario(const std::string& path, Scenario& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  // Clears whatever an earlier read left in out, since environment entries, keys and picture rows
  // are appended below.
  out = Scenario{};
  out.Path = path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Trim(line).empty() || line[0] == '#') {
      continue;
    }
    const std::size_t colon = line.find(':');
    // A line without a colon gets an empty word and so falls through to the unknown line error.
    const std::string word = colon == std::string::npos ? "" : line.substr(0, colon);
    const std::string raw = colon == std::string::npos ? "" : line.substr(colon + 1);
    const std::string rest = Value(raw);
    const std::string where = path + ":" + std::to_string(i + 1) + ": ";
    if (word == "args") {
      out.Args = SplitArgs(rest);
    } else if (word == "env") {
      if (rest.find('=') == std::string::npos) {
        error = where + "env wants NAME=VALUE";
        return false;
      }
      out.Env.push_back(rest);
    } else if (word == "cwd") {
      out.Cwd = rest;
    } else if (word == "fsize") {
      out.FileSizeLimit = std::atol(rest.c_str());
    } else if (word == "user") {
      if (rest != "nobody") {
        error = where + "the only user is nobody";
        return false;
      }
      out.AsNobody = true;
    } else if (word == "setup") {
      out.Setup = ReadBlock(lines, i);
    } else if (word == "keys") {
      // Parsed here so that a bad key is reported with its line. The text is kept too, because
      // KeysFor needs {ROOT} unsplit.
      if (!support::ParseKeys(rest, out.Keys, error)) {
        error = where + error;
        return false;
      }
      out.KeyLines.push_back(rest);
    } else if (word == "screen") {
      if (!ReadPicture(lines, i, out.Screen, error)) {
        error = path + ": screen: " + error;
        return false;
      }
    } else if (word == "attrs") {
      out.AttrLegend = Trim(raw);  // "#=70" is a legend entry, not a comment
      if (const std::string wrong = CheckLegend(out.AttrLegend); !wrong.empty()) {
        error = where + wrong + " (AGELIST_SCN_UPDATE=legend relabels the file)";
        return false;
      }
      if (!ReadPicture(lines, i, out.Attrs, error)) {
        error = path + ": attrs: " + error;
        return false;
      }
    } else if (word == "exit") {
      out.HasExit = true;
      out.Exit = std::atoi(rest.c_str());
    } else if (word == "check") {
      out.Check = ReadBlock(lines, i);
    } else if (word == "stdout") {
      // The flag records that the line was present even when its block is empty, which Stdout
      // alone could not show.
      out.HasStdout = true;
      out.Stdout = ReadBlock(lines, i);
    } else {
      error = where + "unknown line: " + line;
      return false;
    }
  }
  // At least one expectation is required. An empty stdout block counts through its flag, an empty
  // check block does not.
  if (out.Screen.empty() && out.Attrs.empty() && !out.HasExit && !out.HasStdout &&
      out.Check.empty()) {
    error = path + ": nothing is expected (no screen, attrs, exit, stdout or check)";
    return false;
  }
  return true;
}

}  // namespace scn
