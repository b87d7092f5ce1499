// The line editor. One call writes the field in its colours, then reads keys
// until one needs the caller (ExitKey not 0) and writes the field again in the
// caller's attribute. The field's length W never changes: insertion pushes
// the last character out, deletion pulls a blank in. Rejected keys set
// EditError, which rings the bell once at the start of the next pass. The
// field is written clipped at the window's right edge, never wrapping.
#include "screen/LineEditor.hpp"

#include <algorithm>
#include <string_view>

#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"

LineEditorState Editor;

namespace {

// The place of the field in the current call.
struct Field {
  int X;  // column of the first character, in the window
  int Y;  // row, in the window
  bool AutoAccept;
  bool ClearOnFirstKey;
};

int Width() {
  return static_cast<int>(EditField.size());
}

// Absolute screen column of field position pos.
int ColumnOf(const Field& f, int pos) {
  return scr::GetWindow().Left + f.X + pos - 2;
}

// Writes the field from position `from` to its end, in the current attribute.
void WriteFrom(const Field& f, int from) {
  const scr::WindowRect w = scr::GetWindow();
  const int col = ColumnOf(f, from);
  const int room = w.Right - col + 1;
  if (from > Width() || room <= 0) {
    return;
  }
  const std::size_t n = static_cast<std::size_t>(std::min(Width() - from + 1, room));
  scr::WriteAt(std::string_view(EditField).substr(static_cast<std::size_t>(from - 1), n),
               w.Top + f.Y - 1, col, scr::TextAttr);
}

// Writes the one character at position pos.
void WriteOne(const Field& f, int pos) {
  const scr::WindowRect w = scr::GetWindow();
  const int col = ColumnOf(f, pos);
  if (col <= w.Right) {
    scr::WriteAt(std::string_view(EditField).substr(static_cast<std::size_t>(pos - 1), 1),
                 w.Top + f.Y - 1, col, scr::TextAttr);
  }
}

// EditOriginal, kept to the field's width.
void RestoreOriginal(const Field& f) {
  const std::size_t width = EditField.size();
  EditField = EditOriginal;
  EditField.resize(width, ' ');
  WriteFrom(f, 1);
}

// Removes the character at pos (1-based) and pulls a blank in at the end.
void DeleteAt(int pos) {
  EditField.erase(static_cast<std::size_t>(pos - 1), 1);
  EditField.push_back(' ');
}

void Blank(int from) {
  for (int i = from; i <= Width(); ++i) {
    EditField[static_cast<std::size_t>(i - 1)] = ' ';
  }
}

enum class Action { Function, ClearAll, ClearToEnd, Leave, Arrow, CtrlArrow, Insert, Delete };

struct ScanRange {
  uint8_t Lo, Hi;
  Action Act;
};

constexpr ScanRange kScanActions[] = {
    {15, 15, Action::Function},   {16, 25, Action::Function},    {30, 38, Action::Function},
    {44, 50, Action::Function},   {59, 62, Action::Function},    {65, 68, Action::Function},
    {84, 113, Action::Function},  {120, 131, Action::Function},  {63, 63, Action::ClearAll},
    {64, 64, Action::ClearToEnd}, {71, 73, Action::Leave},       {79, 81, Action::Leave},
    {117, 119, Action::Leave},    {132, 132, Action::Leave},     {75, 75, Action::Arrow},
    {77, 77, Action::Arrow},      {115, 116, Action::CtrlArrow}, {82, 82, Action::Insert},
    {83, 83, Action::Delete},
};

// Left (back) or Right (forward) inside the field.
void Step(uint8_t scan) {
  const bool back = scan == key::kLeft || scan == key::kCtrlLeft;
  if (back && EditPos > 1) {
    --EditPos;
  } else if (!back && EditPos < Width()) {
    ++EditPos;
  }
}

void ToggleInsert() {
  InsertMode = !InsertMode;
  ShowEditCursor(InsertMode);
}

void HandleExtended(const Field& f, uint8_t scan) {
  const ScanRange* hit =
      std::find_if(std::begin(kScanActions), std::end(kScanActions),
                   [scan](const ScanRange& r) { return scan >= r.Lo && scan <= r.Hi; });
  if (hit == std::end(kScanActions)) {
    EditError = "Invalid Function Key.";
    ExitKey = 0;
    return;
  }
  switch (hit->Act) {
    case Action::Function:
      ExitKind = kExitFunction;
      break;
    case Action::ClearAll:
      Blank(1);
      EditPos = 1;
      break;
    case Action::ClearToEnd:
      Blank(EditPos);
      break;
    case Action::Leave:
      ExitKind = kExitLeave;
      break;
    case Action::Arrow:
    case Action::CtrlArrow:
      if (ArrowsLeaveField == (hit->Act == Action::Arrow)) {
        ExitKind = kExitLeave;
      } else {
        Step(scan);
        ExitKey = 0;
      }
      break;
    case Action::Insert:
      ToggleInsert();
      ExitKey = 0;
      break;
    case Action::Delete:
      if (EditPos <= Width()) {
        DeleteAt(EditPos);
        WriteFrom(f, EditPos);
      }
      ExitKey = 0;
      break;
  }
}

void Backspace(const Field& f) {
  if (Width() == 0) {
    return;
  }
  if (EditPos == 1) {
    DeleteAt(1);
    WriteFrom(f, 1);
    return;
  }
  --EditPos;
  if (EditPos == 1) {
    RestoreOriginal(f);
    return;
  }
  DeleteAt(EditPos);
  WriteFrom(f, EditPos);
}

void HandleControl(const Field& f, uint8_t ch) {
  if ((scr::KeyboardFlags() & key::kCtrlHeld) != 0) {
    ExitKind = kExitControl;
    if (ch == 6) {
      ArrowsLeaveField = !ArrowsLeaveField;
    }
    return;
  }
  switch (ch) {
    case key::kBackspace:
      Backspace(f);
      break;
    case key::kTab:
      EditPos = static_cast<uint8_t>(std::max(1, EditPos + 5 < Width() ? EditPos + 5 : Width()));
      break;
    case key::kEnter:
      ExitKind = kExitLeave;
      break;
    case key::kEsc:
      RestoreOriginal(f);
      EditPos = 1;
      break;
    default:
      break;
  }
}

void HandleChar(const Field& f, uint8_t ch) {
  if (!AllowedChars.test(ch)) {
    EditError = "Invalid Character.";
    return;
  }
  if (EditPos == 1 && f.ClearOnFirstKey) {
    Blank(1);
    WriteFrom(f, 1);
  }
  if (EditPos > Width()) {
    EditError = "Line too long.";
    return;
  }
  const auto at = static_cast<std::size_t>(EditPos - 1);
  if (InsertMode) {
    EditField.pop_back();
    EditField.insert(at, 1, static_cast<char>(ch));
    WriteFrom(f, EditPos);
  } else {
    EditField[at] = static_cast<char>(ch);
    WriteOne(f, EditPos);
  }
  ++EditPos;
  if (EditPos > Width() && f.AutoAccept) {
    ExitKind = kExitLeave;
    ExitKey = key::kEnter;
  }
}

}  // namespace

