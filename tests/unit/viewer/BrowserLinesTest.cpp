// Line finding and counting against a byte-by-byte model, drawing of text
// and hex rows, and the movement commands.
#include <algorithm>
#include <random>

#include "ViewerFixture.hpp"

namespace {

// The model: a line ends at LF, CR LF or a lone CR (after the mask).
int64_t NextRef(const std::string& s, int64_t from, uint8_t mask) {
  // The result is one past the last byte when no line end follows, and also when the scan starts
  // beyond the last byte, so callers never get an offset larger than the file size.
  const int64_t last = static_cast<int64_t>(s.size()) - 1;
  for (int64_t i = from; i <= last; ++i) {
    const uint8_t c = static_cast<uint8_t>(s[static_cast<std::size_t>(i)]) & mask;
    if (c == '\n') {
      return i + 1;
    }
    if (c == '\r') {
      // A CR in the last byte has nothing after it to pair with, so the bounds test must come
      // before the read of the next byte. The mask applies to that byte too, which lets 8D 8A
      // count as one line end in seven-bit mode.
      const bool lf = i + 1 <= last &&
                      (static_cast<uint8_t>(s[static_cast<std::size_t>(i + 1)]) & mask) == '\n';
      return lf ? i + 2 : i + 1;
    }
  }
  return last + 1;
}

// Line starts reached by stepping while the offset is below the last byte.
std::vector<int64_t> StartsRef(const std::string& s, uint8_t mask) {
  // A start on the last byte ends the walk, so the final byte decides whether one more start is
  // added. "a\nb" gives 0, 2 and stops, two lines; "a\nbc" gives 0, 2, 4, three lines, the third
  // being the empty position after the end.
  const int64_t last = static_cast<int64_t>(s.size()) - 1;
  std::vector<int64_t> starts{0};
  while (starts.back() < last) {
    starts.push_back(NextRef(s, starts.back(), mask));
  }
  return starts;
}

}  // namespace

TEST_F(BrowserTest, CountLinesCountsEveryKindOfLineEnd) {
  struct Case {
    const char* Text;
    int64_t Lines;
    bool SevenBit;
  };
  // The last two cases hold the same bytes. Masked to seven bits, 8D 8A becomes CR LF and the
  // starts are 0, 3, 5; unmasked, they are plain characters and the starts are 0 and 5. The
  // literals are split because a hex escape would otherwise swallow the "bc" as further digits.
  const Case kCases[] = {
      {"a\r\nb", 2, false},
      {"a\r\nbc", 3, false},
      {"abc", 2, false},
      {"abc\r\n", 2, false},
      {"a", 1, false},
      {"a\nb", 2, false},
      {"a\nbc", 3, false},
      {"abc\n", 2, false},
      {"a\nb\n", 3, false},
      {"a\rb", 2, false},
      {"a\r\rb", 3, false},
      {"\n\n", 2, false},
      {"a\n\r\nb", 3, false},
      {"a\x8d\x8a"
       "bc",
       3, true},
      {"a\x8d\x8a"
       "bc",
       2, false},
  };
  for (const Case& c : kCases) {
    BrowseText(c.Text);
    if (c.SevenBit) {
      Run(CmdHighBitToggle);
    }
    EXPECT_EQ(B->CountLines(), c.Lines) << testing::PrintToString(std::string(c.Text));
    // Stepping down line by line records the same last line.
    const int64_t counted = B->LastLine;
    // Zero stands for a last line not yet known, so clearing it makes the stepping find the value
    // again instead of comparing the count with itself. The limit of ten steps ends the loop if it
    // is never recorded.
    B->LastLine = 0;
    B->SetTop(0, 1);
    for (int i = 0; i < 10 && B->LastLine == 0; ++i) {
      Run(CmdLineDown);
    }
    EXPECT_EQ(B->LastLine, counted) << testing::PrintToString(std::string(c.Text));
  }
}

