// The keyboard services on the headless backend (0 then the scan code, key
// words, the Ctrl-held flag, KeyPressed taking nothing), the console phase
// before the full screen, and the exit message printed after it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Headless.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"

namespace {

// Sends standard output to a pipe-like file or to a pseudo-terminal while
// alive, and gives back what was written.
class CapturedStdout {
 public:
  // Makes standard output point at the capture target until Stop, which puts the saved descriptor
  // back and returns the text.
  explicit CapturedStdout(bool tty) {
    // Text that stdio still buffers was written before the capture; unless flushed now, it would
    // turn up in the captured text.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int target = -1;
    if (tty) {
      winsize ws{};
      ws.ws_col = 80;
      ws.ws_row = 25;
      // Gives descriptor 1 a real terminal of 80 by 25, because the console prints progress
      // differently on a terminal and into a file.
      EXPECT_EQ(openpty(&master_, &target, nullptr, nullptr, &ws), 0);
    } else {
      char name[] = "/tmp/agelist-stdout-XXXXXX";
      target = mkstemp(name);
      // The file loses its name at once but lives on while a descriptor is open, so nothing stays
      // behind even when a test fails.
      unlink(name);
      file_ = dup(target);
    }
    dup2(target, STDOUT_FILENO);
    // Standard output is now the one descriptor on the terminal's far side, so restoring it in
    // Stop closes that side and lets DrainMaster come to an end.
    close(target);
  }
  ~CapturedStdout() { Stop(); }

  // May be called more than once: the first call restores standard output and keeps the text,
  // later ones, the destructor's included, find saved_ at -1 and return the same text.
  std::string Stop() {
    if (saved_ >= 0) {
      // Must come before the restore, or the last buffered output would go to the real standard
      // output.
      std::fflush(stdout);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
      saved_ = -1;
      text_ = master_ >= 0 ? DrainMaster() : ReadFile();
    }
    return text_;
  }

 private:
  std::string DrainMaster() {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    // Ends after 50 ms without data, or when the read fails because the other side is closed; poll
    // reports such a hang-up even though only POLLIN is asked for.
    while (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    close(master_);
    return out;
  }
  std::string ReadFile() {
    std::string out;
    char buf[4096];
    // file_ is a duplicate and shares its offset with the descriptor written through, so it stands
    // at the end of the text.
    lseek(file_, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(file_, buf, sizeof buf)) > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    }
    close(file_);
    return out;
  }

  int saved_ = -1;
  int master_ = -1;
  int file_ = -1;
  std::string text_;
};

class ScreenKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    scr::UseHeadless();
    ASSERT_TRUE(scr::BeginFullScreen());
    scr::Window(1, 1, 80, 25);
    scr::ClrScr();
    scr::ClearKeys();
  }
  // Tests that check the exit message have already ended the full screen, so both calls here can
  // also come after the end.
  void TearDown() override {
    scr::ClrScr();
    scr::EndFullScreen();
    // A test's hook captures its locals by reference and must not outlive it.
    scr::SetKeyWaitHook(nullptr);
  }
};

TEST_F(ScreenKeys, ExtendedKeysReadAsZeroThenTheScanCode) {
  scr::PushKey('a');
  scr::PushExtendedKey(key::kF1);
  scr::PushExtendedKey(key::kCtrlHome, true);
  scr::PushKey(13);
  EXPECT_EQ(scr::ReadKey(), 'a');
  EXPECT_EQ(scr::ReadKey(), 0);
  EXPECT_TRUE(scr::KeyPressed()) << "the scan code waits";
  EXPECT_EQ(scr::ReadKey(), static_cast<char>(key::kF1));
  EXPECT_EQ(scr::ReadKey(), 0);
  // ReadKey returns a char; the cast keeps codes above 127 from comparing as negative numbers
  // where char is signed.
  EXPECT_EQ(static_cast<uint8_t>(scr::ReadKey()), key::kCtrlHome);
  EXPECT_EQ(scr::ReadKey(), 13);
  EXPECT_FALSE(scr::KeyPressed());
}

