// The list page on the main screen: entry fields and colours, the status
// panel, the bar and scroll marks, and the movement keys, driven as the
// command loop drives them (the bar painted again whenever ListCurrent
// changed).
#include <cstring>

#include "ScreenTestUtil.hpp"
#include "core/Settings.hpp"
#include "platform/Keys.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/Templates.hpp"

namespace {

using screentest::Attr;
using screentest::Chars;
using screentest::Nth;

// Lists of numbered entries are built, opened as a page and driven by key codes; video memory and
// the paging globals are then compared with worked positions. ListCurrent, PageTop, PageBottom and
// LastRow are shared with the screen code, while the fixture keeps only the bar's row and the
// entry last painted. Open or OpenBuilt has to come before Press, since keys act on the list and
// page set up there. List row r lies on screen row r + 4, so rows 1 to 18 fill screen rows 5 to
// 22.
class ListPageTest : public screentest::ScreenTest {
 protected:
  // The globals outlive a test, so values that other tests change, such as SortOrder and
  // PatternList, are set again here.
  void SetUp() override {
    ScreenTest::SetUp();
    CurDir = "D:\\WORK\\";
    CurPattern = "*.*";
    PatternList.clear();
    CompareDate = "12-22-26";
    SortOrder = 1;
    FindOnReturn = false;
    ReturnName.clear();
  }
  void TearDown() override { screentest::FreeMainList(); }

  void Open(int n) {
    screentest::BuildList(n);
    OpenBuilt();
  }
  // Separate from Open so that a test can alter entries after BuildList and before anything is
  // drawn.
  void OpenBuilt() {
    DrawTemplate(MainScreen, true);
    RefreshListScreen();
    // LastRow is read after the refresh: a full page leaves it at 18, so clearing starts at 19,
    // below the page.
    ClearRowsFrom(LastRow + 1);
    cursorRow_ = 1;
    // Forces the first paint even if a rebuilt list reuses the address of the node painted last.
    painted_ = nullptr;
    Paint();
  }
  // Compares node pointers, not rows: a scroll that keeps the bar on row 18 still repaints,
  // because ListCurrent has moved to another entry.
  void Paint() {
    if (ListCurrent != painted_) {
      painted_ = ListCurrent;
      HighlightRow(cursorRow_);
    }
  }
  // The result tells whether ListCurrent changed, not whether the key was handled. An unhandled
  // key fails the expectation inside, so such keys go to HandleMovementKey directly.
  bool Press(uint8_t scan) {
    ListNode* before = ListCurrent;
    EXPECT_TRUE(HandleMovementKey(scan, cursorRow_));
    Paint();
    return before != ListCurrent;
  }
  // Rows 1..rows of the page show entries first, first + 1, ...
  static void ExpectPage(int first, int rows) {
    // Only the 12 name cells are compared, and rows past the last one asked for are not looked at;
    // ExpectBlankRows covers those.
    for (int r = 1; r <= rows; ++r) {
      char name[32];
      std::snprintf(name, sizeof name, "FILE%04d TXT", first + r - 1);
      EXPECT_EQ(Chars(r + 4, 8, 12), name) << "list row " << r;
    }
  }
  // The bar is on list row `row` and nowhere else; ListCurrent is entry n.
  void ExpectBar(int row, int n) const {
    EXPECT_EQ(cursorRow_, row);
    EXPECT_EQ(ListCurrent, Nth(n));
    // The bar runs from column 3 to 61 and leaves column 2 in the list colour. Going through all
    // the rows also catches a bar left behind on its old row.
    for (int r = 1; r <= kPageSize; ++r) {
      const uint8_t want = r == row ? kBarAttr : kListAttr;
      EXPECT_EQ(Attr(r + 4, 3), want) << "list row " << r;
      EXPECT_EQ(Attr(r + 4, 61), want) << "list row " << r;
      EXPECT_EQ(Attr(r + 4, 2), kListAttr) << "list row " << r;
    }
  }
  // The marks share column 1 with the first and last list rows. An absent mark must be a blank in
  // 0x05, so a leftover 0x70 cell fails too.
  static void ExpectMarks(bool up, bool down) {
    EXPECT_EQ(Chars(5, 1, 1), up ? "\x18" : " ");
    EXPECT_EQ(Attr(5, 1), up ? 0x70 : 0x05);
    EXPECT_EQ(Chars(22, 1, 1), down ? "\x19" : " ");
    EXPECT_EQ(Attr(22, 1), down ? 0x70 : 0x05);
  }
  static void ExpectBlankRows(int from, int to) {
    for (int r = from; r <= to; ++r) {
      EXPECT_EQ(Chars(r + 4, 2, 60), std::string(60, ' ')) << "list row " << r;
    }
  }

