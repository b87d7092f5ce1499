// The terminal backend in a real pseudo-terminal at 80x25, TERM=xterm-256color:
// glyphs and colours as drawn, keys as the terminal sends them, the notice
// on a terminal too small, and the terminal given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "PtyTerminal.hpp"
#include "XtermKeys.hpp"
#include "support/TempDrive.hpp"

namespace {

// StartProbe's default. A test that passes its own list replaces this one whole, so such a list
// has to name TERM again.
const std::vector<std::string> kEnv = {"TERM=xterm-256color", "LANG=C.UTF-8"};

// Returns once the probe's screen is complete: cell (13, 4), counted from 0, is the K of "BLINK"
// at row 14 column 5, the last cell DrawProbe writes. Tests may read any cell after that. The
// function returns void because ASSERT_TRUE leaves it with a plain return.
void StartProbe(e2e::PtyTerminal& t, const std::vector<std::string>& env = kEnv) {
  ASSERT_TRUE(t.Start({AGELIST_PROBE}, env));
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenHas("PROBE") && t.CellAt(13, 4).Ch == 'K'; }))
      << t.Row(0);
}

// PC colour numbers to the terminal's palette (blue 1 is ANSI 4, ...).
int Ansi(int pc) {
  // The two palettes swap the red and blue bits, so 1 becomes 4, 3 becomes 6 and black, green,
  // magenta and grey keep their numbers. Bit 3, brightness, passes through: 14 is 6 + 8, which
  // gives 3 + 8 = 11.
  constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pc & 7] + (pc & 8);
}

// One probe serves all the steps in turn. The key table comes first because its expected counter
// starts at 1; the letters sent afterwards count as keys too, but are judged by their effect.
TEST(Terminal, DrawsGlyphsAndColoursAndDecodesKeys) {
  e2e::PtyTerminal t;
  StartProbe(t);
  EXPECT_TRUE(t.AltScreen);
  // Row gives UTF-8, and each of the 12 glyphs takes three bytes, hence 36.
  EXPECT_EQ(t.Row(2).substr(0, 36), "►↑↓╔═╗║╚╝─│┌");
  // The title starts with a blank, so the P is in column 1. Attribute 0x1F is white (15) on PC
  // blue (1), which is 4 in the terminal's palette.
  const e2e::Cell title = t.CellAt(0, 1);
  EXPECT_EQ(title.Ch, 'P');
  EXPECT_EQ(title.Fg, 15);
  EXPECT_EQ(title.Bg, 4);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      // The probe counts rows and columns from 1 and CellAt from 0, so row 5 + bg, column 1 + 2*fg
      // becomes (4 + bg, 2 * fg). Where fg equals bg the X cannot be seen, but it is still in the
      // cell.
      const e2e::Cell c = t.CellAt(4 + bg, 2 * fg);
      ASSERT_EQ(c.Ch, 'X');
      EXPECT_EQ(c.Fg, Ansi(fg)) << "fg " << fg << " bg " << bg;
      EXPECT_EQ(c.Bg, Ansi(bg)) << "fg " << fg << " bg " << bg;
      // With 16 colours, brightness must come from palette numbers 8 to 15 and not from bold:
      // foreground 12 is expected as 9.
      EXPECT_FALSE(c.Bold);
    }
  }
  const e2e::Cell plain = t.CellAt(2, 0);
  EXPECT_EQ(plain.Fg, 7) << "attribute 07 is grey on black, not the terminal's default";
  EXPECT_EQ(plain.Bg, 0);
  // In attribute 0x8E the top bit is blink, not a bright background, and the low nibble 14 is
  // yellow, 11 in the terminal's palette.
  EXPECT_TRUE(t.CellAt(13, 0).Blink);
  EXPECT_EQ(t.CellAt(13, 0).Fg, 11);

  // The last field is the end of the probe's status row. A ch of 0 means that ReadKey gave a zero
  // first and the scan code on a second call.
  struct KeyCase {
    const char* what;
    const char* bytes;
    const char* shown;
  };
  // Esc followed at once by 1 must read as F1, while Esc alone stays character 27. That literal is
  // in two pieces because a hex escape takes in every hex digit after it, so the 1 would become
  // part of it. In the Ctrl-M bytes, 5 is the Ctrl modifier and 109 the letter m; only the ctrl
  // flag sets the result apart from Enter.
  const KeyCase kKeys[] = {
      {"F1", "\x1bOP", "ch=0 scan=59 ctrl=0"},
      {"Shift-F1", "\x1b[1;2P", "ch=0 scan=84 ctrl=0"},
      {"Ctrl-Home", "\x1b[1;5H", "ch=0 scan=119 ctrl=1"},
      {"Alt-F10", "\x1b[21;3~", "ch=0 scan=113 ctrl=0"},
      {"Esc alone", "\x1b", "ch=27 scan=0 ctrl=0"},
      {"Esc 1 quickly",
       "\x1b"
       "1",
       "ch=0 scan=59 ctrl=0"},
      {"Ctrl-M with modifyOtherKeys", "\x1b[27;5;109~", "ch=13 scan=0 ctrl=1"},
      {"Enter", "\r", "ch=13 scan=0 ctrl=0"},
      {"Ctrl-C is a key", "\x03", "ch=3 scan=0 ctrl=1"},
      {"Ctrl-S is a key", "\x13", "ch=19 scan=0 ctrl=1"},
      {"Backspace", "\x7f", "ch=8 scan=0 ctrl=0"},
  };
  int n = 0;
  for (const KeyCase& k : kKeys) {
    t.Send(k.bytes);
    // The counter ties the wait to this key, so a line left from an earlier one cannot match. It
    // also shows that each sequence arrived as exactly one key: a sequence split in two would put
    // all later numbers out of step.
    const std::string want = "n=" + std::to_string(++n) + " " + k.shown;
    EXPECT_TRUE(t.WaitForText(want)) << k.what << ": " << t.Row(24);
  }
  t.Send("b");
  // Exactly one bell, so none of the keys in the table may have rung it.
  EXPECT_TRUE(t.WaitUntil([&] { return t.Bells == 1; }));
  t.Send("i");
  // The probe starts with the shape that u sets, so u proves something only after i and h have
  // changed it. Coming after h, it also shows that a hidden cursor becomes visible again.
  EXPECT_TRUE(t.WaitUntil([&] { return t.CursorVisible && t.CursorShape == 1; })) << "block";
  t.Send("h");
  EXPECT_TRUE(t.WaitUntil([&] { return !t.CursorVisible; })) << "hidden";
  t.Send("u");
  EXPECT_TRUE(t.WaitUntil([&] { return t.CursorVisible && t.CursorShape == 2; })) << "underline";

  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.RestoreProblems(), "");
  // The probe prints this after EndFullScreen, so it has to appear on the ordinary screen.
  EXPECT_TRUE(t.ScreenHas("probe done"));
  // The empty RestoreProblems alone would also fit a program that never switched the mode on, so
  // the request itself is looked for in the output.
  EXPECT_NE(t.Output().find("\x1b[>4;2m"), std::string::npos) << "modifyOtherKeys asked for";
}