// The scan code is the high byte and the character the low one: 'a' gives 0x1E61, F10 has no
// character and gives 0x4400. Ctrl can change the scan code for the same character, as 8 gives
// 0x0E08 without it and 0x2308 with it.
TEST_F(ScreenKeys, KeyWordsHoldTheScanCodeHigh) {
  struct Case {
    uint8_t ch, scan;
    bool ctrl;
    uint16_t word;
  };
  constexpr Case kCases[] = {
      {'a', 0, false, 0x1E61},
      {'A', 0, false, 0x1E41},
      {'1', 0, false, 0x0231},
      {13, 0, false, 0x1C0D},
      {27, 0, false, 0x011B},
      {8, 0, false, 0x0E08},
      {8, 0, true, 0x2308},
      {10, 0, true, 0x1C0A},
      {4, 0, true, 0x2004},
      {0, key::kF10, false, 0x4400},
      {0, key::kAltF10, false, 0x7100},
      {130, 0, false, 0x0082},
  };
  for (const Case& c : kCases) {
    c.ch ? scr::PushKey(c.ch, c.ctrl) : scr::PushExtendedKey(c.scan, c.ctrl);
    EXPECT_EQ(scr::ReadKeyWord(), c.word) << int(c.ch) << "/" << int(c.scan);
  }
}

// Both keys are queued before the first read, so the flag has to follow the key taken out, not the
// key pushed last.
TEST_F(ScreenKeys, CtrlHeldIsTheStateOfTheLastKeyRead) {
  scr::PushKey(13, true);   // Ctrl-M
  scr::PushKey(13, false);  // Enter
  EXPECT_EQ(scr::ReadKey(), 13);
  EXPECT_TRUE(scr::KeyboardFlags() & key::kCtrlHeld);
  EXPECT_TRUE(scr::KeyPressed());
  EXPECT_TRUE(scr::KeyboardFlags() & key::kCtrlHeld) << "KeyPressed reads nothing";
  EXPECT_EQ(scr::ReadKey(), 13);
  EXPECT_FALSE(scr::KeyboardFlags() & key::kCtrlHeld);
}

// A character beyond CP437 reaches only a field that takes typed characters,
// as key::kTypedChar; a CP437 character comes as its code either way, and
// turning the field's mode off drops such a key seen by KeyPressed.
TEST_F(ScreenKeys, TypedCharactersBeyondTheCodePageReachOnlyAFieldThatTakesThem) {
  scr::PushTypedChar(U'日');
  scr::PushTypedChar(U'é');
  EXPECT_EQ(static_cast<uint8_t>(scr::ReadKey()), 130) << "日 is dropped, é is its DOS code";
  EXPECT_EQ(scr::TypedChar(), "é");

  scr::TakeTypedChars(true);
  scr::PushTypedChar(U'日');
  scr::PushTypedChar(U'é');
  scr::PushKey('a');
  scr::PushExtendedKey(key::kLeft);
  EXPECT_EQ(scr::ReadKey(), 0);
  EXPECT_EQ(static_cast<uint8_t>(scr::ReadKey()), key::kTypedChar);
  EXPECT_EQ(scr::TypedChar(), "日");
  EXPECT_EQ(static_cast<uint8_t>(scr::ReadKey()), 130);
  EXPECT_EQ(scr::TypedChar(), "é");
  EXPECT_EQ(scr::ReadKey(), 'a');
  EXPECT_EQ(scr::TypedChar(), "") << "a key pushed as a byte carries no character";
  EXPECT_EQ(scr::ReadKey(), 0);
  EXPECT_EQ(static_cast<uint8_t>(scr::ReadKey()), key::kLeft);

  scr::PushTypedChar(U'ł');
  scr::PushKey('z');
  EXPECT_TRUE(scr::KeyPressed());
  scr::TakeTypedChars(false);
  EXPECT_EQ(scr::ReadKey(), 'z') << "the waiting ł went with the field";
}

TEST_F(ScreenKeys, AnEmptyQueueCallsTheWaitHook) {
  int calls = 0;
  scr::SetKeyWaitHook([&] {
    ++calls;
    scr::PushKey('y');
  });
  EXPECT_EQ(scr::ReadKey(), 'y');
  // Returns with the hook's key still queued, which is why KeyPressed is true below and ReadKey
  // gets 'y' without a third call.
  scr::WaitForKey();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(scr::KeyPressed());
  EXPECT_EQ(scr::ReadKey(), 'y');
  int polls = 0;
  while (!scr::KeyPressed()) {
    ++polls;  // a program polling for a key counts as waiting, too
  }
  EXPECT_EQ(calls, 3);
  // One empty poll does not call the hook; more than 100 have to come back false first.
  EXPECT_GT(polls, 100);
}

