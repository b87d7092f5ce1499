// The one-line input field of the prompts. It edits EditField in place on the
// screen and returns as soon as a key needs the caller: the caller calls it
// again until ExitKey is 13 (accepted) or F10 (ExitKind 1, ExitKey 68). The
// editor's state lives in Editor below and carries over between calls
// and between prompts (insert mode, arrow mode).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

// The line editor's field, its modes and the results of its last call.
struct LineEditorState {
  std::string EditField;          // the text edited; its length is the field width
  std::string EditOriginal;       // what Esc (and Backspace onto position 1) restores
  uint8_t EditPos = 1;            // cursor position from 1; may reach width + 1
  std::bitset<256> AllowedChars;  // characters of code 28 and above that may be typed
  bool InsertMode = false;        // insert (true) or overwrite; false at start-up
  bool ArrowsLeaveField = true;   // Left/Right leave the field; true at start-up
  std::string EditError;          // error of the last rejected key; rings the bell once
  uint8_t ExitKind = 0;           // 0 ordinary key, 1 function key, 2 leaving key, 3 Ctrl char
  uint8_t ExitKey = 0;            // the key (character or scan code) that ended the call
};
extern LineEditorState Editor;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline std::string& EditField = Editor.EditField;
inline std::string& EditOriginal = Editor.EditOriginal;
inline uint8_t& EditPos = Editor.EditPos;
inline std::bitset<256>& AllowedChars = Editor.AllowedChars;
inline bool& InsertMode = Editor.InsertMode;
inline bool& ArrowsLeaveField = Editor.ArrowsLeaveField;
inline std::string& EditError = Editor.EditError;
inline uint8_t& ExitKind = Editor.ExitKind;
inline uint8_t& ExitKey = Editor.ExitKey;

inline constexpr uint8_t kExitOrdinary = 0;
inline constexpr uint8_t kExitFunction = 1;
inline constexpr uint8_t kExitLeave = 2;
inline constexpr uint8_t kExitControl = 3;

// Sets the editor's start-up state (insert off, arrows leave, no error).
void InitLineEditor();
// Whether plain Left and Right leave the field (false: they move in it and
// Ctrl with them leaves).
void SetArrowsLeaveField(bool leave);
// EditOriginal := EditField: the text just accepted is what Esc restores.
void KeepEditedText();
// A new field: EditField and EditOriginal := text (its length is the
// field's width), the cursor on its first character, allowed the characters
// of code 28 and above that may be typed.
void BeginEdit(const std::string& text, const std::bitset<256>& allowed);
// Edits EditField at (x, y) of the current window in colours fg + 16 * bg
// until a key ends the call; the results are ExitKind, ExitKey, EditField and
// EditPos. Cannot fail: rejected keys only ring the bell.
void LineEditor(uint8_t x, uint8_t y, bool autoAccept, bool showCursor, bool clearOnFirstKey,
                uint8_t foreground, uint8_t background);
// Allowed-character set holding every character of the text.
std::bitset<256> CharSet(std::string_view chars);