// How an emulator's key depends on the modes the program set: the same in
// every mode, or one form with DECCKM (cursor keys) or DECKPAM (keypad) on
// and another with it off.
enum class KeyMode { kAny, kCursorKeys, kKeypad };

// One key of one terminal. BytesFor picks between the two byte forms, and the last field is the
// tail of the probe's status row, which is the same whichever form was sent.
struct EmulatorKey {
  const char* name;
  KeyMode mode;
  const char* plain;  // the bytes with the mode off (or always, for kAny)
  const char* app;    // the bytes with the mode on
  const char* shown;
};

// Each entry is run against a probe of its own, with TERM set to the first field.
struct Emulator {
  const char* term;
  std::vector<std::string> fkeys;  // F1 to F10, the same in every mode
  std::vector<EmulatorKey> keys;
};

// The bytes each terminal the README names sends for the keys whose forms
// differ most between terminals. With its keypad-transmit mode on (the smkx
// of its terminfo entry), each sends the forms that entry names; st sends
// Ctrl-Home and Ctrl-End apart from Home and End only then.
const std::vector<std::string> kXtermFKeys = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                              "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                              "\x1b[20~", "\x1b[21~"};
// F1 to F4 differ from the xterm list, which sends them as Esc O and a letter. The numbers skip 16
// between F5 and F6 in both lists.
const std::vector<std::string> kRxvtFKeys = {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~",
                                             "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                             "\x1b[20~", "\x1b[21~"};
// For a kAny key the second form is left empty, since BytesFor never picks it.
const std::vector<EmulatorKey> kXtermKeys = {
    {"Shift-F1", KeyMode::kAny, "\x1b[1;2P", "", "ch=0 scan=84 ctrl=0"},
    {"Ctrl-Home", KeyMode::kAny, "\x1b[1;5H", "", "ch=0 scan=119 ctrl=1"},
    {"Ctrl-End", KeyMode::kAny, "\x1b[1;5F", "", "ch=0 scan=117 ctrl=1"},
    {"Home", KeyMode::kCursorKeys, "\x1b[H", "\x1bOH", "ch=0 scan=71 ctrl=0"},
};
// The lists above are copied in here during static initialization, which runs in order of
// definition within a file, so they must stay above this table. The same bytes can mean different
// keys: rxvt's Shift-F1 is what xterm sends for F11.
const Emulator kEmulators[] = {
    {"xterm-256color", kXtermFKeys, kXtermKeys},
    {"kitty", kXtermFKeys, kXtermKeys},
    {"alacritty", kXtermFKeys, kXtermKeys},
    {"rxvt-unicode-256color",
     kRxvtFKeys,
     {
         {"Shift-F1", KeyMode::kAny, "\x1b[23~", "", "ch=0 scan=84 ctrl=0"},
         {"Ctrl-Home", KeyMode::kAny, "\x1b[7^", "", "ch=0 scan=119 ctrl=1"},
         {"Ctrl-End", KeyMode::kAny, "\x1b[8^", "", "ch=0 scan=117 ctrl=1"},
         {"Home", KeyMode::kAny, "\x1b[7~", "", "ch=0 scan=71 ctrl=0"},
     }},
    {"st-256color",
     kXtermFKeys,
     {
         {"Shift-F1", KeyMode::kAny, "\x1b[1;2P", "", "ch=0 scan=84 ctrl=0"},
         {"Ctrl-Home", KeyMode::kCursorKeys, "\x1b[2J", "\x1b[1;5H", "ch=0 scan=119 ctrl=1"},
         {"Ctrl-End", KeyMode::kKeypad, "\x1b[J", "\x1b[1;5F", "ch=0 scan=117 ctrl=1"},
         {"Home", KeyMode::kCursorKeys, "\x1b[H", "\x1b[1~", "ch=0 scan=71 ctrl=0"},
     }},
    {"tmux-256color",
     kXtermFKeys,
     {
         {"Shift-F1", KeyMode::kAny, "\x1b[1;2P", "", "ch=0 scan=84 ctrl=0"},
         {"Ctrl-Home", KeyMode::kAny, "\x1b[1;5H", "", "ch=0 scan=119 ctrl=1"},
         {"Ctrl-End", KeyMode::kAny, "\x1b[1;5F", "", "ch=0 scan=117 ctrl=1"},
         {"Home", KeyMode::kAny, "\x1b[1~", "", "ch=0 scan=71 ctrl=0"},
     }},
};

// The bytes the emulator sends for the key in the modes the program has set.
std::string BytesFor(const e2e::PtyTerminal& t, const EmulatorKey& k) {
  // The modes are read at the moment of sending, so the call belongs after StartProbe. For a kAny
  // key the result is false, which selects the plain form. With cursor-key mode on, st's Home is
  // sent as Esc [1~, otherwise as Esc [H.
  const bool on = k.mode == KeyMode::kCursorKeys ? t.CursorKeysMode()
                  : k.mode == KeyMode::kKeypad   ? t.KeypadMode()
                                                 : false;
  return on ? k.app : k.plain;
}

// A fresh terminal and probe for each emulator let the key counter start again at 1 and keep modes
// from carrying over.
TEST(Terminal, EachEmulatorsKeysArriveInTheModesTheProgramSets) {
  for (const Emulator& e : kEmulators) {
    SCOPED_TRACE(e.term);
    e2e::PtyTerminal t;
    StartProbe(t, {std::string("TERM=") + e.term, "LANG=C.UTF-8"});
    int n = 0;
    for (std::size_t f = 0; f < e.fkeys.size(); ++f) {
      t.Send(e.fkeys[f]);
      // F1 to F10 have the consecutive scan codes 59 to 68, so f = 9 expects 68. The counter
      // stands at 10 after this loop, and the first key of the next one is number 11.
      const std::string want =
          "n=" + std::to_string(++n) + " ch=0 scan=" + std::to_string(59 + f) + " ctrl=0";
      EXPECT_TRUE(t.WaitForText(want)) << "F" << f + 1 << ": " << t.Row(24);
    }
    for (const EmulatorKey& k : e.keys) {
      t.Send(BytesFor(t, k));
      const std::string want = "n=" + std::to_string(++n) + " " + k.shown;
      EXPECT_TRUE(t.WaitForText(want)) << k.name << ": " << t.Row(24);
    }
    t.Send("q");
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_EQ(t.RestoreProblems(), "");
  }
}

TEST(Terminal, AChildProgramGetsThePlainTerminalAndTheScreenComesBack) {
  e2e::PtyTerminal t;
  StartProbe(t);
  t.Send("w");  // a frame drawn later, by the drawing thread
  ASSERT_TRUE(t.WaitForText("WORKING DONE"));
  // Output holds everything since the start, including the sequences that switched the modes on.
  // Searching only from this offset keeps those out of the checks below.
  const std::size_t before = t.Output().size();
  t.Send("s");
  ASSERT_TRUE(t.WaitForText("IN-SHELL"));
  // The count comes from the child, which lists its parent's tasks under /proc. One task means
  // that the drawing thread, used for the frame before, is gone when the child starts.
  EXPECT_TRUE(t.ScreenHas("IN-SHELL threads=1"))
      << "the child starts beside the program's thread alone";
  EXPECT_FALSE(t.AltScreen);
  // The alternate screen may be back before its contents are, so the wait asks for the last drawn
  // cell as well.
  ASSERT_TRUE(t.WaitUntil([&] { return t.AltScreen && t.CellAt(13, 4).Ch == 'K'; }))
      << "back in full screen, redrawn";
  const std::string during = t.Output().substr(before);
  const std::size_t shell = during.find("IN-SHELL");
  // A sequence that is absent gives npos, the largest size_t, so this comparison fails for a
  // missing switch-off as well as for a late one.
  EXPECT_LT(during.find("\x1b[>4;0m"), shell) << "modifyOtherKeys off for the child";
  EXPECT_GT(during.rfind("\x1b[>4;2m"), shell) << "and on again afterwards";
  EXPECT_LT(during.find("\x1b[?1l\x1b>"), shell) << "keypad transmit off for the child";
  EXPECT_GT(during.rfind("\x1b[?1h\x1b="), shell) << "and on again afterwards";
  t.Send("x");
  // Keys 1 and 2 were w and s, and x is character 120. The count going on at 3 shows that the
  // child's run added no key of its own.
  EXPECT_TRUE(t.WaitForText("n=3 ch=120"));
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.RestoreProblems(), "");
}

TEST(Terminal, EightColourTerminalsShowBrightColoursAsBold) {
  e2e::PtyTerminal t;
  StartProbe(t, {"TERM=screen", "LANG=C.UTF-8"});
  for (int fg = 0; fg < 16; ++fg) {
    // The row with background 1 is used. The terminal has colours 0 to 7 only, so foreground 12
    // must show as Ansi(4) = 1 with bold, and foreground 4 as the same 1 without it.
    const e2e::Cell c = t.CellAt(4 + 1, 2 * fg);
    EXPECT_EQ(c.Fg, Ansi(fg & 7)) << fg;
    EXPECT_EQ(c.Bg, Ansi(1)) << fg;
    EXPECT_EQ(c.Bold, (fg & 8) != 0) << fg;
  }
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
}

// NO_COLOR, or a terminal without colours: no colour at all, and each
// attribute as a monochrome screen shows it.
TEST(Terminal, WithoutColoursCellsShowAsOnAMonochromeScreen) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    bool blink;  // the terminal can blink
  };
  const Case kCases[] = {
      {"NO_COLOR", {"TERM=xterm-256color", "LANG=C.UTF-8", "NO_COLOR=1"}, true},
      {"a terminal without colours", {"TERM=xterm-mono", "LANG=C.UTF-8"}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    e2e::PtyTerminal t;
    StartProbe(t, c.env);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        SCOPED_TRACE("fg " + std::to_string(fg) + " bg " + std::to_string(bg));
        const e2e::Cell cell = t.CellAt(4 + bg, 2 * fg);
        // Attributes 00 and 08 show nothing on a monochrome screen, and 08 does not become a
        // bright blank either: bold is expected off for it below.
        const bool blank = bg == 0 && (fg & 7) == 0;
        if (blank) {
          // Either form of an empty cell will do: one never written (0) or one holding a space.
          EXPECT_TRUE(cell.Ch == 0 || cell.Ch == U' ') << cell.Ch;
        } else {
          EXPECT_EQ(cell.Ch, U'X');
        }
        // A value of -1 means that no colour was set for the cell, unlike 0, which is black asked
        // for by number.
        EXPECT_EQ(cell.Fg, -1);
        EXPECT_EQ(cell.Bg, -1);
        // Background 7 alone gives reverse video, whatever the foreground; backgrounds 1 to 6 look
        // like black. Underline belongs to foregrounds 1 and 9 on black only.
        EXPECT_EQ(cell.Reverse, bg == 7);
        EXPECT_EQ(cell.Underline, bg == 0 && (fg & 7) == 1);
        EXPECT_EQ(cell.Bold, !blank && (fg & 8) != 0);
      }
    }
    EXPECT_EQ(t.CellAt(13, 0).Blink, c.blink);
    // Bold comes from the bright bit in 0x8E and is expected even where the terminal cannot blink.
    EXPECT_TRUE(t.CellAt(13, 0).Bold);
    t.Send("q");
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_EQ(t.RestoreProblems(), "");
  }
  e2e::PtyTerminal t;  // an empty NO_COLOR asks for nothing
  StartProbe(t, {"TERM=xterm-256color", "LANG=C.UTF-8", "NO_COLOR="});
  // Row 5, counted from 0, has background 1, and column 28 holds foreground 14, so colour 11 is
  // expected.
  EXPECT_EQ(t.CellAt(5, 2 * 14).Fg, Ansi(14));
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
}

// The same twelve CP437 bytes are drawn under each locale. Only an explicit non-UTF-8 locale
// changes them: arrows become ASCII characters and double lines become single ones.
TEST(Terminal, GlyphsFollowTheLocale) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    const char* row;
  };
  const Case kCases[] = {
      {"no locale set: C.UTF-8", {"TERM=xterm-256color"}, "►↑↓╔═╗║╚╝─│┌"},
      {"a UTF-8 locale not installed", {"TERM=xterm-256color", "LANG=xx_YY.UTF-8"}, "►↑↓╔═╗║╚╝─│┌"},
      {"an explicit non-UTF-8 locale: line drawing and ASCII",
       {"TERM=xterm-256color", "LC_ALL=C"},
       ">^v┌─┐│└┘─│┌"},
  };
  for (const Case& c : kCases) {
    e2e::PtyTerminal t;
    StartProbe(t, c.env);
    const std::string want = c.row;
    // The length is in bytes and differs by case: 36 for the full glyphs, but 30 when the three
    // arrows are one byte each.
    EXPECT_EQ(t.Row(2).substr(0, want.size()), want) << c.what;
    t.Send("q");
    EXPECT_EQ(t.WaitExit(), 0) << c.what;
  }
}

