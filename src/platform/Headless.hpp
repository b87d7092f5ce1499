// The headless backend of the tests: keys come from a queue, the screen is
// read back from VideoMemory. Selected before BeginFullScreen; from then on
// the program runs exactly as on the terminal and never knows the difference.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace scr {

// Makes the headless backend serve the screen and the keyboard (also in the
// console phase, for keys). mono: report a terminal without colours.
void UseHeadless(bool mono = false);

// Queues an ordinary key (ch != 0) or an extended key (0, then scan).
void PushKey(uint8_t ch, bool ctrl = false);
void PushExtendedKey(uint8_t scan, bool ctrl = false);
// Queues a character typed on a UTF-8 terminal: its CP437 code when it has
// one, else a key with no DOS code (see scr::TakeTypedChars); both carry the
// character for scr::TypedChar.
void PushTypedChar(char32_t cp);
void ClearKeys();
int QueuedKeys();

// Called when the program waits for a key and the queue is empty (also when
// it polls KeyPressed in a loop for long). The hook normally ends the
// process; if it returns with the queue still empty the process ends with
// exit code 125 and a line on standard error.
void SetKeyWaitHook(std::function<void()> hook);
// Called when the full screen ends (EndFullScreen, an exit hook, exit), with
// VideoMemory as it was last drawn, before the exit message is printed.
void SetScreenEndHook(std::function<void()> hook);

// One screen row (1-25) as UTF-8 text, 80 cells: a cell's character (see
// CellText), a wide one once for its two cells.
std::string ScreenRow(int row);
// The whole screen: 25 rows, each followed by '\n'.
std::string ScreenText();
// Attribute byte at a row and column (from 1).
uint8_t AttrAt(int row, int col);
// Times the program rang the bell in full screen.
int BeepCount();
// Times the screen was shown (each key wait shows it).
int ShowCount();

}  // namespace scr
