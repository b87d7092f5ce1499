// Go to line, go to position, the hex switch, search and repeat, blocks,
// markers and block output.
#include <optional>

#include "ViewerFixture.hpp"

namespace {

// Drives the browser through its commands with scripted prompt answers, then checks the top line,
// the drawn rows and colours, and the reported errors. A test opens a text, queues answers that
// the prompt hook hands out one by one while a command runs, and reads the result from the
// browser's own state. The queue must be filled before the command that asks. Top line, marks and
// errors carry over from one command to the next, so the steps within a test depend on their
// order.
struct Prompted {
  std::string Prompt;
  std::string Start;  // the value passed in
};

}  // namespace

class BrowserPromptTest : public BrowserTest {
 protected:
  // Answers the prompts in order; nullopt cancels.
  void Answer(std::vector<std::optional<std::string>> answers) {
    Answers = std::move(answers);
    B->SetPromptHook(
        [this](uint16_t, std::string_view prompt, bool, bool, uint8_t maxLen, std::string& value) {
          // Recorded before the value is overwritten, so Start keeps what the browser offered and
          // cancelled prompts count too. Seen only grows; a second Answer call does not empty it.
          Seen.push_back({std::string(prompt), value});
          // A used-up queue cancels just as nullopt does, so a command that asks again after bad
          // input comes to an end. Only a real nullopt entry is erased, as there is no front
          // element in an empty queue.
          if (Answers.empty() || !Answers.front()) {
            if (!Answers.empty()) {
              Answers.erase(Answers.begin());
            }
            return false;
          }
          value = Answers.front()->substr(0, maxLen);
          Answers.erase(Answers.begin());
          return true;
        });
  }
  // The last line gets an end as well, so the browser numbers one more, empty line after it:
  // Lines(30) has 31 lines.
  static std::string Lines(int n, const std::string& end = "\r\n") {
    std::string s;
    for (int i = 1; i <= n; ++i) {
      s += "line " + std::to_string(i) + end;
    }
    return s;
  }

  std::vector<std::optional<std::string>> Answers;
  std::vector<Prompted> Seen;
};

TEST_F(BrowserPromptTest, GoToLineRejectsBadNumbersAndAsksAgain) {
  BrowseText(Lines(50));
  Answer({"0", "-5", "12x", std::nullopt});
  Run(CmdGotoLine);
  ASSERT_EQ(Seen.size(), 4u);
  EXPECT_EQ(Seen[0].Prompt, "Line number: ");
  EXPECT_EQ(Seen[0].Start, "1");
  EXPECT_EQ(Seen[3].Start, "12x");  // the answer comes back as typed
  ASSERT_EQ(Errors.size(), 3u);
  for (const ErrorSeen& e : Errors) {
    EXPECT_EQ(e.Code, kErrInvalidNumber);
    EXPECT_EQ(e.Message, "Invalid number");
  }
  // A reported error must not stay pending once the prompt has been cancelled.
  EXPECT_EQ(B->PendingError(), 0);
  EXPECT_EQ(B->TopLine, 1);
  Answer({""});
  Run(CmdGotoLine);
  EXPECT_EQ(B->TopLine, 1);
  Answer({"17  "});
  Run(CmdGotoLine);
  EXPECT_EQ(B->TopLine, 17);
  EXPECT_EQ(Row(kTop), "line 17");
}

TEST_F(BrowserPromptTest, GoToLineBeyondTheEnd) {
  BrowseText(Lines(30, "\n"));
  B->GotoLine(500);  // last line not known yet: the walk stops at the end
  EXPECT_EQ(B->TopLine, 31);
  EXPECT_EQ(B->TopPos, B->ForTests().LastByte + 1);
  B->GotoLine(1);
  B->CountLines();
  B->GotoLine(500);  // known now: the last line comes to the top
  EXPECT_EQ(B->TopLine, 31);
  B->GotoLine(29);
  EXPECT_EQ(Row(kTop), "line 29");
  B->GotoLine(3);
  EXPECT_EQ(Row(kTop), "line 3");
}