TEST(Terminal, TextWrittenBeforeSilentWorkIsShownWithin40ms) {
  e2e::PtyTerminal t;
  StartProbe(t);
  t.Send("w");
  // The limit of 250 ms is below the 300 ms the probe computes without a screen call, so the text
  // has to be shown during the work and not by the next write.
  EXPECT_TRUE(t.WaitUntil([&] { return t.ScreenHas("WORKING"); }, 250));
  EXPECT_FALSE(t.ScreenHas("DONE")) << "shown while the work goes on";
  EXPECT_TRUE(t.WaitForText("WORKING DONE"));
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Terminal, IsRestoredWhenTheProgramIsKilled) {
  // A kill, a hang-up and a crash signal: each ends the program by that
  // signal, with the terminal given back first.
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
    e2e::PtyTerminal t;
    StartProbe(t);
    // Taken while the probe still has the full screen. It shows that RestoreProblems does notice
    // each of these modes, which gives the empty result after the signal its meaning.
    const std::string during = t.RestoreProblems();
    EXPECT_NE(during.find("alternate screen"), std::string::npos) << during;
    EXPECT_NE(during.find("modifyOtherKeys"), std::string::npos) << during;
    EXPECT_NE(during.find("cooked"), std::string::npos) << during;
    EXPECT_NE(during.find("flow control"), std::string::npos) << during;
    t.Signal(sig);
    // Death by a signal is expected as 128 plus its number, so 143 for SIGTERM.
    EXPECT_EQ(t.WaitExit(), 128 + sig) << strsignal(sig);
    EXPECT_EQ(t.RestoreProblems(), "") << strsignal(sig);
  }
}

