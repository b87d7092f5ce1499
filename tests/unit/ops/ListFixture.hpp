// A list screen on the headless backend over an in-memory entry list, with
// checks that the page on the screen and the page globals agree. Shared by
// the tests of the list operations and of the command loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/LineEditor.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"
#include "support/Keys.hpp"

namespace listfixture {

// An entry for a DOS name "NAME.EXT"; a name ending in "\" is a directory.
inline DirEntry Entry(std::string name) {
  DirEntry e{};
  bool dir = !name.empty() && name.back() == '\\';
  if (dir) {
    name.pop_back();
  }
  std::string base = name, ext;
  if (auto dot = name.find('.'); dot != std::string::npos && name != "." && name != "..") {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  base.resize(8, ' ');
  ext.resize(3, ' ');
  e.Name.Set(base + " " + ext);
  e.SizeText.Set(dir ? "   <DIR>" : "     100");
  e.DateText.Set("05-17-91");
  e.TimeText.Set(" 09:05a");
  e.Attr = dir ? dos::kDirectory : dos::kArchive;
  return e;
}

// Names "F01.TXT" .. for count entries.
inline std::vector<std::string> Numbered(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    names.push_back("F" + std::to_string(100 + i).substr(1) + ".TXT");
  }
  return names;
}

// The characters of screen row `row` from column `col`, `len` cells.
inline std::string Cells(int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) {
    s += static_cast<char>(scr::VideoMemory[(row - 1) * 160 + (c - 1) * 2]);
  }
  return s;
}

inline std::string NameOf(ListNode* n) {
  return n == nullptr ? "<nil>" : EntryOf(n).Name.Str();
}

// The entry's name as typed: base, and "." with the extension when it has one.
inline std::string TrimmedName(ListNode* n) {
  const std::string name = EntryOf(n).Name.Str();
  auto trim = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
  const std::string base = trim(name.substr(0, 8));
  const std::string ext = name.size() > 9 ? trim(name.substr(9)) : std::string();
  return ext.empty() ? base : base + "." + ext;
}

// The name shown on list row r (screen columns 8-19).
inline std::string ShownName(int r) {
  return Cells(r + 4, 8, 12);
}

class ListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      dos::InitMemory();
      scr::UseHeadless();
      ASSERT_TRUE(scr::BeginFullScreen());
      InitCursorShapes();
      InitScreenStack();
      InitLineEditor();
      started = true;
    }
  }

  void SetUp() override {
    scr::ClearKeys();
    scr::SetKeyWaitHook([] {
      const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
      std::fprintf(stderr, "%s.%s: waits for a key none was queued for\n", t->test_suite_name(),
                   t->name());
    });
    CurDir = "C:\\LIST\\";
    CompareDate = "12-31-99";
  }

  void TearDown() override {
    while (scr::KeyPressed()) {
      (void)scr::ReadKey();
    }
    FreeBackward(ListTail, kEntrySize);
    InitList(ListHead, ListTail);
  }

  // Builds the list and shows its first page as the list screen does.
  void Show(const std::vector<std::string>& names) {
    FreeBackward(ListTail, kEntrySize);
    InitList(ListHead, ListTail);
    for (const std::string& n : names) {
      AppendEntry(ListHead, ListTail, Entry(n));
      ASSERT_TRUE(ListOk);
    }
    ListCount = static_cast<int32_t>(names.size());
    ShowList();
  }

  // Shows the first page of the list as it stands.
  void ShowList() {
    DrawTemplate(MainScreen, true);
    ArrowsLeaveField = false;
    RefreshListScreen();
    ClearRowsFrom(LastRow + 1);
    cursorRow = 1;
    HighlightRow(cursorRow);
  }

  // Moves the bar with movement keys as the command loop would.
  void Press(uint8_t scan, int times = 1) {
    for (int i = 0; i < times; ++i) {
      ASSERT_TRUE(HandleMovementKey(scan, cursorRow));
    }
  }

  // Queues typed text, one character per key.
  static void Type(const std::string& text) { support::Type(text); }

  // Marks the entries at these positions (from 1).
  static void Mark(const std::vector<int>& positions) {
    for (int p : positions) {
      ListNode* n = ListHead;
      for (int i = 1; i < p; ++i) {
        n = n->Next;
      }
      PackedOf(n).SetMarked(true);
    }
  }

  // The list's names in order.
  static std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
      names.push_back(NameOf(n));
    }
    return names;
  }

  // The page globals describe a run of entries that the screen shows, the
  // bar's entry is on the bar's row and the rows below the page are blank.
  void ExpectPageConsistent() {
    int row = 0;
    bool sawCurrent = false;
    ListNode* n = PageTop;
    for (; n != nullptr; n = n->Next) {
      ++row;
      EXPECT_EQ(ShownName(row), NameOf(n)) << "list row " << row;
      if (n == ListCurrent) {
        sawCurrent = true;
        EXPECT_EQ(row, cursorRow) << "bar row";
      }
      if (n == PageBottom) {
        break;
      }
    }
    EXPECT_EQ(n, PageBottom) << "PageBottom not reached from PageTop";
    EXPECT_EQ(row, LastRow);
    EXPECT_TRUE(sawCurrent) << "ListCurrent is not on the page";
    EXPECT_TRUE(LastRow == kPageSize || PageBottom == ListTail);
    for (int r = LastRow + 1; r <= kPageSize; ++r) {
      EXPECT_EQ(Cells(r + 4, 2, 60), std::string(60, ' ')) << "row " << r << " not blank";
    }
    int count = 0;
    for (ListNode* m = ListHead; m != nullptr; m = m->Next) {
      ++count;
    }
    EXPECT_EQ(count, ListCount);
  }

  uint8_t cursorRow = 1;
};

}  // namespace listfixture
