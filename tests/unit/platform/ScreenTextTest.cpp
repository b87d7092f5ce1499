// The text services over VideoMemory on the headless backend: window and
// cursor rules, the text stream (wrap, scroll, CR, LF, BS, BEL), clearing,
// line insertion and deletion, scrolling and attributes.
#include <gtest/gtest.h>

#include <string>

#include "platform/Headless.hpp"
#include "platform/Screen.hpp"

namespace {

// Writes through the text services and reads the result back as row text, attributes, cursor
// position and beep counts. The window, cursor and current attribute are shared state that
// outlives a call, so the fixture resets them around each test. Many tests put known text outside
// the window too, to show that an operation stops at its edges. Window and cursor positions count
// from 1, and cursor positions are relative to the window unless read as absolute.
class ScreenText : public ::testing::Test {
 protected:
  void SetUp() override {
    scr::UseHeadless();
    ASSERT_TRUE(scr::BeginFullScreen());
    scr::Window(1, 1, 80, 25);
    // Set before ClrScr, which fills the cells with the current attribute; a colour left by an
    // earlier test would otherwise spread over the screen.
    scr::TextAttr = 0x07;
    scr::ClrScr();
    scr::ClearKeys();
  }
  void TearDown() override {
    // Back to the whole screen first, since ClrScr clears only the current window.
    scr::Window(1, 1, 80, 25);
    scr::ClrScr();
    scr::EndFullScreen();
  }

