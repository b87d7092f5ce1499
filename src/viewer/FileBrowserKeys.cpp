// The browser's default key table: 58 entries in a fixed order, the end mark,
// and room for the bindings the viewer frame adds.
#include <cstring>
#include <utility>

#include "platform/Keys.hpp"
#include "viewer/FileBrowser.hpp"

namespace {

// Packs a list of default bindings into the byte table BrowserKeys and hands later bindings and
// the help routine to BrowserProcessor. ResetBrowserKeys goes through kDefaults in order and
// writes each entry as a length byte, the key bytes from PutKey and the command byte. It runs once
// while the program's static objects are set up, through kKeysReady; a further call wipes the
// table and packs the defaults again.
struct Binding {
  uint16_t First;
  uint16_t Second;  // 0xFFFF: a one-key entry
  uint8_t Command;
};

constexpr uint16_t kOne = 0xFFFF;
// Meant for capitals: 'K' is 75 and '@' is 64, so Ctrl('K') is 11, while a small 'k' would give
// 43, a plain '+'.
constexpr uint16_t Ctrl(char c) {
  return static_cast<uint16_t>(c - '@');
}
constexpr uint16_t X(uint8_t scan) {
  return ExtendedKey(scan);
}

// Ctrl B, J, K and Q appear as first keys only in two-key entries, so no one-key entry here hides
// a longer one.
constexpr Binding kDefaults[] = {
    {0, kOne, 4},
    {X(key::kF1), kOne, 31},
    {X(key::kF3), kOne, 112},
    {X(key::kF7), kOne, 81},
    {X(key::kF8), kOne, 82},
    {X(key::kHome), kOne, 8},
    {X(key::kUp), kOne, 12},
    {X(key::kPgUp), kOne, 18},
    {X(key::kLeft), kOne, 10},
    {X(key::kRight), kOne, 11},
    {X(key::kEnd), kOne, 9},
    {X(key::kDown), kOne, 13},
    {X(key::kPgDn), kOne, 19},
    {X(key::kCtrlLeft), kOne, 16},
    {X(key::kCtrlRight), kOne, 17},
    {X(key::kCtrlPgDn), kOne, 23},
    {X(key::kCtrlPgUp), kOne, 22},
    {Ctrl('A'), kOne, 16},
    {Ctrl('C'), kOne, 19},
    {Ctrl('D'), kOne, 11},
    {Ctrl('E'), kOne, 12},
    {Ctrl('F'), kOne, 17},
    {Ctrl('H'), kOne, 106},
    {Ctrl('L'), kOne, 105},
    {Ctrl('R'), kOne, 18},
    {Ctrl('S'), kOne, 10},
    {Ctrl('W'), kOne, 12},
    {Ctrl('X'), kOne, 13},
    {Ctrl('Z'), kOne, 13},
    {key::kEsc, kOne, 4},
    {Ctrl('B'), Ctrl('K'), 83},
    {Ctrl('J'), Ctrl('L'), 100},
    {Ctrl('K'), Ctrl('B'), 81},
    {Ctrl('K'), Ctrl('H'), 84},
    {Ctrl('K'), Ctrl('K'), 82},
    {Ctrl('K'), Ctrl('N'), 112},
    {Ctrl('K'), Ctrl('P'), 118},
    {Ctrl('K'), Ctrl('W'), 86},
    {Ctrl('K'), '0', 60},
    {Ctrl('K'), '1', 61},
    {Ctrl('K'), '2', 62},
    {Ctrl('K'), '3', 63},
    {Ctrl('Q'), Ctrl('B'), 98},
    {Ctrl('Q'), Ctrl('C'), 23},
    {Ctrl('Q'), Ctrl('D'), 9},
    {Ctrl('Q'), Ctrl('F'), 103},
    {Ctrl('Q'), Ctrl('H'), 111},
    {Ctrl('Q'), Ctrl('K'), 99},
    {Ctrl('Q'), Ctrl('R'), 22},
    {Ctrl('Q'), Ctrl('S'), 8},
    {Ctrl('Q'), Ctrl('T'), 107},
    {Ctrl('Q'), '0', 70},
    {Ctrl('Q'), '1', 71},
    {Ctrl('Q'), '2', 72},
    {Ctrl('Q'), '3', 73},
    {X(0xEF), kOne, 6},
    {X(0xEE), kOne, 4},
    {X(0xED), kOne, 31},
};

// Appends the bytes of one key word; returns the new end.
int PutKey(uint8_t* out, int at, uint16_t k) {
  // A nonzero low byte is stored alone. Word 0 also takes one byte; without its own test it would
  // go out as two zeros, like an extended key.
  if ((k & 0xFF) != 0 || k == 0) {
    out[at] = static_cast<uint8_t>(k & 0xFF);
    return at + 1;
  }
  out[at] = 0;
  out[at + 1] = static_cast<uint8_t>(k >> 8);
  return at + 2;
}

}  // namespace

KeyTableState BrowserKeyTable;

void ResetBrowserKeys() {
  std::memset(BrowserKeys, 0, sizeof BrowserKeys);
  int at = 0;
  for (const Binding& b : kDefaults) {
    const int start = at;
    // The length byte is skipped here, since it is known only once the keys are packed.
    at = PutKey(BrowserKeys, at + 1, b.First);
    if (b.Second != kOne) {
      at = PutKey(BrowserKeys, at, b.Second);
    }
    BrowserKeys[at] = b.Command;
    // The length counts the key bytes and the command but not itself: Ctrl-K 0 becomes 3, 11, 48,
    // 60, and the one-key entry for word 0 becomes 2, 0, 4.
    BrowserKeys[start] = static_cast<uint8_t>(at - start);
    ++at;
  }
  // Zero can end the table because an entry's length is at least 2.
  BrowserKeys[at] = 0;
}

namespace {
// The table holds its default content from the start of the program.
const bool kKeysReady = (ResetBrowserKeys(), true);
}  // namespace

bool BindBrowserKey(uint16_t key, uint8_t command) {
  return BrowserProcessor.AddBinding(key, command);
}

void SetBrowserHelp(HelpRoutine help) {
  BrowserProcessor.Help = std::move(help);
}