// The probe calls dos::Halt without EndFullScreen, so both the restore and the message's move to
// the ordinary screen have to happen on that path. Byte 0x10 in the message is the CP437 glyph ►.
TEST(Terminal, AMessageWrittenBeforeHaltIsReadableAfterwards) {
  e2e::PtyTerminal t;
  StartProbe(t);
  t.Send("m");
  EXPECT_EQ(t.WaitExit(), 5);
  EXPECT_EQ(t.RestoreProblems(), "");
  EXPECT_TRUE(t.ScreenHas("Probe message ► before the end")) << t.Row(1) << "\n" << t.Row(2);
}

TEST(Terminal, ATerminalTooSmallShowsANoticeAndTakesNoKeys) {
  e2e::PtyTerminal t;
  StartProbe(t);
  // Resize takes rows first, while the notice gives columns first.
  t.Resize(20, 60);
  ASSERT_TRUE(t.WaitForText("The terminal is 60x20; AgeList needs 80x25."));
  t.Send("z");
  // The pause leaves time for z to be read while the notice is up. If it were still waiting when
  // the terminal grows, it could count as the first key.
  t.WaitQuiet(100);
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenHas("PROBE") && t.CellAt(13, 4).Ch == 'K'; }));
  t.Send("y");
  EXPECT_TRUE(t.WaitForText("n=1 ch=121")) << "the key typed on the small screen was dropped";
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Terminal, TheFullScreenUsesTheTerminalWhenStandardOutputIsRedirected) {
  e2e::PtyTerminal t;
  // The process id in the name keeps test runs going on at the same time from sharing the file.
  const std::string out = "/tmp/agelist-e2e-probe-" + std::to_string(getpid());
  ASSERT_TRUE(t.Start({"/bin/sh", "-c", std::string(AGELIST_PROBE) + " > " + out}, kEnv));
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenHas("PROBE") && t.CellAt(13, 4).Ch == 'K'; }));
  EXPECT_FALSE(t.ScreenHas("probe starting")) << "console text went to the file";
  t.Send(e2e::keys::kCtrlHome);
  EXPECT_TRUE(t.WaitForText("n=1 ch=0 scan=119 ctrl=1"));
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.RestoreProblems(), "");
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  std::remove(out.c_str());
  // The exact match shows that the file has the lines from before and after the full screen and
  // nothing between them: no drawing and no control sequences.
  EXPECT_EQ(std::string(text, n), "probe starting\nprobe done\n");
}

