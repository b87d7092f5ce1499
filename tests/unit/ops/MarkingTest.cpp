// Marking and taking entries out of the list: the list, the page globals and
// the screen must agree after every operation.
#include <gtest/gtest.h>

#include "ops/Marking.hpp"
#include "ops/Search.hpp"
#include "support/Keys.hpp"
#include "unit/ops/ListFixture.hpp"

namespace {

using listfixture::Entry;
using listfixture::ListTest;
using listfixture::NameOf;
using listfixture::Numbered;

// Gives the padded list name of entry i, counted from 1: 7 makes "F07.TXT", stored as "F07", six
// blanks and "TXT". Zero is not allowed, as back() needs a non-empty vector.
std::string NameText(int i) {
  return Entry(Numbered(i).back()).Name.Str();
}

class MarkingTest : public ListTest {};

TEST_F(MarkingTest, SpaceMarksFilesRingsOnDirectoriesAndF3CtrlUFlipAndClear) {
  Show({"SUB\\", "A.TXT", "B.TXT"});
  // The beep counter runs on across tests, so only its increase is compared.
  int beeps = scr::BeepCount();
  ToggleMark(cursorRow);
  EXPECT_EQ(scr::BeepCount(), beeps + 1);
  EXPECT_FALSE(EntryOf(ListHead).Marked);
  Press(key::kDown);
  ToggleMark(cursorRow);
  EXPECT_TRUE(EntryOf(ListHead->Next).Marked);
  // Column 7 is the cell just left of the name, and entry 2 sits on screen row 6 because list rows
  // start at row 5.
  EXPECT_EQ(listfixture::Cells(6, 7, 1), "\x10");
  EXPECT_EQ(scr::AttrAt(6, 3), 0x70) << "the bar is painted again";
  EXPECT_EQ(scr::AttrAt(6, 7), 0x70);

  // The flip turns unmarked, marked, unmarked into marked, unmarked, marked.
  ToggleAllMarks();
  EXPECT_TRUE(EntryOf(ListHead).Marked) << "F3 marks directories too";
  EXPECT_FALSE(EntryOf(ListHead->Next).Marked);
  EXPECT_TRUE(EntryOf(ListTail).Marked);
  EXPECT_FALSE(NoneMarked());
  UnmarkAll();
  EXPECT_TRUE(NoneMarked());
}

struct RemoveCase {
  const char* What;
  int Count;    // entries F01..Fnn
  uint8_t Key;  // movement key pressed before Ctrl-A; 0: the last entry found by a search
  int Times;    // how often
  int Current;  // entry under the bar afterwards
  int Row;      // its row
  int Top;      // entry on the top row
  int Last;     // LastRow
};

// Removal does not pull earlier entries down to fill a short page. With 30 entries, Ctrl-End shows
// F13 to F30; taking out F30 leaves top F13, 17 rows and the bar on F29. PgDn shows F18 to F30,
// and taking out F18 leaves F19 on top with 12 rows.
constexpr RemoveCase kRemoveCases[] = {
    {"middle of a full page: the next entry outside the page comes up on row 18", 30, key::kDown, 5,
     7, 6, 1, 18},
    {"last entry of a full page that ends the list: the bar moves up", 18, key::kDown, 17, 17, 17,
     1, 17},
    {"last row of a full page with more below: the next entry takes the row", 30, key::kDown, 17,
     19, 18, 1, 18},
    {"the list's last entry on a later page", 30, key::kCtrlEnd, 1, 29, 17, 13, 17},
    {"the top entry of a later page", 30, key::kPgDn, 1, 19, 1, 19, 12},
    {"a page holding only the last entry", 35, 0, 1, 34, 1, 34, 1},
};

TEST_F(MarkingTest, CtrlAKeepsThePageConsistent) {
  for (const RemoveCase& c : kRemoveCases) {
    SCOPED_TRACE(c.What);
    Show(Numbered(c.Count));
    if (c.Key == 0) {
      // The search for "F35" brings up a page with that entry alone, which movement keys would not
      // do. The text is padded with blanks to 40 characters.
      SearchText = Numbered(c.Count).back().substr(0, 3);
      SearchText.resize(40, ' ');
      FindNext(cursorRow);
    } else {
      Press(c.Key, c.Times);
    }
    EXPECT_EQ(RemoveEntry(cursorRow), ListEnd::kKept);
    EXPECT_EQ(ListCount, c.Count - 1);
    EXPECT_EQ(NameOf(ListCurrent), NameText(c.Current));
    EXPECT_EQ(cursorRow, c.Row);
    EXPECT_EQ(NameOf(PageTop), NameText(c.Top));
    EXPECT_EQ(LastRow, c.Last);
    ExpectPageConsistent();
    std::string count = std::to_string(c.Count - 1);
    // The count is right-aligned in eight cells, followed by the six of " Files": 29 gives six
    // blanks and "29 Files".
    EXPECT_EQ(listfixture::Cells(22, 65, 14),
              std::string(8 - count.size(), ' ') + count + " Files");
  }
}

TEST_F(MarkingTest, CtrlAOnTheOnlyEntryReportsTheEmptyListAndChangesNothing) {
  Show({"ONLY.TXT"});
  EXPECT_EQ(RemoveEntry(cursorRow), ListEnd::kAllRemoved);
  EXPECT_EQ(EndMessage(ListEnd::kAllRemoved), "All Files Removed!  Program is Complete!");
  // The last node is kept even though the result says the list is used up, so the list pointers
  // stay valid for the caller.
  EXPECT_EQ(ListCount, 1);
  ASSERT_NE(ListHead, nullptr);
  EXPECT_EQ(ListHead, ListTail);
}

TEST_F(MarkingTest, F4WithNothingMarkedReportsAndLeavesTheKeyPending) {
  Show(Numbered(3));
  // The screen is captured before the call so that any trace of the error line left behind shows
  // up as a difference.
  std::string before = scr::ScreenText();
  scr::PushKey('x');
  EXPECT_EQ(RemoveMarked(cursorRow), ListEnd::kKept);
  EXPECT_EQ(ListCount, 3);
  EXPECT_EQ(scr::ScreenText(), before) << "the error line is gone again";
  ASSERT_TRUE(scr::KeyPressed());
  EXPECT_EQ(scr::ReadKey(), 'x');
}

struct RemoveMarkedCase {
  const char* What;
  std::vector<std::string> Names;
  std::vector<int> Marks;  // positions from 1
  int Downs;               // bar moves before F4
  std::string Answer;      // keys, as support::PushKeys writes them
  std::vector<std::string> Left;
  ListEnd End;
};

// In the fourth case the bar stands on F04 and F03 to F05 leave, so nothing follows it and it must
// fall back to F02. With the directories, four entries are marked but only the two files go.
const RemoveMarkedCase kRemoveMarkedCases[] = {
    {"answered N", Numbered(5), {2, 4}, 0, "N", Numbered(5), ListEnd::kKept},
    {"an extended key whose scan code reads as Y is ignored",
     Numbered(5),
     {2, 4},
     0,
     "<S-F6> x n",  // Shift-F6: scan code 89, the code of Y

     Numbered(5),
     ListEnd::kKept},
    {"answered y: the marked files leave",
     Numbered(5),
     {2, 4},
     0,
     "y",
     {"F01.TXT", "F03.TXT", "F05.TXT"},
     ListEnd::kKept},
    {"the bar's entry and the list's tail leave",
     Numbered(5),
     {3, 4, 5},
     3,
     "Y",
     {"F01.TXT", "F02.TXT"},
     ListEnd::kKept},
    {"marked directories stay",
     {".\\", "..\\", "A.TXT", "B.TXT"},
     {1, 2, 3, 4},
     0,
     "Y",
     {".\\", "..\\"},
     ListEnd::kKept},
    {"every entry marked", Numbered(3), {1, 2, 3}, 1, "Y", {}, ListEnd::kAllRemoved},
};

TEST_F(MarkingTest, F4RemovesTheMarkedFilesAfterY) {
  for (const RemoveMarkedCase& c : kRemoveMarkedCases) {
    SCOPED_TRACE(c.What);
    Show(c.Names);
    Mark(c.Marks);
    Press(key::kDown, c.Downs);
    // The answers are queued before the call, since the fixture's wait hook only prints a message
    // and supplies no key.
    support::PushKeys(c.Answer);
    EXPECT_EQ(RemoveMarked(cursorRow), c.End);
    std::vector<std::string> expected;
    for (const std::string& n : c.Left) {
      expected.push_back(Entry(n).Name.Str());
    }
    // When every entry was marked this expects a list that is really empty, unlike Ctrl-A on a
    // single entry, which keeps its node.
    EXPECT_EQ(ListNames(), expected);
    // Keys that are not an answer must be consumed too, so nothing is left for the next question.
    EXPECT_EQ(scr::QueuedKeys(), 0);
    if (c.End == ListEnd::kKept) {
      ExpectPageConsistent();
    }
  }
}

TEST_F(MarkingTest, F4OnALaterPageKeepsThePageAndBarConsistent) {
  Show(Numbered(40));
  Press(key::kPgDn);
  Press(key::kDown, 4);  // F22 on row 5 of the page F18..F35
  // F18 and F19 leave from the top, so F20 becomes the top entry. F22 under the bar and F23 go
  // too, so the bar lands on F24, third after F20 and F21. The page then refills to 18 rows with
  // F24 to F39, F40 having left as well.
  Mark({18, 19, 22, 23, 40});
  scr::PushKey('Y');
  EXPECT_EQ(RemoveMarked(cursorRow), ListEnd::kKept);
  EXPECT_EQ(NameOf(PageTop), NameText(20));
  EXPECT_EQ(NameOf(ListCurrent), NameText(24));
  EXPECT_EQ(cursorRow, 3);
  ExpectPageConsistent();
}

struct WalkCase {
  const char* What;
  std::vector<int> Marks;
  const char* StopAt;   // name whose visit answers kStop; nullptr: none
  const char* TakeOut;  // letters of the names whose visit answers kTakeOut
  std::vector<std::string> Visited;
  std::vector<std::string> Left;
  WalkEnd End;
};

// Positions count the directory, so marks 1 and 3 are SUB and B. In the last case A is taken out
// before B stops the walk, and that removal stands.
const WalkCase kWalkCases[] = {
    {"none marked: every file, no directory",
     {},
     nullptr,
     "",
     {"A", "B", "C"},
     {"SUB\\", "A", "B", "C"},
     WalkEnd::kDone},
    {"marked files only; a marked directory is passed over",
     {1, 3},
     nullptr,
     "B",
     {"B"},
     {"SUB\\", "A", "C"},
     WalkEnd::kDone},
    {"the tail taken out ends the walk on the new tail",
     {},
     nullptr,
     "C",
     {"A", "B", "C"},
     {"SUB\\", "A", "B"},
     WalkEnd::kDone},
    {"stop keeps the entry and visits nothing after it",
     {},
     "B",
     "A",
     {"A", "B"},
     {"SUB\\", "B", "C"},
     WalkEnd::kStopped},
};

TEST_F(MarkingTest, WalkChosenFilesVisitsTheMarkedFilesOrEveryFile) {
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(c.What);
    Show({"SUB\\", "A", "B", "C"});
    Mark(c.Marks);
    std::vector<std::string> visited;
    const WalkEnd end = WalkChosenFiles([&](ListNode* n) {
      const std::string name = listfixture::TrimmedName(n);
      // The visit is recorded before the answer is chosen, so the entry that stops the walk counts
      // as visited.
      visited.push_back(name);
      if (c.StopAt != nullptr && name == c.StopAt) {
        return WalkStep::kStop;
      }
      // Names are single letters here, so the substring search works as a membership test, and an
      // empty TakeOut matches nothing.
      return std::string(c.TakeOut).find(name) != std::string::npos ? WalkStep::kTakeOut
                                                                    : WalkStep::kNext;
    });
    EXPECT_EQ(end, c.End);
    EXPECT_EQ(visited, c.Visited);
    std::vector<std::string> expected;
    for (const std::string& n : c.Left) {
      expected.push_back(Entry(n).Name.Str());
    }
    EXPECT_EQ(ListNames(), expected);
    // The test does not touch ListCount after Show, so the walk itself must lower it for each
    // entry taken out.
    EXPECT_EQ(ListCount, static_cast<int32_t>(c.Left.size()));
  }
}

TEST_F(MarkingTest, WalkChosenFilesReportsTheEmptiedList) {
  // Both entries are files. A directory would not be visited and would keep the list from becoming
  // empty.
  Show({"A", "B"});
  EXPECT_EQ(WalkChosenFiles([](ListNode*) { return WalkStep::kTakeOut; }), WalkEnd::kEmptied);
  EXPECT_EQ(ListHead, nullptr);
}

}  // namespace
