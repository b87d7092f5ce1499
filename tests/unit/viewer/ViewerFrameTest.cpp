// The viewer frame on the headless screen: the first screen cell for cell,
// the help window, the prompts and messages on row 1, the status line's
// name, Alt-M / Alt-U / Alt-T, and files the viewer cannot show.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ViewerFixture.hpp"
#include "viewer/ViewerFrame.hpp"

namespace {

// A full row of CP437 double horizontal lines, compared with raw screen bytes.
const std::string kDouble(80, '\xCD');
// Exactly 80 characters with its outer blanks, since it is compared with a whole untrimmed row.
const std::string kKeyLine =
    " F1-Help    F4-Search    F5-Search again   F6-Go to line    F7-Print   F10-Exit ";

// Stops at the first wrong cell, so a bad row gives one failure and not eighty. The assertion
// leaves only this helper; the calling test goes on.
void ExpectRowAttr(const Shot& s, int row, uint8_t attr) {
  for (int c = 1; c <= 80; ++c) {
    ASSERT_EQ(s.Attr(row, c), attr) << "row " << row << " col " << c;
  }
}

// The only shot is taken at the first wait, before F10 is queued, so it shows the screen as the
// viewer first draws it: status on row 1, text on rows 3 to 22, keys on row 24 and rules on rows
// 2, 23 and 25.
TEST_F(ViewerTest, FirstScreenCellForCell) {
  File("a.txt", "first line\r\n\tindented\r\nlast");
  auto shots = View("D:\\A.TXT", {{kF10}});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  EXPECT_EQ(s.Row(1), Status("D:\\A.TXT", 1, 1));
  ExpectRowAttr(s, 1, 0x0E);
  for (int row : {2, 23, 25}) {
    EXPECT_EQ(s.Bytes(row), kDouble) << row;
    ExpectRowAttr(s, row, 0x05);
  }
  EXPECT_EQ(s.Bytes(24), kKeyLine);
  ExpectRowAttr(s, 24, 0x0F);
  EXPECT_EQ(s.Row(3), Padded("first line"));
  // A tab at the start of a line advances to the next stop, eight columns in.
  EXPECT_EQ(s.Row(4), Padded("        indented"));
  EXPECT_EQ(s.Row(5), Padded("last"));
  // Rows below the three lines of text must be blank and still have the text colour, so nothing
  // from an earlier screen may remain.
  for (int row = 3; row <= 22; ++row) {
    if (row > 5) {
      EXPECT_EQ(s.Row(row), Padded("")) << row;
    }
    ExpectRowAttr(s, row, 0x03);
  }
}

TEST_F(ViewerTest, HelpWindowAndBack) {
  File("a.txt", NumberedLines(5));
  // Shot 0 is the screen before F1, shot 1 has the help open and shot 2 follows the key that
  // closes it. In general shot n shows the effect of group n - 1.
  auto shots = View("D:\\A.TXT", {{kF1}, {kSpace}, {kF10}});
  ASSERT_EQ(shots.size(), 3u);
  // The window's words, frame and colours are the scenario viewer/help's.
  EXPECT_NE(shots[1].Bytes(1).find(" HELP "), std::string::npos);
  EXPECT_NE(shots[1].Bytes(2).find("VIEW UTILITY KEY DEFINITIONS"), std::string::npos);
  // The key after the help puts the viewer's screen back as it was.
  EXPECT_EQ(shots[2].Cells, shots[0].Cells);
}

// A help window that can't get its memory must cost the user a message and a key press, not the
// viewing session.
TEST_F(ViewerTest, HelpWindowWithoutMemorySaysSo) {
  File("a.txt", NumberedLines(5));
  void* hog = nullptr;
  std::size_t hogSize = 0;
  // All memory left is taken before F1 and given back once its message shows.
  OnWait = [&](std::size_t shot) {
    if (shot == 0) {
      // The size is kept because FreeMem needs the same size that GetMem was given. OnWait runs
      // before the next group is queued, so the memory is gone by the time F1 is handled.
      hogSize = dos::MaxAvail();
      hog = dos::GetMem(hogSize);
    } else if (shot == 1) {
      dos::FreeMem(hog, hogSize);
    }
  };
  // Space answers the message and Down then scrolls one line, which proves that only one key was
  // used up by the message and that commands still work.
  auto shots = View("D:\\A.TXT", {{kF1}, {kSpace, kDown}, {kF10}});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_TRUE(shots[1].Row(1).starts_with("Failed to Init Help Window. Press any key."))
      << shots[1].Row(1);
  EXPECT_EQ(shots[2].Row(3), Padded("line 2"));  // the viewer goes on
}

TEST_F(ViewerTest, PromptsAndMessagesOnRowOne) {
  File("a.txt", NumberedLines(30));
  const std::string name = "D:\\A.TXT";
  // F6 opens with the current line number, here 1, and the first typed character replaces it, so
  // the third group enters "12x". After the message the prompt comes back with that text; End and
  // three Backspaces empty it before 9 is typed. A failed search goes back to the status line
  // instead of asking again.
  auto shots = View(name, {{kF6},
                           {kEsc},
                           {kF6, Chr('1'), Chr('2'), Chr('x'), kEnter},
                           {kSpace},
                           {Ext(key::kEnd), Chr(8), Chr(8), Chr(8), Chr('9'), kEnter},
                           {kF4},
                           {Chr('z'), Chr('z'), kEnter},
                           {kSpace},
                           {kF10}});
  ASSERT_EQ(shots.size(), 9u);
  EXPECT_EQ(shots[1].Row(1), Padded(" Line number: 1"));
  EXPECT_EQ(shots[1].Attr(1, 2), 0x0E);
  // The prompt " Line number: " has 14 characters, so the field with its own colour starts in
  // column 15. The shorter " Search for: " puts its field in column 14.
  EXPECT_EQ(shots[1].Attr(1, 15), 0x70);
  EXPECT_EQ(shots[2].Row(1), Status(name, 1, 1));  // Esc cancelled
  EXPECT_EQ(shots[3].Row(1), Padded(" Invalid number. Press any key..."));
  ExpectRowAttr(shots[3], 1, 0x0E);
  EXPECT_EQ(shots[4].Row(1), Padded(" Line number: 12x"));
  EXPECT_EQ(shots[5].Row(1), Status(name, 9, 1));
  EXPECT_EQ(shots[5].Row(3), Padded("line 9"));
  EXPECT_EQ(shots[6].Row(1), Padded(" Search for:"));
  EXPECT_EQ(shots[6].Attr(1, 14), 0x70);
  EXPECT_EQ(shots[7].Row(1), Padded(" Search string not found. Press any key..."));
  EXPECT_EQ(shots[8].Row(1), Status(name, 9, 1));
}

// The last line of the file may become the top line: with three lines, Down works twice and only
// the third press reports the edge. Page down at that point gives the same message.
TEST_F(ViewerTest, EdgeMessagesOnTheStatusLine) {
  File("a.txt", "a\r\nb\r\nc");
  // Both messages are padded to 46 columns, the part of row 1 that they replace. The line and
  // column numbers to the right must stay, and the next successful move brings the name back.
  const std::string above = " No more information above.                   ";
  const std::string below = " No more information below.                   ";
  auto shots = View("D:\\A.TXT", {{kUp}, {kDown}, {kDown}, {kDown}, {kPgDn}, {kF10}});
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(shots[1].Row(1).substr(0, 46), above);
  EXPECT_EQ(shots[1].Row(1).substr(46), Status("D:\\A.TXT", 1, 1).substr(46));
  EXPECT_EQ(shots[2].Row(1), Status("D:\\A.TXT", 2, 1));
  EXPECT_EQ(shots[3].Row(1), Status("D:\\A.TXT", 3, 1));
  EXPECT_EQ(shots[4].Row(1).substr(0, 46), below);
  EXPECT_EQ(shots[5].Row(1).substr(0, 46), below);
}

// Tests both sides of the limit: a name of 46 characters is shown whole, and one more character
// makes it shortened.
TEST_F(ViewerTest, LongNamesAreShortenedFromTheFront) {
  // Names of exactly 46 and 47 characters.
  std::filesystem::create_directories(Root / "dir1" / "dir2" / "dir3" / "dir4" / "dir5" / "dir6" /
                                      "dir7");
  const std::string dir = "D:\\DIR1\\DIR2\\DIR3\\DIR4\\DIR5\\DIR6\\DIR7\\";  // 38
  File("dir1/dir2/dir3/dir4/dir5/dir6/dir7/abcd.txt", "x");
  File("dir1/dir2/dir3/dir4/dir5/dir6/dir7/abcde.txt", "x");
  std::string n46 = dir + "ABCD.TXT", n47 = dir + "ABCDE.TXT";
  ASSERT_EQ(n46.size(), 46u);
  ASSERT_EQ(n47.size(), 47u);
  auto whole = View(n46, {{kF10}});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].Row(1), Status(n46, 1, 1));
  auto cut = View(n47, {{kF10}});
  ASSERT_EQ(cut.size(), 1u);
  // Three dots replace the first four characters, so 47 - 4 + 3 gives 46 again and the end of the
  // name, with the file itself, stays readable.
  EXPECT_EQ(cut[0].Row(1), Status("..." + n47.substr(4), 1, 1));
}