TEST_F(BrowserTest, LongScansAgreeWithStepping) {
  // Line ends placed on page and stream-buffer edges, between random text.
  std::mt19937 rng(7);
  const char kAlphabet[] = {'a', 'b', '\r', '\n', '\t', '\x8d', '\x8a', 'x', 'y', 'z'};
  std::string s(600000, 'a');
  for (char& ch : s) {
    ch = kAlphabet[rng() % sizeof kAlphabet];
  }
  for (std::size_t edge : {4095u, 262143u, 524287u}) {
    s[edge] = '\r';
    s[edge + 1] = '\n';
  }
  s[8191] = '\r';
  s[8192] = 'q';
  for (const std::size_t budget : {std::size_t{1} << 20, std::size_t{14000}}) {
    for (const bool sevenBit : {false, true}) {
      BrowseText(s, budget);
      if (sevenBit) {
        Run(CmdHighBitToggle);
      }
      const uint8_t mask = sevenBit ? 0x7F : 0xFF;
      const std::vector<int64_t> starts = StartsRef(s, mask);
      EXPECT_EQ(B->CountLines(), static_cast<int64_t>(starts.size())) << budget;
      for (std::size_t n : {std::size_t{1}, std::size_t{2}, starts.size() / 3,
                            starts.size() / 2 + 1, starts.size() - 1, starts.size()}) {
        B->GotoLine(static_cast<int64_t>(n));
        EXPECT_EQ(B->TopPos, starts[n - 1]) << "line " << n << " budget " << budget;
        EXPECT_EQ(B->TopLine, static_cast<int64_t>(n));
      }
      for (std::size_t i = 1; i < starts.size(); i += 397) {
        B->ForTests().Scan.Offset = starts[i];
        B->PrevLine();
        EXPECT_EQ(B->ForTests().Scan.Offset, starts[i - 1]) << "from " << starts[i];
        B->NextLine();
        EXPECT_EQ(B->ForTests().Scan.Offset, starts[i]);
      }
      for (int64_t p :
           {int64_t{0}, int64_t{4096}, int64_t{262144}, int64_t{400001}, int64_t{599999}}) {
        B->GotoPosition(p);
        const auto it = std::upper_bound(starts.begin(), starts.end(), p) - 1;
        EXPECT_EQ(B->TopPos, *it) << "position " << p;
        EXPECT_EQ(B->TopLine, it - starts.begin() + 1);
      }
    }
  }
}