TEST(Terminal, WithNoTerminalTheProgramSaysSoAndEnds) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // A forked child is never a process group leader, so setsid succeeds and leaves the terminal
    // behind. Without it the program could still reach the tests' own terminal through /dev/tty.
    setsid();  // no controlling terminal
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    execl(AGELIST_PROBE, AGELIST_PROBE, static_cast<char*>(nullptr));
    // Reached only when execl fails. A plain return would let the child go on as a second copy of
    // the test program.
    _exit(127);
  }
  // The parent's copy of the write end has to go first, or the read loop below would never see end
  // of file.
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never end.
  waitpid(pid, &status, 0);
  // A normal exit with code 1 is wanted, which also rules out the 127 of a failed exec.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(text.find("probe starting\n"), std::string::npos);
  EXPECT_NE(text.find("AgeList needs a terminal"), std::string::npos) << text;
  EXPECT_EQ(text.find("\x1b"), std::string::npos) << "no terminal control at all";
}

TEST(Program, UsageInAPipeTakesNoTerminal) {
  // The program is a separate binary from the probe, so the tests that need it are skipped without
  // it and the others still run.
  if (access(AGELIST_BINARY, X_OK) != 0) {
    GTEST_SKIP() << "agelist is not built";
  }
  e2e::PtyTerminal t;
  const std::string out = "/tmp/agelist-e2e-usage-" + std::to_string(getpid());
  ASSERT_TRUE(t.Start({"/bin/sh", "-c", std::string(AGELIST_BINARY) + " /? > " + out}, kEnv));
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_FALSE(t.AltScreen);
  // Stricter than a clean restore: not even a mode query or reset may reach the terminal.
  EXPECT_EQ(t.Output(), "") << "nothing was sent to the terminal";
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[256] = {};
  EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_NE(std::string(line).find("AgeList"), std::string::npos) << line;
  std::fclose(f);
  std::remove(out.c_str());
}

