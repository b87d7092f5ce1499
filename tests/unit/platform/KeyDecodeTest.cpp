// The key table: bytes as xterm, tmux, screen, the Linux console, st, kitty,
// alacritty and rxvt send them, decoded by libtermkey for each TERM and
// translated to DOS codes; the terminal-specific rows are read from the
// installed terminfo entries.
#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>
#include <termkey.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "KeyDecode.hpp"
#include "platform/Keys.hpp"

namespace {

struct Case {
  const char* what;
  const char* bytes;
  int ch, scan;
  bool ctrl;
};

constexpr int F(int n) {
  return key::kF1 + n - 1;
}

const Case kCases[] = {
    {"letter", "a", 'a', 0, false},
    {"capital", "Q", 'Q', 0, false},
    {"Backspace sends DEL", "\x7f", 8, 0, false},
    {"Ctrl-H", "\x08", 8, 0, true},
    {"Enter", "\r", 13, 0, false},
    {"Ctrl-J is Ctrl-Enter", "\n", 10, 0, true},
    {"Tab", "\t", 9, 0, false},
    {"Ctrl-A", "\x01", 1, 0, true},
    {"Ctrl-C is a key", "\x03", 3, 0, true},
    {"Ctrl-S is a key", "\x13", 19, 0, true},
    {"Ctrl-Q is a key", "\x11", 17, 0, true},
    {"Ctrl-Z is a key", "\x1a", 26, 0, true},
    {"Ctrl-backslash is a key", "\x1c", 28, 0, true},
    {"Shift-Tab", "\x1b[Z", 0, key::kShiftTab, false},
    {"Alt-x as Esc x", "\x1bx", 0, 45, false},
    {"Alt-X as Esc X", "\x1bX", 0, 45, false},
    {"Alt-q", "\x1bq", 0, key::kAltQ, false},
    {"Esc 1 is F1",
     "\x1b"
     "1",
     0, F(1), false},
    {"Esc 9 is F9",
     "\x1b"
     "9",
     0, F(9), false},
    {"Esc 0 is F10",
     "\x1b"
     "0",
     0, F(10), false},
    {"F1", "\x1bOP", 0, F(1), false},
    {"F5", "\x1b[15~", 0, F(5), false},
    {"F10", "\x1b[21~", 0, F(10), false},
    {"Shift-F1", "\x1b[1;2P", 0, key::kShiftF1, false},
    {"Shift-F10", "\x1b[21;2~", 0, key::kShiftF1 + 9, false},
    {"Ctrl-F1", "\x1b[1;5P", 0, key::kCtrlF1, true},
    {"Alt-F1", "\x1b[1;3P", 0, key::kAltF1, false},
    {"Alt-F10", "\x1b[21;3~", 0, key::kAltF10, false},
    {"Home as CSI 1~", "\x1b[1~", 0, key::kHome, false},
    {"Home in keypad mode", "\x1bOH", 0, key::kHome, false},
    {"Home in cursor mode", "\x1b[H", 0, key::kHome, false},
    {"End as CSI 4~", "\x1b[4~", 0, key::kEnd, false},
    {"End in keypad mode", "\x1bOF", 0, key::kEnd, false},
    {"Up", "\x1b[A", 0, key::kUp, false},
    {"Up in keypad mode", "\x1bOA", 0, key::kUp, false},
    {"Down", "\x1b[B", 0, key::kDown, false},
    {"Left", "\x1b[D", 0, key::kLeft, false},
    {"Right", "\x1b[C", 0, key::kRight, false},
    {"PgUp", "\x1b[5~", 0, key::kPgUp, false},
    {"PgDn", "\x1b[6~", 0, key::kPgDn, false},
    {"Ins", "\x1b[2~", 0, key::kIns, false},
    {"Del", "\x1b[3~", 0, key::kDel, false},
    {"Shift-Down is Down", "\x1b[1;2B", 0, key::kDown, false},
    {"Ctrl-Left", "\x1b[1;5D", 0, key::kCtrlLeft, true},
    {"Ctrl-Right", "\x1b[1;5C", 0, key::kCtrlRight, true},
    {"Ctrl-Home", "\x1b[1;5H", 0, key::kCtrlHome, true},
    {"Ctrl-End", "\x1b[1;5F", 0, key::kCtrlEnd, true},
    {"Ctrl-PgUp", "\x1b[5;5~", 0, key::kCtrlPgUp, true},
    {"Ctrl-PgDn", "\x1b[6;5~", 0, key::kCtrlPgDn, true},
    // modifyOtherKeys (xterm CSI 27;m;k~) and the CSI u form (tmux)
    {"Ctrl-Enter, modifyOtherKeys", "\x1b[27;5;13~", 10, 0, true},
    {"Ctrl-Enter, CSI u", "\x1b[13;5u", 10, 0, true},
    {"Ctrl-M, modifyOtherKeys", "\x1b[27;5;109~", 13, 0, true},
    {"Ctrl-M, CSI u", "\x1b[109;5u", 13, 0, true},
    {"Ctrl-H, modifyOtherKeys", "\x1b[27;5;104~", 8, 0, true},
    {"Ctrl-I, modifyOtherKeys", "\x1b[27;5;105~", 9, 0, true},
    {"Ctrl-Backspace, CSI u", "\x1b[127;5u", 127, 0, true},
    {"Shift-A, modifyOtherKeys", "\x1b[27;2;65~", 'A', 0, false},
    {"Shift-a, CSI u", "\x1b[97;2u", 'A', 0, false},
    {"Alt-x, modifyOtherKeys", "\x1b[27;3;120~", 0, 45, false},
    {"Alt-1, modifyOtherKeys", "\x1b[27;3;49~", 0, key::kAlt1, false},
    {"Alt-0, CSI u", "\x1b[48;3u", 0, key::kAlt0, false},
    {"typed e acute is CP437 130", "\xc3\xa9", 130, 0, false},
    // the numeric keypad in keypad-transmit mode
    {"keypad Enter", "\x1bOM", 13, 0, false},
    {"keypad 0", "\x1bOp", '0', 0, false},
    {"keypad 7", "\x1bOw", '7', 0, false},
    {"keypad +", "\x1bOk", '+', 0, false},
    {"keypad -", "\x1bOm", '-', 0, false},
    {"keypad .", "\x1bOn", '.', 0, false},
};

// Keys that only some terminals send this way.
struct TermCase {
  const char* term;
  Case c;
};

const TermCase kTermCases[] = {
    {"linux", {"F1", "\x1b[[A", 0, F(1), false}},
    {"linux", {"F5", "\x1b[[E", 0, F(5), false}},
    {"linux", {"Shift-F1 as F13", "\x1b[25~", 0, key::kShiftF1, false}},
    {"screen", {"Home", "\x1b[1~", 0, key::kHome, false}},
    // rxvt: Shift-Fn as F(n+10), and its modifier finals ^ (Ctrl), $ (Shift), @ (both)
    {"rxvt-unicode-256color", {"Shift-F1 is F11's bytes", "\x1b[23~", 0, key::kShiftF1, false}},
    {"rxvt-unicode-256color", {"Shift-F3 is not F13", "\x1b[25~", 0, key::kShiftF1 + 2, false}},
    {"rxvt-unicode-256color", {"Shift-F11", "\x1b[23$", 0, 135, false}},
    {"rxvt-unicode-256color", {"Ctrl-F1", "\x1b[11^", 0, key::kCtrlF1, true}},
    {"rxvt-unicode-256color", {"Ctrl-Shift-F1 is Ctrl-F1", "\x1b[23^", 0, key::kCtrlF1, true}},
    {"rxvt-unicode-256color", {"Ctrl-Home", "\x1b[7^", 0, key::kCtrlHome, true}},
    {"rxvt-unicode-256color", {"Ctrl-End", "\x1b[8^", 0, key::kCtrlEnd, true}},
    {"rxvt-unicode-256color", {"Ctrl-PgUp", "\x1b[5^", 0, key::kCtrlPgUp, true}},
    {"rxvt-unicode-256color", {"Ctrl-PgDn", "\x1b[6^", 0, key::kCtrlPgDn, true}},
    {"rxvt-unicode-256color", {"Ctrl-Shift-Home", "\x1b[7@", 0, key::kCtrlHome, true}},
    {"rxvt-unicode-256color", {"Shift-Home is Home", "\x1b[7$", 0, key::kHome, false}},
    {"rxvt-unicode-256color", {"Shift-PgDn is PgDn", "\x1b[6$", 0, key::kPgDn, false}},
    {"rxvt-unicode-256color", {"Ctrl-Up", "\x1bOa", 0, key::kCtrlUp, true}},
    {"rxvt-unicode-256color", {"Ctrl-Down", "\x1bOb", 0, key::kCtrlDown, true}},
    {"rxvt-unicode-256color", {"Ctrl-Right", "\x1bOc", 0, key::kCtrlRight, true}},
    {"rxvt-unicode-256color", {"Ctrl-Left", "\x1bOd", 0, key::kCtrlLeft, true}},
    {"rxvt-unicode-256color", {"Shift-Up is Up", "\x1b[a", 0, key::kUp, false}},
    {"rxvt-unicode-256color", {"Alt-F10 as Esc and F10", "\x1b\x1b[21~", 0, key::kAltF10, false}},
};

// Decodes the bytes as a terminal of that type would deliver them, through
// the rxvt rewrite as the backend does; a lone Esc and a kept partial form
// are taken after the wait.
bool Decode(TermKey* tk, scr::FKeyNumbering numbering, const std::string& bytes, scr::DosKey& out,
            bool& leftover) {
  scr::RxvtForms forms;
  const std::string fed = forms.Feed(bytes);
  termkey_push_bytes(tk, fed.data(), fed.size());
  TermKeyResult r = scr::DecodeNext(tk, false, numbering, out);
  if (r != TERMKEY_RES_KEY) {
    const std::string held = forms.Flush();
    termkey_push_bytes(tk, held.data(), held.size());
    r = scr::DecodeNext(tk, true, numbering, out);
  }
  scr::DosKey extra;
  leftover = scr::DecodeNext(tk, true, numbering, extra) == TERMKEY_RES_KEY;
  return r == TERMKEY_RES_KEY;
}

void ExpectDecodes(const char* term, const std::vector<Case>& cases) {
  TermKey* tk = termkey_new_abstract(term, TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC);
  ASSERT_NE(tk, nullptr);
  for (const Case& c : cases) {
    scr::DosKey k;
    bool leftover = false;
    ASSERT_TRUE(Decode(tk, scr::NumberingFor(term), c.bytes, k, leftover))
        << term << ": " << c.what;
    EXPECT_FALSE(leftover) << term << ": " << c.what << ": one key only";
    EXPECT_EQ(k.Ch, c.ch) << term << ": " << c.what;
    EXPECT_EQ(k.Scan, c.scan) << term << ": " << c.what;
    EXPECT_EQ(k.Ctrl, c.ctrl) << term << ": " << c.what;
  }
  termkey_destroy(tk);
}

const char* const kTerms[] = {"xterm-256color", "tmux-256color",        "screen",
                              "linux",          "st-256color",          "kitty",
                              "alacritty",      "rxvt-unicode-256color"};

class KeyTable : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyTable, TerminalBytesGiveTheirDosCodes) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  for (const TermCase& t : kTermCases) {
    if (std::strcmp(t.term, GetParam()) == 0) {
      cases.push_back(t.c);
    }
  }
  ExpectDecodes(GetParam(), cases);
}