// A long stretch is counted in pieces read on several threads at once; the
// count must be what stepping line by line finds, with line ends on the
// pieces' edges, CR LF split across them, a run without line ends cut at
// the multiples of 1 MiB, and 7-bit line ends; and the counts between two
// places that are no multiples of 1 MiB, both ways.
TEST_F(BrowserTest, CountsInPiecesAgreeWithStepping) {
  std::mt19937 rng(11);
  const char kAlphabet[] = {'a', 'b', 'c', 'd', 'e', ' ', '\t', '\x8d', '\x8a', '\r', '\n'};
  const std::size_t mib = std::size_t{1} << 20;
  std::string s(6 * mib + 12345, 'a');
  for (char& ch : s) {
    const uint32_t r = rng();
    ch = r % 60 == 0 ? kAlphabet[7 + (r >> 8) % 4] : kAlphabet[r % 7];
  }
  for (std::size_t edge = 65536; edge + 1 < s.size(); edge += 65536) {
    const uint32_t r = rng() % 4;
    s[edge - 1] = r == 0 ? '\r' : r == 1 ? '\n' : 'x';  // an end just before the edge
    s[edge] = r == 0 ? '\n' : r == 2 ? '\r' : 'y';      // CR LF across it, or a CR at it
  }
  // No line end from 1.5 MiB to 3 MiB + 10: a cut at 3 MiB only (the MiB
  // before 2 MiB has ends); none from 4 MiB - 1 to 5 MiB: a cut at 5 MiB.
  std::fill(s.begin() + static_cast<long>(mib + mib / 2),
            s.begin() + static_cast<long>(3 * mib + 10), 'r');
  std::fill(s.begin() + static_cast<long>(4 * mib - 1), s.begin() + static_cast<long>(5 * mib),
            'q');
  s[s.size() - 2] = '\r';  // a CR at the last byte but one
  for (const bool sevenBit : {false, true}) {
    BrowseText(s);
    if (sevenBit) {
      Run(CmdHighBitToggle);
    }
    std::vector<int64_t> starts{0};
    const int64_t last = static_cast<int64_t>(s.size()) - 1;
    B->ForTests().Scan.Offset = 0;
    while (starts.back() < last) {
      B->NextLine();
      starts.push_back(B->ForTests().Scan.Offset);
    }
    EXPECT_NE(std::find(starts.begin(), starts.end(), 3 * static_cast<int64_t>(mib)), starts.end());
    EXPECT_NE(std::find(starts.begin(), starts.end(), 5 * static_cast<int64_t>(mib)), starts.end());
    EXPECT_EQ(std::find(starts.begin(), starts.end(), 2 * static_cast<int64_t>(mib)), starts.end());
    B->LastLine = 0;
    EXPECT_EQ(B->CountLines(), static_cast<int64_t>(starts.size())) << sevenBit;
    // Going to a position far off counts the lines between, from a line
    // start in the first MiB forward, and from the end back to one.
    const int64_t far = last - 39;
    const auto lineOf = [&](int64_t p) {
      return std::upper_bound(starts.begin(), starts.end(), p) - starts.begin();
    };
    B->GotoLine(1000);
    B->GotoPosition(far);
    EXPECT_EQ(B->TopLine, lineOf(far)) << sevenBit;
    EXPECT_EQ(B->TopPos, starts[static_cast<std::size_t>(lineOf(far) - 1)]) << sevenBit;
    B->GotoPosition(starts[999] + 3);
    EXPECT_EQ(B->TopLine, 1000) << sevenBit;
    EXPECT_EQ(B->TopPos, starts[999]) << sevenBit;
  }
  dos::StopWorkers();  // no helper thread left for the tests that fork
}

TEST_F(BrowserTest, TextRowsShowLinesTabsAndSubstitutes) {
  struct Case {
    const char* Text;
    uint16_t Toggle;  // a command run before looking, or 0
    std::vector<std::string> Rows;
  };
  // Tabs stop at every eighth column, so "abcd" is followed by four blanks and a leading tab by
  // eight; with the tab toggle the tab byte itself is drawn. 1A shows as a blank, and 8D splits
  // the line only once the high bit is masked.
  const Case kCases[] = {
      {"abcd\tx", 0, {"abcd    x"}},
      {"abcd\tx", CmdTabToggle, {"abcd\tx"}},
      {"\tx", 0, {"        x"}},
      {"a\x1a"
       "b",
       0,
       {"a b"}},
      {"one\ntwo\rthree\r\nfour", 0, {"one", "two", "three", "four"}},
      {"ab\x8d"
       "cd",
       0,
       {"ab\x8d"
        "cd"}},
      {"ab\x8d"
       "cd",
       CmdHighBitToggle,
       {"ab", "cd"}},
  };
  for (const Case& c : kCases) {
    BrowseText(c.Text);
    if (c.Toggle != 0) {
      Run(c.Toggle);
    }
    for (std::size_t i = 0; i < c.Rows.size(); ++i) {
      EXPECT_EQ(Row(kTop + static_cast<int>(i)), c.Rows[i])
          << testing::PrintToString(std::string(c.Text));
    }
    // The row after the last expected one must be blank, so extra lines are caught too.
    EXPECT_EQ(Row(kTop + static_cast<int>(c.Rows.size())), "");
  }
}