  // Row r (from 1), columns c1..c2 of the screen as text (ASCII cells).
  static std::string Cells(int r, int c1, int c2) {
    // Turns inclusive columns from 1 into an offset and a length: columns 3 to 6 become offset 2,
    // length 4.
    return scr::ScreenRow(r).substr(static_cast<std::size_t>(c1 - 1),
                                    static_cast<std::size_t>(c2 - c1 + 1));
  }
};

TEST_F(ScreenText, WindowIsIgnoredUnlessItFits) {
  struct Case {
    int l, t, r, b;
    bool taken;
  };
  constexpr Case kCases[] = {
      {1, 1, 80, 25, true},  {10, 5, 20, 8, true},  {5, 5, 5, 5, true},    {0, 1, 80, 25, false},
      {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {20, 5, 10, 8, false}, {1, 9, 80, 8, false},
  };
  for (const Case& c : kCases) {
    // Each case starts from the same window and an off-corner cursor, so a refused window shows as
    // nothing changed and an accepted one as a moved cursor.
    scr::Window(2, 2, 30, 10);
    scr::GotoXY(3, 3);
    scr::Window(c.l, c.t, c.r, c.b);
    const scr::WindowRect w = scr::GetWindow();
    if (c.taken) {
      EXPECT_EQ(w.Left, c.l);
      EXPECT_EQ(w.Bottom, c.b);
      EXPECT_EQ(scr::AbsX(), c.l) << "cursor to the window's top-left";
      EXPECT_EQ(scr::AbsY(), c.t);
    } else {
      EXPECT_EQ(w.Left, 2) << c.l << "," << c.t << "," << c.r << "," << c.b;
      EXPECT_EQ(scr::WhereX(), 3) << "cursor kept when the window is refused";
    }
  }
}

TEST_F(ScreenText, CursorIsRelativeToTheWindowAndIgnoredOutside) {
  scr::Window(11, 6, 30, 10);
  scr::GotoXY(5, 2);
  // Column 5 of a window starting at column 11 is 11 + 5 - 1 = 15, and row 2 from row 6 is 7.
  EXPECT_EQ(scr::AbsX(), 15);
  EXPECT_EQ(scr::AbsY(), 7);
  EXPECT_EQ(scr::WhereX(), 5);
  EXPECT_EQ(scr::WhereY(), 2);
  // The window is 20 columns by 5 rows, so 21 and 6 are one past its edges and 0 is one before.
  for (auto [x, y] : {std::pair{21, 1}, {1, 6}, {0, 1}, {1, 0}}) {
    scr::GotoXY(x, y);
    EXPECT_EQ(scr::WhereX(), 5) << x << "," << y;
    EXPECT_EQ(scr::WhereY(), 2);
  }
  // Unlike Window, SetWindow keeps the cursor's screen position when it can: 15,7 lies inside the
  // full screen.
  scr::SetWindow(scr::WindowRect{1, 1, 80, 25});
  EXPECT_EQ(scr::AbsX(), 15) << "a restored window keeps a cursor inside it";
  scr::SetWindow(scr::WindowRect{40, 20, 50, 22});
  EXPECT_EQ(scr::AbsX(), 40) << "and moves one outside it to its top-left";
  EXPECT_EQ(scr::AbsY(), 20);
}

TEST_F(ScreenText, TextStreamWrapsScrollsAndHandlesControlCharacters) {
  struct Case {
    const char* what;
    int startCol, startRow;  // in the window 3..7 x 2..4
    const char* text;
    const char* rows[3];  // the window's rows afterwards
    int endCol, endRow;
  };
  // The window is 5 by 3. In the wrap case 'a' and 'b' fill columns 4 and 5, so 'c' starts row 2.
  // In the last-cell case 'z' fills the bottom right corner and the scroll happens at once, not on
  // the next character: the text moves up to row 2 and the cursor waits at 1,3.
  const Case kCases[] = {
      {"plain", 1, 1, "ab", {"ab   ", "     ", "     "}, 3, 1},
      {"wrap at the right edge", 4, 1, "abcd", {"   ab", "cd   ", "     "}, 3, 2},
      {"CR to the left edge", 3, 2, "ab\rX", {"     ", "X ab ", "     "}, 2, 2},
      {"LF keeps the column", 2, 1, "a\nb", {" a   ", "  b  ", "     "}, 4, 2},
      {"LF at the bottom scrolls", 1, 1, "1\r\n2\r\n3\r\n4", {"2    ", "3    ", "4    "}, 2, 3},
      {"last cell scrolls at once", 1, 3, "vwxyz", {"     ", "vwxyz", "     "}, 1, 3},
      {"BS stops at the edge", 2, 1, "\b\b\bq", {"q    ", "     ", "     "}, 2, 1},
      {"BEL rings and writes nothing", 1, 1, "a\ab", {"ab   ", "     ", "     "}, 3, 1},
      {"glyph bytes are written", 1, 1, "\x10\x18\x19", {"►↑↓  ", "     ", "     "}, 4, 1},
  };
  for (const Case& c : kCases) {
    scr::Window(1, 1, 80, 25);
    scr::ClrScr();
    scr::Window(3, 2, 7, 4);
    scr::GotoXY(c.startCol, c.startRow);
    const int beeps = scr::BeepCount();
    scr::WriteText(c.text);
    for (int r = 0; r < 3; ++r) {
      const std::string line = scr::ScreenRow(2 + r);
      // The two leading blanks are the screen columns left of the window, so a write spilling over
      // that side fails here as well. Sizes are in UTF-8 bytes, which keeps the glyph row
      // comparable.
      std::string want = std::string("  ") + c.rows[r];
      EXPECT_EQ(line.substr(0, want.size()), want) << c.what << " row " << r + 1;
    }
    EXPECT_EQ(scr::WhereX(), c.endCol) << c.what;
    EXPECT_EQ(scr::WhereY(), c.endRow) << c.what;
    const bool rang = std::string(c.text).find('\a') != std::string::npos;
    EXPECT_EQ(scr::BeepCount() - beeps, rang ? 1 : 0) << c.what;
  }
  EXPECT_EQ(scr::ScreenRow(1), std::string(80, ' ')) << "nothing outside the window";
}

TEST_F(ScreenText, ClearingFillsTheWindowInTheCurrentAttribute) {
  scr::WriteText("xxxxxxxxxx");
  scr::Window(3, 1, 6, 2);
  scr::TextAttr = 0x1E;
  scr::ClrScr();
  EXPECT_EQ(Cells(1, 1, 10), "xx    xxxx");
  EXPECT_EQ(scr::AttrAt(1, 3), 0x1E);
  EXPECT_EQ(scr::AttrAt(1, 7), 0x07);
  EXPECT_EQ(scr::WhereX(), 1);
  scr::Window(1, 5, 80, 5);
  scr::TextAttr = 0x07;
  scr::WriteText("abcdefgh");
  scr::Window(2, 5, 6, 5);
  // Column 2 of this window is screen column 3, so ClrEol blanks columns 3 to 6 and leaves "ab"
  // and "gh".
  scr::GotoXY(2, 1);
  scr::TextAttr = 0x70;
  scr::ClrEol();
  EXPECT_EQ(Cells(5, 1, 8), "ab    gh") << "to the window's right edge only";
  EXPECT_EQ(scr::AttrAt(5, 3), 0x70);
  EXPECT_EQ(scr::AttrAt(5, 2), 0x07);
  EXPECT_EQ(scr::WhereX(), 2) << "cursor unchanged";
}

TEST_F(ScreenText, InsertAndDeleteLineMoveTheWindowsRowsBelowTheCursor) {
  for (int r = 1; r <= 5; ++r) {
    scr::WriteAt(std::string(10, static_cast<char>('0' + r)), r, 1, 0x07);
  }
  scr::Window(2, 2, 5, 4);
  // Row 2 of the window is screen row 3. InsLine therefore blanks columns 2 to 5 there and pushes
  // the 3s down over the 4s in row 4; DelLine brings the 3s back up, but the 4s are gone.
  scr::GotoXY(3, 2);
  scr::TextAttr = 0x20;
  scr::InsLine();
  EXPECT_EQ(Cells(2, 1, 10), "2222222222");
  EXPECT_EQ(Cells(3, 1, 10), "3    33333");
  EXPECT_EQ(scr::AttrAt(3, 2), 0x20);
  EXPECT_EQ(Cells(4, 1, 10), "4333344444") << "the bottom row of the window is lost";
  EXPECT_EQ(Cells(5, 1, 10), "5555555555");
  scr::DelLine();
  EXPECT_EQ(Cells(3, 1, 10), "3333333333");
  EXPECT_EQ(Cells(4, 1, 10), "4    44444") << "a blank row comes in at the bottom";
  EXPECT_EQ(Cells(2, 1, 10), "2222222222") << "rows above the cursor stay";
}

TEST_F(ScreenText, ScrollRectMovesARectangleUpOrDown) {
  for (int r = 1; r <= 4; ++r) {
    scr::WriteAt(std::string(6, static_cast<char>('a' + r - 1)), r, 1, 0x07);
  }
  // Columns 2 to 4 of rows 1 to 4 move up one: row 1 takes the b's, and row 4 is blanked in the
  // given attribute.
  scr::ScrollRect(2, 1, 4, 4, 1, 0x30);
  EXPECT_EQ(Cells(1, 1, 6), "abbbaa");
  EXPECT_EQ(Cells(3, 1, 6), "cdddcc");
  EXPECT_EQ(Cells(4, 1, 6), "d   dd");
  EXPECT_EQ(scr::AttrAt(4, 2), 0x30);
  // A negative count moves down: the b's and c's from rows 1 and 2 land in rows 3 and 4, and the
  // top two rows go blank.
  scr::ScrollRect(2, 1, 4, 4, -2, 0x07);
  EXPECT_EQ(Cells(1, 1, 6), "a   aa");
  EXPECT_EQ(Cells(3, 1, 6), "cbbbcc");
  EXPECT_EQ(Cells(4, 1, 6), "dcccdd");
  scr::ScrollRect(1, 1, 6, 4, 9, 0x07);
  EXPECT_EQ(Cells(2, 1, 6), "      ") << "more lines than the rectangle clears it";
}

TEST_F(ScreenText, ColoursChangeOnlyTheirPartOfTheAttribute) {
  struct Case {
    uint8_t before;
    bool fg;
    int color;
    uint8_t after;
  };
  // The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink. TextColor
  // sets blink from the 16 in its argument: 3 turns 0x9F into 0x13, and 16 + 4 turns 0x10 into
  // 0x94. TextBackground keeps blink and uses three bits of the colour, so 9 acts as 1.
  constexpr Case kCases[] = {
      {0x17, true, 14, 0x1E}, {0x9F, true, 3, 0x13},  {0x10, true, 16 + 4, 0x94},
      {0x07, false, 7, 0x77}, {0x8E, false, 1, 0x9E}, {0x1E, false, 9, 0x1E},
  };
  for (const Case& c : kCases) {
    scr::TextAttr = c.before;
    c.fg ? scr::TextColor(c.color) : scr::TextBackground(c.color);
    EXPECT_EQ(scr::TextAttr, c.after) << int(c.before) << " " << c.color;
  }
}

TEST_F(ScreenText, WriteAtClipsAtTheEdgeAndKeepsTheCursor) {
  scr::GotoXY(5, 5);
  // Only columns 78 to 80 are left on the row, so three of the five letters fit.
  scr::WriteAt("hello", 25, 78, 0x4F);
  EXPECT_EQ(Cells(25, 78, 80), "hel");
  EXPECT_EQ(scr::AttrAt(25, 80), 0x4F);
  // Rows 26 and 0 lie off the screen; these writes must be harmless and leave the cursor alone.
  scr::WriteAt("x", 26, 1, 0x07);
  scr::WriteAt("x", 0, 1, 0x07);
  EXPECT_EQ(scr::WhereX(), 5);
  EXPECT_EQ(scr::WhereY(), 5);
}

TEST_F(ScreenText, MonochromeIsReportedByTheEquipmentBits) {
  EXPECT_FALSE(scr::IsMono());
  EXPECT_EQ(scr::ColorOrMono(0x1E, 0x07), 0x1E);
  // Bits 4 and 5 give the video mode: 0x20 for 80-column colour, 0x30 for monochrome.
  EXPECT_EQ(scr::EquipmentWord() & 0x30, 0x20);
  // The full screen is ended and begun again around the switch, so that the new setting is in
  // force when it starts.
  scr::EndFullScreen();
  scr::UseHeadless(true);
  ASSERT_TRUE(scr::BeginFullScreen());
  EXPECT_TRUE(scr::IsMono());
  EXPECT_EQ(scr::ColorOrMono(0x1E, 0x07), 0x07);
  EXPECT_EQ(scr::EquipmentWord() & 0x30, 0x30);
  scr::EndFullScreen();
  // Colour is put back and the full screen reopened, so TearDown finds the state that SetUp left.
  scr::UseHeadless(false);
  ASSERT_TRUE(scr::BeginFullScreen());
}

TEST_F(ScreenText, CursorShapeIsKeptAsStartAndEnd) {
  scr::SetCursorShape(0x20, 0x20);
  // The start line is the high byte and the end line the low one, so 6 and 7 give 0x0607.
  EXPECT_EQ(scr::GetCursorShape(), 0x2020);
  scr::SetCursorShape(6, 7);
  EXPECT_EQ(scr::GetCursorShape(), 0x0607);
}

}  // namespace
