// The key table: bytes as xterm, tmux, screen and the Linux console send them,
// decoded by libtermkey for each TERM and translated to DOS codes.
#include <gtest/gtest.h>
#include <termkey.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "KeyDecode.hpp"
#include "platform/Keys.hpp"

namespace {

// Feeds raw terminal bytes to libtermkey and checks the DOS key that DecodeNext makes of them. One
// table holds for every terminal type in the suite, and a second adds rows for the type under
// test. Within a test one TermKey handles the rows in turn, so a sequence must be used up
// completely before the next is pushed. A key arrives either as a character in ch or, with ch at
// 0, as a scan code; ctrl is compared separately.
struct Case {
  const char* what;
  const char* bytes;
  int ch, scan;
  bool ctrl;
};

// Counts from 1, so F(1) is kF1 itself and F(10) is kF1 + 9.
constexpr int F(int n) {
  return key::kF1 + n - 1;
}

// The ctrl column separates keys that share a character: Backspace and Ctrl-H both give 8, Enter
// and Ctrl-M both give 13. Where a digit follows Esc the literal is split in two, because a hex
// escape takes in all hex digits after it and "\x1b1" would be read as one number.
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
};

// Keys that only some terminals send this way.
struct TermCase {
  // Must equal the suite parameter exactly, as the rows are picked with strcmp; a misspelt name
  // would silently leave its row untested.
  const char* term;
  Case c;
};

const TermCase kTermCases[] = {
    {"linux", {"F1", "\x1b[[A", 0, F(1), false}},
    {"linux", {"F5", "\x1b[[E", 0, F(5), false}},
    {"linux", {"Shift-F1 as F13", "\x1b[25~", 0, key::kShiftF1, false}},
    {"screen", {"Home", "\x1b[1~", 0, key::kHome, false}},
};

// Decodes the bytes as a terminal of that type would deliver them; a lone
// Esc is taken after the wait, as the backend does.
bool Decode(TermKey* tk, const std::string& bytes, scr::DosKey& out, bool& leftover) {
  termkey_push_bytes(tk, bytes.data(), bytes.size());
  // The first attempt does not force a result, so bytes that could still grow into a longer
  // sequence give TERMKEY_RES_AGAIN. The second attempt passes true, which stands for the wait
  // having run out, and takes what is there.
  TermKeyResult r = scr::DecodeNext(tk, false, out);
  if (r == TERMKEY_RES_AGAIN) {
    r = scr::DecodeNext(tk, true, out);
  }
  scr::DosKey extra;
  // A second key here means that the sequence was split, for example into Esc and a plain letter.
  // The call also takes that key out of the buffer.
  leftover = scr::DecodeNext(tk, true, extra) == TERMKEY_RES_KEY;
  return r == TERMKEY_RES_KEY;
}

// The parameter is the TERM name handed to libtermkey, which selects the terminal's key
// descriptions.
class KeyTable : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyTable, TerminalBytesGiveTheirDosCodes) {
  // An abstract instance has no file descriptor and sees just the pushed bytes. The UTF-8 flag
  // makes the two bytes of e acute one character whatever the locale, and the CTRLC flag lets
  // Ctrl-C through as a key.
  TermKey* tk = termkey_new_abstract(GetParam(), TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC);
  ASSERT_NE(tk, nullptr);
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  for (const TermCase& t : kTermCases) {
    if (std::strcmp(t.term, GetParam()) == 0) {
      cases.push_back(t.c);
    }
  }
  for (const Case& c : cases) {
    scr::DosKey k;
    bool leftover = false;
    // Stops at the first row that yields no key, since k would hold nothing to compare and unread
    // bytes could spoil the rows after it.
    ASSERT_TRUE(Decode(tk, c.bytes, k, leftover)) << c.what;
    EXPECT_FALSE(leftover) << c.what << ": one key only";
    EXPECT_EQ(k.Ch, c.ch) << c.what;
    EXPECT_EQ(k.Scan, c.scan) << c.what;
    EXPECT_EQ(k.Ctrl, c.ctrl) << c.what;
  }
  termkey_destroy(tk);
}

TEST_P(KeyTable, ALoneEscIsEscAndUnknownKeysAreDropped) {
  TermKey* tk = termkey_new_abstract(GetParam(), TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC);
  ASSERT_NE(tk, nullptr);
  scr::DosKey k;
  termkey_push_bytes(tk, "\x1b", 1);
  EXPECT_EQ(scr::DecodeNext(tk, false, k), TERMKEY_RES_AGAIN) << "Esc may begin a sequence";
  ASSERT_EQ(scr::DecodeNext(tk, true, k), TERMKEY_RES_KEY);
  EXPECT_EQ(k.Ch, 27);
  EXPECT_EQ(k.Scan, 0);
  // Ctrl-Alt-x and a character outside CP437 have no DOS code; the next key comes through.
  const char dropped[] = "\x1b[27;7;120~\xe2\x82\xacz";
  termkey_push_bytes(tk, dropped, std::strlen(dropped));
  // One call has to pass over both undecodable keys and return the z behind them, rather than
  // report a key without a code.
  ASSERT_EQ(scr::DecodeNext(tk, false, k), TERMKEY_RES_KEY);
  EXPECT_EQ(k.Ch, 'z');
  termkey_destroy(tk);
}

INSTANTIATE_TEST_SUITE_P(Terms, KeyTable,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           // Test names may not contain a dash, so "xterm-256color" becomes
                           // "xterm_256color".
                           std::string name = p.param;
                           for (char& c : name) {
                             if (c == '-') {
                               c = '_';
                             }
                           }
                           return name;
                         });

}  // namespace
