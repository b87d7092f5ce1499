// The PC text screen and keyboard as the program sees them: 80 x 25 cells
// of video memory (character byte, attribute byte), a current window and
// cursor, a current text attribute, and a keyboard that yields characters or
// 0 followed by a scan code. Everything here works on VideoMemory; a backend
// (the real terminal, or the headless one of the tests) shows it and
// supplies keys, and the program never knows which one it has.
//
// Before BeginFullScreen the text stream is the console: WriteText goes to
// standard output as plain lines (CP437 shown as UTF-8) and works with no
// terminal at all; the other operations only change VideoMemory. A
// positioned write there (GotoXY, then text up to ClrEol, a line end or the
// next GotoXY, as the start-up's "Searching ..." progress) is one line
// rewritten in place when standard output is a terminal, and is left out
// when it is not; the next plain text erases it.
//
// The exit message: while in full screen, the lines written through the
// text stream (WriteText/WriteLine) since the last ClrScr or the last wait
// for a key are kept (the last 25, blank ones before the first text dropped).
// When the full screen ends - EndFullScreen, or the program ending without
// it (dos::Halt and the fatal-signal hooks, exit) - the terminal is restored
// first and those lines are then printed to standard output, so a message
// written just before the end ("There are no Entries ...") stays readable.
// An orderly end clears the screen first and so prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scr {

inline constexpr int kCols = 80;
inline constexpr int kRows = 25;
inline constexpr int kScreenBytes = kCols * kRows * 2;

// The program's B800h: row r, column c (from 1) is at (r-1)*160 + (c-1)*2,
// character then attribute. Code may read and write it directly.
extern uint8_t VideoMemory[kScreenBytes];

// The attribute used by all text output and clearing (bits 0-3 foreground,
// 4-6 background, 7 blink).
extern uint8_t TextAttr;

// Window bounds from 1; saved and restored as one value.
struct WindowRect {
  uint8_t Left = 1, Top = 1, Right = kCols, Bottom = kRows;
};

// Sets the window; ignored unless it fits the screen. Cursor to its top-left.
void Window(int left, int top, int right, int bottom);
WindowRect GetWindow();
void SetWindow(WindowRect w);  // restores a saved window; the cursor is kept if inside

void GotoXY(int col, int row);   // relative to the window; ignored outside it
int WhereX();                    // cursor column relative to the window
int WhereY();                    // cursor row relative to the window
void GotoAbs(int col, int row);  // absolute screen position from 1
int AbsX();
int AbsY();

void ClrScr();   // window filled with blanks in TextAttr; cursor top-left
void ClrEol();   // from the cursor to the window's right edge; cursor unchanged
void InsLine();  // lines from the cursor's down move down one, the bottom one is lost
void DelLine();  // lines below the cursor move up one, a blank line at the bottom
// Scrolls a rectangle (absolute, from 1) up by lines (>0) or down (<0),
// filling with blanks in attr.
void ScrollRect(int left, int top, int right, int bottom, int lines, uint8_t attr);

void TextColor(int color);       // 0-15, 16-31 adds blink; background kept
void TextBackground(int color);  // 0-7; foreground kept

// The text stream: at the cursor in TextAttr, wrapping at the window's right
// edge, CR to its left edge, LF down (scrolling the window at its bottom), BS
// left but not past the edge, BEL beeps. On the console it goes to standard
// output instead.
void WriteText(std::string_view text);
void WriteLine(std::string_view text);  // WriteText(text) then CR LF
// From here on the console's text goes to standard error, as to a pipe
// (positioned writes left out, the bell kept): for a run whose standard
// output carries data for another program. The full screen is not used then.
void ConsoleToStandardError();
// A line for the program's standard output, as DOS writes to handle 1: when
// standard output is a terminal (or before the full screen) it is WriteLine;
// when it is redirected to a file or a pipe the line goes there at once, as
// a plain line, and the screen is left alone.
void WriteOutputLine(std::string_view text);
// Writes text at an absolute row and column (from 1) in attr, clipped at the
// screen's edge; the cursor does not move.
void WriteAt(std::string_view text, int row, int col, uint8_t attr);
void Beep();

bool IsMono();  // BIOS equipment bits say monochrome (terminal without colours)
uint8_t ColorOrMono(uint8_t color, uint8_t mono);
uint16_t EquipmentWord();  // bits 4-5 both set on monochrome

// BIOS int 10h function 01h: start and end scan line; start 20h hides it.
void SetCursorShape(uint8_t start, uint8_t end);
uint16_t GetCursorShape();  // start << 8 | end

// A key waits; nothing is taken. The screen is shown at the Tick pace. A long
// run of calls that find nothing (a loop waiting for a key) is taken as
// waiting: each call then waits up to 1 ms for a key instead of spinning.
bool KeyPressed();
void WaitForKey();  // waits until a key waits (showing the screen); nothing is taken
// For long work that Esc may stop: true, and the Esc taken, when the next
// key waiting is Esc; any other key stays waiting for its turn.
bool EscapeWaiting();
// Waits for a key, showing the screen first; an extended key gives 0, then
// its scan code on the next call. Before BeginFullScreen keys come from the
// headless queue when selected, else from standard input (Esc at its end).
char ReadKey();
uint16_t ReadKeyWord();       // waits; scan code high byte, character low byte
uint8_t KeyboardFlags();      // BIOS shift state; key::kCtrlHeld is the last key's Ctrl
void SetBreakCheck(bool on);  // Ctrl-Break never stops the program either way

