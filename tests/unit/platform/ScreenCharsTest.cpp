// Characters beside the screen's bytes: what a UTF-8 text shows as (widths,
// combining marks, everything unshowable replaced), and the rule that a cell
// shows its character only while its byte and attribute are the ones it was
// written with, whoever writes the cell and however.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Headless.hpp"
#include "platform/Screen.hpp"

namespace {

class ScreenChars : public ::testing::Test {
 protected:
  void SetUp() override {
    scr::UseHeadless();
    ASSERT_TRUE(scr::BeginFullScreen());
    scr::Window(1, 1, 80, 25);
    scr::TextAttr = 0x07;
    scr::ClrScr();
  }
  void TearDown() override {
    scr::ClrScr();
    scr::EndFullScreen();
  }
  // The cells c1..c2 of row r as text (a wide character once).
  static std::string Shown(int r, int c1, int c2) {
    std::string out;
    for (int c = c1; c <= c2; ++c) {
      out += scr::CellText(r, c);
    }
    return out;
  }
  static uint8_t& Byte(int r, int c) { return scr::VideoMemory[(r - 1) * 160 + (c - 1) * 2]; }
  static uint8_t& Attr(int r, int c) { return scr::VideoMemory[(r - 1) * 160 + (c - 1) * 2 + 1]; }
};

TEST_F(ScreenChars, TextIsShownAsItsCharactersAndNothingUnshowableGetsThrough) {
  struct Case {
    const char* Text;
    const char* Shows;  // in 12 cells, blanks after
    int Cells;
  };
  const Case kCases[] = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Grüße", 5},                                     // CP437 has them: plain bytes
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "日本.txt", 8},  // wide: two cells each
      {"e\xCC\x81t\xC3\xA9", "e\xCC\x81té", 3},         // a base keeps its mark
      {"a\xFF"
       "b\xC3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD",
       4},  // bytes that are not UTF-8
      {"\xC0\xAF\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 5},
      {"x\x1B[31my", "x\xEF\xBF\xBD[31my", 7},  // an escape sequence stays inert
      {"\x07\x08\x0A\x0D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},
      {"\xC2\x9B"
       "1m",
       "\xEF\xBF\xBD"
       "1m",
       3},  // C1 control (CSI)
      {"a\xE2\x80\xAE"
       "cba",
       "a\xEF\xBF\xBD"
       "cba",
       5},                                // direction override
      {"\xCC\x81x", "\xEF\xBF\xBDx", 2},  // a mark with no base
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Shows);
    EXPECT_EQ(scr::TextCells(c.Text), c.Cells);
    EXPECT_EQ(scr::WriteCharsAt(c.Text, 3, 1, 0x1F, 12), c.Cells);
    std::string want = c.Shows;
    want.append(static_cast<std::size_t>(12 - c.Cells), ' ');
    EXPECT_EQ(Shown(3, 1, 12), want);
    for (int col = 1; col <= 12; ++col) {
      EXPECT_EQ(Attr(3, col), 0x1F);
    }
    EXPECT_EQ(Shown(3, 13, 13), " ") << "nothing past the cells given";
  }
  // Text the CP437 screen holds anyway leaves no character record: the bytes
  // are what they would be through WriteAt.
  scr::WriteCharsAt(
      "Gr\xC3\xBC\xC3\x9F"
      "e",
      4, 1, 0x07, 5);
  EXPECT_EQ(Byte(4, 3), 0x81);
  EXPECT_EQ(Byte(4, 4), 0xE1);
}

TEST_F(ScreenChars, AWideCharacterThatWouldCrossTheEndIsLeftOut) {
  EXPECT_EQ(scr::WriteCharsAt("ab\xE6\x97\xA5", 2, 1, 0x07, 3), 2);
  EXPECT_EQ(Shown(2, 1, 3), "ab ");
  EXPECT_EQ(scr::WriteCharsAt("\xE6\x97\xA5\xE6\x97\xA5", 2, 78, 0x07, 10), 2);
  EXPECT_EQ(scr::ScreenRow(2).substr(77), "\xE6\x97\xA5 ") << "clipped at the screen's edge";
}