TEST_F(BrowserTest, HexRowsOfATwentyByteFile) {
  BrowseText("ABCDEFGHIJKLMNOPQRS\x01");
  Run(CmdHexToggle);
  EXPECT_EQ(Row(3), "000000   41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50   ABCDEFGHIJKLMNOP");
  // The 39 blanks are the twelve missing bytes at three columns each, plus the three columns
  // between bytes and characters, so the characters stay in the same columns as in a full row.
  EXPECT_EQ(Row(4), "000010   51 52 53 01" + std::string(39, ' ') + "QRS\x01");
  EXPECT_EQ(Row(5), "");
  Run(CmdHighBitToggle);
  // With the high bit masked, the control byte 01 is drawn as a dot, although masking does not
  // change its value.
  EXPECT_EQ(Row(4), "000010   51 52 53 01" + std::string(39, ' ') + "QRS.");
  Run(CmdPageDown);
  EXPECT_EQ(B->TopLine, 2);
  EXPECT_EQ(B->LastLine, 2);
  Run(CmdLineDown);
  EXPECT_EQ(B->TopLine, 2);
}

TEST_F(BrowserTest, PagingToTheEndAndBack) {
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    text += "L" + std::to_string(i) + "\r\n";
  }
  BrowseText(text);
  // The window has 20 rows and a page moves 19, keeping one line in view: 1 becomes 20. The next
  // step would reach 39 and stops at 31, and paging up from there gives 12.
  Run(CmdPageDown);
  EXPECT_EQ(B->TopLine, 20);
  EXPECT_EQ(Row(kTop), "L20");
  Run(CmdPageDown);
  EXPECT_EQ(B->TopLine, 31);  // the empty position after the final CR LF
  EXPECT_EQ(B->LastLine, 31);
  EXPECT_EQ(Row(kTop), "");
  Run(CmdLineDown);
  EXPECT_EQ(B->TopLine, 31);
  Run(CmdPageUp);
  EXPECT_EQ(B->TopLine, 12);
  EXPECT_EQ(Row(kTop), "L12");
  Run(CmdFileTop);
  Run(CmdFileEnd);
  EXPECT_EQ(B->TopLine, 12);
  EXPECT_EQ(Row(kBottom - 1), "L30");
  EXPECT_EQ(Row(kBottom), "");
  Run(CmdLineUp);
  EXPECT_EQ(B->TopLine, 11);
  EXPECT_EQ(Row(kTop), "L11");
  EXPECT_EQ(Row(kBottom), "L30");
  Run(CmdLineDown);
  Run(CmdLineDown);
  EXPECT_EQ(Row(kTop), "L13");
  EXPECT_EQ(Row(kBottom - 2), "L30");
}

TEST_F(BrowserTest, OneByteFileOnlyRecordsItsLastLine) {
  BrowseText("x");
  EXPECT_EQ(B->ForTests().LastByte, 0);
  Run(CmdLineDown);
  EXPECT_EQ(B->TopLine, 1);
  EXPECT_EQ(B->LastLine, 1);
  Run(CmdPageDown);
  Run(CmdFileEnd);
  EXPECT_EQ(Row(kTop), "x");
}

TEST_F(BrowserTest, HorizontalScrollStopsAtItsLimits) {
  BrowseText(std::string(5000, 'a') + "b\r\nshort");
  Run(CmdLineEnd);
  // The line is 5001 characters wide, so showing its end would take offset 4921; the offset stops
  // at 999. The second text is 85 wide and needs only 85 - 80 = 5.
  EXPECT_EQ(B->ColumnOffset, 999);
  Run(CmdColumnRight);
  EXPECT_EQ(B->ColumnOffset, 999);
  Run(CmdTenLeft);
  EXPECT_EQ(B->ColumnOffset, 989);
  Run(CmdFirstColumn);
  EXPECT_EQ(B->ColumnOffset, 0);
  Run(CmdColumnLeft);
  EXPECT_EQ(B->ColumnOffset, 0);
  BrowseText(
      "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789XYZ");
  Run(CmdLineEnd);
  EXPECT_EQ(B->ColumnOffset, 5);
  EXPECT_EQ(Row(kTop).substr(77), "XYZ");
}

