// The templates drawn into video memory, checked cell for cell at the
// characteristic places of each picture, and the drawing rules.
#include "ScreenTestUtil.hpp"
#include "screen/Templates.hpp"

namespace {

using screentest::Attr;
using screentest::Chars;

struct CellCase {
  int Row;
  int Col;
  const char* Text;
  uint8_t Attr;
};

class TemplatesTest : public screentest::ScreenTest {
 protected:
  static void Expect(const CellCase& c) {
    const std::string text = c.Text;
    EXPECT_EQ(Chars(c.Row, c.Col, static_cast<int>(text.size())), text)
        << "row " << c.Row << " col " << c.Col;
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(Attr(c.Row, c.Col + static_cast<int>(i)), c.Attr)
          << "row " << c.Row << " col " << c.Col + i;
    }
  }
};

TEST_F(TemplatesTest, MainScreenCells) {
  static const CellCase kCells[] = {
      {1, 8, "File Age Scanner", 0x0E},
      {1, 30, "- Version", 0x03},
      {3, 8, "Filename Ext", 0x03},
      {3, 29, "Size", 0x03},
      {3, 62, "\xB3", 0x05},
      {3, 66, "Compare Date", 0x0B},
      {4, 1, "\xC4\xC4", 0x05},
      {4, 61, "\xC4\xC5\xC4", 0x05},
      {4, 80, "\xC4", 0x05},
      {6, 62, "\xC6\xCD", 0x05},
      {6, 80, "\xCD", 0x05},
      {7, 67, "Sort Order", 0x0B},
      {8, 62, "\xC3\xC4", 0x05},
      {11, 68, "Pattern", 0x0B},
      {13, 62, "\xB3", 0x05},
      {22, 62, "\xB3", 0x05},
      {23, 1, "\xC4", 0x05},
      {23, 62, "\xC1", 0x05},
      {23, 80, "\xC4", 0x05},
      {24, 3, "F1", 0x0E},
      {24, 9, "Shift-F1", 0x0E},
      {24, 76, "F10", 0x0E},
      {25, 28, "Mark All  Remove  Delete  Copy", 0x0E},
      {25, 76, "Quit", 0x0F},
  };
  scr::TextAttr = 0x1E;  // yellow on blue before the call
  DrawTemplate(MainScreen, true);
  for (const CellCase& c : kCells) {
    Expect(c);
  }
  // Uncovered cells are blanks in the template's background and the old
  // foreground; the empty item at row 24, column 80 writes nothing.
  for (const CellCase& c :
       {CellCase{2, 1, " ", 0x0E}, CellCase{2, 80, " ", 0x0E}, CellCase{24, 80, " ", 0x0E},
        CellCase{5, 61, " ", 0x0E}, CellCase{1, 40, " ", 0x0E}}) {
    Expect(c);
  }
  // The last item ends in the bottom-right cell: no scroll, the window is
  // the full screen, the attribute is the last item's.
  EXPECT_EQ(scr::TextAttr, 0x0F);
  const scr::WindowRect w = scr::GetWindow();
  EXPECT_EQ(w.Left, 1);
  EXPECT_EQ(w.Top, 1);
  EXPECT_EQ(w.Right, 80);
  EXPECT_EQ(w.Bottom, 25);
  EXPECT_EQ(scr::AbsY(), 25);
  EXPECT_EQ(scr::AbsX(), 80);
}

TEST_F(TemplatesTest, HelpScreenCells) {
  static const CellCase kCells[] = {
      {1, 2, "\xDA\xC4", 0x05},
      {1, 11, "Function Keys", 0x7E},
      {1, 33, "\xC4\xC2\xC4", 0x05},
      {1, 49, "Brief Overview", 0x7E},
      {1, 79, "\xBF", 0x05},
      {2, 2, "\xB3", 0x05},
      {2, 4, "F1", 0x03},
      {2, 14, "- This Window", 0x03},
      {2, 34, "\xB3", 0x05},
      {2, 38, "AGELIST", 0x0B},
      {2, 46, "is to list all directory entries", 0x03},
      {2, 79, "\xB3", 0x05},
      {14, 43, "[", 0x03},
      {14, 44, "N", 0x0B},
      {14, 45, "]ame, [", 0x03},
      {14, 65, "D", 0x0B},
      {17, 4, "Alt-F10", 0x03},
      {17, 14, "- Exit Program & CD", 0x03},
      {18, 2, "\xC3\xC4", 0x05},
      {18, 13, "Cursor Keys", 0x7E},
      {18, 33, "\xC4\xB4", 0x05},
      {18, 41, "- Find subdir in list when cd'ing", 0x03},
      {19, 34, "\xC0\xC4", 0x05},
      {19, 79, "\xB4", 0x05},
      {21, 4, "\x18", 0x03},
      {22, 4, "\x19", 0x03},
      {24, 44, "(#2)", 0x0E},
      {25, 2, "\xC0\xC4", 0x05},
      {25, 55, "F10 - Exit This Screen", 0x0E},
      {25, 78, "\xC4\xD9", 0x05},
  };
  DrawTemplate(HelpScreen, true);
  for (const CellCase& c : kCells) {
    Expect(c);
  }
  // No bar at column 34 below the cursor-keys frame; row 6 has no right-hand text.
  EXPECT_EQ(Chars(20, 34, 1), " ");
  EXPECT_EQ(Chars(6, 35, 44), std::string(44, ' '));
  EXPECT_EQ(Chars(25, 77, 1), " ");
}