  uint8_t cursorRow_ = 1;
  ListNode* painted_ = nullptr;
};

TEST_F(ListPageTest, FirstPageFieldsColoursAndStatusPanel) {
  screentest::BuildList(30);
  PackedOf(Nth(1)).SetMarked(true);
  DirEntry hidden = EntryOf(Nth(2));
  hidden.Attr = 0x22;
  PackedOf(Nth(2)) = PackedEntry::FromTexts(hidden);
  DirEntry dir = EntryOf(Nth(3));
  dir.SizeText.Set("   <DIR>");
  dir.Attr = 0x10;
  PackedOf(Nth(3)) = PackedEntry::FromTexts(dir);
  OpenBuilt();

  EXPECT_EQ(Chars(5, 7, 1), "\x10");
  EXPECT_EQ(Chars(6, 7, 1), " ");
  EXPECT_EQ(Chars(5, 8, 12), "FILE0001 TXT");
  EXPECT_EQ(Chars(5, 25, 8), "       1");
  EXPECT_EQ(Chars(5, 33, 2), "  ");
  EXPECT_EQ(Chars(6, 25, 10), "       2 H");
  EXPECT_EQ(Chars(7, 25, 10), "   <DIR>  ");
  EXPECT_EQ(Chars(5, 41, 8), "01-05-24");
  EXPECT_EQ(Chars(5, 53, 7), " 10:30a");
  EXPECT_EQ(Attr(6, 8), kListAttr);
  EXPECT_EQ(Attr(7, 33), kListAttr);
  ExpectBar(1, 1);
  ExpectPage(1, 18);
  ExpectMarks(false, true);

  EXPECT_EQ(Chars(1, 40, 4), "2.26");
  EXPECT_EQ(Attr(1, 40), 0x03);
  EXPECT_EQ(Chars(5, 68, 8), "12-22-26");
  EXPECT_EQ(Chars(9, 67, 9), "Ascending");
  EXPECT_EQ(Chars(13, 63, 11), "D:\\WORK\\*.*");
  EXPECT_EQ(Attr(13, 63), 0x03);
  EXPECT_EQ(Chars(22, 65, 14), "      30 Files");
  EXPECT_EQ(Attr(22, 65), 0x0B);
  EXPECT_EQ(Chars(22, 62, 1), "\xB3");  // the frame stays
  EXPECT_EQ(scr::GetCursorShape(), 0x2020);
  EXPECT_EQ(PageTop, ListHead);
  EXPECT_EQ(PageBottom, Nth(18));
  EXPECT_EQ(LastRow, 18);
  EXPECT_EQ(SearchText, std::string(40, ' '));
}

TEST_F(ListPageTest, DirectoryAndPatternWrapInTheirWindow) {
  CurDir = "D:\\PROJECTS\\AGELIST\\SRC\\";  // 24 characters
  // A non-empty PatternList is shown in place of CurPattern. Directory and list make 24 + 11 = 35
  // characters: 18 fill the first line, and 17 and a blank the second.
  PatternList = "*.TXT;*.DOC";
  SortOrder = 0;
  Open(3);
  EXPECT_EQ(Chars(13, 63, 18), "D:\\PROJECTS\\AGELIS");
  EXPECT_EQ(Chars(14, 63, 18), "T\\SRC\\*.TXT;*.DOC ");
  EXPECT_EQ(Chars(15, 63, 18), std::string(18, ' '));
  EXPECT_EQ(Chars(9, 67, 9), "Desending");
  EXPECT_EQ(Chars(14, 62, 1), "\xB3");
}

TEST_F(ListPageTest, FileCountWord) {
  struct Case {
    int32_t Count;
    const char* Text;
  };
  static const Case kCases[] = {
      {1, "       1 File "},
      {2, "       2 Files"},
      {0, "       0 Files"},
      {100000, "  100000 Files"},
  };
  for (const Case& c : kCases) {
    // Only the counter is set, with no entries behind it; FreeMainList in TearDown puts it back to
    // 0.
    ListCount = c.Count;
    // A small window away from row 22 shows that the count lands at its absolute place whatever
    // window the caller has set.
    scr::Window(5, 5, 20, 10);
    scr::TextAttr = 0x4E;
    ShowFileCount();
    EXPECT_EQ(Chars(22, 65, 14), c.Text);
    // Column 78 is the last of the 14 cells. With one file it holds the blank that stands where
    // the plural has its s.
    EXPECT_EQ(Attr(22, 78), 0x0B);
    EXPECT_EQ(scr::TextAttr, 0x4E);  // window and attribute kept
    EXPECT_EQ(scr::GetWindow().Left, 5);
    EXPECT_EQ(scr::GetWindow().Bottom, 10);
  }
}

TEST_F(ListPageTest, PagingOverThirtyEntries) {
  struct Case {
    uint8_t Row;       // bar row before PgDn
    int RowAfterDown;  // bar row on the second page
    int EntryAfterDown;
    int EntryAfterUp;  // back on the first page, same row
  };
  // Pages overlap by one entry: entry 18 ends the first page and starts the second, which holds 18
  // to 30 on 13 rows. Row 10 gives 18 + 9 = 27; row 15 is cut to 13, giving entry 30, and PgUp
  // then keeps row 13.
  static const Case kCases[] = {{1, 1, 18, 1}, {10, 10, 27, 10}, {15, 13, 30, 13}};
  for (const Case& c : kCases) {
    Open(30);
    for (int i = 1; i < c.Row; ++i) {
      Press(key::kDown);
    }
    Press(key::kPgDn);
    ExpectPage(18, 13);
    ExpectBlankRows(14, 18);
    EXPECT_EQ(LastRow, 13);
    ExpectBar(c.RowAfterDown, c.EntryAfterDown);
    ExpectMarks(true, false);

    Press(key::kPgUp);
    ExpectPage(1, 18);
    ExpectBar(c.RowAfterDown, c.EntryAfterUp);
    ExpectMarks(false, true);
    screentest::FreeMainList();
  }
}

TEST_F(ListPageTest, LastPageKeysMoveOnlyTheBar) {
  Open(30);
  Press(key::kPgDn);
  EXPECT_TRUE(Press(key::kPgDn));  // already on the last page: bar to its last row
  ExpectBar(13, 30);
  EXPECT_FALSE(Press(key::kDown));
  EXPECT_FALSE(Press(key::kCtrlEnd));
  ExpectBar(13, 30);
}

TEST_F(ListPageTest, OneLineScrollsAtBothEnds) {
  // One entry more than a page, so a single scroll reaches either end.
  Open(19);
  Press(key::kEnd);
  ExpectBar(18, 18);
  ExpectMarks(false, true);

  Press(key::kDown);  // scrolls by one line
  ExpectPage(2, 18);
  ExpectBar(18, 19);
  ExpectMarks(true, false);
  EXPECT_EQ(PageTop, Nth(2));
  EXPECT_EQ(PageBottom, Nth(19));
  EXPECT_FALSE(Press(key::kDown));  // the tail

  Press(key::kHome);
  ExpectBar(1, 2);
  Press(key::kUp);  // scrolls back
  ExpectPage(1, 18);
  ExpectBar(1, 1);
  ExpectMarks(false, true);
  EXPECT_EQ(PageBottom, Nth(18));
  EXPECT_EQ(LastRow, 18);
  EXPECT_FALSE(Press(key::kUp));  // the head
}

// The page starts at entry 18 with 13 rows. Scrolling to 17 adds a row at the top while the tail
// stays the bottom entry, so LastRow becomes 14.
TEST_F(ListPageTest, UpScrollOnAShortLastPageGrowsIt) {
  Open(30);
  Press(key::kPgDn);  // entries 18-30 on rows 1-13
  Press(key::kUp);    // bar on row 1: scroll, the page grows to 14 rows
  ExpectPage(17, 14);
  ExpectBlankRows(15, 18);
  EXPECT_EQ(LastRow, 14);
  EXPECT_EQ(PageBottom, ListTail);
  ExpectBar(1, 17);
  ExpectMarks(true, false);
}

TEST_F(ListPageTest, CtrlHomeAndCtrlEnd) {
  Open(30);
  Press(key::kDown);
  Press(key::kCtrlEnd);
  // The last full page starts at 30 - 18 + 1 = 13, unlike the page PgDn reaches, which starts at
  // 18.
  ExpectPage(13, 18);
  ExpectBar(18, 30);
  ExpectMarks(true, false);
  Press(key::kCtrlHome);
  ExpectPage(1, 18);
  ExpectBar(1, 1);
  ExpectMarks(false, true);
}

TEST_F(ListPageTest, ShortListPagesWithoutRedrawing) {
  Open(5);
  ExpectMarks(false, false);
  // The move functions change the row through their argument, so it is copied back to cursorRow_
  // before Paint uses it.
  uint8_t row = cursorRow_;
  EXPECT_FALSE(MovePageDown(row));
  cursorRow_ = row;
  Paint();
  ExpectBar(5, 5);
  EXPECT_FALSE(MovePageUp(row));
  cursorRow_ = row;
  Paint();
  ExpectBar(1, 1);
  EXPECT_FALSE(MoveLast(row));
  EXPECT_EQ(row, 5);
  EXPECT_FALSE(MoveFirst(row));
  EXPECT_EQ(row, 1);
  ExpectBlankRows(6, 18);
}

TEST_F(ListPageTest, BarMovementChangesOnlyAttributeBytes) {
  Open(30);
  uint8_t before[scr::kScreenBytes];
  std::memcpy(before, scr::VideoMemory, sizeof before);
  // With 30 entries these keys stay within rows 1 to 18, so no scroll rewrites the text.
  for (uint8_t k : {key::kDown, key::kDown, key::kEnd, key::kUp, key::kHome}) {
    Press(k);
  }
  // Even offsets hold the characters and odd ones the attributes, hence the step of 2.
  for (int i = 0; i < scr::kScreenBytes; i += 2) {
    ASSERT_EQ(scr::VideoMemory[i], before[i]) << "cell " << i / 2;
  }
  EXPECT_FALSE(HandleMovementKey(key::kF1, cursorRow_));
}

TEST_F(ListPageTest, ReturnNameFindsTheDirectoryJustLeft) {
  struct Case {
    bool Find;
    const char* Return;
    int Expected;  // entry under the bar, on the top row
  };
  static const Case kCases[] = {{true, "SUB.X", 25}, {true, "NOPE", 1}, {false, "SUB.X", 1}};
  for (const Case& c : kCases) {
    screentest::BuildList(30);
    PackedOf(Nth(25)).SetName(ShortStr<12>("SUB      X  "));
    FindOnReturn = c.Find;
    ReturnName = c.Return;
    OpenBuilt();
    EXPECT_EQ(ListCurrent, Nth(c.Expected));
    EXPECT_EQ(PageTop, Nth(c.Expected));
    if (c.Find) {
      EXPECT_TRUE(ReturnName.empty());
    }
    ExpectBar(1, c.Expected);
    screentest::FreeMainList();
  }
}

}  // namespace
