// The keyboard as the BIOS and the toolkit give it: a read yields a character,
// or 0 and then the scan code; a key word holds the scan code in its high
// byte; the keyboard flags hold the Ctrl-held bit of the key last read.
// Keys come from the active backend; KeyPressed keeps the key it saw until
// it is read. A typed character with no DOS code is dropped on the way in
// unless a field takes typed characters; it then reads as key::kTypedChar.
#include "Cp437.hpp"
#include "ScreenState.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"

namespace scr {

namespace {

// Scan codes of the US keyboard for the ASCII characters 0x20-0x7E.
constexpr uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};

// The scan code the BIOS puts beside a character in the key word.
uint8_t ScanOfChar(uint8_t ch, bool ctrl) {
  switch (ch) {
    case 8:
      return ctrl ? 0x23 : 0x0E;  // Ctrl-H, Backspace
    case 9:
      return ctrl ? 0x17 : 0x0F;  // Ctrl-I, Tab
    case 10:
      return 0x1C;  // Ctrl-Enter
    case 13:
      return ctrl ? 0x32 : 0x1C;  // Ctrl-M, Enter
    case 27:
      return ctrl ? 0x1A : 0x01;  // Ctrl-[, Esc
    case 28:
      return 0x2B;
    case 29:
      return 0x1B;
    case 30:
      return 0x07;
    case 31:
      return 0x0C;
    case 127:
      return 0x0E;  // Ctrl-Backspace
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) {
    return kAsciiScan['a' + ch - 1 - 0x20];
  }
  if (ch >= 0x20 && ch < 0x7F) {
    return kAsciiScan[ch - 0x20];
  }
  return 0;  // characters typed outside the keyboard's own set
}

// KeyPressed calls that found nothing in a row; many mean the program is
// polling for a key, so the poll then waits a little instead of spinning.
int idlePolls = 0;
constexpr int kBusyPolls = 1000;

bool FetchAny(DosKey& key, int timeoutMs) {
  ScreenState& s = State();
  if (s.FullScreen && !s.Suspended) {
    // A wait shows the screen; a poll during work shows it at the Tick pace.
    if (timeoutMs < 0) {
      ShowIfChanged();
    } else {
      Tick();
    }
    return s.Active->NextKey(key, timeoutMs);
  }
  if (s.Selected != nullptr) {
    return s.Selected->NextKey(key, timeoutMs);
  }
  return ConsoleKey(key, timeoutMs);
}

bool IsTypedOnly(const DosKey& key) {
  return key.Ch == 0 && (key.Scan == 0 || key.Scan == key::kTypedChar);
}

// A key for the program: one with no DOS code is taken as none, unless
// typed characters are wanted.
bool Fetch(DosKey& key, int timeoutMs) {
  if (!FetchAny(key, timeoutMs)) {
    return false;
  }
  if (!IsTypedOnly(key)) {
    return true;
  }
  if (!State().TypedChars || key.Typed == 0) {
    return false;
  }
  key.Scan = key::kTypedChar;
  return true;
}

// The next key, waiting for it.
DosKey Take() {
  ScreenState& s = State();
  idlePolls = 0;
  if (s.HavePeek) {
    s.HavePeek = false;
    return s.Peeked;
  }
  // Waiting for the user: what the screen shows now has been seen, so an end
  // during the wait (a signal) prints none of it after the restore, as an
  // orderly end prints none.
  LogClear();
  DosKey key;
  while (!Fetch(key, -1)) {
  }
  return key;
}

void NoteRead(const DosKey& key) {
  State().ShiftFlags = key.Ctrl ? key::kCtrlHeld : 0;
  State().LastTyped = key.Typed;
  LogClear();
}

}  // namespace

bool KeyPressed() {
  ScreenState& s = State();
  if (s.HaveScan || s.HavePeek) {
    return true;
  }
  if (Fetch(s.Peeked, idlePolls > kBusyPolls ? 1 : 0)) {
    s.HavePeek = true;
    idlePolls = 0;
    return true;
  }
  ++idlePolls;
  return false;
}

bool EscapeWaiting() {
  ScreenState& s = State();
  if (s.HaveScan || !KeyPressed() || s.Peeked.Ch != key::kEsc) {
    return false;
  }
  s.HavePeek = false;
  NoteRead(s.Peeked);
  return true;
}

void WaitForKey() {
  ScreenState& s = State();
  if (s.HaveScan || s.HavePeek) {
    return;
  }
  s.Peeked = Take();
  s.HavePeek = true;
}

char ReadKey() {
  ScreenState& s = State();
  if (s.HaveScan) {
    s.HaveScan = false;
    return static_cast<char>(s.PendingScan);
  }
  const DosKey key = Take();
  NoteRead(key);
  if (key.Ch == 0) {
    s.HaveScan = true;
    s.PendingScan = key.Scan;
  }
  return static_cast<char>(key.Ch);
}

uint16_t ReadKeyWord() {
  ScreenState& s = State();
  if (s.HaveScan) {
    s.HaveScan = false;
    return static_cast<uint16_t>(s.PendingScan << 8);
  }
  const DosKey key = Take();
  NoteRead(key);
  if (key.Ch == 0) {
    return static_cast<uint16_t>(key.Scan << 8);
  }
  return static_cast<uint16_t>(ScanOfChar(key.Ch, key.Ctrl) << 8 | key.Ch);
}

uint8_t KeyboardFlags() {
  return State().ShiftFlags;
}

void TakeTypedChars(bool on) {
  ScreenState& s = State();
  s.TypedChars = on;
  if (on) {
    return;
  }
  if (s.HavePeek && IsTypedOnly(s.Peeked)) {
    s.HavePeek = false;
  }
  if (s.HaveScan && s.PendingScan == key::kTypedChar) {
    s.HaveScan = false;
  }
}

std::string TypedChar() {
  std::string out;
  if (State().LastTyped != 0) {
    cp437::AppendUtf8(out, State().LastTyped);
  }
  return out;
}

void SetBreakCheck(bool on) {
  State().BreakCheck = on;
}

}  // namespace scr