TEST_F(TemplatesTest, ClearFirstClearsOnlyTheRectangle) {
  scr::TextAttr = 0x4A;
  scr::ClrScr();
  DrawTemplate(MessageBox, true);
  Expect({11, 15, "\xDA\xC4", 0x05});
  Expect({11, 66, "\xBF", 0x05});
  Expect({14, 66, "\xB3", 0x05});
  Expect({15, 15, "\xC0", 0x05});
  Expect({15, 66, "\xD9", 0x05});
  Expect({13, 16, std::string(50, ' ').c_str(), 0x0A});  // inside: background 0, old foreground
  EXPECT_EQ(Attr(10, 15), 0x4A);                         // outside untouched
  EXPECT_EQ(Attr(13, 67), 0x4A);
  EXPECT_EQ(Attr(16, 40), 0x4A);
  EXPECT_EQ(scr::GetWindow().Right, 80);
  EXPECT_EQ(scr::GetWindow().Top, 1);
}

TEST_F(TemplatesTest, WithoutClearPositionsAreRelativeToTheWindow) {
  scr::Window(11, 6, 80, 25);
  DrawTemplate(SearchBox, false);
  Expect({15, 22, "\xDA", 0x05});  // row 10 col 12 of the window
  Expect({17, 24, "Search For:", 0x03});
  Expect({19, 61, "F10 - Exit", 0x0E});
  EXPECT_EQ(Chars(10, 12, 1), " ");      // nothing at the absolute place
  EXPECT_EQ(scr::GetWindow().Left, 11);  // window kept
}

TEST_F(TemplatesTest, RecordsAreWellFormed) {
  struct Case {
    const ScreenTemplate* T;
    uint8_t X1, X2, Y1, Y2;
  };
  static const Case kCases[] = {
      {&MainScreen, 1, 80, 1, 25},   {&SearchBox, 12, 68, 10, 14},   {&HelpScreen, 1, 80, 1, 25},
      {&MessageBox, 15, 66, 11, 15}, {&NavigatorBox, 30, 50, 3, 24},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.T->X1(), c.X1);
    EXPECT_EQ(c.T->X2(), c.X2);
    EXPECT_EQ(c.T->Y1(), c.Y1);
    EXPECT_EQ(c.T->Y2(), c.Y2);
    EXPECT_EQ(c.T->Background(), 0);
    EXPECT_EQ(c.T->RowsOffset(), 13);
    // Walk the rows: every row 1-25, every column 1-80, and the walk ends
    // exactly at TotalSize.
    const uint8_t* p = c.T->Bytes + 13;
    for (uint8_t row = *p++; row != 0; row = *p++) {
      EXPECT_LE(row, 25);
      for (uint8_t col = *p++; col != 0; col = *p++) {
        EXPECT_LE(col, 80);
        p += 2 + p[1];
      }
    }
    EXPECT_EQ(p - c.T->Bytes, c.T->TotalSize());
  }
}

TEST_F(TemplatesTest, NavigatorBoxLeavesTheDriveCellsBlank) {
  DrawTemplate(NavigatorBox, true);
  Expect({4, 32, "\xDA\xC4\xC4", 0x0E});
  Expect({4, 36, "Drive  :", 0x0F});
  Expect({4, 45, "\xC4\xC4\xC4\xBF", 0x0E});
  Expect({23, 32, "\xC0 <ESC> - Exit  \xD9", 0x0E});
  EXPECT_EQ(Chars(4, 35, 1), " ");
  EXPECT_EQ(Chars(4, 44, 1), " ");
  Expect({22, 48, "\xB3", 0x0E});
}

}  // namespace
