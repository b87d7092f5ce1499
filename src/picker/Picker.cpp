// PickDirectory: the picker's key loop. Characters enter the directory under
// the bar (Enter) or switch drives (a letter); extended keys move the bar as
// on the list screen, scrolling by one line at the page's edges and by 17
// entries a page. The bar is painted again only when the entry under it
// changed.
#include "picker/Picker.hpp"

#include "core/Entries.hpp"
#include "core/Records.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "picker/PickerState.hpp"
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

void FreePickerList() {
  FreeEntryList(Picker.PickerHead, Picker.PickerTail);
  Picker.PickerCurrent = Picker.PickerTop = Picker.PickerBottom = Picker.PickerDrawn = nullptr;
}

// Shows the first page of the list just loaded, the rows below it cleared
// when clear is set.
void ShowFirstPage(bool clear) {
  Picker.PickerTop = Picker.PickerHead;
  Picker.PickerRow = 1;
  Picker.PickerDrawn = nullptr;
  PagedList page = PickerPage();
  page.DrawPage();
  if (clear) {
    page.ClearRowsFrom(Picker.PickerShown + 1);
  }
}

// The path of the directory under the bar, below path; "" when it would be
// too long to handle.
std::string EnteredPath(const std::string& path) {
  return DirPath(path + DosFileName(Picker.PickerCurrent->As<PackedEntry>()));
}

void Reload(const std::string& path) {
  scr::ClrScr();
  FreePickerList();
  LoadPickerList(path);
  ShowFirstPage(true);
}

void EnterDirectory(std::string& path) {
  if (Picker.PickerCurrent == nullptr) {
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
  Picker.PickerSavedPath = path;
  path = DirPath(std::string(1, letter) + ":.\\");
  scr::ClrScr();
  FreePickerList();
  const int code = path.empty() ? dos::kInvalidDrive : LoadPickerList(path);
  if (code != dos::kFileNotFound && code != dos::kNoMoreFiles) {
    path = Picker.PickerSavedPath;
    FreePickerList();
    LoadPickerList(path);
  }
  ShowFirstPage(true);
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
  if (Picker.PickerCurrent == nullptr) {
    return;
  }
  bool redrawn = false;
  (void)PickerPage().MoveByKey(scan, redrawn);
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
  ShowFirstPage(false);
  uint8_t last = 0;
  do {
    if (Picker.PickerCurrent != Picker.PickerDrawn) {
      Picker.PickerDrawn = Picker.PickerCurrent;
      PickerPage().PaintBar(Picker.PickerRow, true);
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