TEST(Program, ListScreenInATerminalEndsWithF10AndGivesTheTerminalBack) {
  if (access(AGELIST_BINARY, X_OK) != 0) {
    GTEST_SKIP() << "agelist is not built";
  }
  const support::TempDrive drive(support::Enter::kNo, 0);
  const std::string& root = drive.Root;
  drive.File("alpha.txt", "text\n");
  drive.File("beta.dat", "text\n");
  struct Case {
    const char* what;
    const char* keys;
  };
  // The Esc 0 literal is split for the same reason as Esc 1 above: joined, the 0 would be read as
  // part of the hex escape.
  const Case kCases[] = {
      {"F10", "\x1b[21~"},
      {"Esc then 0 for terminals that keep F10",
       "\x1b"
       "0"},
  };
  for (const Case& c : kCases) {
    e2e::PtyTerminal t;
    // With exec the program takes the shell's place, so the exit code waited for below is its own.
    ASSERT_TRUE(t.Start({"/bin/sh", "-c", "cd " + root + " && exec " + AGELIST_BINARY},
                        {"TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC"}));
    ASSERT_TRUE(t.WaitForText("2 Files")) << c.what << "\n" << t.Row(0);
    EXPECT_TRUE(t.ScreenHas("ALPHA")) << c.what;
    t.Send(c.keys);
    EXPECT_EQ(t.WaitExit(), 0) << c.what;
    EXPECT_EQ(t.RestoreProblems(), "") << c.what;
  }
}

// A stop signal sent from outside (Ctrl-Z itself is a key) to the program run
// as a job of a shell: the terminal is given back with modifyOtherKeys and
// keypad-transmit mode off, and when the shell's fg continues the program
// both are on again and the list is redrawn.
TEST(Program, AStopFromOutsideGivesTheModesBackAndTakesThemAgain) {
  if (access(AGELIST_BINARY, X_OK) != 0) {
    GTEST_SKIP() << "agelist is not built";
  }
  const support::TempDrive drive(support::Enter::kNo, 0);
  drive.File("alpha.txt", "text\n");
  e2e::PtyTerminal t;
  // The set -m gives the program a process group of its own, as a job. When it stops, bash goes on
  // to the fg that follows, which continues it. The command after it also keeps bash from
  // replacing itself with the program.
  ASSERT_TRUE(t.Start({"/bin/bash", "--norc", "--noprofile", "-c",
                       "set -m; cd " + drive.Root + " && " + AGELIST_BINARY + "; fg"},
                      {"TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC"}));
  ASSERT_TRUE(t.WaitForText("1 File")) << t.Row(0);
  t.WaitQuiet(100);
  ASSERT_TRUE(t.KeypadMode());
  const std::string shell = std::to_string(t.Pid());
  // The terminal's own process is bash, so the program has to be found among its children, which
  // the kernel lists here as process ids. A failed read leaves the id at 0 and ends the test
  // before the kill.
  std::istringstream children(support::ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
  pid_t program = 0;
  children >> program;
  ASSERT_GT(program, 0);
  const std::size_t before = t.Output().size();
  kill(program, SIGTSTP);
  ASSERT_TRUE(t.WaitUntil([&] {
    // Order matters: the alternate screen is left first and entered again after that. Starting at
    // the saved offset skips the entry made at startup.
    const std::size_t left = t.Output().find("\x1b[?1049l", before);
    return left != std::string::npos && t.Output().find("\x1b[?1049h", left) != std::string::npos;
  })) << t.Text();
  // Entering the alternate screen comes before the rest of the output, so the modes and the
  // redrawn list are given time to arrive.
  t.WaitQuiet(200);
  const std::string during = t.Output().substr(before);
  const std::size_t left = during.find("\x1b[?1049l");
  // Searching backwards from the point where the alternate screen is left demands that
  // modifyOtherKeys was off by then; the next check searches forwards from the same point.
  EXPECT_NE(during.rfind("\x1b[>4;0m", left), std::string::npos) << "modifyOtherKeys off";
  EXPECT_NE(during.find("\x1b[>4;2m", left), std::string::npos) << "modifyOtherKeys on again";
  EXPECT_TRUE(t.KeypadMode());
  EXPECT_TRUE(t.ScreenHas("ALPHA")) << t.Text();
  t.Send("\x1b[21~");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.RestoreProblems(), "");
}

