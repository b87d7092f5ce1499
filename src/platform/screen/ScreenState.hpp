// The state of the text services shared by the platform's screen modules
// (Screen.cpp, ScreenKeys.cpp, ScreenLife.cpp, Console.cpp). Owned and
// written by those modules only.
#pragma once

#include <cstdint>
#include <string_view>

#include "ScreenBackend.hpp"
#include "platform/Screen.hpp"

namespace scr {

struct ScreenState {
  WindowRect Win;                 // the current window
  int CurCol = 1;                 // cursor column, absolute from 1
  int CurRow = 1;                 // cursor row, absolute from 1
  uint16_t CursorShape = 0x0607;  // BIOS start << 8 | end
  bool FullScreen = false;        // between BeginFullScreen and EndFullScreen
  bool Suspended = false;         // a child program has the terminal
  Backend* Selected = nullptr;    // chosen before BeginFullScreen (nullptr: terminal)
  Backend* Active = nullptr;      // the backend in use while FullScreen
  bool HaveScan = false;          // ReadKey gave 0; the scan code comes next
  uint8_t PendingScan = 0;        // that scan code
  bool HavePeek = false;          // KeyPressed fetched a key not yet read
  DosKey Peeked;                  // that key
  uint8_t ShiftFlags = 0;         // BIOS keyboard flags of the last key read
  bool TypedChars = false;        // characters without a DOS code are delivered
  char32_t LastTyped = 0;         // the typed character of the last key read (0: none)
  bool BreakCheck = true;         // the Ctrl-Break flag (no effect on this platform)
  bool Mono = false;              // the backend has no colours
};

ScreenState& State();

// Full-screen text stream (Screen.cpp): one byte at the cursor.
void PutStreamChar(uint8_t c);

// Console phase (Console.cpp): the text stream before BeginFullScreen.
void ConsoleWrite(std::string_view text);
void ConsoleGotoXY();      // a positioned write begins
void ConsoleClrEol();      // a positioned write ends
void ConsoleFinishLine();  // erases a rewritten-in-place line before full screen
// A key from standard input while there is no full screen (a byte; Esc at
// the end of input); false when none came within timeoutMs (-1: for ever).
bool ConsoleKey(DosKey& key, int timeoutMs);

// The exit message (Console.cpp): the text-stream lines of the full screen
// since the last ClrScr or wait for a key, printed after the terminal is restored.
void LogChar(uint8_t c);
void LogBreak();  // the cursor was placed: the next text starts a new line
void LogClear();
void LogReplay();  // writes the kept lines to standard output and clears them

// Ends the program through dos::Halt (exit hooks run, the terminal is restored).
[[noreturn]] void EndProgram(int code);

// Shows the screen now when it differs from what was last shown (ScreenLife.cpp).
void ShowIfChanged();

}  // namespace scr
