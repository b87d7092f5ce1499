// The command-line parser. Each parameter is a run of switches, "-", a date,
// a directory or a pattern; an absolute host path stands for its DOS form,
// a year-first date (2024-01-31) is a date too, a parameter that only begins
// like a date is a pattern, and one that begins with "--" is an option. The first directory or
// pattern fixes CurDir and every later one must name the same directory; patterns collect in
// RemainingPatterns separated by ";".
#include "core/CommandLine.hpp"

#include <cctype>

#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"

namespace {

constexpr const char* kMultipleDirs = "Multiple Subdirectories passed - ";
constexpr const char* kInvalidSwitch = "  Invalid Switch - /";
constexpr const char* kNoCurrentDir = "Current Directory Not Available - ";
constexpr const char* kInvalidDrive = "Invalid Drive - ";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') {
    path += '\\';
  }
  return path;
}

ParseOutcome End(int code, std::vector<std::string> lines) {
  return ParseOutcome{code, std::move(lines)};
}

// A parameter that cannot be taken: the program ends with the lines.
ParseOutcome Refuse(int code, std::vector<std::string> lines, bool clear = false) {
  ParseOutcome out{code, std::move(lines), clear};
  out.Refusal = true;
  return out;
}

ParseOutcome MultipleDirs(const std::string& other) {
  return Refuse(1, {"", kMultipleDirs + CurDir + "<>" + other, ""}, true);
}

// The working directory has no DOS form (deleted, too deep, an ancestor
// that cannot be searched): nothing relative to it can be listed, and no
// other directory may stand in for it.
ParseOutcome NoCurrentDir() {
  return Refuse(1, {kNoCurrentDir + dos::HostWorkingDir()});
}

// The working directory becomes the listed one; false when it has no DOS
// form (too long, deleted, not searchable).
bool TakeCurrentDir() {
  const std::string here = FullPath("");
  if (here.empty()) {
    return false;
  }
  CurDir = WithBackslash(here);
  return true;
}

bool NamesDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':';
}

// True when the path is taken from the current directory of its drive
// ("x", "..", "C:", "C:*.TXT", "C:..") and that directory has no DOS form:
// the working directory is the current drive's.
bool CurrentDirMissing(const std::string& path) {
  const bool named = NamesDrive(path);
  const std::size_t rest = named ? 2 : 0;
  if (rest < path.size() && (path[rest] == '\\' || path[rest] == '/')) {
    return false;
  }
  return FullPath(path.substr(0, rest)).empty();
}

ParseOutcome RefusedPath(const std::string& param, const std::string& path) {
  const std::string refusal = PathRefusal(param);
  if (CurrentDirMissing(path)) {
    return NoCurrentDir();
  }
  return Refuse(0, {refusal});
}

// A path on a drive that does not exist: "Invalid Drive - D:".
bool UnknownDrive(const std::string& path) {
  if (!NamesDrive(path)) {
    return false;
  }
  const char letter = Upper(path[0]);
  if (letter < 'A' || letter > 'Z') {
    return true;
  }
  (void)dos::GetDir(letter - 'A' + 1);
  return dos::DosError() == dos::kInvalidDrive;
}

// "/S/ON/V": each "/" and its letter; the first character that is not "/"
// ends the run and the rest is ignored.
ParseOutcome ParseSwitches(std::string text) {
  while (!text.empty() && text[0] == '/') {
    text.erase(0, 1);
    if (text.empty()) {
      break;
    }
    const char letter = Upper(text[0]);
    switch (letter) {
      case '?':
        // A script reading the list would take the usage for paths: there
        // it is a usage error, on standard error with a failing code.
        return Output == ListOutput::kScreen ? End(0, UsageLines()) : Refuse(0, UsageLines());
      case 'S':
        SubdirsMode = true;
        break;
      case 'F':
        FindOnReturn = true;
        break;
      case 'O':
        SortOnLoad = true;
        if (text.size() > 1) {
          SortKey = Upper(text[1]);
          text.erase(0, 1);
        }
        break;
      case 'V':
        VerifyMode = true;
        SubdirsMode = true;
        break;
      default:
        return Refuse(0, {kInvalidSwitch + std::string(1, letter) + text.substr(1)});
    }
    text.erase(0, 1);
  }
  return {};
}

std::size_t DigitRun(const std::string& s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && IsDigit(s[i])) {
    ++i;
  }
  return i - from;
}

