// The viewer's tests: a fresh temporary folder as drive D: and the headless
// screen for each test. BrowserTest drives a browser in the viewer's window
// (columns 1-80, rows 3-22) over a file written there; ViewerTest runs the
// whole viewer, with keys in groups: each time it waits for a key and none is
// queued, the screen is kept and the next group is queued.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "support/Keys.hpp"
#include "support/TempDrive.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/Viewer.hpp"

// The numbered text lines "line first\r\n" to "line last\r\n".
inline std::string NumberedLines(int first, int last) {
  std::string s;
  for (int i = first; i <= last; ++i) {
    s += "line " + std::to_string(i) + "\r\n";
  }
  return s;
}
// "line 1\r\n" to "line n\r\n".
inline std::string NumberedLines(int n) {
  return NumberedLines(1, n);
}

class ViewerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("AGELIST_PRINTER");
    scr::UseHeadless();
    ASSERT_TRUE(scr::BeginFullScreen());
    scr::ClearKeys();
    ResetBrowserKeys();
  }
  void TearDown() override {
    scr::SetKeyWaitHook(nullptr);
    scr::ClearKeys();
    scr::EndFullScreen();
    unsetenv("AGELIST_PRINTER");
  }

  // Writes a file in the fixture folder.
  void File(const std::string& name, const std::string& content) const {
    const int fd = open(Host(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }
  std::string Read(const std::string& name) const { return Drive.Read(name); }
  std::string Host(const std::string& name) const { return Drive.Host(name); }
  static std::string Dos(const std::string& name) { return "D:\\" + name; }

  // Screen row as its CP437 bytes, trailing blanks dropped.
  static std::string Row(int row) {
    std::string s;
    for (int c = 1; c <= scr::kCols; ++c) {
      s.push_back(static_cast<char>(scr::VideoMemory[(row - 1) * 160 + (c - 1) * 2]));
    }
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  static uint8_t AttrAt(int row, int col) {
    return scr::VideoMemory[(row - 1) * 160 + (col - 1) * 2 + 1];
  }

  support::TempDrive Drive;
  const std::filesystem::path Root{Drive.Root};
};

// ---- A browser over a file ----------------------------------------------

struct ErrorSeen {
  uint16_t Code;
  std::string Message;
};

class BrowserTest : public ViewerFixture {
 protected:
  static constexpr int kTop = 3, kBottom = 22;

  void SetUp() override {
    ViewerFixture::SetUp();
    scr::SetKeyWaitHook([] {
      ADD_FAILURE() << "waited for a key with none queued";
      throw std::runtime_error("no key");
    });
  }
  void TearDown() override {
    delete B;
    B = nullptr;
    ViewerFixture::TearDown();
  }

  // Creates the browser (page budget in bytes) and opens a DOS name; the
  // window is drawn unless the open failed.
  void Browse(const std::string& dosName, std::size_t budget = 1 << 20) {
    delete B;
    B = FileBrowser::Create(1, kTop, 80, kBottom, &ViewerColors, 0, budget);
    ASSERT_NE(B, nullptr);
    B->SetErrorRoutine([this](uint8_t, uint16_t& code, std::string_view msg) {
      Errors.push_back({code, std::string(msg)});
    });
    B->Open(dosName);
    if (B->IsOpen()) {
      B->Draw();
    }
  }
  void BrowseText(const std::string& content, std::size_t budget = 1 << 20) {
    File("f.txt", content);
    Browse(Dos("F.TXT"), budget);
  }
  void Run(uint16_t code) { ASSERT_TRUE(B->ExecuteCommand(code)); }

  FileBrowser* B = nullptr;
  std::vector<ErrorSeen> Errors;
};

// ---- The whole viewer ----------------------------------------------------

using TestKey = support::Key;
using support::Chr;
using support::Ext;
inline constexpr TestKey CtrlKey(char letter) {
  return support::CtrlChr(letter);
}
inline constexpr TestKey kF1 = Ext(key::kF1), kF4 = Ext(key::kF4), kF5 = Ext(key::kF5),
                         kF6 = Ext(key::kF6), kF7 = Ext(key::kF7), kF10 = Ext(key::kF10),
                         kDown = Ext(key::kDown), kUp = Ext(key::kUp), kPgDn = Ext(key::kPgDn),
                         kRight = Ext(key::kRight), kEsc = Chr(27), kEnter = Chr(13),
                         kSpace = Chr(' '), kAltM = Ext(0x32), kAltU = Ext(0x16), kAltT = Ext(0x14),
                         kAltP = Ext(0x19);

// One kept screen.
struct Shot {
  std::array<uint8_t, scr::kScreenBytes> Cells{};
  std::string Row(int r) const { return Rows[r - 1]; }
  uint8_t Char(int r, int c) const { return Cells[(r - 1) * 160 + (c - 1) * 2]; }
  uint8_t Attr(int r, int c) const { return Cells[(r - 1) * 160 + (c - 1) * 2 + 1]; }
  // The raw characters of a row from column c (CP437 bytes).
  std::string Bytes(int r, int c = 1, int n = 80) const {
    std::string s;
    for (int i = 0; i < n && c + i <= 80; ++i) {
      s.push_back(static_cast<char>(Char(r, c + i)));
    }
    return s;
  }
  std::vector<std::string> Rows;
};

class ViewerTest : public ViewerFixture {
 protected:
  // Views the DOS name; returns the screens seen at each wait for a key. The
  // viewer must be finished when the groups are used up.
  std::vector<Shot> View(const std::string& name, const std::vector<std::vector<TestKey>>& groups) {
    std::vector<Shot> shots;
    std::size_t next = 0;
    int extra = 0;
    scr::SetKeyWaitHook([&] {
      Shot s;
      std::copy(std::begin(scr::VideoMemory), std::end(scr::VideoMemory), s.Cells.begin());
      for (int r = 1; r <= scr::kRows; ++r) {
        s.Rows.push_back(scr::ScreenRow(r));
      }
      shots.push_back(std::move(s));
      if (OnWait) {
        OnWait(shots.size() - 1);
      }
      if (next < groups.size()) {
        support::Push(groups[next]);
        ++next;
        return;
      }
      ADD_FAILURE() << "the viewer still waits for a key after the last group";
      if (++extra > 8) {
        std::_Exit(3);
      }
      support::Push({kEsc, kF10});
    });
    ViewFile(name);
    scr::SetKeyWaitHook(nullptr);
    EXPECT_EQ(next, groups.size()) << "the viewer ended before all keys were used";
    return shots;
  }

  std::function<void(std::size_t shot)> OnWait;  // called at each wait, after the screen is kept
};

// The status line the viewer shows for a name, top line and column.
inline std::string Status(const std::string& name, long line, int col) {
  std::string s = "VIEWING - " + name;
  s += std::string(58 - s.size(), ' ') + "Line " + std::to_string(line);
  s += std::string(71 - s.size(), ' ') + "Col " + std::to_string(col);
  return s + std::string(80 - s.size(), ' ');
}

// A row of text padded with blanks to 80 columns.
inline std::string Padded(const std::string& s) {
  return s + std::string(80 - s.size(), ' ');
}
