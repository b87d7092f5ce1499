// The screen stack: each save is a 4000-byte arena copy of video memory and
// the window corners, appended to a linked list whose tail is the top.
// ShowErrorLine normally brackets its line with a save; when no save can be
// made (the very failure it may be reporting) it keeps row 1 in a local
// buffer instead, so a report never needs memory and never recurses.
#include "screen/ScreenStack.hpp"

#include <cstring>

#include "platform/Dos.hpp"
#include "platform/Screen.hpp"

ScreenStackState ScreenStack;

namespace {

constexpr uint8_t kErrorAttr = 0x0C;

enum class SaveResult { Saved, NoBuffer, NoNode };

// Packs a 1-based position into the 0-based form of ScreenSave: column 80, row 25 gives 79 | 24 <<
// 8, which is 0x184F.
uint16_t Corner(int col, int row) {
  return static_cast<uint16_t>((col - 1) | (row - 1) << 8);
}

scr::WindowRect FromCorners(uint16_t min, uint16_t max) {
  scr::WindowRect w;
  w.Left = static_cast<uint8_t>((min & 0xFF) + 1);
  w.Top = static_cast<uint8_t>((min >> 8) + 1);
  w.Right = static_cast<uint8_t>((max & 0xFF) + 1);
  w.Bottom = static_cast<uint8_t>((max >> 8) + 1);
  return w;
}

SaveResult TrySave() {
  if (dos::MaxAvail() < kScreenSaveBytes) {
    return SaveResult::NoBuffer;
  }
  auto* buffer = static_cast<uint8_t*>(dos::GetMem(kScreenSaveBytes));
  if (buffer == nullptr) {
    return SaveResult::NoBuffer;
  }
  const scr::WindowRect w = scr::GetWindow();
  const ScreenSave save{buffer, Corner(w.Left, w.Top), Corner(w.Right, w.Bottom)};
  std::memcpy(buffer, ScreenMemory, kScreenSaveBytes);
  AppendNode(ScreenStack.Head, ScreenStack.Tail, &save, sizeof save);
  if (!ListOk) {
    dos::FreeMem(buffer, kScreenSaveBytes);
    return SaveResult::NoNode;
  }
  scr::PushChars();
  return SaveResult::Saved;
}

// The error row: text as CP437 bytes, or with utf8 as UTF-8 characters (a
// host name in it shows as the long-name view shows names).
void WriteErrorRow(std::string_view text, bool utf8) {
  scr::Window(1, 1, scr::kCols, scr::kRows);
  const uint8_t attr = scr::TextAttr;
  scr::TextAttr = kErrorAttr;
  scr::Beep();
  if (utf8) {
    (void)scr::WriteCharsAt(text, 1, 1, kErrorAttr, scr::kCols);
    scr::TextAttr = attr;
    return;
  }
  const std::string_view shown = text.substr(0, scr::kCols);
  scr::WriteAt(shown, 1, 1, kErrorAttr);
  if (shown.size() < static_cast<std::size_t>(scr::kCols)) {
    scr::GotoXY(static_cast<int>(shown.size()) + 1, 1);
    scr::ClrEol();
  }
  scr::TextAttr = attr;
}

void ShowError(std::string_view text, bool utf8) {
  if (TrySave() == SaveResult::Saved) {
    WriteErrorRow(text, utf8);
    scr::WaitForKey();
    PopScreen(true);
    return;
  }
  uint8_t row1[scr::kCols * 2];
  std::memcpy(row1, ScreenMemory, sizeof row1);
  scr::PushChars();
  const scr::WindowRect w = scr::GetWindow();
  WriteErrorRow(text, utf8);
  scr::WaitForKey();
  std::memcpy(ScreenMemory, row1, sizeof row1);
  scr::PopChars(true);
  scr::SetWindow(w);
}

}  // namespace

void InitScreenStack() {
  ColorScreen = (scr::EquipmentWord() & 0x30) != 0x30;
  ScreenMemory = scr::VideoMemory;
  // Each round also copies its picture back, so ScreenMemory must be set first and the oldest save
  // ends up on the screen.
  while (ScreenStack.Tail != nullptr) {
    PopScreen(true);
  }
  InitList(ScreenStack.Head, ScreenStack.Tail);
  ScreenStack.Work = nullptr;
}

bool PushScreen() {
  switch (TrySave()) {
    case SaveResult::Saved:
      return true;
    case SaveResult::NoBuffer:
      ShowErrorLine("Not Enough Memory to Allocate for Push Screen");
      break;
    case SaveResult::NoNode:
      ShowErrorLine("Could Not Successfully Add to PushScreen Linklist");
      break;
  }
  return false;
}

void PopScreen(bool discard) {
  if (ScreenStack.Tail == nullptr) {
    return;
  }
  ScreenSave& save = ScreenStack.Tail->As<ScreenSave>();
  std::memcpy(ScreenMemory, save.Buffer, kScreenSaveBytes);
  scr::PopChars(discard);
  scr::SetWindow(FromCorners(save.WindowMin, save.WindowMax));
  if (discard) {
    dos::FreeMem(save.Buffer, kScreenSaveBytes);
    ScreenStack.Work = ScreenStack.Tail;
    DeleteNode(ScreenStack.Head, ScreenStack.Tail, ScreenStack.Work, sizeof(ScreenSave));
  }
}

void ShowErrorLine(std::string_view text) {
  ShowError(text, false);
}

void ShowErrorLineChars(std::string_view text) {
  ShowError(text, true);
}

int ScreenStackDepth() {
  int depth = 0;
  for (ListNode* n = ScreenStack.Head; n != nullptr; n = n->Next) {
    ++depth;
  }
  return depth;
}
