// Files the browser must survive: empty, unreadable, not a file, binary,
// huge, shrinking or failing while shown; and the command loop ending on a
// read error.
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>

#include "ViewerFixture.hpp"
#include "platform/Keys.hpp"

TEST_F(BrowserTest, FilesThatCannotBeShownAreReportedOnce) {
  File("empty.txt", "");
  mkdir(Host("adir").c_str(), 0755);
  mkfifo(Host("pipe").c_str(), 0644);
  File("secret.txt", "x");
  chmod(Host("secret.txt").c_str(), 0);
  struct Case {
    const char* Name;
    uint16_t Code;  // 0: any DOS error
    const char* Message;
  };
  const Case kCases[] = {
      {"EMPTY.TXT", kErrFileEmpty, "File is empty"},
      {"ADIR", 0, "Unable to open file"},
      {"PIPE", 0, "Unable to open file"},
      {"MISSING.TXT", dos::kFileNotFound, "Unable to open file"},
      {"SECRET.TXT", dos::kAccessDenied, "Unable to open file"},
  };
  for (const Case& c : kCases) {
    if (std::string(c.Name) == "SECRET.TXT" && geteuid() == 0) {
      continue;  // root reads any file
    }
    Errors.clear();
    Browse(Dos(c.Name));
    EXPECT_FALSE(B->IsOpen()) << c.Name;
    ASSERT_EQ(Errors.size(), 1u) << c.Name;
    EXPECT_EQ(Errors[0].Message, c.Message) << c.Name;
    if (c.Code != 0) {
      EXPECT_EQ(Errors[0].Code, c.Code) << c.Name;
    }
    EXPECT_NE(B->TakeError(), 0) << c.Name;  // fatal: the viewer does not browse
  }
}

TEST_F(BrowserTest, BinaryFileAndAMillionByteLine) {
  std::string bin;
  for (int i = 0; i < 256 * 64; ++i) {
    bin.push_back(static_cast<char>(i * 7));
  }
  BrowseText(bin);
  for (uint16_t c : {CmdPageDown, CmdFileEnd, CmdLineEnd, CmdPageUp, CmdHexToggle, CmdFileEnd,
                     CmdHexToggle, CmdHighBitToggle, CmdFileEnd}) {
    Run(c);
  }
  EXPECT_TRUE(Errors.empty());
  BrowseText(std::string(1000000, 'w') + "\nend\n");
  Run(CmdLineEnd);
  EXPECT_EQ(B->ColumnOffset, 999);
  Run(CmdPageDown);
  EXPECT_EQ(B->TopLine, 3);
  Run(CmdPageUp);
  Run(CmdLineDown);
  Run(CmdLineUp);
  EXPECT_EQ(B->TopLine, 1);
  Run(CmdFirstColumn);
  EXPECT_EQ(Row(kTop + 1), "end");
}

TEST_F(BrowserTest, FileThatShrinksWhileShown) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += "row " + std::to_string(i) + "\n";
  }
  BrowseText(text, 1024 + 3 * 4200);  // three pages: later reads go to the disk
  ASSERT_EQ(truncate(Host("f.txt").c_str(), 100), 0);
  Run(CmdFileEnd);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].Message, "Error reading file");
  EXPECT_EQ(B->PendingError(), 0);  // a warning: browsing goes on
  EXPECT_EQ(B->ForTests().LastByte, 99);
  Run(CmdFileTop);
  Run(CmdFileEnd);
  EXPECT_EQ(B->TopLine, 1);
  EXPECT_EQ(Row(kTop + 15), "row 1");  // the cut end of "row 15"
  EXPECT_EQ(Row(kTop + 16), "");

  Errors.clear();
  BrowseText(text, 1024 + 3 * 4200);
  ASSERT_EQ(truncate(Host("f.txt").c_str(), 0), 0);
  EXPECT_TRUE(B->ExecuteCommand(CmdFileEnd));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].Message, "File is empty");
  EXPECT_EQ(B->PendingError(), kErrFileEmpty);  // nothing left to show ends browsing
}

TEST_F(BrowserTest, FileRemovedWhileShownStaysReadable) {
  BrowseText(std::string(20000, 'r') + "\nlast");
  ASSERT_EQ(unlink(Host("f.txt").c_str()), 0);
  Run(CmdFileEnd);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Row(kTop + 1), "last");
}

namespace {
std::string TrimTrailing(std::string s) {
  return s.substr(0, s.find_last_not_of(' ') + 1);
}
}  // namespace