TEST_F(ViewerTest, AltMarkUnmarkAndJump) {
  File("a.txt", NumberedLines(40));
  auto shots = View(
      "D:\\A.TXT", {{kAltM}, {kDown, kDown}, {kAltM}, {kUp, kUp}, {kAltU}, {kPgDn, kAltT}, {kF10}});
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_EQ(shots[1].Attr(3, 1), 0x2F);  // line 1 alone is the block
  EXPECT_EQ(shots[1].Attr(4, 1), 0x03);
  // Alt-M below the block extends it to the new top line: lines 1 to 3.
  const Shot& extended = shots[4];
  for (int row = 3; row <= 5; ++row) {
    EXPECT_EQ(extended.Attr(row, 1), 0x2F) << row;
  }
  EXPECT_EQ(extended.Attr(6, 1), 0x03);
  // Alt-U hides it; Alt-T then has no line to go to.
  EXPECT_EQ(shots[5].Attr(3, 1), 0x03);
  EXPECT_EQ(shots[6].Row(1), Status("D:\\A.TXT", 20, 1));
}

// In each case the message is the only wait, so a single Space has to end the viewer without the
// text ever being browsed.
TEST_F(ViewerTest, FilesThatCannotBeShownSayWhyOnRowOne) {
  File("empty.txt", "");
  std::filesystem::create_directory(Root / "sub");
  // A FIFO is found by name but is not a regular file, which makes it a case of a failure after a
  // successful search.
  ASSERT_EQ(mkfifo((Root / "fifo").c_str(), 0644), 0);
  File("secret.txt", "hidden text");
  chmod((Root / "secret.txt").c_str(), 0);
  struct Case {
    const char* Name;
    std::string Message;
    bool Found;  // the file was found, so its failure is followed by "No matching files found"
  };
  std::vector<Case> cases = {
      {"D:\\EMPTY.TXT", " File is empty. Press any key...", true},
      {"D:\\SUB", " Unable to open file. Press any key...", false},
      {"D:\\MISSING.TXT", " Unable to open file. Press any key...", false},
      {"D:\\FIFO", " Unable to open file", true},
  };
  // Root can read a file whatever its mode, so the case without permissions can fail to open only
  // for another user.
  if (geteuid() != 0) {
    cases.push_back({"D:\\SECRET.TXT", " Unable to open file. Press any key...", true});
  }
  // Standard output goes to a file here: the line is written there, after
  // the message, and not over the screen.
  const std::string out = (Root / "stdout.txt").string();
  for (const Case& c : cases) {
    // Output still buffered must go out before the descriptor changes, or it would land in the
    // capture file. The flush after View does the opposite: it sends the viewer's line to the
    // capture before standard output is restored.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    // Truncating for each case keeps a line written by the previous one from being counted again.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    auto shots = View(c.Name, {{kSpace}});
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    ASSERT_EQ(shots.size(), 1u) << c.Name;
    EXPECT_TRUE(shots[0].Row(1).starts_with(c.Message)) << c.Name << ": " << shots[0].Row(1);
    ExpectRowAttr(shots[0], 1, 0x0E);
    EXPECT_EQ(Read("stdout.txt"), c.Found ? "No matching files found\n" : "") << c.Name;
    EXPECT_FALSE(scr::ScreenRow(1).starts_with("No matching files found")) << c.Name;
  }
}