TEST_F(BrowserPromptTest, SearchFindsTextIgnoringCase) {
  struct Case {
    const char* Text;
    const char* Pattern;
    int64_t Line;  // 0: not found
  };
  const Case kCases[] = {
      {"x\r\ny\r\naaab\r\n", "aab", 3},
      {"one\ntwo\nsay hello\n", "HELLO", 3},
      {"one\ntwo\nSAY HELLO\n", "hello", 3},
      {"caf\x82\n"
       "CAF\x90\n",
       "caf\x90", 1},
      {"abc\rabd\rabe", "abe", 3},
      {"no match here", "nomatch", 0},
      {"x", "xy", 0},
  };
  for (const Case& c : kCases) {
    BrowseText(c.Text);
    Errors.clear();
    Answer({c.Pattern});
    Run(CmdSearch);
    if (c.Line == 0) {
      ASSERT_EQ(Errors.size(), 1u);
      EXPECT_EQ(Errors[0].Code, kErrNotFound);
      EXPECT_EQ(Errors[0].Message, "Search string not found");
      EXPECT_EQ(B->ForTests().View.MatchPos, -1);
    } else {
      EXPECT_TRUE(Errors.empty()) << c.Pattern;
      EXPECT_EQ(B->TopLine, c.Line) << c.Pattern;
      EXPECT_EQ(B->ForTests().View.MatchPos, B->TopPos);
      EXPECT_EQ(AttrAt(kTop, 1), PairAttr(ViewerColors, 5));
    }
  }
}

TEST_F(BrowserPromptTest, RepeatSearchSkipsTheTopLine) {
  BrowseText("find find\r\nnothing\r\nfind\r\nlast\r\n");
  Answer({"FIND"});
  Run(CmdSearch);
  EXPECT_EQ(B->TopLine, 1);
  Run(CmdSearchAgain);
  EXPECT_EQ(B->TopLine, 3);
  EXPECT_EQ(Row(kTop), "find");
  Run(CmdSearchAgain);  // only on the top line: not found, the view stays
  EXPECT_EQ(B->TopLine, 3);
  // A failed repeat also drops the mark of the earlier match.
  EXPECT_EQ(B->ForTests().View.MatchPos, -1);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].Code, kErrNotFound);
  EXPECT_EQ(Seen.size(), 1u);  // repeating does not ask
}

TEST_F(BrowserPromptTest, SearchScrollsToTheMatchAndCountsLinesAcrossBuffers) {
  std::string text = Lines(60000, "\n");  // about 750 KB, several stream buffers
  text += std::string(200, '.') + "needle" + "\r\n";
  text.insert(262140, "NEEDLE");  // straddles the first stream buffer's edge
  BrowseText(text);
  Answer({"needle"});
  Run(CmdSearch);
  // The line number is one more than the line feeds before the match; the inserted word adds none,
  // so the dotted line stays number 60001.
  const int64_t first = 1 + std::count(text.begin(), text.begin() + 262140, '\n');
  EXPECT_EQ(B->TopLine, first);
  Run(CmdSearchAgain);
  EXPECT_EQ(B->TopLine, 60001);
  // The match ends at column 206 of its line, and the view scrolls just far enough to show that
  // end in the 80-column window: offset 126, with the word in the last six columns.
  EXPECT_EQ(B->ColumnOffset, 206 - 80);
  EXPECT_EQ(Row(kTop).substr(74), "needle");
  Run(CmdHexToggle);
  Answer({"needle"});
  Run(CmdSearch);
  // The row holding the match's first byte: 262140 / 16 is 16383, so row 16384.
  EXPECT_EQ(B->TopLine, 262140 / 16 + 1);
  EXPECT_EQ(B->ColumnOffset, 0);
}