// A terminfo string capability of the entry set up last, or "" when absent.
std::string TermCap(const char* name) {
  const char* s = tigetstr(name);
  return s == nullptr || s == reinterpret_cast<char*>(-1) ? std::string() : std::string(s);
}

// The keys this program needs, as the terminal's own terminfo entry spells
// them: Shift-F1..F10 (from kf13, or from kf11 under rxvt), Ctrl-Home/End
// and Ctrl-PgUp/PgDn (kHOM5, kEND5, kPRV5, kNXT5), Alt-F10 (kf58, or Esc and
// kf10 where the terminal sends Alt as an Esc prefix) and Esc-digit. A key
// the entry does not list is left out: that terminal cannot send it apart.
TEST_P(KeyTable, TheTerminfoEntrysKeysGiveTheirDosCodes) {
  const char* term = GetParam();
  int err = 0;
  TERMINAL* before = cur_term;
  ASSERT_EQ(setupterm(term, -1, &err), OK) << term << ": its terminfo entry must be installed";
  std::vector<std::string> names;  // keeps the texts the cases point into
  std::vector<std::string> bytes;
  std::vector<Case> cases;
  auto add = [&](const std::string& what, const std::string& b, int scan, bool ctrl) {
    if (!b.empty()) {
      names.push_back(what);
      bytes.push_back(b);
      cases.push_back({nullptr, nullptr, 0, scan, ctrl});
    }
  };
  const int shiftBase = scr::NumberingFor(term) == scr::FKeyNumbering::Rxvt ? 11 : 13;
  for (int n = 1; n <= 10; ++n) {
    const std::string cap = "kf" + std::to_string(shiftBase + n - 1);
    add("Shift-F" + std::to_string(n) + " (" + cap + ")", TermCap(cap.c_str()),
        key::kShiftF1 + n - 1, false);
  }
  add("Ctrl-Home (kHOM5)", TermCap("kHOM5"), key::kCtrlHome, true);
  add("Ctrl-End (kEND5)", TermCap("kEND5"), key::kCtrlEnd, true);
  add("Ctrl-PgUp (kPRV5)", TermCap("kPRV5"), key::kCtrlPgUp, true);
  add("Ctrl-PgDn (kNXT5)", TermCap("kNXT5"), key::kCtrlPgDn, true);
  const std::string altF10 = TermCap("kf58");
  add("Alt-F10", altF10.empty() ? "\x1b" + TermCap("kf10") : altF10, key::kAltF10, false);
  add("Esc 1",
      "\x1b"
      "1",
      F(1), false);
  add("Esc 0",
      "\x1b"
      "0",
      F(10), false);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].what = names[i].c_str();
    cases[i].bytes = bytes[i].c_str();
  }
  const bool hasF10 = !TermCap("kf10").empty();
  del_curterm(cur_term);
  set_curterm(before);
  ASSERT_TRUE(hasF10) << term << ": an entry without F10 is not the terminal's own";
  ExpectDecodes(term, cases);
}

