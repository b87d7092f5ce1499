// A fresh host directory as drive D:, the headless screen, and a browser in
// the viewer's window (columns 1-80, rows 3-22) over a file written there.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"

struct ErrorSeen {
  uint16_t Code;
  std::string Message;
};

class BrowserTest : public ::testing::Test {
 protected:
  static constexpr int kTop = 3, kBottom = 22;

  void SetUp() override {
    char tmpl[] = "/tmp/agelist-view-XXXXXX";
    Root = mkdtemp(tmpl);
    setenv("AGELIST_DRIVES", ("D=" + Root).c_str(), 1);
    scr::UseHeadless();
    ASSERT_TRUE(scr::BeginFullScreen());
    scr::SetKeyWaitHook([] {
      ADD_FAILURE() << "waited for a key with none queued";
      throw std::runtime_error("no key");
    });
    ResetBrowserKeys();
  }
  void TearDown() override {
    delete B;
    B = nullptr;
    scr::ClearKeys();
    scr::EndFullScreen();
    nftw(Root.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  }

  // Writes a file in the fixture directory.
  void Write(const std::string& name, const std::string& content) const {
    const int fd = open(Host(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }
  std::string Host(const std::string& name) const { return Root + "/" + name; }
  static std::string Dos(const std::string& name) { return "D:\\" + name; }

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
    Write("f.txt", content);
    Browse(Dos("F.TXT"), budget);
  }
  void Run(uint16_t code) { ASSERT_TRUE(B->ExecuteCommand(code)); }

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

  std::string Root;
  FileBrowser* B = nullptr;
  std::vector<ErrorSeen> Errors;

 private:
  static int Remove(const char* p, const struct stat*, int, struct FTW*) {
    chmod(p, 0700);
    return remove(p);
  }
};