// Month, separator, day, separator, year, taken apart from the left: the
// year is the last two characters left after the day; a four-digit year
// also gives CompareCentury, a two-digit one leaves it to those digits.
void ParseDate(const std::string& text) {
  std::size_t at = DigitRun(text, 0);
  CompareDate = Pad(text.substr(0, at), 2, true, '0');
  CompareDate += '-';
  at += 1;  // the separator
  const std::string rest = at < text.size() ? text.substr(at) : std::string();
  const std::size_t day = DigitRun(rest, 0);
  CompareDate += rest.substr(0, day);
  while (CompareDate.size() < 5) {
    CompareDate.insert(3, "0");
  }
  const std::string left = rest.substr(day);
  if (left.size() > 1) {
    CompareDate += '-';
    CompareDate += left.substr(left.size() - 2);
  }
  CompareCentury = left.size() == 5 ? std::stoi(left.substr(1, 2)) : 0;
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A year-first date, YYYY-MM-DD or YYYY/MM/DD with one separator twice, that
// names a real day: it becomes the compare date with its century.
bool ParseIsoDate(const std::string& text) {
  if (text.size() != 10 || DigitRun(text, 0) != 4 || (text[4] != '-' && text[4] != '/') ||
      text[7] != text[4] || DigitRun(text, 5) != 2 || DigitRun(text, 8) != 2) {
    return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  CompareDate = text.substr(5, 2) + "-" + text.substr(8, 2) + "-" + text.substr(2, 2);
  CompareCentury = year / 100;
  return true;
}

// Splits after the last ":" or backslash.
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t cut = path.find_last_of(":\\");
  dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  name = cut == std::string::npos ? path : path.substr(cut + 1);
}

ParseOutcome ParseDirectory(const std::string& param) {
  const std::string full = FullPath(CurPattern);
  if (full.empty()) {
    return RefusedPath(param, CurPattern);
  }
  const std::string dir = WithBackslash(full);
  if (dir.size() > kMaxText) {
    return Refuse(0, {kPathTooLong + param});
  }
  CurPattern.clear();
  if (CurDir.empty()) {
    CurDir = dir;
  } else if (dir != CurDir) {
    return MultipleDirs(dir);
  }
  return {};
}

ParseOutcome ParsePattern(const std::string& param) {
  const std::string given = CurPattern;
  std::string dir, name;
  if (CurDir.empty()) {
    CurPattern = FullPath(CurPattern);
  } else {
    SplitPath(CurPattern, dir, name);
    CurPattern = dir.empty() ? CurDir + UpperCase(name) : FullPath(CurPattern);
  }
  if (CurPattern.empty()) {
    return RefusedPath(param, given);
  }
  if (JustName(CurPattern).find('.') == std::string::npos) {
    CurPattern += ".*";
  }
  SplitPath(CurPattern, dir, name);
  if (CurDir.empty()) {
    CurDir = dir;
  } else if (dir != CurDir) {
    return MultipleDirs(dir);
  }
  if (!RemainingPatterns.empty()) {
    RemainingPatterns += ';';
  }
  RemainingPatterns += name;
  CurPattern.clear();
  return {};
}

// True for the date form: month and day of one or two digits (1-12, 1-31)
// and an optional year of two or four digits, separated by "-" or "/".
bool IsDateForm(const std::string& text) {
  int fields[3] = {0, 0, 0};
  std::size_t widths[3] = {0, 0, 0};
  std::size_t at = 0;
  int n = 0;
  for (; n < 3; ++n) {
    widths[n] = DigitRun(text, at);
    if (widths[n] == 0 || widths[n] > 4) {
      return false;
    }
    fields[n] = std::stoi(text.substr(at, widths[n]));
    at += widths[n];
    if (at == text.size() || n == 2 || (text[at] != '-' && text[at] != '/')) {
      break;
    }
    ++at;
  }
  return at == text.size() && n >= 1 && widths[0] <= 2 && widths[1] <= 2 &&
         (n == 1 || widths[2] == 2 || widths[2] == 4) && fields[0] >= 1 && fields[0] <= 12 &&
         fields[1] >= 1 && fields[1] <= 31;
}

// An option of the Linux kind: "--help", "-h", "--version", "--print",
// "--print0"; any other parameter beginning with "--" is refused.
bool ParseOption(const std::string& param, ParseOutcome& outcome) {
  if (param == "--help" || param == "-h") {
    outcome = End(0, HelpLines());
  } else if (param == "--version") {
    // On the screen's way the banner already named the program and its version.
    outcome = End(0, Output == ListOutput::kScreen
                         ? std::vector<std::string>{}
                         : std::vector<std::string>{kBanner + std::string(kVersion)});
  } else if (param == "--print" || param == "--print0") {
    outcome = {};  // taken before the banner
  } else if (param.compare(0, 2, "--") == 0) {
    outcome = Refuse(2, {"agelist: unknown option " + param, "Try 'agelist --help'."});
    outcome.StandardError = true;
  } else {
    return false;
  }
  return true;
}

ParseOutcome ParseOne(const std::string& param) {
  if (param.empty()) {
    return {};
  }
  ParseOutcome option;
  if (ParseOption(param, option)) {
    return option;
  }
  // An absolute host path ("/var/log", "/var/log/*.LOG") is that path;
  // anything else that begins with "/" is a run of switches.
  std::string hostForm = param[0] == '/' ? dos::DosFormOfHostPath(param) : std::string();
  if (param[0] == '/' && hostForm.empty()) {
    return ParseSwitches(param);
  }
  if (param == "-") {
    OnOrAfter = true;
    return {};
  }
  if (IsDigit(param[0]) && IsDateForm(param)) {
    ParseDate(param);
    return {};
  }
  if (IsDigit(param[0]) && ParseIsoDate(param)) {
    return {};
  }
  CurPattern = hostForm.empty() ? param : hostForm;
  for (char& c : CurPattern) {
    if (c == '/') {
      c = '\\';  // "/" is a path separator in what the user types
    }
  }
  if (UnknownDrive(CurPattern)) {
    return Refuse(0, {kInvalidDrive + std::string(1, Upper(CurPattern[0])) + ":"});
  }
  return IsDirectory(CurPattern) ? ParseDirectory(param) : ParsePattern(param);
}

// CurPattern the first pattern, PatternList all of them (empty for one),
// RemainingPatterns the working copy.
void SettlePatterns() {
  CurPattern = RemainingPatterns.empty() ? std::string("*.*") : RemainingPatterns;
  PatternList = CurPattern;
  const std::size_t semi = CurPattern.find(';');
  if (semi != std::string::npos) {
    CurPattern.resize(semi);
  }
  if (PatternList == CurPattern) {
    PatternList.clear();
  }
  RemainingPatterns = PatternList;
}

}  // namespace