TEST_F(BrowserTest, PagesAreReplacedLeastRecentlyUsedFirst) {
  BrowseText(std::string(5 * 4096, 'p'), 1024 + 3 * 4200);
  ASSERT_EQ(B->PageCount(), 3);
  auto read = [&](int64_t page) {
    B->ForTests().Scan.Offset = page * 4096 + 10;
    B->ForTests().Scan.Low = B->ForTests().Scan.High = 0;
    B->ReadByte();
  };
  auto cached = [&](int64_t page) {
    for (int i = 0; i < B->PageCount(); ++i) {
      if (B->Slots()[i].Page == page) {
        return true;
      }
    }
    return false;
  };
  read(0);  // already drawn
  read(1);
  read(2);
  read(0);
  read(3);  // replaces page 1, the least recently used
  EXPECT_TRUE(cached(0));
  EXPECT_FALSE(cached(1));
  EXPECT_TRUE(cached(2));
  EXPECT_TRUE(cached(3));
  read(4);  // then page 2
  EXPECT_FALSE(cached(2));
  EXPECT_TRUE(cached(0));
}

TEST_F(BrowserTest, PageEdges) {
  for (const std::size_t size : {std::size_t{4096}, std::size_t{4097}}) {
    BrowseText(std::string(size - 1, 'a') + "Z");
    Run(CmdHexToggle);
    Run(CmdFileEnd);
    // The last byte is at 4095 or 4096, giving 256 or 257 rows; the final row starts at FF0 or
    // 1000 hex.
    const int64_t lastRow = static_cast<int64_t>(size - 1) / 16 + 1;
    EXPECT_EQ(B->LastLine, lastRow);
    EXPECT_EQ(Row(kBottom).substr(0, 6), size == 4096 ? "000FF0" : "001000");
    EXPECT_EQ(Row(kBottom).back(), 'Z');
    bool secondPage = false;
    for (int i = 0; i < B->PageCount(); ++i) {
      secondPage = secondPage || B->Slots()[i].Page == 1;
    }
    // A file of exactly one page must not load a page 1, and one byte more must.
    EXPECT_EQ(secondPage, size == 4097);
  }
}

TEST_F(BrowserTest, TooLittleMemoryForTwoPagesGivesNoBrowser) {
  // 8211 bytes exceed the 8192 that two pages of data take, yet are refused: room for the data
  // alone is not enough.
  EXPECT_EQ(FileBrowser::Create(1, 3, 80, 22, &ViewerColors, 0, 8211), nullptr);
  FileBrowser* b = FileBrowser::Create(1, 3, 80, 22, &ViewerColors, 0, 1024 + 2 * 4200);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->PageCount(), 2);
  delete b;
}

TEST_F(BrowserTest, RunsWithoutLineEndsAreCutAtFixedPoints) {
  const int64_t n = kLongLine;
  std::string text(static_cast<std::size_t>(3 * n), 'x');
  text[static_cast<std::size_t>(n + 5)] = '\n';  // the run after it is cut only at 3n
  text += "\nend";
  BrowseText(text);
  // Lines start at 0, n (the first run reaches past n), n + 6, 3n, 3n + 1
  // and the position after "end"; the run from n + 6 is not cut at 2n.
  EXPECT_EQ(B->CountLines(), 6);
  const int64_t starts[] = {0, n, n + 6, 3 * n, 3 * n + 1};
  for (int i = 0; i < 5; ++i) {
    B->GotoLine(i + 1);
    EXPECT_EQ(B->TopPos, starts[i]) << i;
  }
  B->ForTests().Scan.Offset = 3 * n + 1;
  for (int i = 3; i >= 0; --i) {
    B->PrevLine();
    EXPECT_EQ(B->ForTests().Scan.Offset, starts[i]) << i;
  }
  B->GotoPosition(2 * n + 7);
  EXPECT_EQ(B->TopLine, 3);
  Run(CmdFileTop);
  EXPECT_EQ(Row(kTop + 3), "");
  EXPECT_EQ(Row(kTop + 4), "end");
}

