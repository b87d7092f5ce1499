// F7 into a printer file and printer commands: the bytes printed, and the
// retry question of every failing step with Y trying again and N ending.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "ops/PrintList.hpp"
#include "support/TempDrive.hpp"
#include "unit/ops/ListFixture.hpp"

namespace fs = std::filesystem;

namespace {

using listfixture::ListTest;

class PrintListTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    dir_ = drive_.Root;
    printer_ = dir_ / "printer.txt";
    setenv("AGELIST_PRINTER", printer_.c_str(), 1);
    CurPattern = "*.*";
    PatternList.clear();
    // Each question is read off row 1; the next answer of answers_ is typed.
    scr::SetKeyWaitHook([this] {
      questions_.push_back(listfixture::Cells(1, 1, 80));
      if (onQuestion_) {
        onQuestion_();
      }
      ASSERT_LT(answered_, answers_.size()) << "a question no answer was given for";
      scr::PushKey(static_cast<uint8_t>(answers_[answered_++]));
    });
  }
  void TearDown() override {
    scr::SetKeyWaitHook(nullptr);
    unsetenv("AGELIST_PRINTER");
    ListTest::TearDown();
  }

  std::string Printed() const { return support::ReadFile(printer_); }

  // The question of a failing step as row 1 shows it (the bell is not a cell).
  static std::string Question(int code, const std::string& text) {
    std::string q = "Error " + std::to_string(code) + ".  " + text + "  Continue(Y/N)?";
    return q + std::string(80 - q.size(), ' ');
  }

  // As F7 calls it: full-screen window, yellow on black.
  void Print() {
    scr::Window(1, 1, scr::kCols, scr::kRows);
    scr::TextAttr = 0x0E;
    PrintList();
    EXPECT_EQ(answered_, answers_.size()) << "every answer was asked for";
    EXPECT_EQ(listfixture::Cells(1, 1, 14),
              questions_.empty() ? listfixture::Cells(1, 1, 14) : std::string("Printing . . ."));
  }

  support::TempDrive drive_;
  fs::path dir_;
  fs::path printer_;
  std::vector<std::string> questions_;
  std::string answers_;
  std::size_t answered_ = 0;
  std::function<void()> onQuestion_;
};

TEST_F(PrintListTest, EveryEntryInListOrderWithTheHeadingByteForByte) {
  Show({"SUB\\", "B.TXT", "A"});
  Mark({2});
  std::ofstream(printer_) << "earlier job\n";
  Print();
  const std::string gap(5, ' ');
  EXPECT_EQ(Printed(),
            "earlier job\n"
            "Directory of C:\\LIST\\*.*\r\n"
            "\r\n"
            "SUB         " +
                gap + "   <DIR>" + gap + "05-17-91" + gap +
                " 09:05a\r\n"
                "B        TXT" +
                gap + "     100" + gap + "05-17-91" + gap +
                " 09:05a\r\n"
                "A           " +
                gap + "     100" + gap + "05-17-91" + gap + " 09:05a\r\n")
      << "appended to the printer file; marks and directories make no difference";
  EXPECT_TRUE(questions_.empty());

  fs::remove(printer_);
  PatternList = "*.TXT;*.DOC";
  Print();
  const std::string heading = "Directory of C:\\LIST\\\r\n  Patterns   *.TXT;*.DOC\r\n\r\n";
  EXPECT_EQ(Printed().substr(0, heading.size()), heading);
}

TEST_F(PrintListTest, ADeviceThatCannotBeOpenedAsksUntilN) {
  setenv("AGELIST_PRINTER", (dir_ / "no such dir" / "printer").c_str(), 1);
  Show({"A.TXT"});
  // Keys before the answer are passed over: an extended key whose scan code
  // reads as "N" too.
  scr::PushExtendedKey('N');
  scr::PushKey('x');
  answers_ = "yN";  // Y tries again
  Print();
  EXPECT_EQ(questions_,
            std::vector<std::string>(2, Question(152, "Error while assigning printer.")));
}

TEST_F(PrintListTest, NoLpInstalledIsAFailureNeverASuccess) {
  unsetenv("AGELIST_PRINTER");
  const std::string path = getenv("PATH");
  setenv("PATH", dir_.c_str(), 1);
  Show({"A.TXT"});
  answers_ = "n";
  Print();
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(questions_, std::vector<std::string>{Question(152, "Error while assigning printer.")});
}

TEST_F(PrintListTest, APrinterCommandThatFailsAsksAndYPrintsAgain) {
  struct Case {
    const char* Command;
    const char* Answers;
  };
  // A command that stops reading fails a write or its end, as the timing
  // falls; one that reads everything and exits non-zero fails at its end.
  const Case kCases[] = {{"|false", "YN"}, {"|cat >/dev/null; exit 3", "YN"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Command);
    setenv("AGELIST_PRINTER", c.Command, 1);
    Show(listfixture::Numbered(3));
    questions_.clear();
    answers_ = c.Answers;
    answered_ = 0;
    Print();
    ASSERT_EQ(questions_.size(), 2u);
    for (const std::string& q : questions_) {
      EXPECT_EQ(q, Question(160, "Error while printing."));
    }
  }
}

TEST_F(PrintListTest, ALineCutShortByAFullDiskIsFinishedOnceAfterY) {
  Show(listfixture::Numbered(3));
  Print();
  const std::string whole = Printed();
  fs::remove(printer_);
  // The file may grow to the middle of the second entry's line; the
  // question lifts the limit again.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = whole.size() - 60;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  onQuestion_ = [&saved] { setrlimit(RLIMIT_FSIZE, &saved); };
  answers_ = "Y";
  Print();
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(questions_, std::vector<std::string>{Question(101, "Error while printing.")});
  EXPECT_EQ(Printed(), whole) << "every line once and whole";

  fs::remove(printer_);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  onQuestion_ = nullptr;
  questions_.clear();
  answers_ = "N";
  answered_ = 0;
  Print();
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(Printed(), whole.substr(0, whole.size() - 60)) << "N ends: what was printed stays";
}

}  // namespace