const std::vector<std::string>& UsageLines() {
  static const std::vector<std::string> kLines = {
      "  Syntax - Agelist [Search Pattern] [Date] [-][/S][/O[N,E,S,T,D]][/V]",
      "    Search Pattern.  Default is *.*.",
      "    Date Pattern.    Default is Current Date.  ",
      "    -                Searches for files that are after or on the Date Pattern.",
      "    S                Include Subdirectories in list.",
      "    F (Used With S)  Find Directory in List upon return.",
      "    O                Sort Directory by [N]ame.",
      "                                       [E]xtension",
      "                                       [S]ize",
      "                                       [T]ime",
      "                                       [D]ate",
      "    V                Verify Sub-dirs Have Search Path.",
  };
  return kLines;
}

const std::vector<std::string>& HelpLines() {
  static const std::vector<std::string> kLines = [] {
    std::vector<std::string> lines = UsageLines();
    const char* const kMore[] = {
        "",
        "  On Linux also:",
        "    Linux names      AGELIST_NAMES=long agelist, or Ctrl-N on the list.",
        "    Directory        The directory to list: D:\\SRC, /var/log, ~/notes.",
        "    YYYY-MM-DD       A date with its year first (also YYYY/MM/DD).",
        "    --print          No screen: write the path of each entry listed, one a line",
        "                     (a newline in a name written as \\n, a backslash as \\\\).",
        "    --print0         As --print, each path ended by a NUL byte (xargs -0).",
        "                     Exit code 0 listed, 1 nothing matched, 2 an error.",
        "    -h, --help       This text.  --version  The version.",
        "  Environment:",
        "    AGELIST_MEMORY   Size of the memory pool (64K, 256M, 1G).",
        "    AGELIST_DRIVES   More drive letters: D=/mnt/usb;H=/home/ann.",
        "    AGELIST_PRINTER  The printer: |command, or a file appended to.",
        "    AGELIST_PRINTER_TIMEOUT  Seconds a printer may take nothing (10).",
        "    AGELIST_CD_FILE  File Alt-F10 writes the listed directory's path into.",
        "    AGELIST_TRASH    1: F5 moves files to the trash instead of erasing them.",
        "    AGELIST_NAMES    long: start in the long-name view; dos (or unset): 8.3.",
        "    COMSPEC          The command interpreter of Ctrl-D (else SHELL, /bin/sh).",
        "    NO_COLOR         Not empty: no colour, the screen as a monochrome one.",
        "  See agelist(1).",
    };
    lines.insert(lines.end(), std::begin(kMore), std::end(kMore));
    return lines;
  }();
  return kLines;
}

void TakeOutputOption(const std::vector<std::string>& params) {
  Output = ListOutput::kScreen;
  for (const std::string& param : params) {
    if (param == "--print") {
      Output = ListOutput::kLines;
    } else if (param == "--print0") {
      Output = ListOutput::kNul;
    }
  }
}

void SetDefaultSettings() {
  LongNames = UpperCase(TrimWhite(dos::GetEnv("AGELIST_NAMES"))) == "LONG";
  ReturnName.clear();
  FindOnReturn = false;
  VerifyMode = false;
  SortOnLoad = false;
  OnOrAfter = false;
  SortOrder = 1;
  SortKey = 'N';
  CompareDate = TodayText();
  int year = 0, month = 0, day = 0, dayOfWeek = 0;
  dos::GetDate(year, month, day, dayOfWeek);
  CompareCentury = year / 100;
  CurPattern.clear();
  PatternList.clear();
  RemainingPatterns.clear();
  CurDir.clear();
  SubdirsMode = false;
}

ParseOutcome ParseParameters(const std::vector<std::string>& params) {
  if (params.empty()) {
    if (!TakeCurrentDir()) {
      return NoCurrentDir();
    }
    RemainingPatterns = "*.*";
  }
  for (const std::string& param : params) {
    ParseOutcome outcome = ParseOne(param);
    if (outcome.ExitCode >= 0) {
      return outcome;
    }
  }
  if (CurDir.empty() && !TakeCurrentDir()) {
    return NoCurrentDir();
  }
  SettlePatterns();
  return {};
}