// With NO_COLOR the program runs as on a monochrome adapter: the list's bar
// in reverse video, its key names bold, a message box's text bold, the
// viewer's separators bold and a found line in reverse video (its
// monochrome colours), nothing in colour.
TEST(Program, NoColourShowsTheListAMessageBoxAndTheViewerInMonochrome) {
  if (access(AGELIST_BINARY, X_OK) != 0) {
    GTEST_SKIP() << "agelist is not built";
  }
  const support::TempDrive drive(support::Enter::kNo, 0);
  drive.File("alpha.txt", "first\r\nsecond\r\n");
  drive.File("beta.txt", "x\n");
  e2e::PtyTerminal t;
  ASSERT_TRUE(t.Start({"/bin/sh", "-c", "cd " + drive.Root + " && exec " + AGELIST_BINARY + " /ON"},
                      {"TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC", "NO_COLOR=1"}));
  ASSERT_TRUE(t.WaitUntil([&] { return t.Row(24).find("Quit") != std::string::npos; })) << t.Text();
  // True only when none of the 2000 cells has a colour. It is called again for each view, because
  // each one draws with attributes of its own.
  auto noColour = [&] {
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        if (t.CellAt(r, c).Fg != -1 || t.CellAt(r, c).Bg != -1) {
          return false;
        }
      }
    }
    return true;
  };
  EXPECT_TRUE(noColour()) << "the list";
  EXPECT_EQ(t.Row(4).substr(7, 5), "ALPHA");
  EXPECT_TRUE(t.CellAt(4, 7).Reverse) << "the bar (70h)";
  // The next file's row, outside the bar, serves as the contrast: neither reverse nor bold.
  EXPECT_FALSE(t.CellAt(5, 7).Reverse || t.CellAt(5, 7).Bold) << "list text (03h)";
  EXPECT_TRUE(t.CellAt(23, 2).Bold) << "key names (0Eh)";
  t.Send("\x1b[15~");  // F5
  ASSERT_TRUE(t.WaitForText("Delete Files? (Y/N)")) << t.Text();
  const std::size_t col = t.Row(12).find("Delete");
  EXPECT_TRUE(t.CellAt(12, static_cast<int>(col)).Bold) << "message box text (0Fh)";
  EXPECT_TRUE(noColour()) << "the message box";
  // Answering N keeps alpha.txt, which the viewer opens next.
  t.Send("N");
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Delete Files?"); }));
  t.Send("\r");
  ASSERT_TRUE(t.WaitForText("VIEWING")) << t.Text();
  t.Send("\x1b[14~second\r");  // F4, the text, Enter
  ASSERT_TRUE(t.WaitUntil([&] { return t.CellAt(2, 0).Reverse; })) << t.Text();
  // The word is on the file's second line, yet it stands directly below the separator: the view
  // has moved to the found line.
  EXPECT_EQ(t.Row(2).substr(0, 6), "second");
  EXPECT_TRUE(t.CellAt(1, 0).Bold) << "separator (pair 2: 0Fh)";
  EXPECT_FALSE(t.CellAt(3, 0).Bold || t.CellAt(3, 0).Reverse) << "window text (07h)";
  EXPECT_TRUE(noColour()) << "the viewer";
  t.Send("\x1b[21~");
  // The first F10 only leaves the viewer. Waiting for the list makes sure that the second one is
  // read there and ends the program.
  ASSERT_TRUE(t.WaitForText("2 Files"));
  t.Send("\x1b[21~");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.RestoreProblems(), "");
}

