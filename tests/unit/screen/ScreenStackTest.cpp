// The screen stack: save and restore of screen and window, nesting, the
// error line with its key left pending, and both memory failures reported
// without a save of their own.
#include <cstring>

#include "ScreenTestUtil.hpp"
#include "screen/ScreenStack.hpp"
#include "support/ArenaHog.hpp"

namespace {

using screentest::Attr;
using screentest::Chars;

class ScreenStackTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitScreenStack();
    for (int r = 1; r <= 25; ++r) {
      scr::WriteAt("row " + std::to_string(r) + " of the picture", r, 3, static_cast<uint8_t>(r));
    }
    std::memcpy(picture_, scr::VideoMemory, sizeof picture_);
  }
  void TearDown() override {
    scr::SetKeyWaitHook(nullptr);
    InitScreenStack();
    hog_.Release();
  }
  bool ScreenIsPicture() const {
    return std::memcmp(picture_, scr::VideoMemory, sizeof picture_) == 0;
  }

  // Captures row 1 when the error line waits, then types key.
  void AnswerWaitWith(uint8_t key) {
    scr::SetKeyWaitHook([this, key] {
      shownRow1_ = Chars(1, 1, 80);
      shownAttr_ = Attr(1, 50);
      showsAtWait_ = scr::ShowCount();
      scr::PushKey(key);
    });
  }

  uint8_t picture_[scr::kScreenBytes];
  support::ArenaHog hog_;
  std::string shownRow1_;
  uint8_t shownAttr_ = 0;
  int showsAtWait_ = 0;
};

TEST_F(ScreenStackTest, PushThenPopRestoresScreenAndWindowButNotAttrOrCursor) {
  scr::Window(5, 6, 40, 20);
  EXPECT_TRUE(PushScreen());
  EXPECT_EQ(ScreenStackDepth(), 1);
  scr::Window(1, 1, 80, 25);
  scr::TextAttr = 0x4F;
  scr::ClrScr();
  scr::GotoXY(70, 24);
  PopScreen(true);
  EXPECT_TRUE(ScreenIsPicture());
  const scr::WindowRect w = scr::GetWindow();
  EXPECT_EQ(w.Left, 5);
  EXPECT_EQ(w.Top, 6);
  EXPECT_EQ(w.Right, 40);
  EXPECT_EQ(w.Bottom, 20);
  EXPECT_EQ(scr::TextAttr, 0x4F);
  EXPECT_EQ(ScreenStackDepth(), 0);
}

TEST_F(ScreenStackTest, NestedSavesAndKeepingTheTop) {
  const std::size_t freeBefore = dos::MemAvail();
  ASSERT_TRUE(PushScreen());
  scr::ClrScr();
  scr::WriteAt("overlay", 10, 10, 0x0E);
  uint8_t overlay[scr::kScreenBytes];
  std::memcpy(overlay, scr::VideoMemory, sizeof overlay);
  ASSERT_TRUE(PushScreen());
  EXPECT_EQ(ScreenStackDepth(), 2);
  scr::ClrScr();
  PopScreen(false);  // shown again and kept
  EXPECT_EQ(std::memcmp(overlay, scr::VideoMemory, sizeof overlay), 0);
  EXPECT_EQ(ScreenStackDepth(), 2);
  PopScreen(true);
  PopScreen(true);
  EXPECT_TRUE(ScreenIsPicture());
  EXPECT_EQ(ScreenStackDepth(), 0);
  EXPECT_EQ(dos::MemAvail(), freeBefore);  // every copy given back
  PopScreen(true);                         // empty stack: nothing
  EXPECT_TRUE(ScreenIsPicture());
}

TEST_F(ScreenStackTest, ErrorLineShowsInLightRedAndLeavesTheKeyPending) {
  scr::Window(2, 5, 61, 22);
  scr::TextAttr = 0x03;
  const int beeps = scr::BeepCount();
  AnswerWaitWith('q');
  const int shows = scr::ShowCount();
  ShowErrorLine("Access denied");
  EXPECT_EQ(shownRow1_, "Access denied" + std::string(67, ' '));
  // A real key wait, which shows the line at once, not a poll that spins.
  EXPECT_EQ(showsAtWait_, shows + 1);
  EXPECT_EQ(shownAttr_, 0x0C);
  EXPECT_EQ(scr::BeepCount(), beeps + 1);
  EXPECT_TRUE(ScreenIsPicture());
  EXPECT_EQ(scr::GetWindow().Left, 2);
  EXPECT_EQ(scr::GetWindow().Bottom, 22);
  EXPECT_EQ(scr::TextAttr, 0x03);
  EXPECT_EQ(ScreenStackDepth(), 0);
  ASSERT_TRUE(scr::KeyPressed());
  EXPECT_EQ(scr::ReadKey(), 'q');
}