// Warnings (a DOS error plus 10000: block output, printing) name their DOS
// error; fatal errors and the viewer's own codes show the message alone.
TEST_F(ViewerTest, ErrorHookNamesTheDosErrorOfWarningsOnly) {
  struct Case {
    uint16_t Code;
    const char* Message;
    const char* Row;
  };
  // For 10152 the hook takes off 10000 and names DOS error 152. The size of the code alone doesn't
  // decide it: 27100 and 27102 are larger still but are the viewer's own and get no number.
  const Case kCases[] = {
      {5, "Unable to open file", " Unable to open file. Press any key..."},
      {100, "Error reading file", " Error reading file. Press any key..."},
      {1000, "File is empty", " File is empty. Press any key..."},
      {10152, "Unable to open file", " Unable to open file (DOS error 152). Press any key..."},
      {10160, "Error writing to printer",
       " Error writing to printer (DOS error 160). Press any key..."},
      {27100, "Search string not found", " Search string not found. Press any key..."},
      {27102, "Invalid number", " Invalid number. Press any key..."},
  };
  for (const Case& c : kCases) {
    std::string row;
    // ErrorHook waits for a key after showing its message, so this hook copies row 1 at that
    // moment and supplies the key that lets the call return.
    scr::SetKeyWaitHook([&] {
      row = scr::ScreenRow(1);
      support::Push(kSpace);
    });
    uint16_t code = c.Code;
    viewer::ErrorHook(9, code, c.Message);
    scr::SetKeyWaitHook(nullptr);
    EXPECT_EQ(row, Padded(c.Row)) << c.Code;
    // The code is passed by reference and must come back unchanged, even where the message shows
    // it reduced by 10000.
    EXPECT_EQ(code, c.Code);
  }
}

}  // namespace

