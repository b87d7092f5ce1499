// The interface between the text services of Screen.hpp and the device that
// shows VideoMemory and supplies keys: the real terminal or the headless
// backend of the tests. Only the platform's own modules use it.
#pragma once

#include <cstdint>
#include <string_view>

namespace scr {

struct CellChar;

// One key as the PC keyboard gives it: Ch != 0 is an ordinary character;
// Ch == 0 is an extended key whose scan code the next read yields. Ctrl is
// the Ctrl-held state that came with the key. Typed is the character the
// user typed (a Unicode code point, 0 for a key that is not one); a
// character that code page 437 lacks comes with Ch and Scan both 0, and the
// screen layer drops it unless a field asked for typed text.
struct DosKey {
  uint8_t Ch = 0;
  uint8_t Scan = 0;
  bool Ctrl = false;
  char32_t Typed = 0;
};

// What a backend shows besides the cells: the cursor position (absolute,
// from 1) and the BIOS cursor shape (start << 8 | end).
struct CursorView {
  int Col = 1;
  int Row = 1;
  uint16_t Shape = 0x0607;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Takes the display; false when there is none (nothing is changed then).
  virtual bool Begin() = 0;
  // Gives the display back as it was; called once per successful Begin.
  virtual void End() = 0;
  // Restores the display with async-signal-safe calls only (a fatal signal).
  virtual void EmergencyRestore() = 0;
  // Shows the cells of video (kScreenBytes bytes) and the cursor; draws only
  // what changed since the last call. chars, when not nullptr, is what each
  // cell shows instead of its byte (kCols * kRows records, CharKind::None
  // for a byte; see CellChars.hpp).
  virtual void Show(const uint8_t* video, const CellChar* chars, const CursorView& cursor) = 0;
  // Shows this frame (copied now) in delayMs unless Show comes first: the
  // screen changed during long work and the last show is too recent.
  virtual void ShowLater(const uint8_t* /*video*/, const CellChar* /*chars*/,
                         const CursorView& /*cursor*/, int /*delayMs*/) {}
  // Waits up to timeoutMs (-1: for ever) for a key; true with the key when one
  // came. The screen has been shown by the caller before a wait.
  virtual bool NextKey(DosKey& key, int timeoutMs) = 0;
  virtual void Beep() = 0;
  virtual bool HasColours() const = 0;
  // Leaves the display for a child program, and takes it again afterwards
  // (the next Show draws everything). carry (CP437, may be empty) is the text
  // of the cursor's line, shown as the child's first line so that what the
  // program wrote there stays in view above the child's output.
  virtual void Suspend(std::string_view carry) = 0;
  virtual void Resume() = 0;
};

// The backend the next BeginFullScreen takes (nullptr: the terminal).
void SelectBackend(Backend* backend);

// The user asked for no colour (NO_COLOR set and not empty, the no-color.org
// convention): the terminal then shows the screen as a monochrome adapter
// does, and the machine reports one.
bool NoColourWanted();

}  // namespace scr
