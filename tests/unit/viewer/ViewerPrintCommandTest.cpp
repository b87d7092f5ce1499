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

// A printer that takes nothing (a command that never reads, with more than
// its pipe holds to print): Esc while it waits ends the printing with no
// message, and without Esc the write fails after the printer timeout. The
// command is ended either way.
TEST_F(ViewerTest, APrinterThatTakesNothingIsGivenUpByEscOrItsTimeout) {
  File("a.txt", NumberedLines(10000));
  const std::string pid = (Root / "pid").string();
  setenv("AGELIST_PRINTER", ("|echo $$ > '" + pid + "'; exec sleep 1000").c_str(), 1);
  struct Case {
    const char* What;
    const char* Timeout;  // nullptr: the default of 10 seconds
    std::vector<TestKey> Keys;
    std::string Row1;  // what row 1 begins with afterwards
  };
  const Case kCases[] = {
      {"F7, Esc", nullptr, {kF7, kSpace, kEsc}, Status("D:\\A.TXT", 1, 1)},
      {"Alt-P, Esc", nullptr, {kAltM, kAltP, kEsc}, ""},
      {"F7, timeout", "0.2", {kF7, kSpace}, " Error writing to printer (DOS error 152)"},
      {"Alt-P, timeout", "0.2", {kAltM, kAltP}, " Error closing file (DOS error 152)"},
  };
  for (const Case& c : kCases) {
    if (c.Timeout != nullptr) {
      setenv("AGELIST_PRINTER_TIMEOUT", c.Timeout, 1);
    }
    std::remove(pid.c_str());
    const bool failed = c.Timeout != nullptr;  // the error waits for a key
    auto shots =
        View("D:\\A.TXT", failed ? std::vector<std::vector<TestKey>>{c.Keys, {kSpace}, {kF10}}
                                 : std::vector<std::vector<TestKey>>{c.Keys, {kF10}});
    unsetenv("AGELIST_PRINTER_TIMEOUT");
    ASSERT_EQ(shots.size(), failed ? 3u : 2u) << c.What;
    EXPECT_TRUE(shots[1].Row(1).starts_with(c.Row1)) << c.What << ": " << shots[1].Row(1);
    EXPECT_EQ(shots[1].Row(1).find("Error"), failed ? 1u : std::string::npos)
        << c.What << ": " << shots[1].Row(1);
    // No pid: the command was ended before it ran its first line.
    const std::string command = Read("pid");
    if (!command.empty()) {
      EXPECT_NE(kill(std::atoi(command.c_str()), 0), 0) << c.What << ": the command still runs";
    }
  }
  unsetenv("AGELIST_PRINTER");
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