TEST_P(KeyTable, ALoneEscIsEscAndUnknownKeysAreDropped) {
  TermKey* tk = termkey_new_abstract(GetParam(), TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC);
  ASSERT_NE(tk, nullptr);
  const scr::FKeyNumbering numbering = scr::NumberingFor(GetParam());
  scr::DosKey k;
  termkey_push_bytes(tk, "\x1b", 1);
  EXPECT_EQ(scr::DecodeNext(tk, false, numbering, k), TERMKEY_RES_AGAIN)
      << "Esc may begin a sequence";
  ASSERT_EQ(scr::DecodeNext(tk, true, numbering, k), TERMKEY_RES_KEY);
  EXPECT_EQ(k.Ch, 27);
  EXPECT_EQ(k.Scan, 0);
  // Ctrl-Alt-x and a character outside CP437 have no DOS code; the next key comes through.
  const char dropped[] = "\x1b[27;7;120~\xe2\x82\xacz";
  termkey_push_bytes(tk, dropped, std::strlen(dropped));
  ASSERT_EQ(scr::DecodeNext(tk, false, numbering, k), TERMKEY_RES_KEY);
  EXPECT_EQ(k.Ch, 'z');
  termkey_destroy(tk);
}

// Asked for typed characters, the decoder also gives a character CP437
// lacks (Ch and Scan 0, its code point in Typed); one CP437 has comes as its
// code with the character beside it. Alt with such a character, a control
// byte and a byte that is not UTF-8 carry none.
TEST(KeyTypedChars, CharactersBeyondTheCodePageComeWithTheirCodePoint) {
  TermKey* tk = termkey_new_abstract("xterm", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC);
  ASSERT_NE(tk, nullptr);
  struct {
    const char* what;
    const char* bytes;
    int ch, scan;
    char32_t typed;
  } const kTyped[] = {
      {"CJK", "\xe6\x97\xa5", 0, 0, U'日'},
      {"euro sign", "\xe2\x82\xac", 0, 0, U'€'},
      {"Cyrillic", "\xd0\x96", 0, 0, U'Ж'},
      {"a CP437 letter keeps its code", "\xc3\xa9", 130, 0, U'é'},
      {"ASCII", "q", 'q', 0, U'q'},
      {"a combining mark", "\xcc\x81", 0, 0, U'\u0301'},
      {"Ctrl-A is no typed character", "\x01", 1, 0, 0},
      {"F1 is none", "\x1bOP", 0, key::kF1, 0},
  };
  for (const auto& c : kTyped) {
    termkey_push_bytes(tk, c.bytes, std::strlen(c.bytes));
    scr::DosKey k;
    ASSERT_EQ(scr::DecodeNext(tk, false, scr::FKeyNumbering::Xterm, k, true), TERMKEY_RES_KEY)
        << c.what;
    EXPECT_EQ(k.Ch, c.ch) << c.what;
    EXPECT_EQ(k.Scan, c.scan) << c.what;
    EXPECT_EQ(k.Typed, c.typed) << c.what;
  }
  // Alt-€ (as modifyOtherKeys sends it) and a stray byte have nothing to
  // give; the next key does.
  const std::string none = std::string("\x1b[27;3;8364~\xff") + "z";
  termkey_push_bytes(tk, none.data(), none.size());
  scr::DosKey k;
  ASSERT_EQ(scr::DecodeNext(tk, false, scr::FKeyNumbering::Xterm, k, true), TERMKEY_RES_KEY);
  EXPECT_EQ(k.Ch, 'z');
  termkey_destroy(tk);
}