namespace {

constexpr uint16_t X(uint8_t scan) {
  return ExtendedKey(scan);
}
// Control code of an upper-case letter, counted from 1: C('A') is 1 and C('W') is 23.
constexpr uint16_t C(char letter) {
  return static_cast<uint16_t>(letter - 'A' + 1);
}

// Runs the whole viewer four times on one key table. The bindings must be right after the first
// entry already, while the size of the table may settle one entry later.
TEST_F(ViewerTest, EveryEntryLeavesTheSameBindings) {
  File("a.txt", "x");
  struct Case {
    uint16_t First, Second;
    uint8_t Command;
  };
  const uint16_t none = 0xFFFF;
  // Mixes keys the viewer changes with default ones it must leave alone. F7 alone runs 201 here,
  // while Ctrl-K Ctrl-B keeps 81. Alt-M (0x32) and Alt-U (0x16) give 0 although they work in the
  // viewer, so their effect doesn't come from this table.
  const Case kCases[] = {
      {X(key::kUp), none, 12},
      {C('W'), none, 12},
      {X(key::kPgDn), none, 19},
      {X(key::kCtrlHome), none, 22},
      {X(key::kCtrlPgUp), none, 22},
      {X(key::kCtrlEnd), none, 23},
      {X(key::kF6), none, 100},
      {C('J'), C('L'), 100},
      {X(key::kF4), none, 103},
      {C('Q'), C('F'), 103},
      {X(key::kF5), none, 105},
      {C('L'), none, 105},
      {X(0x14), none, 98},
      {C('Q'), C('B'), 98},
      {X(0x30), none, 99},
      {X(0x19), none, 118},
      {C('K'), C('P'), 118},
      {C('K'), C('B'), 81},
      {X(key::kF1), none, 31},
      {X(key::kF7), none, 201},
      {X(key::kF10), none, 200},
      {0, none, 4},
      {C('H'), none, 106},
      // Unbound in the viewer.
      {key::kEsc, none, 0},
      {X(key::kF2), none, 0},
      {X(key::kF3), none, 0},
      {X(key::kF8), none, 0},
      {X(key::kF9), none, 0},
      {X(0x32), none, 0},
      {X(0x16), none, 0},
  };
  // The second entry finds free room for the keys the first one disabled;
  // from then on the table no longer grows.
  int used = 0;
  for (int entry = 1; entry <= 4; ++entry) {
    View("D:\\A.TXT", {{kF10}});
    for (const Case& c : kCases) {
      EXPECT_EQ(BrowserProcessor.Lookup(c.First, c.Second), c.Command)
          << "entry " << entry << " key " << std::hex << c.First << " " << c.Second;
    }
    EXPECT_LE(BrowserProcessor.UsedBytes(), KeyTableCapacity);
    if (entry == 2) {
      // The size after the second entry is the reference, since the first may still leave room to
      // be filled. A comparison with the first would fail on that permitted growth.
      used = BrowserProcessor.UsedBytes();
    }
    if (entry > 2) {
      EXPECT_EQ(BrowserProcessor.UsedBytes(), used) << entry;
    }
  }
}

// The screen is closed and opened again around the switch, so that the viewer starts on a
// monochrome screen.
TEST_F(ViewerTest, MonochromeTakesTheSecondAttributes) {
  scr::EndFullScreen();
  scr::UseHeadless(true);
  ASSERT_TRUE(scr::BeginFullScreen());
  File("a.txt", "x");
  auto shots = View("D:\\A.TXT", {{kF10}});
  // Colour is restored before the results are checked, so a failed assertion on the shots can't
  // leave the screen monochrome. The shots are copies and remain valid after the screen they came
  // from is closed.
  scr::EndFullScreen();
  scr::UseHeadless(false);
  ASSERT_TRUE(scr::BeginFullScreen());
  ASSERT_EQ(shots.size(), 1u);
  // Text and status line share one attribute here, while on the colour screen they differ (0x03
  // and 0x0E).
  EXPECT_EQ(shots[0].Attr(1, 1), 0x07);
  EXPECT_EQ(shots[0].Attr(2, 1), 0x0F);
  EXPECT_EQ(shots[0].Attr(3, 1), 0x07);
  EXPECT_EQ(shots[0].Attr(24, 1), 0x0F);
}

TEST_F(ViewerTest, NoMemoryForTheBrowserEndsTheProgram) {
  File("a.txt", "x");
  // The block runs in a child process, so neither the memory it takes nor its exit affects this
  // one. Status 0 must come from the viewer ending the program; if ViewFile returned, the child
  // would exit with 7 and the test would fail.
  EXPECT_EXIT(
      {
        // Leave less than two pages beyond what the frame keeps back.
        std::size_t keep = 9600 + 4096;
        void* p = dos::GetMem(dos::MaxAvail() - keep);
        (void)p;
        ViewFile("D:\\A.TXT");
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