// A file cut short from outside while a command reads it: the warning, and
// the view where it was before the command (inside the new end), from
// the file as it is now, not from pages cached before.
TEST_F(BrowserTest, AFileCutShortLeavesTheViewWhereItWas) {
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    text += "row " + std::to_string(i) + "\n";
  }
  ASSERT_GT(text.size(), 240000u);
  std::string now;
  for (int i = 0; now.size() < 10000; ++i) {
    now += "new " + std::to_string(i) + "\n";
  }
  now.resize(10000);
  struct Case {
    const char* What;
    int64_t Line;     // the top line before
    std::string Top;  // the top row after
  };
  const Case kCases[] = {
      {"at line 1", 1, "new 0"},
      // Past the new end: the view goes to the line holding the new last byte.
      {"at line 20000", 20000, TrimTrailing(now.substr(now.rfind('\n') + 1))},
  };
  for (const Case& c : kCases) {
    Errors.clear();
    BrowseText(text);
    B->GotoLine(c.Line);
    ASSERT_EQ(B->TopLine, c.Line);
    // Rewritten and cut behind the program's back.
    File("f.txt", now);
    Run(CmdFileEnd);
    ASSERT_EQ(Errors.size(), 1u) << c.What;
    EXPECT_EQ(Errors[0].Code, kWarnBase + 100) << c.What;
    EXPECT_EQ(Errors[0].Message, "Error reading file") << c.What;
    EXPECT_EQ(B->PendingError(), 0) << c.What;
    EXPECT_EQ(B->ForTests().LastByte, 9999) << c.What;
    EXPECT_EQ(Row(kTop), c.Top) << c.What;
    if (c.Line == 1) {
      EXPECT_EQ(B->TopLine, 1) << c.What;
      EXPECT_EQ(B->TopPos, 0) << c.What;
      EXPECT_EQ(Row(kTop + 1), "new 1") << "no page of the old content is shown";
    } else {
      EXPECT_EQ(B->TopLine, static_cast<int64_t>(std::count(now.begin(), now.end(), '\n')) + 1);
    }
  }
}

TEST_F(BrowserTest, TenGigabyteSparseFile) {
  const int64_t size = int64_t{10} << 30;
  File("big.dat", "");
  ASSERT_EQ(truncate(Host("big.dat").c_str(), size), 0);
  {
    FILE* f = fopen(Host("big.dat").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseeko(f, size - 10, SEEK_SET);
    fputs("\ntail end\n", f);
    fclose(f);
  }
  Browse(Dos("BIG.DAT"));
  ASSERT_TRUE(B->IsOpen());
  EXPECT_EQ(B->ForTests().LastByte, size - 1);
  EXPECT_EQ(Row(kTop), std::string(80, '\0'));
  Run(CmdHexToggle);
  Run(CmdFileEnd);
  EXPECT_EQ(B->TopLine, size / 16 - 19);
  EXPECT_EQ(Row(kBottom).substr(0, 10), "27FFFFFF0 ");  // every digit of the offset
  EXPECT_EQ(Row(kBottom).substr(66), "\ntail end\n");
  B->GotoPosition(size - 17);
  EXPECT_EQ(B->TopPos, size - 32);
  EXPECT_EQ(B->TopLine, size / 16 - 1);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(BrowserTest, ReadErrorAbandonsTheCommandAndEndsTheLoop) {
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    text += "some line " + std::to_string(i) + "\r\n";
  }
  File("f.txt", text);
  const int probe = open("/dev/null", O_RDONLY);
  close(probe);
  Browse(Dos("F.TXT"), 1024 + 3 * 4200);
  ASSERT_TRUE(B->IsOpen());
  // The browser's descriptor now refers to a directory: every read fails.
  const int dir = open(Root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dup2(dir, probe), 0);
  close(dir);
  EXPECT_FALSE(B->ExecuteCommand(CmdFileEnd));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors.back().Message, "Error reading file");
  EXPECT_NE(B->PendingError(), 0);
  (void)B->TakeError();
  scr::PushExtendedKey(key::kPgDn);
  scr::PushExtendedKey(key::kCtrlPgDn);
  scr::PushKey(key::kEsc);
  B->ProcessCommands();
  EXPECT_EQ(B->LastCommand, CmdFailed);
  EXPECT_EQ(scr::QueuedKeys(), 1);  // Esc never read
  scr::ClearKeys();
  (void)B->TakeError();
  Errors.clear();
  B->ForTests().Scan.Offset = 30000;  // outside a command: reported once, then nothing more is read
  B->ForTests().Scan.Low = B->ForTests().Scan.High = 0;
  EXPECT_EQ(B->ReadByte(), 0);
  B->ForTests().Scan.Offset = 20000;
  EXPECT_EQ(B->ReadByte(), 0);
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_NE(B->PendingError(), 0);
}
