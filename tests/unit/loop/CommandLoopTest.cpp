// The command loop: which keys end it, the commands that read keys of their
// own without ending it, the toggles, the memory box, and Alt-F10 leaving
// the listed directory's host path in AGELIST_CD_FILE.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "loop/CommandLoop.hpp"
#include "support/ArenaHog.hpp"
#include "support/Keys.hpp"
#include "support/TempDrive.hpp"
#include "unit/ops/ListFixture.hpp"

namespace fs = std::filesystem;

namespace {

using listfixture::ListTest;
using listfixture::Numbered;

using support::Ext;
using support::Key;
// A character with Ctrl held.
constexpr Key Ctl(uint8_t ch) {
  return {ch, 0, true};
}
void Queue(const std::vector<Key>& keys) {
  support::Push(keys);
}

class CommandLoopTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    waited_ = false;
    scr::SetKeyWaitHook([this] {
      waited_ = true;
      scr::PushExtendedKey(key::kF10);
    });
  }

  // Runs the loop over the keys; true when it ended by itself, before the
  // queue ran dry.
  bool EndsBy(const std::vector<Key>& keys) {
    Queue(keys);
    CommandLoop();
    return !waited_;
  }

  bool waited_ = false;
};

struct EndCase {
  const char* What;
  int Entries;
  std::vector<Key> Keys;
  bool Ends;
};

const EndCase kEndCases[] = {
    {"F10", 3, {Ext(key::kF10)}, true},
    {"a typed capital D", 3, {{'D'}}, true},
    {"a small d does nothing", 3, {{'d'}}, false},
    {"Ctrl-Enter does nothing", 3, {Ctl(10)}, false},
    {"keys outside the tables do nothing", 3, {{'x'}, Ext(key::kF8), Ext(key::kAltQ)}, false},
    {"the help screen ignores keys and closes on F10",
     3,
     {Ext(key::kF1), {'x'}, Ext(key::kF2), Ext(key::kF10)},
     false},
    {"the help screen closes on a capital D", 3, {Ext(key::kF1), {'D'}}, false},
    {"D at the sort prompt sorts by date", 3, {Ext(key::kF9), {'D'}}, false},
    {"F9 on a single entry shows no prompt", 1, {Ext(key::kF9), {'D'}}, true},
    {"A aborts the sort prompt", 3, {Ext(key::kF9), {'q'}, {'a'}}, false},
};

TEST_F(CommandLoopTest, EndsOnF10OrCapitalDButNotInsideCommands) {
  for (const EndCase& c : kEndCases) {
    SCOPED_TRACE(c.What);
    Show(Numbered(c.Entries));
    waited_ = false;
    EXPECT_EQ(EndsBy(c.Keys), c.Ends);
    EXPECT_EQ(scr::QueuedKeys(), 0);
  }
}

TEST_F(CommandLoopTest, CtrlSAndCtrlFToggle) {
  Show(Numbered(3));
  SortOrder = 1;
  FindOnReturn = false;
  int beeps = scr::BeepCount();
  EXPECT_FALSE(EndsBy({Ctl(19), Ctl(6)}));
  EXPECT_EQ(SortOrder, 0);
  EXPECT_EQ(listfixture::Cells(9, 67, 9), "Desending");
  EXPECT_TRUE(FindOnReturn);
  EXPECT_EQ(scr::BeepCount(), beeps + 1);
  EXPECT_FALSE(EndsBy({Ctl(19)}));
  EXPECT_EQ(listfixture::Cells(9, 67, 9), "Ascending");
}

TEST_F(CommandLoopTest, F9SortsByTheChosenKeyInTheCurrentDirection) {
  Show({"B.TXT", "C.TXT", "A.TXT"});
  SortOrder = 0;
  EXPECT_FALSE(EndsBy({Ext(key::kF9), {'n'}}));
  EXPECT_EQ(listfixture::ShownName(1), listfixture::Entry("C.TXT").Name.Str());
  EXPECT_EQ(listfixture::ShownName(3), listfixture::Entry("A.TXT").Name.Str());
  SortOrder = 1;
}

TEST_F(CommandLoopTest, CtrlMShowsTheLargestFreeBlock) {
  Show(Numbered(3));
  std::string row9;
  std::size_t free = 0;
  scr::SetKeyWaitHook([&] {
    if (row9.empty()) {
      row9 = listfixture::Cells(9, 8, 60);
      free = dos::MaxAvail();
      scr::PushKey('x');
      scr::PushKey(key::kEnter);
    }
    scr::PushExtendedKey(key::kF10);
  });
  std::string before = scr::ScreenText();
  Queue({Ctl(key::kEnter)});
  CommandLoop();
  std::string expected = std::to_string(free) + " bytes free.  Press \xC4\xD9 to continue.";
  EXPECT_EQ(row9.substr(0, expected.size()), expected);
  EXPECT_EQ(scr::ScreenText(), before) << "the box is gone after Enter";
}