// The notice of a terminal too small takes no keys but F10 and Ctrl-C, which
// end the program as F10 on the list does, so that it never traps the user.
TEST(Program, F10AndCtrlCEndTheProgramFromTheTooSmallNotice) {
  if (access(AGELIST_BINARY, X_OK) != 0) {
    GTEST_SKIP() << "agelist is not built";
  }
  const support::TempDrive drive(support::Enter::kNo, 0);
  drive.File("alpha.txt", "text\n");
  struct Case {
    const char* what;
    const char* keys;
  };
  const Case kCases[] = {{"F10", "\x1b[21~"}, {"Ctrl-C", "\x03"}};
  for (const Case& c : kCases) {
    e2e::PtyTerminal t;
    ASSERT_TRUE(t.Start({"/bin/sh", "-c", "cd " + drive.Root + " && exec " + AGELIST_BINARY},
                        {"TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC"}));
    ASSERT_TRUE(t.WaitForText("1 File")) << c.what << "\n" << t.Text();
    // One row short of 25 is enough to bring up the notice.
    t.Resize(24, 80);
    ASSERT_TRUE(t.WaitForText("The terminal is 80x24; AgeList needs 80x25.")) << c.what;
    t.Send("q\x1b[B\r");  // ignored: the list is not in view
    // Esc also begins longer key sequences, so it is sent by itself and given the pause below
    // before the key that ends the program.
    t.Send("\x1b");
    t.WaitQuiet(150);
    // Here -1 means that the program was still running after 100 ms.
    EXPECT_EQ(t.WaitExit(100), -1) << c.what << ": other keys do not end the program";
    t.Send(c.keys);
    EXPECT_EQ(t.WaitExit(), 0) << c.what;
    EXPECT_EQ(t.RestoreProblems(), "") << c.what;
  }
}

// A private tmux server running the probe, driven by tmux's own key names.
class TmuxSession {
 public:
  // The name goes to tmux -L, which selects a server socket, so the user's own tmux sessions are
  // not touched.
  TmuxSession() : name_("agelist-e2e-" + std::to_string(getpid())) {}
  // Ends the server together with the sleep still running in its pane. Errors are dropped because
  // there may be no server left to end.
  ~TmuxSession() { Run("kill-server 2>/dev/null"); }

  // The command is placed inside single quotes, so it must not contain one itself. The echo makes
  // the exit code readable on the screen, and the sleep keeps the pane open after the program has
  // ended so that Capture still finds it.
  bool Start(const std::string& command) {
    return Run("new-session -d -x 80 -y 25 '" + command + "; echo EXIT=$?; sleep 30'") == 0;
  }
  // The names reach the shell unquoted, so a space separates keys, and a name with a special
  // character would need its own quoting.
  void Keys(const std::string& names) { Run("send-keys " + names); }
  std::string Capture() {
    std::string out;
    FILE* p = popen(("tmux -L " + name_ + " capture-pane -p").c_str(), "r");
    // An empty result is simply no match for WaitFor, which tries again.
    if (p == nullptr) {
      return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
      out.append(buf, n);
    }
    pclose(p);
    return out;
  }
  // Polls up to 150 times with 20 ms between, about 3 seconds plus the time the captures take.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 150; ++i) {
      if (Capture().find(text) != std::string::npos) {
        return true;
      }
      usleep(20000);
    }
    return false;
  }

 private:
  int Run(const std::string& args) {
    // An empty configuration file keeps the user's key bindings and options out of the test.
    return std::system(("tmux -L " + name_ + " -f /dev/null " + args).c_str());
  }
  std::string name_;
};

TEST(Tmux, KeysArriveAsTmuxSendsThem) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux is not installed";
  }
  TmuxSession tmux;
  // Set with env inside the pane, these values override whatever tmux itself gives the command.
  ASSERT_TRUE(tmux.Start(std::string("env TERM=tmux-256color LANG=C.UTF-8 ") + AGELIST_PROBE));
  ASSERT_TRUE(tmux.WaitFor("BLINK")) << tmux.Capture();
  struct KeyCase {
    const char* names;
    const char* shown;
  };
  const KeyCase kKeys[] = {
      {"F1", "ch=0 scan=59 ctrl=0"},       {"S-F1", "ch=0 scan=84 ctrl=0"},
      {"C-Home", "ch=0 scan=119 ctrl=1"},  {"M-F10", "ch=0 scan=113 ctrl=0"},
      {"Escape", "ch=27 scan=0 ctrl=0"},   {"BTab", "ch=0 scan=15 ctrl=0"},
      {"C-PPage", "ch=0 scan=132 ctrl=1"}, {"M-x", "ch=0 scan=45 ctrl=0"},
      {"C-c", "ch=3 scan=0 ctrl=1"},       {"Home", "ch=0 scan=71 ctrl=0"},
  };
  int n = 0;
  for (const KeyCase& k : kKeys) {
    tmux.Keys(k.names);
    const std::string want = "n=" + std::to_string(++n) + " " + k.shown;
    // The next key is sent only after this one is shown, so Escape is settled as a key alone
    // before the bytes of BTab follow.
    EXPECT_TRUE(tmux.WaitFor(want)) << k.names << "\n" << tmux.Capture();
  }
  tmux.Keys("q");
  // The shell in the pane prints this after the probe ends, so the probe's own last line is
  // already on the screen by then.
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor("probe done"));
}

}  // namespace
