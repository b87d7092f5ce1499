// The one-line input field of the prompts. It edits EditField in place on the
// screen and returns as soon as a key needs the caller: the caller calls it
// again until ExitKey is 13 (accepted) or F10 (ExitKind 1, ExitKey 68). The
// editor's state lives in the globals below and carries over between calls
// and between prompts (insert mode, arrow mode).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

extern std::string EditField;          // the text edited; its length is the field width
extern std::string EditOriginal;       // what Esc (and Backspace onto position 1) restores
extern uint8_t EditPos;                // cursor position from 1; may reach width + 1
extern std::bitset<256> AllowedChars;  // characters of code 28 and above that may be typed
extern bool InsertMode;                // insert (true) or overwrite; false at start-up
extern bool ArrowsLeaveField;          // Left/Right leave the field; true at start-up
extern std::string EditError;          // error of the last rejected key; rings the bell once
extern uint8_t ExitKind;               // 0 ordinary key, 1 function key, 2 leaving key, 3 Ctrl char
extern uint8_t ExitKey;                // the key (character or scan code) that ended the call

inline constexpr uint8_t kExitOrdinary = 0;
inline constexpr uint8_t kExitFunction = 1;
inline constexpr uint8_t kExitLeave = 2;
inline constexpr uint8_t kExitControl = 3;

// Sets the editor's start-up state (insert off, arrows leave, no error).
void InitLineEditor();
// Edits EditField at (x, y) of the current window in colours fg + 16 * bg
// until a key ends the call; the results are ExitKind, ExitKey, EditField and
// EditPos. Cannot fail: rejected keys only ring the bell.
void LineEditor(uint8_t x, uint8_t y, bool autoAccept, bool showCursor, bool clearOnFirstKey,
                uint8_t foreground, uint8_t background);
// Allowed-character set holding every character of the text.
std::bitset<256> CharSet(std::string_view chars);