// A match far to the right leaves the offset beyond MaxColumnOffset; right
// then stays put and left steps back one column from there.
TEST_F(BrowserPromptTest, ScrollingAfterAMatchBeyondTheLargestOffset) {
  BrowseText("start\n" + std::string(5000, 'b') + "FIND" + std::string(100, 'c') + "\n");
  Answer({"find"});
  Run(CmdSearch);
  const int beyond = 5004 - 80;
  ASSERT_EQ(B->ColumnOffset, beyond);
  EXPECT_EQ(Row(kTop).substr(76), "FIND");
  struct Case {
    uint16_t Command;
    int Offset;
  };
  // Each command starts from the offset the one before left: 4924 three times, then 4923, 4913 and
  // 0.
  const Case kCases[] = {{CmdColumnRight, beyond},  {CmdTenRight, beyond},
                         {CmdLineEnd, beyond},      {CmdColumnLeft, beyond - 1},
                         {CmdTenLeft, beyond - 11}, {CmdFirstColumn, 0}};
  for (const Case& c : kCases) {
    Run(c.Command);
    EXPECT_EQ(B->ColumnOffset, c.Offset) << c.Command;
  }
}

TEST_F(BrowserPromptTest, HexSwitchKeepsThePlaceAndClearsMarks) {
  BrowseText(Lines(200));
  B->GotoLine(120);
  const int64_t pos = B->TopPos;
  Run(CmdSetMarker + 1);
  Run(CmdBlockBegin);
  Run(CmdHexToggle);
  EXPECT_EQ(B->TopPos, pos & ~15);
  EXPECT_EQ(B->TopLine, pos / 16 + 1);
  EXPECT_EQ(B->ForTests().View.Markers[1].Pos, -1);
  // A cleared block position is 0, while an unset marker is -1.
  EXPECT_EQ(B->BlockBegin.Pos, 0);
  Run(CmdHexToggle);
  EXPECT_EQ(B->TopLine, 120);
  EXPECT_EQ(Row(kTop), "line 120");
  Run(CmdFileEnd);  // counts the text lines; hex keeps its own count
  Run(CmdHexToggle);
  EXPECT_EQ(B->CountLines(), B->ForTests().LastByte / 16 + 1);
  Run(CmdHexToggle);
  EXPECT_EQ(B->LastLine, 201);
  EXPECT_EQ(Row(kBottom - 1), "line 200");
}

TEST_F(BrowserPromptTest, MarkersSetTwiceAreRemoved) {
  BrowseText(Lines(40));
  B->GotoLine(5);
  Run(CmdSetMarker + 1);
  EXPECT_EQ(B->ForTests().View.Markers[1].Line, 5);
  EXPECT_EQ(Row(kTop), "1ine 5");  // the digit over the first column
  EXPECT_EQ(AttrAt(kTop, 1), PairAttr(ViewerColors, 16));
  Run(CmdSetMarker + 3);
  EXPECT_EQ(Row(kTop)[0], '3');  // the highest-numbered marker shows
  Run(CmdFileTop);
  Run(CmdJumpMarker + 1);
  EXPECT_EQ(B->TopLine, 5);
  Run(CmdSetMarker + 1);
  EXPECT_EQ(B->ForTests().View.Markers[1].Pos, -1);
  Run(CmdFileTop);
  Run(CmdJumpMarker + 1);  // unset: nothing
  EXPECT_EQ(B->TopLine, 1);
}

TEST_F(BrowserPromptTest, BlockMarksAndJumps) {
  BrowseText(Lines(40));
  B->GotoLine(3);
  Run(CmdBlockBegin);
  B->GotoLine(5);
  Run(CmdBlockEnd);
  EXPECT_EQ(B->BlockBegin.Line, 3);
  EXPECT_EQ(B->BlockEnd.Line, 6);
  Run(CmdFileTop);
  EXPECT_EQ(AttrAt(kTop + 2, 1), PairAttr(ViewerColors, 15));  // line 3
  EXPECT_EQ(AttrAt(kTop + 4, 1), PairAttr(ViewerColors, 15));  // line 5
  EXPECT_EQ(AttrAt(kTop + 5, 1), PairAttr(ViewerColors, 0));   // line 6
  Run(CmdBlockToggle);
  EXPECT_EQ(AttrAt(kTop + 2, 1), PairAttr(ViewerColors, 0));
  Run(CmdJumpBlockEnd);
  EXPECT_EQ(B->TopLine, 6);
  Run(CmdJumpBlockBegin);
  EXPECT_EQ(B->TopLine, 3);
  Run(CmdBlockEndBottom);
  EXPECT_EQ(B->BlockEnd.Line, 23);
  B->BlockBegin.Line = 0;  // what Alt-U leaves
  Run(CmdFileTop);
  Run(CmdJumpBlockBegin);
  EXPECT_EQ(B->TopLine, 1);
}

