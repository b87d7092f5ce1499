// Printing a whole file into a file printer (AGELIST_PRINTER): page
// headers, 58 lines a page, form feeds, long lines, 1Ah, every line end,
// and the failures of the source and of the printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ViewerFixture.hpp"
#include "platform/Dos.hpp"
#include "support/TempDrive.hpp"
#include "viewer/ViewerPrint.hpp"

namespace fs = std::filesystem;

namespace {

// Page starts in column 72, after 71 blanks, and the CR LF is part of the header: Header(2) is 71
// + 6 + 2 = 79 bytes.
std::string Header(int page) {
  return std::string(71, ' ') + "Page " + std::to_string(page) + "\r\n";
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = drive_.Root;
    printer_ = dir_ / "printer.out";
    setenv("AGELIST_PRINTER", printer_.c_str(), 1);
  }
  // The environment belongs to the whole process, so a printer set here or inside a test would
  // otherwise still be in force for the next test.
  void TearDown() override { unsetenv("AGELIST_PRINTER"); }

  // Writes a fixture file and returns its DOS name (the fixture is drive D:).
  std::string Fixture(const std::string& content) {
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // the caller prints. Binary mode keeps CR, LF and 1Ah as given. Each call replaces the
    // previous content.
    std::ofstream(dir_ / "in.txt", std::ios::binary) << content;
    return "D:\\IN.TXT";
  }
  std::string Printed() const { return support::ReadFile(printer_); }

  support::TempDrive drive_;
  fs::path dir_, printer_;
};

TEST_F(PrintTest, PagesAndLines) {
  struct Case {
    const char* What;
    std::string In;
    std::string Out;
  };
  const std::string ff = "\f";
  // Of the 300 characters the first 255 are expected and the other 45 are dropped, not wrapped to
  // a second line.
  std::string tooLong(300, 'x');
  std::string cut(255, 'x');
  std::string lines58, lines59;
  for (int i = 1; i <= 59; ++i) {
    (i <= 58 ? lines58 : lines59) += "line " + std::to_string(i) + "\r\n";
  }
  lines59 = lines58 + lines59;
  // Each page ends in a form feed, the last one too. The 1Ah literal is in two pieces because e
  // and f are hex digits and would be read as part of the escape. LF followed by CR counts as two
  // line ends, hence the empty line between d and e.
  const Case kCases[] = {
      {"58 lines fill one page", lines58, Header(1) + NumberedLines(1, 58) + ff},
      {"the 59th line opens page 2", lines59,
       Header(1) + NumberedLines(1, 58) + ff + Header(2) + NumberedLines(59, 59) + ff},
      {"a form feed inside a line", "abc\fdef\r\nghi\r\n",
       Header(1) + "abc\r\n" + ff + Header(2) + "def\r\nghi\r\n" + ff},
      {"a form feed first in a line", "abc\r\n\fdef\r\n",
       Header(1) + "abc\r\n" + ff + Header(2) + "def\r\n" + ff},
      {"a line of 300 characters", tooLong + "\r\nnext\r\n",
       Header(1) + cut + "\r\n" + "next\r\n" + ff},
      {"1Ah ends the file",
       "ab\r\ncd\x1A"
       "ef\r\ngh\r\n",
       Header(1) + "ab\r\ncd\r\n" + ff},
      {"CR, LF and CR LF each end one line", "a\nb\rc\r\nd\n\re",
       Header(1) + "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n" + ff},
      {"empty lines stay", "a\r\n\r\n\r\nb", Header(1) + "a\r\n\r\n\r\nb\r\n" + ff},
  };
  for (const Case& c : kCases) {
    // The file printer appends, so output left from the case before would spoil the exact
    // comparison.
    fs::remove(printer_);
    PrintOutcome r = PrintTextFile(Fixture(c.In));
    EXPECT_EQ(r.Error, 0) << c.What;
    EXPECT_EQ(Printed(), c.Out) << c.What;
  }
}

TEST_F(PrintTest, FormFeedsCountTowardsANewPage) {
  // Lines after a form feed start counting from 1 again: 57 lines, a page
  // break inside line 58, then 58 more lines fit on page 2.
  std::string in = NumberedLines(1, 57) + "x\fy\r\n" + NumberedLines(2, 58);
  PrintOutcome r = PrintTextFile(Fixture(in));
  EXPECT_EQ(r.Error, 0);
  EXPECT_EQ(Printed(), Header(1) + NumberedLines(1, 57) + "x\r\n\f" + Header(2) + "y\r\n" +
                           NumberedLines(2, 58) + "\f");
}

TEST_F(PrintTest, TheFilePrinterIsAppendedTo) {
  std::string name = Fixture("a\r\n");
  ASSERT_EQ(PrintTextFile(name).Error, 0);
  ASSERT_EQ(PrintTextFile(name).Error, 0);
  // Page numbers start at 1 again for the second job.
  EXPECT_EQ(Printed(), Header(1) + "a\r\n\f" + Header(1) + "a\r\n\f");
}

TEST_F(PrintTest, FailuresTellTheirStageAndDosError) {
  std::string name = Fixture("a\r\n");
  struct Case {
    const char* What;
    std::string Printer;  // AGELIST_PRINTER; empty: unset with no lp on PATH
    std::string Source;
    PrintStage Stage;
  };
  const Case kCases[] = {
      {"a missing source", printer_.string(), "D:\\NO\\SUCH.TXT", PrintStage::OpenFile},
      {"a printer file that cannot be written", (dir_ / "none" / "prn.out").string(), name,
       PrintStage::OpenPrinter},
      {"no printer at all", "", name, PrintStage::OpenPrinter},
      {"a printer command that fails", "|exit 3", name, PrintStage::WritePrinter},
  };
  // Copied into a string before PATH changes, since the pointer from getenv may not survive a
  // setenv.
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : kCases) {
    if (c.Printer.empty()) {
      unsetenv("AGELIST_PRINTER");
      // The test's own directory holds no lp, so a search of PATH finds no print command.
      setenv("PATH", dir_.c_str(), 1);
    } else {
      setenv("AGELIST_PRINTER", c.Printer.c_str(), 1);
    }
    PrintOutcome r = PrintTextFile(c.Source);
    // PATH is put back before the checks, so a failed one can't leave the next case with the
    // changed path.
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(r.Error, 0) << c.What;
    // A command that starts but exits with 3 counts as a write failure, not as a printer that
    // can't be opened.
    EXPECT_EQ(r.Stage, c.Stage) << c.What;
  }
}

}  // namespace
