// PC keyboard codes as the program reads them: a read yields a character, or
// 0 followed by one of these scan codes on the next read.
#pragma once

#include <cstdint>

namespace key {

inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;

// Extended keys (second byte after 0).
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kF2 = 60;
inline constexpr uint8_t kF3 = 61;
inline constexpr uint8_t kF4 = 62;
inline constexpr uint8_t kF5 = 63;
inline constexpr uint8_t kF6 = 64;
inline constexpr uint8_t kF7 = 65;
inline constexpr uint8_t kF8 = 66;
inline constexpr uint8_t kF9 = 67;
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kCenter = 76;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
inline constexpr uint8_t kShiftF1 = 84;  // Shift-F1..F10 are 84..93
inline constexpr uint8_t kCtrlF1 = 94;   // Ctrl-F1..F10 are 94..103
inline constexpr uint8_t kAltF1 = 104;   // Alt-F1..F10 are 104..113
inline constexpr uint8_t kAltF10 = 113;
inline constexpr uint8_t kCtrlLeft = 115;
inline constexpr uint8_t kCtrlRight = 116;
inline constexpr uint8_t kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPgDn = 118;
inline constexpr uint8_t kCtrlHome = 119;
inline constexpr uint8_t kAlt1 = 120;  // Alt-1..Alt-9 are 120..128, Alt-0 is 129
inline constexpr uint8_t kAlt0 = 129;
inline constexpr uint8_t kCtrlPgUp = 132;
inline constexpr uint8_t kCtrlUp = 141;
inline constexpr uint8_t kCtrlDown = 145;
inline constexpr uint8_t kCtrlIns = 146;
inline constexpr uint8_t kCtrlDel = 147;
// Not a BIOS code: a typed character that code page 437 lacks, given only to
// a field that asked for typed text (scr::TakeTypedChars); scr::TypedChar()
// is the character.
inline constexpr uint8_t kTypedChar = 255;

// Alt+letter scan codes follow the keyboard rows: Q..P 16..25, A..L 30..38,
// Z..M 44..50.
inline constexpr uint8_t kAltQ = 16;
inline constexpr uint8_t kAltA = 30;
inline constexpr uint8_t kAltZ = 44;

// Bit of the BIOS keyboard flags that tells Ctrl was held for the last key.
inline constexpr uint8_t kCtrlHeld = 0x04;

}  // namespace key
