// The toolkit under the viewer: the key table and its bindings, the command
// processor's key sequences, the input box, windows and the error classes.
#include <cstring>

#include "ViewerFixture.hpp"
#include "platform/Keys.hpp"

namespace {

// Subtracting 40h turns a capital letter into its control code, 'K' (4Bh) into 0Bh. The argument
// must be upper case: 'k' would give 2Bh, a plus sign.
constexpr uint16_t Ctrl(char c) {
  return static_cast<uint16_t>(c - '@');
}
constexpr uint16_t X(uint8_t scan) {
  return ExtendedKey(scan);
}
constexpr uint8_t kScanAltT = 0x14, kScanAltB = 0x30, kScanAltP = 0x19, kScanAltM = 0x32;

// Command 0 disables the key, so that a later lookup of it gives 0.
struct Change {
  uint16_t Key;
  uint8_t Command;
};

// The changes the viewer frame makes on every entry.
constexpr Change kViewerChanges[] = {
    {key::kEsc, 0},     {X(key::kF2), 0},        {X(key::kF3), 0},       {X(key::kF8), 0},
    {X(key::kF9), 0},   {X(key::kCtrlHome), 22}, {X(key::kCtrlEnd), 23}, {X(kScanAltT), 98},
    {X(kScanAltB), 99}, {X(kScanAltP), 118},     {X(key::kF4), 103},     {X(key::kF5), 105},
    {X(key::kF6), 100}, {X(key::kF7), 201},      {X(key::kF10), 200},
};

}  // namespace

using ToolkitTest = BrowserTest;