void InitLineEditor() {
  InsertMode = false;
  ArrowsLeaveField = true;
  EditError.clear();
}

void SetArrowsLeaveField(bool leave) {
  ArrowsLeaveField = leave;
}

void KeepEditedText() {
  EditOriginal = EditField;
}

void BeginEdit(const std::string& text, const std::bitset<256>& allowed) {
  EditField = text;
  EditOriginal = text;
  EditPos = 1;
  AllowedChars = allowed;
}

std::bitset<256> CharSet(std::string_view chars) {
  std::bitset<256> set;
  for (char c : chars) {
    set.set(static_cast<uint8_t>(c));
  }
  return set;
}

void LineEditor(uint8_t x, uint8_t y, bool autoAccept, bool showCursor, bool clearOnFirstKey,
                uint8_t foreground, uint8_t background) {
  if (showCursor) {
    SetCursorShape(CursorShapes.CurrentStart, CursorShapes.End);
  } else {
    HideCursor();
  }
  const Field f{x, y, autoAccept, clearOnFirstKey};
  const uint8_t callerAttr = scr::TextAttr;
  scr::TextAttr = static_cast<uint8_t>(foreground + 16 * background);
  WriteFrom(f, 1);
  ExitKind = kExitOrdinary;
  do {
    if (!EditError.empty()) {
      scr::Beep();
      EditError.clear();
    }
    if (ColumnOf(f, EditPos) > scr::kCols) {
      --EditPos;
    }
    scr::GotoAbs(ColumnOf(f, EditPos), scr::GetWindow().Top + f.Y - 1);
    auto k = static_cast<uint8_t>(scr::ReadKey());
    const bool extended = k == 0;
    if (extended) {
      k = static_cast<uint8_t>(scr::ReadKey());
    }
    ExitKey = k;
    if (extended) {
      HandleExtended(f, k);
    } else if (k < 28) {
      HandleControl(f, k);
    } else {
      HandleChar(f, k);
    }
  } while (ExitKey == 0);
  scr::TextAttr = callerAttr;
  WriteFrom(f, 1);
}
