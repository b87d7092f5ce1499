// The small text-mode toolkit the viewer is built on: colour sets with the
// colour-or-mono choice, windows that save and put back the screen beneath
// them (optionally framed, with headers on the frame), the command processor
// that turns keys into command codes through a stored key table, the
// one-line input box, and the command window with its pending error code.
//
// Windows draw straight into scr::VideoMemory. Every buffer a window keeps
// (the copy of the screen beneath it) comes from the arena, so a window that
// cannot have its memory is simply not created.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// ---- Colours ---------------------------------------------------------------

// One colour role: the attribute on a colour adapter and on a monochrome one.
struct ColorPair {
  uint8_t Color = 0x07;
  uint8_t Mono = 0x07;
};

inline constexpr int kColorPairs = 31;

// The colour roles a window and everything it opens take their attributes from.
struct ColorSet {
  ColorPair Pair[kColorPairs];
};

// The viewer's colour set (browser window, help window, prompt box).
extern const ColorSet ViewerColors;

// The attribute of pair n (0..30) for the adapter in use; pair 0 when n is out of range.
uint8_t PairAttr(const ColorSet& set, int n);

// ---- Errors ------------------------------------------------------------------

// Error classes are code div 10000: class 0 is fatal (stays pending), classes
// 1 to 3 are warnings (shown, then cleared).
inline constexpr bool IsWarning(uint16_t code) {
  return code >= 10000 && code < 40000;
}

// Shows one error: the window's unit code, the code (may be changed), the message.
using ErrorRoutine = std::function<void(uint8_t unit, uint16_t& code, std::string_view message)>;

// ---- Windows -----------------------------------------------------------------

// Window option bits.
inline constexpr uint16_t kWinFramed = 0x0001;  // a frame just outside the rectangle
inline constexpr uint16_t kWinCommand =
    0x0008;  // a command window (recorded, no effect on drawing)

// Frame characters (code page 437).
struct FrameChars {
  uint8_t TopLeft = 218, TopRight = 191, BottomLeft = 192, BottomRight = 217;
  uint8_t Horizontal = 196, Vertical = 179;
};

enum class HeaderEdge : uint8_t { Top, Bottom };

// A rectangle of the screen (inner area, 1-based, inclusive) with a colour set.
class TextWindow {
 public:
  TextWindow() = default;
  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;
  virtual ~TextWindow();

  // Sets up the window; false (and nothing kept) when the rectangle, with its
  // frame, does not fit the screen or the memory for the screen beneath is missing.
  [[nodiscard]] bool Init(int left, int top, int right, int bottom, const ColorSet* colors,
                          uint16_t options);
  // Erases the window when shown and frees its memory; the object can be Init-ed again.
  virtual void Release();
  // Saves the screen beneath, draws frame and headers, clears the inside in
  // pair TextPair and calls DrawContents. Does nothing when already shown.
  virtual void Draw();
  // Draws the inside; the plain window only clears it.
  virtual void DrawContents();
  // Puts the saved screen back. Does nothing when not shown.
  virtual void Erase();

  void SetFrame(const FrameChars& chars, int framePair);
  // A header centred on the top or bottom frame line, in pair n (framed windows only).
  void SetHeader(HeaderEdge edge, std::string_view text, int pair);

  // Writes text at a row and column inside the window (from 1), clipped at its right edge.
  void WriteAt(int row, int col, std::string_view text, int pair) const;
  void WriteCentered(int row, std::string_view text, int pair) const;
  void ClearInside(int pair) const;

  uint8_t Attr(int pair) const;  // the attribute of a pair of this window's colour set
  bool IsShown() const { return Shown; }
  bool IsCurrent() const;  // the window drawn last and not yet erased
  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }

  int Left = 1, Top = 1, Right = 80, Bottom = 25;  // inner area, absolute, from 1
  uint8_t TextPair = 0;                            // window text colour pair
  uint16_t Options = 0;                            // kWin* bits
  const ColorSet* Colors = nullptr;

 private:
  void DrawFrame() const;
  int OuterLeft() const;
  int OuterTop() const;
  int OuterRight() const;
  int OuterBottom() const;

  FrameChars Frame;
  uint8_t FramePair = 0;
  std::string Headers[2];
  uint8_t HeaderPairs[2] = {0, 0};
  uint8_t* Beneath = nullptr;  // arena copy of the covered cells
  std::size_t BeneathSize = 0;
  std::string BeneathChars;  // the characters of those cells (scr::SaveCharsIn)
  bool Shown = false;
  TextWindow* Below = nullptr;  // the window that was current before this one was drawn
};

// ---- Key tables and the command processor ------------------------------------

// Key words: an ASCII key is its code (0x00cc); an extended key is its scan
// code in the high byte (0xss00); Ctrl-Break is 0.
inline constexpr uint16_t ExtendedKey(uint8_t scan) {
  return static_cast<uint16_t>(scan << 8);
}