// A Second of FFFFh stands for a key looked up alone. Ctrl-K alone gives 0, the same as the
// unbound F10, although it starts sequences such as Ctrl-K Ctrl-B (81).
TEST_F(ToolkitTest, DefaultKeyTable) {
  EXPECT_EQ(BrowserProcessor.UsedBytes(), 219);
  struct Case {
    uint16_t First, Second;
    uint8_t Command;
  };
  const Case kCases[] = {
      {0, 0xFFFF, 4},
      {X(key::kF1), 0xFFFF, 31},
      {X(key::kF7), 0xFFFF, 81},
      {key::kEsc, 0xFFFF, 4},
      {Ctrl('H'), 0xFFFF, 106},
      {X(key::kCtrlPgDn), 0xFFFF, 23},
      {Ctrl('K'), Ctrl('B'), 81},
      {Ctrl('B'), Ctrl('K'), 83},
      {Ctrl('Q'), '0', 70},
      {Ctrl('K'), '3', 63},
      {Ctrl('J'), Ctrl('L'), 100},
      {X(0xED), 0xFFFF, 31},
      {X(key::kF10), 0xFFFF, 0},
      {Ctrl('K'), 0xFFFF, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(BrowserProcessor.Lookup(c.First, c.Second), c.Command) << c.First << " " << c.Second;
  }
}

// The first pass grows the default table from 219 to 247 bytes, seven entries of four bytes, fewer
// than the keys changed because existing entries are changed or reused.
TEST_F(ToolkitTest, ViewerBindingsFitAndRepeatTheSame) {
  for (const Change& c : kViewerChanges) {
    EXPECT_TRUE(BrowserProcessor.AddBinding(c.Key, c.Command)) << c.Key;
  }
  EXPECT_EQ(BrowserProcessor.UsedBytes(), 247);
  // A later entry may take one more entry for a disabled key, and then the
  // table stays as it is however often the viewer is entered.
  for (int pass = 0; pass < 3; ++pass) {
    for (const Change& c : kViewerChanges) {
      EXPECT_TRUE(BrowserProcessor.AddBinding(c.Key, c.Command)) << c.Key;
    }
    // Checked inside the loop, so the one extra four-byte entry must come in the first repeat and
    // the next two must add nothing.
    EXPECT_EQ(BrowserProcessor.UsedBytes(), 251);
  }
  for (const Change& c : kViewerChanges) {
    EXPECT_EQ(BrowserProcessor.Lookup(c.Key), c.Command) << c.Key;
  }
  EXPECT_EQ(BrowserProcessor.Lookup(X(key::kF8)), 0);
  EXPECT_EQ(BrowserProcessor.Lookup(X(key::kHome)), 8);     // untouched entries stay
  EXPECT_FALSE(BrowserProcessor.AddBinding(Ctrl('K'), 9));  // only the start of sequences
}

// With 10 of 12 bytes used not even a three-byte entry can be appended, so 'c' gets in only
// through the bytes that disabling 'a' gave up.
TEST_F(ToolkitTest, AppendsOnlyWhileRoomRemains) {
  uint8_t table[12] = {};
  CommandProcessor p(table, sizeof table);
  EXPECT_TRUE(p.AddBinding('a', 1));          // 3 bytes
  EXPECT_TRUE(p.AddBinding(X(key::kF1), 2));  // 4 bytes
  EXPECT_TRUE(p.AddBinding('b', 3));          // 3 bytes: 10 used, end mark at 10
  EXPECT_FALSE(p.AddBinding(X(key::kF2), 4));
  EXPECT_TRUE(p.AddBinding('a', 0));  // disabled, its bytes FFh
  EXPECT_TRUE(p.AddBinding('c', 5));  // reuses the freed entry
  EXPECT_EQ(p.Lookup('c'), 5);
  EXPECT_EQ(p.Lookup('a'), 0);
  // Disabled entries are filled with FFh, and a key of that value must not match them.
  EXPECT_EQ(p.Lookup(0xFF), 0);
}

// After a prefix, 'b' (62h) becomes 'B' (42h) and then Ctrl-B (02h), so all three spellings give
// command 81. Digits stay as typed. The last key is reported even when the sequence has no
// command, as with Ctrl-K z.
TEST_F(ToolkitTest, SecondKeysAreUpperCasedControlCodes) {
  const struct {
    std::vector<uint16_t> Keys;
    uint8_t Command;
    uint16_t LastKey;
  } kCases[] = {
      {{Ctrl('K'), 'b'}, 81, Ctrl('B')},       {{Ctrl('K'), 'B'}, 81, Ctrl('B')},
      {{Ctrl('K'), Ctrl('B')}, 81, Ctrl('B')}, {{Ctrl('Q'), '1'}, 71, '1'},
      {{X(kScanAltM)}, 0, X(kScanAltM)},       {{X(key::kPgDn)}, 19, X(key::kPgDn)},
      {{Ctrl('K'), 'z'}, 0, Ctrl('Z')},
  };
  for (const auto& c : kCases) {
    for (uint16_t k : c.Keys) {
      // Extended keys carry their scan code in the high byte, so a value above FFh is queued by
      // that byte and a smaller one as a plain character.
      support::Push(k > 0xFF ? support::Ext(static_cast<uint8_t>(k >> 8))
                             : support::Key{static_cast<uint8_t>(k)});
    }
    uint16_t last = 0;
    EXPECT_EQ(BrowserProcessor.GetCommand(last), c.Command);
    EXPECT_EQ(last, c.LastKey);
  }
}

// With kBoxReplaceFirst a character typed first replaces the start value, but Backspace first
// edits it: "12" becomes "1", then "17". Esc leaves the caller's string as it was, and typing
// stops at the limit of 6.
TEST_F(ToolkitTest, InputBoxEditsAndCancels) {
  const struct {
    const char* Start;
    const char* Typed;  // \x1b is Esc, \b is Backspace, \r is Enter
    uint16_t Options;
    bool Accepted;
    const char* Value;
  } kCases[] = {
      {"", "abc\r", 0, true, "abc"},
      {"xyz", "q\x1b", 0, false, "xyz"},
      {"12", "5\r", kBoxReplaceFirst, true, "5"},
      {"12", "\b7\r", kBoxReplaceFirst, true, "17"},
      {"", "name\r", kBoxUpperCase, true, "NAME"},
      {"", "123456789\r", 0, true, "123456"},
      {"8388590", "\r", kBoxReplaceFirst, true, "8388590"},  // Enter keeps a long start value
  };
  for (const auto& c : kCases) {
    // The keys are queued before the box runs, and each string ends in Enter or Esc, because the
    // fixture's hook fails the test when a key is awaited and none is queued.
    support::Type(c.Typed);
    InputBox box(&ViewerColors, c.Options);
    std::string value = c.Start;
    EXPECT_EQ(box.Run(1, 1, " Line number: ", 6, 6, value), c.Accepted) << c.Typed;
    EXPECT_EQ(value, c.Value) << c.Typed;
    EXPECT_EQ(Row(1).substr(0, 14), " Line number: ");
  }
}

// What the field shows while the box waits for the next key.
TEST_F(ToolkitTest, InputBoxShowsAFullFieldWhole) {
  const struct {
    const char* Typed;
    int Width, MaxLen;
    const char* Shown;  // the row from the field's first column
  } kCases[] = {
      {"12345", 6, 6, "12345 "},
      {"123456", 6, 6, "123456"},
      {"1234567", 6, 6, "123456"},
      {"abcdefgh", 6, 10, "defgh "},  // longer than the field: scrolls with the cursor
  };
  for (const auto& c : kCases) {
    support::Type(c.Typed);
    std::string shown;
    // Runs once the typed keys are used up, keeps the row and queues Enter so that Run can return.
    // It replaces the fixture's failing hook and is set for each case, as it writes to that case's
    // own string.
    scr::SetKeyWaitHook([&] {
      // Row drops trailing blanks; the padding puts them back so that "12345 " can be compared
      // over the full field width.
      shown = Row(1) + std::string(80, ' ');
      support::PushKeys("<Enter>");
    });
    InputBox box(&ViewerColors, 0);
    std::string value;
    EXPECT_TRUE(box.Run(1, 1, " Line number: ", c.Width, c.MaxLen, value));
    EXPECT_EQ(shown.substr(14, static_cast<std::size_t>(c.Width)), c.Shown) << c.Typed;
  }
}

// The frame lies one cell outside the given area, so a window from 2,2 to 79,24 fills the screen
// and a framed one from 1,1 to 80,25 cannot be made.
TEST_F(ToolkitTest, WindowsPutTheScreenBackAndStack) {
  scr::TextAttr = 0x07;
  scr::WriteAt("background text", 5, 10, 0x1F);
  uint8_t before[scr::kScreenBytes];
  std::memcpy(before, scr::VideoMemory, sizeof before);
  TextWindow help;
  ASSERT_TRUE(help.Init(2, 2, 79, 24, &ViewerColors, kWinFramed));
  help.SetFrame({213, 184, 212, 190, 205, 179}, 2);
  help.SetHeader(HeaderEdge::Top, " HELP ", 3);
  help.Draw();
  EXPECT_TRUE(help.IsCurrent());
  EXPECT_EQ(Row(1).substr(0, 1), "\xd5");
  EXPECT_EQ(Row(1).substr(37, 6), " HELP ");
  EXPECT_EQ(AttrAt(1, 1), PairAttr(ViewerColors, 2));
  help.WriteCentered(1, "TITLE", 0);
  EXPECT_EQ(Row(2).substr(37, 5), "TITLE");
  TextWindow inner;
  ASSERT_TRUE(inner.Init(10, 10, 20, 12, &ViewerColors, 0));
  inner.Draw();
  EXPECT_TRUE(inner.IsCurrent());
  EXPECT_FALSE(help.IsCurrent());
  // Windows are erased in the reverse of their drawing order; each erase makes the one below
  // current again.
  inner.Erase();
  EXPECT_TRUE(help.IsCurrent());
  help.Erase();
  // Compares characters and attributes, since both are in video memory.
  EXPECT_EQ(std::memcmp(before, scr::VideoMemory, sizeof before), 0);
  TextWindow tooBig;
  EXPECT_FALSE(tooBig.Init(1, 1, 80, 25, &ViewerColors, kWinFramed));
}

TEST_F(ToolkitTest, ErrorClassesDecideWhatStaysPending) {
  BrowseText("x");
  const struct {
    uint16_t Code;
    bool Shown;
    uint16_t Pending;
  } kCases[] = {
      {27100, true, 0},   {10005, true, 0},  {5, true, 5},
      {1000, true, 1000}, {20000, false, 0}, {10000, false, 0},
  };
  for (const auto& c : kCases) {
    Errors.clear();
    B->Error(c.Code, "message");
    EXPECT_EQ(Errors.size(), c.Shown ? 1u : 0u) << c.Code;
    EXPECT_EQ(B->PendingError(), c.Pending) << c.Code;
    // Taking the error also clears it, whereas the check before only reads it; otherwise code 5
    // would still be pending in the next case.
    EXPECT_EQ(B->TakeError(), c.Pending);
    EXPECT_EQ(B->PendingError(), 0);
  }
}

TEST_F(ToolkitTest, CommandLoopRunsKeysUntilAnExitCommand) {
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    text += "row " + std::to_string(i) + "\r\n";
  }
  BrowseText(text);
  ASSERT_TRUE(BrowserProcessor.AddBinding(X(key::kF10), 200));
  int statusCalls = 0;
  B->SetStatusHook([&](FileBrowser&) { ++statusCalls; });
  support::PushKeys("<PgDn> <C-k> 1 <Down> <F10>");
  B->ProcessCommands();
  EXPECT_EQ(B->LastCommand, 200);
  EXPECT_EQ(B->TopLine, 21);
  EXPECT_EQ(B->ForTests().View.Markers[1].Line, 20);
  EXPECT_EQ(Row(kTop), "row 21");
  EXPECT_EQ(statusCalls, 5);  // before each of the four commands, and once at the end
}

// The budget of 13,624 bytes cannot hold the file's 40,005, so going to the end has to read.
TEST_F(ToolkitTest, LongCommandsShowTheWorkIndicator) {
  BrowseText(std::string(40000, 'w') + "\nend\n", 1024 + 3 * 4200);
  std::vector<uint8_t> states;
  // Set after BrowseText, which creates a new browser; the first drawing is therefore not
  // recorded.
  B->SetStatusHook([&](FileBrowser& b) { states.push_back(b.WorkState); });
  Run(CmdFileEnd);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), 0xFF);  // "Working..." until the next command
  states.clear();
  Run(CmdFirstColumn);  // reads nothing: the indicator stays as it was
  EXPECT_TRUE(states.empty());
}