TEST_F(ScreenKeys, TheScreenIsShownOnKeyReadsAndEvery40msOfWork) {
  scr::Present();
  // Counts are compared with this baseline, taken right after a show so that the Tick below falls
  // inside the 40 ms.
  const int shown = scr::ShowCount();
  scr::Tick();
  scr::WriteText("work");
  EXPECT_EQ(scr::ShowCount(), shown) << "not again within 40 ms";
  usleep(45000);
  scr::Tick();
  EXPECT_EQ(scr::ShowCount(), shown + 1);
  scr::PushKey('k');
  (void)scr::ReadKey();
  EXPECT_EQ(scr::ShowCount(), shown + 2) << "a key read shows the screen first";
}

TEST_F(ScreenKeys, TheMessageWrittenBeforeTheEndIsPrintedAfterIt) {
  scr::WriteText("the list screen");
  scr::PushKey(13);
  (void)scr::ReadKey();  // what was written before a key read is not a message
  scr::GotoXY(1, 20);
  scr::WriteText("\r\n\x07There are no Entries Prior to or On 12-22-26   \r\n");
  CapturedStdout out(false);
  scr::EndFullScreen();
  // The leading line break, the bell and the trailing blanks are gone, and a single newline ends
  // the message.
  EXPECT_EQ(out.Stop(), "There are no Entries Prior to or On 12-22-26\n");
}

TEST_F(ScreenKeys, ClearingTheScreenForgetsTheMessage) {
  scr::WriteLine("Searching");
  scr::WriteLine("box \xC4\xB3");
  scr::ClrScr();
  scr::WriteText("last \x10");
  CapturedStdout out(false);
  scr::EndFullScreen();
  // CP437 byte 0x10 comes out as its UTF-8 character, and a newline is added although none was
  // written.
  EXPECT_EQ(out.Stop(), "last ►\n");
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override { scr::EndFullScreen(); }
};

TEST_F(Console, PlainLinesGoToStandardOutputAsUtf8) {
  CapturedStdout out(false);
  scr::WriteLine("AgeList - Version 2.26");
  scr::WriteText(
      "\x07"
      "Box \xC9\xCD\xBB \x18\x19\r\n");
  scr::WriteText("CR alone\rnext");
  scr::WriteLine("");
  // A lone CR and a CR LF pair each become one newline, and the bell passes through; 0x18 and 0x19
  // print as arrows, not as control codes.
  EXPECT_EQ(out.Stop(), "AgeList - Version 2.26\n\aBox ╔═╗ ↑↓\nCR alone\nnext\n");
}

// What is written between GotoXY and ClrEol counts as progress and is dropped; the message after
// it is an ordinary line and stays, bell included.
TEST_F(Console, ProgressIsLeftOutOfAPipe) {
  CapturedStdout out(false);
  scr::WriteLine("banner");
  scr::GotoXY(3, 18);
  scr::WriteText("Searching ");
  scr::WriteText("D:\\SUB\\");
  scr::ClrEol();
  scr::WriteText("\x07There are no Entries\r\n");
  EXPECT_EQ(out.Stop(), "banner\n\aThere are no Entries\n");
}

TEST_F(Console, ProgressIsOneLineRewrittenInPlaceOnATerminal) {
  CapturedStdout out(true);
  scr::GotoXY(3, 18);
  scr::WriteText("Searching D:\\A\\");
  scr::ClrEol();
  scr::GotoXY(3, 18);
  scr::WriteText("Searching D:\\B\\");
  scr::ClrEol();
  scr::WriteLine("done");
  const std::string got = out.Stop();
  EXPECT_NE(got.find("\rSearching D:\\A\\\x1b[K"), std::string::npos) << got;
  EXPECT_NE(got.find("\rSearching D:\\B\\\x1b[K"), std::string::npos) << got;
  // The terminal itself turns the newline into CR LF, hence the \r\n here where the file tests
  // expect \n.
  EXPECT_NE(got.find("\r\x1b[Kdone\r\n"), std::string::npos) << "erased before the next line";
  EXPECT_EQ(got.find('\n'), got.rfind('\n')) << "one line only";
}

}  // namespace