inline constexpr int KeyTableCapacity = 260;

// Turns the second key of a sequence into the form it is stored in: upper-cased,
// and 41h-5Fh made the matching control code (so Ctrl-K B, b and Ctrl-B are one).
uint16_t NormalizeSecondKey(uint16_t key);

class CommandWindow;
using HelpRoutine = std::function<void(uint8_t unit, CommandWindow* caller, uint16_t helpIndex)>;

// Turns keys into command codes through a key table: entries of a length
// byte n, n - 1 key bytes (a key is one byte when ASCII, else 0 and the scan
// code; two keys when the first is a prefix) and one command byte; a zero
// length ends the table.
class CommandProcessor {
 public:
  CommandProcessor(uint8_t* table, int capacity) : Table(table), Capacity(capacity) {}

  // Binds one key: a bound key gets the new command (command 0 also makes its
  // key bytes FFh so it never matches again); an unbound key goes into the
  // first entry with command 0 and exactly its length, else is appended when
  // 2 more bytes than its keys remain free. False when the key is only the
  // start of a longer sequence or there is no room.
  [[nodiscard]] bool AddBinding(uint16_t key, uint8_t command);
  // The command bound to one key (second = none) or a two-key sequence; 0 when none.
  uint8_t Lookup(uint16_t first, uint16_t second = 0xFFFF) const;
  // True when some bound sequence starts with this key and is longer.
  bool IsPrefix(uint16_t key) const;
  // Waits for keys (a prefix key waits for its second key) and returns the
  // command; 0 when the keys are not bound. lastKey gets the key word that
  // decided (the second key of a sequence, normalised).
  uint8_t GetCommand(uint16_t& lastKey) const;
  // Bytes of the table in use, with the end mark.
  int UsedBytes() const;

  HelpRoutine Help;  // called for the help command; none by default

 private:
  uint8_t* Table;
  int Capacity;
};

// Reads one key as the command tables spell it: a character alone, or
// ExtendedKey(scan) for an extended key (unlike scr::ReadKeyWord, which gives
// the BIOS word with the scan code beside a character).
uint16_t ReadCommandKey();

// ---- One-line input box --------------------------------------------------------

// Input box option bits.
inline constexpr uint16_t kBoxUpperCase = 0x0001;  // typed letters become upper case
inline constexpr uint16_t kBoxReplaceFirst =
    0x0002;  // a first typed character replaces the start value

// A prompt and a one-line edit field on one screen row.
class InputBox {
 public:
  InputBox(const ColorSet* colors, uint16_t options) : Colors(colors), Options(options) {}

  // Shows prompt at (row, col) with a field of fieldWidth cells after it and
  // edits value (typing stops at maxLen characters; the text scrolls in the
  // field; a longer start value is kept whole). Enter
  // accepts (true, value edited); Esc cancels (false, value unchanged). The
  // row is left as drawn; the cursor shape and position are restored.
  [[nodiscard]] bool Run(int row, int col, std::string_view prompt, int fieldWidth, int maxLen,
                         std::string& value);

  const ColorSet* Colors;
  uint16_t Options;
  int PromptPair = 6;  // prompt text
  int FieldPair = 14;  // edit field
};

// ---- Command window --------------------------------------------------------------

// A window driven by a command processor, with an error routine and a
// pending error code.
class CommandWindow : public TextWindow {
 public:
  // Sets up the window with its processor and unit code; false as TextWindow::Init.
  [[nodiscard]] bool InitCommand(int left, int top, int right, int bottom, const ColorSet* colors,
                                 uint16_t options, CommandProcessor* processor, uint8_t unit);

  // Reports an error: the routine sees it unless code mod 10000 is 0; then
  // the code stays pending when fatal (class 0) and is cleared for a warning.
  void Error(uint16_t code, std::string_view message);
  // The pending error code, cleared by reading.
  [[nodiscard]] uint16_t TakeError();
  uint16_t PendingError() const { return ErrorCode; }

  // Waits for the next command from the processor; sets LastKey and LastCommand.
  virtual uint16_t GetNextCommand();
  // Calls the processor's help routine with the given help index.
  virtual void AskHelp(uint16_t helpIndex);
  // Runs commands until one of 200 or more (the plain window has none of its own).
  virtual void ProcessCommands();

  void SetErrorRoutine(ErrorRoutine routine) { OnError = std::move(routine); }

  uint16_t LastKey = 0;      // key word of the last command read
  uint16_t LastCommand = 0;  // last command code
  CommandProcessor* Processor = nullptr;
  uint8_t Unit = 0;  // unit code handed to the error and help routines

 protected:
  ErrorRoutine OnError;
  uint16_t ErrorCode = 0;  // pending error
};
