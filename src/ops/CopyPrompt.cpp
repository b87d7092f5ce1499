// The destination prompt of F6: the message box widened to the whole screen
// width, the destination in a 64-cell field, a check that an edited
// destination is an existing directory, and the question.
#include <string>

#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "ops/Copy.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "screen/LineEditor.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/Prompt.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"

namespace {

constexpr int kFieldWidth = 64;
constexpr int kFieldRow = 14;
constexpr int kFieldCol = 16;
constexpr uint8_t kTextAttr = 0x0F;
constexpr uint8_t kKeyAttr = 0x0E;
constexpr uint8_t kFieldAttr = 0x70;

void CopyCell(int row, int from, int to) {
  uint8_t* base = scr::VideoMemory + (row - 1) * scr::kCols * 2;
  base[(to - 1) * 2] = base[(from - 1) * 2];
  base[(to - 1) * 2 + 1] = base[(from - 1) * 2 + 1];
}

// Stretches the drawn message box (columns 15-66) over columns 1-80.
void WidenBox() {
  for (int row = 11; row <= 15; ++row) {
    for (int col = 15; col <= 29; ++col) {
      CopyCell(row, col, col - 14);
    }
    CopyCell(row, 66, 80);
    for (int col = 51; col <= 64; ++col) {
      CopyCell(row, col, col + 15);
    }
  }
}

// True when the two DOS directories are one directory on the host.
bool SameDirectory(const std::string& a, const std::string& b) {
  if (a == b) {
    return true;
  }
  uint64_t devA = 0, inoA = 0, devB = 0, inoB = 0;
  const bool same = dos::DirIdentity(a, devA, inoA) && dos::DirIdentity(b, devB, inoB) &&
                    devA == devB && inoA == inoB;
  (void)dos::DosError();
  return same;
}

// What the user typed as the destination, as a DOS path: a typed host path
// ("/srv/backup/", "/srv/Long Name/") is read through the host names as the
// command line reads one, and stands for its DOS form; "" when it names no
// place there.
std::string TypedDestination() {
  const std::string typed = TrimTrailingBlanks(EditField);
  if (typed.empty() || typed[0] != '/') {
    return typed;
  }
  return dos::DosFormOfHostPath(typed);
}

}  // namespace

void Copier::CheckEdited() {
  const std::string typed = TrimTrailingBlanks(EditField);
  const std::string wanted = TypedDestination();
  if (wanted.empty() || !IsDirectory(wanted)) {
    scr::WriteAt(EditField, kFieldRow, kFieldCol, kFieldAttr);
    ShowErrorLine(kInvalidDirectory);
    return;
  }
  KeepEditedText();
  CopyDest = wanted;
  if (!CopyDest.empty() && CopyDest.back() == ':') {
    CopyDest = FullPath(CopyDest + ".");  // a bare drive: that drive's current directory
  }
  if (CopyDest.empty() || CopyDest.back() != '\\') {
    CopyDest += '\\';
  }
  if (CopyDest != typed) {
    // What will be used: "A:" as "A:\", a host path as its DOS form.
    scr::WriteAt(Pad(CopyDest.substr(0, kFieldWidth), kFieldWidth, false, ' '), kFieldRow,
                 kFieldCol, kTextAttr);
  }
}

bool Copier::CopyPrompt() {
  DrawTemplate(MessageBox, true);
  WidenBox();
  scr::WriteAt(kCopyExitText, 15, 65, kKeyAttr);
  // The label is written through the current attribute, which the field's
  // last redraw takes once editing ends.
  scr::TextAttr = kTextAttr;
  scr::GotoXY(3, kFieldRow);
  scr::WriteText(kDestinationText);
  // A destination wider than the field is shown cut; left unedited, the
  // whole of it stays the destination.
  StartPrompt(Pad(CopyDest.substr(0, kFieldWidth), kFieldWidth, false, ' '), CharRange(0, 128));
  for (;;) {
    if (RunPrompt(kFieldCol, kFieldRow) == PromptEnd::kF10) {
      HideCursor();
      return false;
    }
    if (EditField != EditOriginal) {
      CheckEdited();
    }
    if (EditField == EditOriginal) {
      break;
    }
  }
  HideCursor();
  if (SameDirectory(CopyDest, CurDir)) {
    return false;
  }
  scr::TextAttr = kTextAttr;
  scr::GotoXY(3, 12);
  scr::WriteText("\a");
  scr::WriteText(kCopyQuestion);
  return ReadOneOf("YN") == 'Y';
}
