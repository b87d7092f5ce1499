// F7 and Alt-P inside the viewer: the ready prompt, printing at the same
// top line, Esc, and printers that fail (shown on row 1 with the DOS error
// number while browsing goes on).
#include "ViewerFixture.hpp"

namespace {

const std::string kReady =
    "     When printer is ready, press <Space Bar> to PRINT or <Esc> to ABORT...     ";

TEST_F(ViewerTest, F7PrintsTheWholeFileAndKeepsTheTopLine) {
  File("a.txt", NumberedLines(3));
  setenv("AGELIST_PRINTER", (Root / "prn.out").c_str(), 1);
  auto shots =
      View("D:\\A.TXT",
           {{kDown, kRight, kF7}, {Chr('x'), Ext(key::kF1)}, {kSpace}, {kF7}, {kEsc}, {kF10}});
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(shots[1].Row(1), kReady);
  EXPECT_EQ(shots[1].Attr(1, 1), 0x0E);
  EXPECT_EQ(shots[2].Row(1), kReady);  // other keys are ignored
  // Printed; the same line is at the top, the column back at 1.
  EXPECT_EQ(shots[3].Row(1), Status("D:\\A.TXT", 2, 1));
  EXPECT_EQ(shots[3].Row(3), Padded("line 2"));
  EXPECT_EQ(Read("prn.out"), std::string(71, ' ') + "Page 1\r\n" + NumberedLines(3) + "\f");
  // Esc at the ready prompt prints nothing.
  EXPECT_EQ(shots[5].Row(1), Status("D:\\A.TXT", 2, 1));
  EXPECT_EQ(Read("prn.out").size(), 71 + 8 + NumberedLines(3).size() + 1);
}

TEST_F(ViewerTest, PrinterFailuresShowOnRowOneAndBrowsingGoesOn) {
  File("a.txt", NumberedLines(30));
  struct Case {
    const char* What;
    std::string Printer;  // empty: unset, with no lp on the PATH
    std::vector<TestKey> Print;
    std::string Message;
  };
  const std::string unwritable = (Root / "none" / "prn.out").string();
  const std::vector<TestKey> f7 = {kF7, kSpace};
  const std::vector<TestKey> altP = {kAltM, kAltP};
  const Case kCases[] = {
      {"F7, no printer", "", f7, " Unable to open printer (DOS error 152). Press any key..."},
      {"F7, a file that cannot be written", unwritable, f7, " Unable to open printer (DOS error "},
      {"F7, a command that fails", "|exit 3", f7, " Error writing to printer (DOS error 160)"},
      {"Alt-P, no printer", "", altP, " Unable to open file (DOS error 152). Press any key..."},
      {"Alt-P, a file that cannot be written", unwritable, altP,
       " Unable to open file (DOS error "},
      {"Alt-P, a command that fails", "|exit 3", altP, " Error "},
  };
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : kCases) {
    if (c.Printer.empty()) {
      unsetenv("AGELIST_PRINTER");
      setenv("PATH", Root.c_str(), 1);
    } else {
      setenv("AGELIST_PRINTER", c.Printer.c_str(), 1);
    }
    std::vector<TestKey> keys = {kDown, kDown};
    keys.insert(keys.end(), c.Print.begin(), c.Print.end());
    auto shots = View("D:\\A.TXT", {keys, {kSpace}, {kF10}});
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(shots.size(), 3u) << c.What;
    EXPECT_TRUE(shots[1].Row(1).starts_with(c.Message)) << c.What << ": " << shots[1].Row(1);
    EXPECT_EQ(shots[2].Row(1), Status("D:\\A.TXT", 3, 1)) << c.What;
    EXPECT_EQ(shots[2].Row(3), Padded("line 3")) << c.What;
  }
}

}  // namespace

namespace {

TEST_F(ViewerTest, AFileGoneWhilePrintingEndsTheViewer) {
  File("a.txt", NumberedLines(3));
  const std::string host = (Root / "a.txt").string();
  setenv("AGELIST_PRINTER", ("|cat >/dev/null; rm -f '" + host + "'").c_str(), 1);
  auto shots = View("D:\\A.TXT", {{kF7}, {kSpace}, {kSpace}});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[2].Row(1), Padded(" Unable to open file. Press any key..."));
}

}  // namespace