TEST_F(ScreenStackTest, MemoryFailuresAreReportedWithoutASave) {
  struct Case {
    std::size_t Keep;  // the one free block left
    const char* Message;
  };
  static const Case kCases[] = {
      {2048, "Not Enough Memory to Allocate for Push Screen"},
      {kScreenSaveBytes, "Could Not Successfully Add to PushScreen Linklist"},
  };
  for (const Case& c : kCases) {
    ASSERT_TRUE(hog_.TakeAllBut(c.Keep));
    ASSERT_GE(dos::MaxAvail(), c.Keep);
    const std::size_t freeBefore = dos::MemAvail();
    scr::Window(2, 5, 61, 22);
    AnswerWaitWith(0x1B);
    EXPECT_FALSE(PushScreen());
    EXPECT_EQ(shownRow1_.substr(0, std::strlen(c.Message)), c.Message);
    EXPECT_EQ(shownAttr_, 0x0C);
    EXPECT_EQ(ScreenStackDepth(), 0);  // nothing saved
    EXPECT_TRUE(ScreenIsPicture());    // row 1 put back
    EXPECT_EQ(scr::GetWindow().Left, 2);
    EXPECT_EQ(dos::MemAvail(), freeBefore);  // the unused copy is given back
    ASSERT_TRUE(scr::KeyPressed());
    EXPECT_EQ(scr::ReadKey(), 0x1B);
    PopScreen(true);  // the overlay's pop finds nothing
    EXPECT_TRUE(ScreenIsPicture());
    hog_.Release();
  }
}

// Characters on the screen come back with every saved screen, the error
// line's too (also when it has no memory for a save), and cost the arena
// nothing: the memory a save takes, and so every threshold, is as without.
TEST_F(ScreenStackTest, SavedScreensBringTheirCharactersBackOutsideTheArena) {
  const std::string kName = "\xE6\x97\xA5\xE6\x9C\xAC-\xC3\xA9\xCC\x81";  // 日本-é́
  const std::size_t plainFree = dos::MemAvail();
  ASSERT_TRUE(PushScreen());
  const std::size_t plainCost = plainFree - dos::MemAvail();
  PopScreen(true);
  scr::WriteCharsAt(kName, 1, 1, 0x0E, 10);
  scr::WriteCharsAt(kName, 7, 20, 0x03, 6);
  const std::string row1 = scr::ScreenRow(1);
  const std::string row7 = scr::ScreenRow(7);

  const std::size_t free = dos::MemAvail();
  ASSERT_TRUE(PushScreen());
  EXPECT_EQ(free - dos::MemAvail(), plainCost) << "the characters take no arena memory";
  scr::ClrScr();
  scr::WriteCharsAt("\xE3\x83\x95", 7, 20, 0x03, 6);  // another character in the same cells
  ASSERT_TRUE(PushScreen());
  scr::ClrScr();
  PopScreen(false);
  EXPECT_EQ(scr::CellText(7, 20), "\xE3\x83\x95");
  PopScreen(true);
  PopScreen(true);
  EXPECT_EQ(scr::ScreenRow(1), row1);
  EXPECT_EQ(scr::ScreenRow(7), row7);

  AnswerWaitWith('q');
  ShowErrorLine("Access denied");
  EXPECT_EQ(scr::ScreenRow(1), row1) << "the error line's save";
  (void)scr::ReadKey();
  ASSERT_TRUE(hog_.TakeAllBut(2048));
  ShowErrorLine("Access denied");
  EXPECT_EQ(scr::ScreenRow(1), row1) << "the error line without memory keeps row 1 aside";
  (void)scr::ReadKey();
}

}  // namespace