// Typed text beyond the keyboard's code page. The keys above give a typed
// character as its code page 437 byte, and a character that CP437 lacks
// (日, ł, €) is dropped. A field that edits UTF-8 text turns TakeTypedChars
// on while it reads keys: such a character then arrives as the extended key
// key::kTypedChar (0, then that code). TypedChar() is the character of the
// key last read, as UTF-8 ("" when it was not a typed character): the one
// behind key::kTypedChar, and also that of a key that came as its DOS code.
// Turning it off drops a waiting key::kTypedChar, so no other code ever sees
// one. Only a terminal in a UTF-8 locale (and the headless queue) gives them.
void TakeTypedChars(bool on);
std::string TypedChar();

// Full-screen life cycle.
bool BeginFullScreen();  // takes the terminal (or the headless backend); false if none
// BeginFullScreen, or else one line on standard error and dos::Halt(1).
void RequireFullScreen();
void EndFullScreen();  // gives the terminal back as it was; safe to call twice
void Present();        // shows the screen now if it changed
// Called during long work (WriteText, WriteAt and ClrEol call it too): shows
// the screen if it changed and 40 ms passed since it was last shown; sooner,
// the terminal shows that frame by itself when the 40 ms are up, so text
// written just before silent work is seen.
void Tick();
// Leaves full screen for a child program and comes back redrawn from
// VideoMemory. While the child runs the terminal is as the program found it
// (normal screen, cooked mode, modifyOtherKeys off), and its first line is
// the text of the cursor's row up to the cursor, so what the program wrote
// there (a status line) stays in view above the child's output. Afterwards
// the program takes the terminal's foreground back if a shell with job
// control kept it, and reads the terminal's size anew.
void SuspendForChild();
void ResumeAfterChild();

// ---- Characters beside the bytes -------------------------------------------
//
// A cell can show a Unicode character instead of its CP437 byte: one code
// point, a base with its combining marks, or a wide (East Asian) character
// over two cells. WriteCharsAt puts text there; the cell's byte then holds a
// stand-in ('?'), and the character is shown only while the cell's byte and
// attribute are still the ones it was written with. So every byte-level
// write works as before: the scr:: calls above forget the characters of the
// cells they write, a direct write into VideoMemory that changes a byte or
// an attribute ends the character there too, and putting saved bytes back
// (a saved screen, a window's saved background) brings the characters back
// with them. A wide character shows only while both its cells are intact.
// Code that writes straight into VideoMemory where characters may be (a row
// of the list) calls ForgetChars for the cells first, since a direct write of
// the very stand-in byte and attribute cannot be told from no write.
//
// Text given here is never sent to the terminal raw: bytes that are not
// UTF-8, control characters, invisible formatting characters (direction
// overrides, zero-width ones), code points with no glyph and combining
// marks with no base all show as U+FFFD, one cell each. A character that
// CP437 has is written as that byte (no character record), so ASCII text
// costs what WriteAt costs.

// One shown character of a UTF-8 text: the bytes it takes and its cells.
struct Glyph {
  uint16_t Bytes = 1;     // at least 1
  uint8_t Cells = 1;      // 1, or 2 for a wide character
  bool Replaced = false;  // not a showable character: shown as U+FFFD
};
// The glyph of text starting at byte `at` (at < text.size()): a code point
// with the combining marks that follow it, or one replaced byte.
Glyph NextGlyph(std::string_view text, std::size_t at);
// Cells the text takes on screen.
int TextCells(std::string_view text);
// Writes text at an absolute row and column (from 1) in attr, in exactly
// `cells` cells (clipped at the screen's edge): the glyphs that fit, then
// blanks; a wide glyph that would cross the end is left out. Returns the
// cells the glyphs took. The cursor does not move.
int WriteCharsAt(std::string_view text, int row, int col, uint8_t attr, int cells);
// Sets the attribute of count cells from (row, col) (clipped at the row's
// end), as writing the attribute bytes does, keeping the characters there
// (a bar moved over a name).
void SetAttrs(int row, int col, int count, uint8_t attr);
// Cells from (row, col) on show their bytes again (the row's end bounds count).
void ForgetChars(int row, int col, int count);
// The UTF-8 glyph of a CP437 byte (a typed character's DOS code).
std::string GlyphOfByte(uint8_t byte);
// What a cell shows, as UTF-8: its character, or its byte's CP437 glyph; ""
// for the right half of a wide character.
std::string CellText(int row, int col);

// A rectangle's characters (absolute, from 1), for code that saves and puts
// back the bytes of part of the screen itself (a window's background): the
// copy is on the heap, and RestoreCharsIn makes the rectangle's cells hold
// exactly what they held when it was taken.
std::string SaveCharsIn(int left, int top, int right, int bottom);
void RestoreCharsIn(int left, int top, int right, int bottom, const std::string& saved);

// The saved screens: PushChars keeps a copy of every cell's character (on the
// heap, never in the arena), PopChars(discard) puts the newest copy back and,
// with discard, drops it. The bytes are the caller's to save and restore.
void PushChars();
void PopChars(bool discard);

// UTF-8 text of code page 437 bytes (typed text, as the keyboard gives it),
// each byte as the glyph it shows.
std::string Cp437ToUtf8(std::string_view bytes);

// Case folding for comparing shown names: the text with each UTF-8 letter in
// lower case (bytes that are not UTF-8 kept as they are).
std::string FoldCase(std::string_view text);

}  // namespace scr
