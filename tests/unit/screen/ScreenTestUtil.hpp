// Shared helpers of the screen tests: the headless screen started once per
// process, raw cell access to video memory, and a main list built from
// numbered entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/List.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"

namespace screentest {

inline void StartScreen() {
  static const bool started = [] {
    dos::InitMemory();
    scr::UseHeadless();
    return scr::BeginFullScreen();
  }();
  ASSERT_TRUE(started);
}

// n raw character bytes from (row, col).
inline std::string Chars(int row, int col, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s.push_back(static_cast<char>(scr::VideoMemory[(row - 1) * 160 + (col - 1 + i) * 2]));
  }
  return s;
}

inline uint8_t Attr(int row, int col) {
  return scr::VideoMemory[(row - 1) * 160 + (col - 1) * 2 + 1];
}

// A fresh 80 x 25 screen of blanks in 0x07, full window, no keys queued.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScreen();
    scr::ClearKeys();
    scr::Window(1, 1, scr::kCols, scr::kRows);
    scr::TextAttr = 0x07;
    scr::ClrScr();
  }
};

// Entry number i: name "FILEnnnn TXT", size i, a fixed date and time.
inline DirEntry NumberedEntry(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "FILE%04d TXT", i % 10000);
  char size[16];
  std::snprintf(size, sizeof size, "%8d", i);
  DirEntry e{};
  e.Name.Set(name);
  e.SizeText.Set(size);
  e.DateText.Set("01-05-24");
  e.TimeText.Set(" 10:30a");
  e.Attr = 0x20;
  e.Marked = false;
  return e;
}

inline void FreeMainList() {
  FreeBackward(ListTail, kEntrySize);
  InitList(ListHead, ListTail);
  ListCurrent = PageTop = PageBottom = nullptr;
  ListCount = 0;
}

// Replaces the main list with entries 1..n.
inline void BuildList(int n) {
  FreeMainList();
  for (int i = 1; i <= n; ++i) {
    AppendEntry(ListHead, ListTail, NumberedEntry(i));
    ASSERT_TRUE(ListOk);
  }
  ListCount = n;
}

inline ListNode* Nth(int i) {
  ListNode* p = ListHead;
  for (int k = 1; k < i && p != nullptr; ++k) {
    p = p->Next;
  }
  return p;
}

}  // namespace screentest
