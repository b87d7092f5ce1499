// Runs the viewer on the headless screen over a fresh fixture directory
// (drive D:). Keys come in groups: each time the viewer waits for a key and
// none is queued, the screen is kept and the next group is queued.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/Viewer.hpp"

struct TestKey {
  uint8_t Ch = 0;  // 0: extended
  uint8_t Scan = 0;
  bool Ctrl = false;
};

inline TestKey Ext(uint8_t scan) {
  return {0, scan, false};
}
inline TestKey Chr(char c) {
  return {static_cast<uint8_t>(c), 0, false};
}
inline TestKey CtrlKey(char letter) {
  return {static_cast<uint8_t>(letter - 'A' + 1), 0, true};
}
inline const TestKey kF1 = Ext(key::kF1), kF4 = Ext(key::kF4), kF5 = Ext(key::kF5),
                     kF6 = Ext(key::kF6), kF7 = Ext(key::kF7), kF10 = Ext(key::kF10),
                     kDown = Ext(key::kDown), kUp = Ext(key::kUp), kPgDn = Ext(key::kPgDn),
                     kRight = Ext(key::kRight), kEsc = Chr(27), kEnter = Chr(13), kSpace = Chr(' '),
                     kAltM = Ext(0x32), kAltU = Ext(0x16), kAltT = Ext(0x14), kAltP = Ext(0x19);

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

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vframeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Root = tmpl;
    setenv("AGELIST_DRIVES", ("D=" + Root.string()).c_str(), 1);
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
    unsetenv("AGELIST_DRIVES");
    unsetenv("AGELIST_PRINTER");
    std::filesystem::permissions(Root, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(Root);
  }

  void File(const std::string& name, const std::string& content) const {
    std::ofstream(Root / name, std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Root / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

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
        for (const TestKey& k : groups[next]) {
          Push(k);
        }
        ++next;
        return;
      }
      ADD_FAILURE() << "the viewer still waits for a key after the last group";
      if (++extra > 8) {
        std::_Exit(3);
      }
      Push(kEsc);
      Push(kF10);
    });
    ViewFile(name);
    scr::SetKeyWaitHook(nullptr);
    EXPECT_EQ(next, groups.size()) << "the viewer ended before all keys were used";
    return shots;
  }

  static void Push(const TestKey& k) {
    if (k.Ch == 0) {
      scr::PushExtendedKey(k.Scan, k.Ctrl);
    } else {
      scr::PushKey(k.Ch, k.Ctrl);
    }
  }

  std::filesystem::path Root;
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