// The rewrite keeps a form cut between two reads and joins it with the
// rest; a kept lone Esc or a cut form comes out unchanged when flushed.
TEST(RxvtForms, FormsCutBetweenReadsAreJoinedAndOthersPassUnchanged) {
  struct {
    std::vector<std::string> reads;
    std::string out, held;
  } const kSplits[] = {
      {{"\x1b[7", "^"}, "\x1b[7;5~", ""},
      {{"\x1b", "[8^x"}, "\x1b[8;5~x", ""},
      {{"\x1bO", "c"}, "\x1b[1;5C", ""},
      {{"ab\x1b"}, "ab", "\x1b"},
      {{"\x1b[23"}, "", "\x1b[23"},
      {{"\x1b[1;5H\x1bOP\x1b[21~"}, "\x1b[1;5H\x1bOP\x1b[21~", ""},
      {{"\x1b\x1b[7$"}, "\x1b\x1b[7;2~", ""},
      {{"\x1b[12;3^"}, "\x1b[12;3^", ""},
  };
  for (const auto& c : kSplits) {
    scr::RxvtForms forms;
    std::string out;
    for (const std::string& r : c.reads) {
      out += forms.Feed(r);
    }
    EXPECT_EQ(out, c.out) << c.reads[0];
    EXPECT_EQ(forms.Flush(), c.held) << c.reads[0];
    EXPECT_FALSE(forms.Holding());
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, KeyTable, ::testing::ValuesIn(kTerms),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name = p.param;
                           for (char& c : name) {
                             if (c == '-') {
                               c = '_';
                             }
                           }
                           return name;
                         });

}  // namespace
