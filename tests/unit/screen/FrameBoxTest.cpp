// Frames: the characters of each style in their cells, a box cut at the
// screen's edges, and the window and attribute each mode leaves.
#include "ScreenTestUtil.hpp"
#include "screen/FrameBox.hpp"

namespace {

using screentest::Attr;
using screentest::Chars;

// Each test draws with FrameBox and reads the cells back through Chars and Attr, which take the
// row before the column, while FrameBox takes the column first. Its third argument counts the
// columns between the two sides and its fourth counts all rows, borders included, so FrameBox(5,
// 3, 2, 4, ...) covers columns 5 to 8 and rows 3 to 6.
class FrameBoxTest : public screentest::ScreenTest {};

TEST_F(FrameBoxTest, EachStyleDrawsItsCharacters) {
  struct Case {
    uint8_t Style;
    const char* Top;     // top-left, horizontal, top-right
    const char* Middle;  // vertical, blank, vertical
    const char* Bottom;  // bottom-left, horizontal, bottom-right
  };
  static const Case kCases[] = {
      {kFrameSingle, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
      {kFrameDoubleTop, "\xD5\xCD\xCD\xB8", "\xB3  \xB3", "\xD4\xCD\xCD\xBE"},
      {kFrameDoubleSide, "\xD6\xC4\xC4\xB7", "\xBA  \xBA", "\xD3\xC4\xC4\xBD"},
      {kFrameDouble, "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.Style));
    scr::ClrScr();
    FrameBox(5, 3, 2, 4, c.Style, 0x1E, false, false);
    EXPECT_EQ(Chars(3, 5, 4), c.Top);
    EXPECT_EQ(Chars(4, 5, 4), c.Middle);
    EXPECT_EQ(Chars(5, 5, 4), c.Middle);
    EXPECT_EQ(Chars(6, 5, 4), c.Bottom);
    EXPECT_EQ(Attr(3, 5), 0x1E);
    EXPECT_EQ(Attr(6, 8), 0x1E);
    EXPECT_EQ(Attr(4, 6), 0x07) << "the interior is not touched";
    // The rows just above and below are read from column 4 to 9, one cell wider than the box on
    // both sides, to catch a frame drawn off by one.
    EXPECT_EQ(Chars(2, 4, 6), "      ");
    EXPECT_EQ(Chars(7, 4, 6), "      ");
  }
}

TEST_F(FrameBoxTest, ABoxPastTheScreenEdgesEndsOnThem) {
  // Uncut, the right side would stand in column 70 + 30 + 1 = 101 and the bottom in row 20 + 10 -
  // 1 = 29.
  FrameBox(70, 20, 30, 10, kFrameSingle, 0x0D, false, false);
  EXPECT_EQ(Chars(20, 70, 1), "\xDA");
  EXPECT_EQ(Chars(20, 80, 1), "\xBF") << "the right edge moves to column 80";
  EXPECT_EQ(Chars(25, 70, 1), "\xC0");
  EXPECT_EQ(Chars(25, 80, 1), "\xD9") << "the bottom edge moves to row 25";
  EXPECT_EQ(Chars(24, 80, 1), "\xB3");
  EXPECT_EQ(Chars(25, 71, 9), std::string(9, '\xC4'));
}

TEST_F(FrameBoxTest, WindowAndAttributeAfterEachMode) {
  struct Case {
    bool KeepInside, ClearInside;
    scr::WindowRect Window;  // after the call
    bool Cleared;
  };
  const scr::WindowRect caller{2, 2, 79, 24};
  // Follows from the FrameBox call below: columns 20 + 1 to 20 + 40, rows 10 + 1 to 10 + 5 - 2.
  const scr::WindowRect inside{21, 11, 60, 13};
  const Case kCases[] = {
      {false, false, caller, false},
      {false, true, caller, true},
      {true, false, inside, false},
      {true, true, inside, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.KeepInside) + std::to_string(c.ClearInside));
    scr::Window(1, 1, 80, 25);
    // The mark lies inside the coming frame, so it shows whether the interior was cleared. It is
    // written again for each case because an earlier one may have wiped it.
    scr::WriteAt("xxxx", 12, 30, 0x07);
    scr::Window(caller.Left, caller.Top, caller.Right, caller.Bottom);
    // Differs from the frame's 0x0D and the mark's 0x07, so that an attribute left behind by
    // FrameBox shows.
    scr::TextAttr = 0x03;
    FrameBox(20, 10, 40, 5, kFrameSingle, 0x0D, c.KeepInside, c.ClearInside);
    const scr::WindowRect w = scr::GetWindow();
    EXPECT_EQ(w.Left, c.Window.Left);
    EXPECT_EQ(w.Top, c.Window.Top);
    EXPECT_EQ(w.Right, c.Window.Right);
    EXPECT_EQ(w.Bottom, c.Window.Bottom);
    EXPECT_EQ(scr::TextAttr, 0x03);
    EXPECT_EQ(Chars(12, 30, 4), c.Cleared ? "    " : "xxxx");
    if (c.Cleared) {
      EXPECT_EQ(Attr(12, 30), 0x0D) << "cleared in the frame's attribute";
    }
    // The frame is placed in screen coordinates: counted from the caller's window, which starts at
    // 2,2, this corner would land in row 11, column 21.
    EXPECT_EQ(Chars(10, 20, 1), "\xDA");
    EXPECT_EQ(Chars(14, 61, 1), "\xD9");
  }
}

}  // namespace
