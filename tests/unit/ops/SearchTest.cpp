// Shift-F1: the bar moves to the next entry whose line holds the text, on
// the page or with the page redrawn; the search never wraps and keeps its
// text for the next prompt.
#include <gtest/gtest.h>

#include "ops/Search.hpp"
#include "unit/ops/ListFixture.hpp"

namespace {

using listfixture::Entry;
using listfixture::ListTest;
using listfixture::NameOf;
using listfixture::Numbered;

class SearchTest : public ListTest {
 protected:
  // Types text into the search prompt and accepts it; `after` is queued
  // behind the Enter.
  void Search(const std::string& text, const std::string& after = "") {
    Type(text);
    scr::PushKey(key::kEnter);
    Type(after);
    SearchPrompt(cursorRow);
  }
};

std::vector<std::string> MixedList() {
  std::vector<std::string> names = Numbered(30);
  names[9] = "SUB\\";  // F10 is a directory
  return names;
}

struct SearchCase {
  const char* What;
  int Downs;          // bar moves before the search
  const char* Text;   // typed
  const char* Found;  // entry under the bar afterwards (nullptr: not found)
  int Row;
  const char* Top;
};

constexpr SearchCase kCases[] = {
    {"a match on the page moves the bar", 0, "F05", "F05.TXT", 5, "F01.TXT"},
    {"a match below the page is shown on the top row", 0, "F25", "F25.TXT", 1, "F25.TXT"},
    {"typed lower case is upper-cased", 2, "f25", "F25.TXT", 1, "F25.TXT"},
    {"a size field", 0, "<DIR>", "SUB", 10, "F01.TXT"},
    {"the next entry's date", 3, "05-17-91", "F05.TXT", 5, "F01.TXT"},
    {"the search never wraps", 4, "F02", nullptr, 5, "F01.TXT"},
    {"the a/p of a time is never found", 0, "9:05a", nullptr, 1, "F01.TXT"},
    {"on the last entry nothing follows", 29, "TXT", nullptr, 18, "F13.TXT"},
};

TEST_F(SearchTest, MovesTheBarOrRedrawsThePageOrReportsNotFound) {
  for (const SearchCase& c : kCases) {
    SCOPED_TRACE(c.What);
    Show(MixedList());
    Press(key::kDown, c.Downs);
    ListNode* before = ListCurrent;
    // A key after the search dismisses the error line and stays pending.
    Search(c.Text, c.Found == nullptr ? "z" : "");
    if (c.Found == nullptr) {
      EXPECT_EQ(ListCurrent, before);
      ASSERT_TRUE(scr::KeyPressed());
      EXPECT_EQ(scr::ReadKey(), 'z');
    } else {
      EXPECT_EQ(NameOf(ListCurrent), Entry(c.Found).Name.Str());
    }
    EXPECT_EQ(cursorRow, c.Row);
    EXPECT_EQ(NameOf(PageTop), Entry(c.Top).Name.Str());
    ExpectPageConsistent();
  }
}

TEST_F(SearchTest, EnterRepeatsTheLastSearchAndF10LeavesEverything) {
  Show(Numbered(30));
  Search("TXT");
  EXPECT_EQ(cursorRow, 2);
  scr::PushKey(key::kEnter);
  SearchPrompt(cursorRow);
  EXPECT_EQ(cursorRow, 3) << "Enter at once repeats the search from the new bar";
  EXPECT_EQ(SearchText.substr(0, 4), "TXT ");
  EXPECT_EQ(SearchText.size(), 40u);

  Type("F20");
  scr::PushExtendedKey(key::kF10);
  SearchPrompt(cursorRow);
  EXPECT_EQ(cursorRow, 3);
  EXPECT_EQ(SearchText.substr(0, 4), "TXT ") << "F10 keeps the text";
  ExpectPageConsistent();

  RefreshListScreen();
  EXPECT_EQ(SearchText, std::string(40, ' ')) << "a new load starts blank";
}

TEST_F(SearchTest, SearchLineHoldsEachFieldAfterFourBlanks) {
  DirEntry e = Entry("README.TXT");
  EXPECT_EQ(SearchLine(e), "    README   TXT         100    05-17-91     09:05a");
}

}  // namespace