TEST_F(CommandLoopTest, TheSortPromptPassesOverExtendedKeys) {
  // Sorting by size, date or time would each turn the name order round.
  struct Case {
    const char* What;
    uint8_t Scan;  // reads as a letter of the prompt when taken as one
  };
  static const Case kCases[] = {
      {"F10 (D)", key::kF10}, {"Del (S)", key::kDel}, {"Shift-F1 (T)", key::kShiftF1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    Show({"A.TXT", "B.TXT", "C.TXT"});
    const char* sizes[] = {"     300", "     200", "     100"};
    const char* dates[] = {"05-17-93", "05-17-92", "05-17-91"};
    const char* times[] = {" 11:00p", " 10:00a", " 09:00a"};
    int i = 0;
    for (ListNode* n = ListHead; n != nullptr; n = n->Next, ++i) {
      DirEntry e = EntryOf(n);
      e.SizeText.Set(sizes[i]);
      e.DateText.Set(dates[i]);
      e.TimeText.Set(times[i]);
      PackedOf(n) = PackedEntry::FromTexts(e);
    }
    ShowList();
    SortOrder = 1;  // ascending: by size, date or time C comes first
    EXPECT_FALSE(EndsBy({Ext(key::kF9), Ext(c.Scan), {'a'}}));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{listfixture::Entry("A.TXT").Name.Str(),
                                                     listfixture::Entry("B.TXT").Name.Str(),
                                                     listfixture::Entry("C.TXT").Name.Str()}));
  }
}

// Every command that puts an overlay up, with the memory too low to save the
// screen under it.
class LowMemoryTest : public CommandLoopTest {
 protected:
  void TearDown() override {
    hog_.Release();
    CommandLoopTest::TearDown();
  }
  // Takes every free block of the arena but a small one.
  void ExhaustArena() {
    ASSERT_TRUE(hog_.TakeAllBut(1024));
    ASSERT_LT(dos::MaxAvail(), kScreenSaveBytes);
  }
  support::ArenaHog hog_;
};

TEST_F(LowMemoryTest, AnOverlayThatCannotBeSavedIsNotDrawnAndItsCommandIsSkipped) {
  struct Case {
    const char* What;
    Key Command;
  };
  static const Case kCases[] = {
      {"F1 help", Ext(key::kF1)},           {"Ctrl-M memory box", Ctl(key::kEnter)},
      {"F9 sort prompt", Ext(key::kF9)},    {"F4 question", Ext(key::kF4)},
      {"F5 question", Ext(key::kF5)},       {"Shift-F1 search box", Ext(key::kShiftF1)},
      {"F2 rename box", Ext(key::kF2)},     {"F7 print list", Ext(key::kF7)},
      {"Enter: the viewer", {key::kEnter}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    Show(Numbered(36));
    Mark({1});
    ShowList();
    const std::string before = scr::ScreenText();
    ExhaustArena();
    // The report waits for a key: F10, left unread, then ends the loop. A
    // command that went on regardless would wait again; those waits are
    // answered with keys that leave any overlay, so the test ends either way.
    std::vector<std::string> reports;
    int waits = 0;
    scr::SetKeyWaitHook([&] {
      if (++waits == 1) {
        reports.push_back(listfixture::Cells(1, 1, 45));
        scr::PushExtendedKey(key::kF10);
        return;
      }
      for (uint8_t k : {uint8_t{'\r'}, uint8_t{'N'}, uint8_t{'A'}, uint8_t{27}}) {
        scr::PushKey(k);
      }
      scr::PushExtendedKey(key::kF10);
    });
    Queue({c.Command});
    CommandLoop();
    EXPECT_EQ(reports, std::vector<std::string>{"Not Enough Memory to Allocate for Push Screen"});
    EXPECT_EQ(waits, 1) << "the command went on after the report";
    EXPECT_EQ(scr::ScreenText(), before) << "the screen shows the list as it was";
    EXPECT_EQ(ListCount, 36);
    EXPECT_EQ(ScreenStackDepth(), 0);
    TearDown();
    SetUp();
  }
}

class AltF10Test : public CommandLoopTest {
 protected:
  void SetUp() override {
    CommandLoopTest::SetUp();
    root_ = drive_.Root;
    listed_ = root_ / "it's $(touch x) \"-a\" b\\c";
    fs::create_directory(listed_);
    cdFile_ = root_ / "cd-file";
    std::ofstream(cdFile_).flush();
    setenv("AGELIST_CD_FILE", cdFile_.c_str(), 1);
    start_ = fs::current_path();
    fs::current_path(listed_);
    CurDir = dos::GetDir(0) + "\\";
    fs::current_path(start_);
  }
  void TearDown() override {
    fs::current_path(start_);
    unsetenv("AGELIST_CD_FILE");
    CommandLoopTest::TearDown();
  }

  std::string CdFileBytes() const { return support::ReadFile(cdFile_); }

  support::TempDrive drive_;
  fs::path root_, listed_, cdFile_, start_;
};

TEST_F(AltF10Test, AltF10ChangesToTheListedDirectoryAndWritesItsHostPath) {
  Show(Numbered(3));
  std::string dosDir = CurDir;
  EXPECT_TRUE(EndsBy({Ext(key::kAltF10)}));
  EXPECT_EQ(CurDir, dosDir.substr(0, dosDir.size() - 1)) << "the final backslash is dropped";
  EXPECT_EQ(fs::current_path(), listed_);
  EXPECT_EQ(CdFileBytes(), listed_.string());
  EXPECT_FALSE(fs::exists(listed_ / "x"));
}

TEST_F(AltF10Test, F10LeavesTheDirectoryAndTheFileAlone) {
  Show(Numbered(3));
  EXPECT_TRUE(EndsBy({Ext(key::kF10)}));
  EXPECT_EQ(fs::current_path(), start_);
  EXPECT_EQ(CdFileBytes(), "");
}

}  // namespace