TEST_F(ScreenChars, AByteWrittenOverACharacterNeverShowsTheCharacter) {
  const char* kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xC3\xA9\xCC\x81";  // 日本é́: cells 1-5
  struct Case {
    const char* Name;
    void (*Write)();
    const char* Shows;  // cells 1-5 of row 5
  };
  const Case kCases[] = {
      {"WriteAt", [] { scr::WriteAt("x", 5, 2, 0x07); }, "?x本\xC3\xA9\xCC\x81"},
      {"text stream", [] { scr::GotoXY(5, 5), scr::WriteText("y"); }, "日本y"},
      {"ClrEol", [] { scr::GotoXY(3, 5), scr::ClrEol(); }, "日   "},
      {"direct byte", [] { Byte(5, 1) = 'z'; }, "z?本\xC3\xA9\xCC\x81"},
      {"direct attribute", [] { Attr(5, 4) = 0x70; }, "日??\xC3\xA9\xCC\x81"},
      {"ForgetChars", [] { scr::ForgetChars(5, 5, 1); }, "日本?"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    scr::ClrScr();
    scr::WriteCharsAt(kJapanese, 5, 1, 0x07, 5);
    ASSERT_EQ(Shown(5, 1, 5), "日本\xC3\xA9\xCC\x81");
    c.Write();
    EXPECT_EQ(Shown(5, 1, 5), c.Shows);
  }
}

TEST_F(ScreenChars, PuttingSavedBytesBackBringsTheCharactersBack) {
  scr::WriteCharsAt(
      "\xE6\x97\xA5"
      "x",
      1, 1, 0x07, 3);
  uint8_t saved[scr::kScreenBytes];
  std::memcpy(saved, scr::VideoMemory, sizeof saved);
  Byte(1, 1) = 'A';
  Attr(1, 2) = 0x70;
  EXPECT_EQ(Shown(1, 1, 3), "A?x");
  std::memcpy(scr::VideoMemory, saved, sizeof saved);
  EXPECT_EQ(Shown(1, 1, 3), "日x");

  // A saved screen's copy: the characters come back with the bytes, and the
  // ones written meanwhile are gone.
  scr::PushChars();
  scr::ClrScr();
  scr::WriteCharsAt("\xC3\xA9\xCC\x81", 2, 1, 0x07, 1);
  std::memcpy(scr::VideoMemory, saved, sizeof saved);
  scr::PopChars(true);
  EXPECT_EQ(Shown(1, 1, 3), "日x");
  EXPECT_EQ(Shown(2, 1, 1), " ");
}

TEST_F(ScreenChars, ARectanglesCharactersComeBackWithItsBytes) {
  // A window saves the cells it covers, draws over them with WriteAt (which
  // forgets their characters) and puts the bytes back: with the rectangle's
  // copy the characters come back; those outside it are never touched.
  scr::WriteCharsAt("\xE6\x97\xA5\xC3\xA9\xCC\x81", 3, 10, 0x07, 3);
  scr::WriteCharsAt("\xE6\x97\xA5", 9, 10, 0x07, 2);
  uint8_t saved[scr::kScreenBytes];
  std::memcpy(saved, scr::VideoMemory, sizeof saved);
  const std::string chars = scr::SaveCharsIn(5, 2, 30, 4);
  for (int r = 2; r <= 4; ++r) {
    scr::WriteAt(std::string(26, '#'), r, 5, 0x1F);
  }
  scr::WriteCharsAt("\xE3\x83\x95", 9, 10, 0x07, 2);
  std::memcpy(scr::VideoMemory, saved, 4 * 160);  // rows 1-4 only
  scr::RestoreCharsIn(5, 2, 30, 4, chars);
  EXPECT_EQ(Shown(3, 10, 12), "\xE6\x97\xA5\xC3\xA9\xCC\x81");
  EXPECT_EQ(Shown(9, 10, 11), "\xE3\x83\x95") << "outside the rectangle";
}

TEST_F(ScreenChars, ScrollingMovesTheCharactersWithTheirBytes) {
  scr::WriteCharsAt("\xE6\x97\xA5", 10, 1, 0x07, 2);
  scr::ScrollRect(1, 5, 80, 12, 2, 0x07);
  EXPECT_EQ(Shown(8, 1, 2), "日");
  EXPECT_EQ(Shown(10, 1, 2), "  ");
  scr::GotoXY(1, 3);
  scr::InsLine();
  EXPECT_EQ(Shown(9, 1, 2), "日");
  scr::Window(2, 1, 80, 25);
  scr::GotoXY(1, 1);
  scr::DelLine();  // the window leaves column 1 where it is
  EXPECT_EQ(Shown(9, 1, 2), "? ") << "a half moved away: the other half alone is no wide character";
}

TEST_F(ScreenChars, FoldCaseLowersLettersOfEveryScript) {
  EXPECT_EQ(scr::FoldCase("SITE-Backup.TAR"), "site-backup.tar");
  EXPECT_EQ(scr::FoldCase("GR\xC3\x9C\xC3\x9F"
                          "E"),
            "gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(scr::FoldCase("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91"),
            "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1");
  EXPECT_EQ(scr::FoldCase("A\xFF"
                          "B"),
            "a\xFF"
            "b");
}

}  // namespace
