// PickDirectory: the picker's key loop. Characters enter the directory under
// the bar (Enter) or switch drives (a letter); extended keys move the bar
// through a table, scrolling by one line at the page's edges and by 17
// entries a page. The bar is painted again only when the entry under it
// changed.
#include "picker/Picker.hpp"

#include <cstddef>
#include <iterator>

#include "core/Records.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"

namespace {

constexpr uint8_t kEntryAttr = 0x03;
constexpr uint8_t kDriveAttr = 0x0F;
constexpr int kDriveRow = 4;
constexpr int kDriveColumn = 42;

void SetPickerWindow() {
  scr::Window(kPickerLeft, kPickerTop, kPickerRight, kPickerBottom);
  scr::TextAttr = kEntryAttr;
}

void ShowDriveLetter(const std::string& path) {
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::WriteAt(path.substr(0, 1), kDriveRow, kDriveColumn, kDriveAttr);
  SetPickerWindow();
}

// A full path with its final backslash; "" when it cannot be expanded.
std::string DirPath(std::string_view p) {
  std::string full = FullPath(p);
  if (!full.empty() && full.back() != '\\') {
    full += '\\';
  }
  return full;
}

void ClearRowsAfterShown() {
  for (int row = PickerShown + 1; row <= kPickerRows; ++row) {
    scr::GotoXY(1, row);
    scr::ClrEol();
  }
}

void FreePickerList() {
  FreeBackward(PickerTail, kEntrySize);
  PickerHead = nullptr;
  PickerCurrent = PickerTop = PickerBottom = PickerDrawn = nullptr;
}

// Shows the first page of the list just loaded.
void ShowFirstPage() {
  PickerTop = PickerHead;
  PickerRow = 1;
  PickerDrawn = nullptr;
  DrawPickerPage();
}

void DrawEntry(ListNode* n, int row) {
  scr::GotoXY(1, row);
  scr::ClrEol();
  scr::GotoXY(2, row);
  scr::WriteText(n->As<DirEntry>().Name.View());
}

void Unpaint() {
  PaintPickerBar(PickerRow, false);
}

ListNode* StepsBack(ListNode* n, int steps) {
  for (int i = 0; i < steps && n != PickerHead; ++i) {
    n = n->Prev;
  }
  return n;
}

// After a page move: the bar on the same row of the new page, or its last.
void KeepBarRow() {
  PickerCurrent = PickerTop;
  int steps = 0;
  while (PickerCurrent != PickerBottom && steps < PickerRow - 1) {
    PickerCurrent = PickerCurrent->Next;
    ++steps;
  }
  PickerRow = static_cast<uint8_t>(steps + 1);
}

void Home() {
  if (PickerRow != 1) {
    Unpaint();
    PickerCurrent = PickerTop;
    PickerRow = 1;
  }
}

void End() {
  if (PickerRow != PickerShown) {
    Unpaint();
    PickerCurrent = PickerBottom;
    PickerRow = PickerShown;
  }
}

void Up() {
  if (PickerCurrent == PickerHead) {
    return;
  }
  if (PickerCurrent != PickerTop) {
    PickerCurrent = PickerCurrent->Prev;
    Unpaint();
    --PickerRow;
    return;
  }
  Unpaint();
  scr::GotoXY(1, 1);
  scr::InsLine();
  PickerCurrent = PickerCurrent->Prev;
  PickerTop = PickerCurrent;
  if (PickerShown < kPickerRows) {
    ++PickerShown;
  } else {
    PickerBottom = PickerBottom->Prev;
  }
  DrawEntry(PickerCurrent, 1);
}

void Down() {
  if (PickerCurrent == PickerTail) {
    return;
  }
  if (PickerCurrent != PickerBottom) {
    PickerCurrent = PickerCurrent->Next;
    Unpaint();
    ++PickerRow;
    return;
  }
  Unpaint();
  scr::GotoXY(1, 1);
  scr::DelLine();
  PickerCurrent = PickerCurrent->Next;
  PickerBottom = PickerCurrent;
  PickerTop = PickerTop->Next;
  DrawEntry(PickerCurrent, kPickerRows);
}

void PageUp() {
  if (PickerTop == PickerHead) {
    Home();
    return;
  }
  PickerBottom = PickerTop;
  PickerTop = StepsBack(PickerBottom, kPickerRows - 1);
  DrawPickerPage();
  KeepBarRow();
}

void PageDown() {
  if (PickerBottom == PickerTail) {
    End();
    return;
  }
  PickerTop = PickerBottom;
  DrawPickerPage();
  ClearRowsAfterShown();
  KeepBarRow();
}

void First() {
  if (PickerTop == PickerHead) {
    Home();
    return;
  }
  PickerRow = 1;
  PickerCurrent = PickerTop = PickerHead;
  DrawPickerPage();
}

void Last() {
  if (PickerBottom == PickerTail) {
    End();
    return;
  }
  PickerCurrent = PickerBottom = PickerTail;
  PickerTop = StepsBack(PickerTail, kPickerRows - 1);
  DrawPickerPage();
  PickerRow = PickerShown;
}

struct PickerKey {
  uint8_t Scan;
  void (*Run)();
};

constexpr PickerKey kPickerKeys[] = {
    {key::kUp, Up},     {key::kDown, Down}, {key::kPgUp, PageUp},    {key::kPgDn, PageDown},
    {key::kHome, Home}, {key::kEnd, End},   {key::kCtrlHome, First}, {key::kCtrlEnd, Last},
};

// The path of the directory under the bar, below path; "" when it would be
// too long to handle.
std::string EnteredPath(const std::string& path) {
  const std::string_view name = PickerCurrent->As<DirEntry>().Name.View();
  std::string next = path + TrimTrailingBlanks(name.substr(0, 8));
  if (name.find('.') == std::string_view::npos) {
    const std::string ext = TrimTrailingBlanks(name.substr(9, 3));
    if (!ext.empty()) {
      next += "." + ext;
    }
  }
  return DirPath(next);
}

void Reload(const std::string& path) {
  scr::ClrScr();
  FreePickerList();
  LoadPickerList(path);
  ShowFirstPage();
  ClearRowsAfterShown();
}

void EnterDirectory(std::string& path) {
  if (PickerCurrent == nullptr) {
    return;
  }
  std::string next = EnteredPath(path);
  if (next.empty()) {
    scr::Beep();  // a path too long to handle whole is not entered
    return;
  }
  path = next;
  Reload(path);
}

void ChangeDrive(std::string& path, char letter) {
  PickerSavedPath = path;
  path = DirPath(std::string(1, letter) + ":.\\");
  scr::ClrScr();
  FreePickerList();
  const int code = path.empty() ? dos::kInvalidDrive : LoadPickerList(path);
  if (code != dos::kFileNotFound && code != dos::kNoMoreFiles) {
    path = PickerSavedPath;
    FreePickerList();
    LoadPickerList(path);
  }
  ShowFirstPage();
  ClearRowsAfterShown();
  ShowDriveLetter(path);
}

void HandleCharacter(std::string& path, char typed) {
  const char c = (typed >= 'a' && typed <= 'z') ? static_cast<char>(typed - 'a' + 'A') : typed;
  if (c == key::kEnter) {
    EnterDirectory(path);
  } else if (c >= 'A' && c <= 'Z' && c != path[0]) {
    ChangeDrive(path, c);
  }
}

void HandleExtended(uint8_t scan) {
  if (PickerCurrent == nullptr) {
    return;
  }
  for (const PickerKey& k : kPickerKeys) {
    if (k.Scan == scan) {
      k.Run();
      return;
    }
  }
}

}  // namespace

bool PickDirectory(std::string& path) {
  if (!PushScreen()) {
    return false;
  }
  const scr::WindowRect saved = scr::GetWindow();
  HideCursor();
  path = DirPath(".\\");
  if (path.empty()) {
    path = CurDir;  // a working directory with no DOS form: start where the list is
  }
  DrawTemplate(NavigatorBox, true);
  ShowDriveLetter(path);
  LoadPickerList(path);
  ShowFirstPage();
  uint8_t last = 0;
  do {
    if (PickerCurrent != PickerDrawn) {
      PickerDrawn = PickerCurrent;
      PaintPickerBar(PickerRow, true);
    }
    last = static_cast<uint8_t>(scr::ReadKey());
    if (last != 0) {
      HandleCharacter(path, static_cast<char>(last));
    } else {
      last = static_cast<uint8_t>(scr::ReadKey());
      HandleExtended(last);
    }
  } while (last != key::kEsc);
  FreePickerList();
  ShowNormalCursor();
  scr::SetWindow(saved);
  PopScreen(true);
  return true;
}
