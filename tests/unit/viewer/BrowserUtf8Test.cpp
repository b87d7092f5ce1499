// The browser reading its text as UTF-8 (the long-name view): what a search
// finds and where it scrolls, the line end command, the cuts of a long run,
// and the byte displays that stay as they are.
#include "ViewerFixture.hpp"

namespace {

// n copies of s.
std::string Times(int n, const std::string& s) {
  std::string r;
  for (int i = 0; i < n; ++i) {
    r += s;
  }
  return r;
}

const std::string kWide = "\xE6\x97\xA5";  // a wide character, three bytes

}  // namespace

class BrowserUtf8Test : public BrowserTest {
 protected:
  void BrowseUtf8(const std::string& content, bool utf8 = true) {
    BrowseText(content);
    B->Utf8Text = utf8;
    B->DrawContents();
  }
  // The row as shown (UTF-8), trailing blanks dropped.
  static std::string Shown(int row) {
    const std::string s = scr::ScreenRow(row);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  void Search(const std::string& typed) {
    B->SetPromptHook([typed](uint16_t, std::string_view, bool, bool, uint8_t, std::string& value) {
      value = typed;
      return true;
    });
    Run(CmdSearch);
  }
};

// The typed text is code page 437 (as the keyboard gives it) and is looked
// for as UTF-8 without regard to case; the match's place is counted in
// characters, and scrolled to so that its cells fit.
TEST_F(BrowserUtf8Test, SearchFindsTheTypedTextAndShowsItsColumn) {
  struct Case {
    const char* What;
    std::string Content, Typed;
    bool Utf8;
    int64_t Line;
    int Column;  // ColumnOffset after the search
    std::string Row;
  };
  const std::string wideLine = Times(60, kWide) + " needle\r\n";
  const Case cases[] = {
      {"a UTF-8 word typed in CP437, ASCII case folded",
       "first\r\nsay Gr\xC3\xBC\xC3\x9F"
       "e\r\n",
       "gr\x81\xE1"
       "E",
       true, 2, 0, "say Grüße"},
      {"far right after wide characters: the last 36 of them show", "x\r\n" + wideLine, "NEEDLE",
       true, 2, 24, Times(36, "日") + " needle"},
      {"the same line read as bytes scrolls by bytes", "x\r\n" + wideLine, "NEEDLE", false, 2, 107,
       ""},
      {"letters with their marks count a column each",
       Times(10, "e\xCC\x81") + Times(75, "a") + "Z\r\n", "z", true, 1, 6,
       Times(4, "e\xCC\x81") + Times(75, "a") + "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    BrowseUtf8(c.Content, c.Utf8);
    Search(c.Typed);
    ASSERT_GE(B->ForTests().View.MatchPos, 0);
    EXPECT_EQ(B->TopLine, c.Line);
    EXPECT_EQ(B->ColumnOffset, c.Column);
    if (!c.Row.empty()) {
      EXPECT_EQ(Shown(kTop), c.Row);
    }
  }
  // Letters beyond ASCII match in either case too.
  BrowseUtf8(
      "\xC3\xBC\r\nx GR\xC3\x9C\xC3\x9F"
      "E");
  Search(
      "gr\x81\xE1"
      "e");
  EXPECT_EQ(B->TopLine, 2);
  EXPECT_EQ(B->ColumnOffset, 0);
  Search("\x9A");  // CP437 Ü finds the ü of line 1
  EXPECT_EQ(B->TopLine, 1);
  BrowseUtf8("Grüße\r\n", false);  // the DOS view: the bytes are no letters of CP437
  Search(
      "gr\x81\xE1"
      "e");
  EXPECT_EQ(B->ForTests().View.MatchPos, -1);
  ASSERT_FALSE(Errors.empty());
  EXPECT_EQ(Errors.back().Code, kErrNotFound);
}

TEST_F(BrowserUtf8Test, LineEndShowsTheEndOfTheWidestLineInCharacters) {
  BrowseUtf8("a" + Times(100, kWide) + "\r\n" + Times(90, "a") + "\r\n");
  // The 40th wide character would cross the right edge: left out.
  EXPECT_EQ(Shown(kTop), "a" + Times(39, "日"));
  EXPECT_EQ(scr::CellText(kTop, 80), " ");
  Run(CmdLineEnd);
  EXPECT_EQ(B->ColumnOffset, 61);  // the last 40 wide characters fill the 80 cells
  EXPECT_EQ(Shown(kTop), Times(40, "日"));
  EXPECT_EQ(Shown(kTop + 1), Times(29, "a"));
  BrowseUtf8("a" + Times(100, kWide) + "\r\n", false);
  Run(CmdLineEnd);
  EXPECT_EQ(B->ColumnOffset, 221);  // bytes, as ever
}

// A long run is cut into lines at each 1 MiB; a character across the cut
// splits there (its bytes shown one by one), and one across a 1 MiB offset
// inside short lines is a character as anywhere else.
TEST_F(BrowserUtf8Test, ACharacterAcrossAMebibyteOffset) {
  const int64_t mib = kLongLine;
  // Short lines: the character's first byte is the last before 1 MiB.
  std::string shortLines = Times(10485, Times(99, "a") + "\n");
  shortLines += Times(75, "b") + kWide + "\n";
  ASSERT_EQ(static_cast<int64_t>(shortLines.size()) - 4, mib - 1);
  BrowseUtf8(shortLines);
  B->GotoPosition(mib - 1);
  B->DrawContents();
  EXPECT_EQ(Shown(kTop), Times(75, "b") + "日");
  // One run: the cut ends the first line after the lead byte.
  BrowseUtf8(Times(static_cast<int>(mib - 1), "c") + kWide + "dd\r\n");
  B->GotoPosition(mib + 1);
  B->DrawContents();
  EXPECT_EQ(B->TopPos, mib);
  EXPECT_EQ(Shown(kTop), "ùÑdd");  // 97h A5h as CP437
  B->GotoPosition(0);
  B->ColumnOffset = static_cast<int>(mib - 3);
  B->DrawContents();
  EXPECT_EQ(Shown(kTop), "ccµ");  // E6h as CP437
}

// The hex display and the 7-bit mode show bytes whatever the reading.
TEST_F(BrowserUtf8Test, ByteDisplaysAreTheSameInBothReadings) {
  const std::string content =
      "Gr\xC3\xBC\xC3\x9F"
      "e " +
      kWide + "\r\n\xFE\xC3(\r\n";
  for (const uint16_t toggle : {CmdHexToggle, CmdHighBitToggle}) {
    std::vector<std::string> rows[2];
    for (int utf8 = 0; utf8 < 2; ++utf8) {
      BrowseUtf8(content, utf8 == 1);
      Run(toggle);
      for (int r = kTop; r < kTop + 3; ++r) {
        rows[utf8].push_back(scr::ScreenRow(r));
      }
    }
    EXPECT_EQ(rows[0], rows[1]) << "command " << toggle;
  }
}