TEST_F(BrowserPromptTest, BlockOutputGoesToThePrinterInPieces) {
  const std::string printer = Host("printer.out");
  setenv("AGELIST_PRINTER", printer.c_str(), 1);
  std::string text = Lines(400) + "high\xe9\r\n";
  BrowseText(text);
  Run(CmdBlockPrint);  // no block: nothing
  Run(CmdBlockBegin);
  B->BlockEnd = B->BlockBegin;
  B->BlockShown = true;
  Run(CmdBlockPrint);  // an empty block prints nothing
  // Neither attempt may even create the output file.
  EXPECT_NE(access(printer.c_str(), F_OK), 0);
  Run(CmdBlockEndBottom);
  B->GotoLine(385);
  Run(CmdBlockEndBottom);
  Run(CmdBlockPrint);
  std::string out;
  {
    FILE* f = fopen(printer.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8192];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) {
      out.append(buf, n);
    }
    fclose(f);
  }
  EXPECT_EQ(out, text);
  EXPECT_TRUE(Errors.empty());
  unlink(printer.c_str());
  Run(CmdHighBitToggle);
  B->BlockBegin = {0, 1};
  B->BlockEnd = {static_cast<int64_t>(text.size()), 402};
  B->BlockShown = true;
  Run(CmdBlockPrint);
  FILE* f = fopen(printer.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The file ends in the high byte, CR and LF, so three back from the end is the high byte.
  fseek(f, -3, SEEK_END);
  EXPECT_EQ(fgetc(f), 0xe9 & 0x7f);  // the 7-bit mode strips bit 7 in the output too
  fclose(f);
  unsetenv("AGELIST_PRINTER");
}

TEST_F(BrowserPromptTest, BlockOutputFailureIsAWarning) {
  setenv("AGELIST_PRINTER", Host("no/such/dir/printer").c_str(), 1);
  BrowseText(Lines(5));
  Run(CmdBlockBegin);
  // Begin and end on the same line still hold that whole line; an empty block would print nothing
  // and raise no warning.
  Run(CmdBlockEnd);
  Run(CmdBlockPrint);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_GT(Errors[0].Code, kWarnBase);
  EXPECT_EQ(Errors[0].Message, "Unable to open file");
  EXPECT_EQ(B->PendingError(), 0);
  unsetenv("AGELIST_PRINTER");
}

TEST_F(BrowserPromptTest, FileNamePromptsEndAtOnceWithoutAHook) {
  BrowseText(Lines(5));
  Run(CmdBlockBegin);
  Run(CmdBlockEnd);
  Run(CmdBlockWrite);
  Run(CmdNewFile);
  EXPECT_TRUE(Errors.empty());
  EXPECT_TRUE(B->IsOpen());
  EXPECT_EQ(Row(kTop), "line 1");
}

TEST_F(BrowserPromptTest, WithAFileNamePromptTheBlockGoesToAFile) {
  BrowseText(Lines(10));
  // The name given below has no extension, so this one is added and the block lands in part.blk.
  B->ForTests().DefaultExtension = ".BLK";
  B->SetFileNamePromptHook(
      [](uint16_t help, std::string_view prompt, bool, bool, bool, uint8_t, std::string& name) {
        EXPECT_EQ(help, kHelpBlockFile);
        EXPECT_EQ(prompt, "File to write to: ");
        name = "D:\\PART";
        return true;
      });
  B->GotoLine(2);
  Run(CmdBlockBegin);
  B->GotoLine(3);
  Run(CmdBlockEnd);
  Run(CmdBlockWrite);
  FILE* f = fopen(Host("part.blk").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Zeroed and larger than the 16 bytes expected, so the text read is terminated for the
  // comparison below.
  char buf[64] = {};
  EXPECT_EQ(fread(buf, 1, sizeof buf, f), 16u);
  fclose(f);
  EXPECT_EQ(std::string(buf), "line 2\r\nline 3\r\n");
  EXPECT_TRUE(Errors.empty());
}