TEST_F(BrowserTest, NarrowWindowsShowEightBytesPerHexRow) {
  File("f.txt", "ABCDEFGHIJ");
  // Created directly because Browse opens an 80-column window. Storing it in B leaves the deletion
  // to TearDown.
  B = FileBrowser::Create(1, kTop, 40, kBottom, &ViewerColors, 0, 1 << 20);
  ASSERT_NE(B, nullptr);
  B->Open(Dos("F.TXT"));
  B->Draw();
  Run(CmdHexToggle);
  EXPECT_EQ(B->BytesPerRow(), 8);
  // The row fills the 40 columns exactly: 5 offset digits, 2 blanks, 23 for the bytes, 2 blanks
  // and 8 characters.
  EXPECT_EQ(Row(kTop), "00000  41 42 43 44 45 46 47 48  ABCDEFGH");
  EXPECT_EQ(Row(kTop + 1), "00008  49 4A" + std::string(20, ' ') + "IJ");
  Run(CmdTenRight);
  // Scrolling moves the whole hex row, offset included: the ten columns lost are the offset, its
  // blanks and "41 ".
  EXPECT_EQ(Row(kTop), "42 43 44 45 46 47 48  ABCDEFGH");
}

TEST_F(BrowserTest, AllFreeMemoryStillLeavesTheRequestedReserve) {
  const std::size_t before = dos::MaxAvail();
  // The subtraction is unsigned, so it needs at least 9600 bytes free beforehand.
  FileBrowser* b = FileBrowser::Create(1, 3, 80, 22, &ViewerColors, 0, before - 9600);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(dos::MaxAvail(), 9600u);  // the help window's screen copy still fits
  delete b;
  EXPECT_EQ(dos::MaxAvail(), before);
}

TEST_F(BrowserTest, RandomMovesKeepTopLineAndPositionTogether) {
  std::mt19937 rng(11);
  std::string s;
  while (s.size() < 30000) {
    const int len = static_cast<int>(rng() % 40 == 0 ? rng() % 300 : rng() % 30);
    s += std::string(static_cast<std::size_t>(len), static_cast<char>('a' + rng() % 26));
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n"};
    s += ends[rng() % 4];
  }
  const std::vector<int64_t> starts = StartsRef(s, 0xFF);
  const int64_t last = static_cast<int64_t>(s.size()) - 1;
  BrowseText(s, 1024 + 4 * 4200);
  const uint16_t kMoves[] = {CmdLineUp,  CmdLineDown, CmdPageUp,   CmdPageDown, CmdFileTop,
                             CmdFileEnd, CmdLineDown, CmdPageDown, CmdLineUp,   CmdGotoLine};
  for (int step = 0; step < 600; ++step) {
    const uint16_t move = kMoves[rng() % std::size(kMoves)];
    if (move == CmdGotoLine) {
      B->GotoLine(1 + static_cast<int64_t>(rng() % (starts.size() + 5)));
    } else {
      Run(move);
    }
    // The position the frame shows as line n is the n-th line start (the
    // last line may stand at the last byte after Ctrl-End).
    const int64_t n = B->TopLine;
    ASSERT_GE(n, 1) << step;
    ASSERT_LE(n, static_cast<int64_t>(starts.size())) << step;
    const int64_t expect = starts[static_cast<std::size_t>(n - 1)];
    ASSERT_EQ(B->TopPos, expect) << "step " << step << " move " << move;
    const std::size_t bottom = static_cast<std::size_t>(n - 1 + (kBottom - kTop));
    const int64_t bottomPos = bottom < starts.size() ? starts[bottom] : last + 1;
    ASSERT_EQ(B->ForTests().View.BottomPos, bottomPos) << "step " << step << " move " << move;
  }
}
