// FileBrowser: a command window that shows one disk file read-only, as text
// lines or as a hex dump, without holding the file. Bytes come from a cache
// of 4096-byte pages (least recently used replaced); long scans (counting
// lines, searching, going to a line, paging over long lines) stream whole
// 256 KiB reads through a buffer of their own and look at whole buffers at a
// time. Lines are never indexed: a line number always travels with a
// position, and positions are 64-bit, so files beyond 4 GiB work.
//
// A line ends at CR, at CR LF or at a lone LF (in the 7-bit mode 8Dh and 8Ah
// count as CR and LF). The position just after the last byte is a line of
// its own when a line end comes before it. A run of kLongLine bytes without
// CR or LF, aligned on a multiple of kLongLine, also ends a line there.
//
// A read error during a command abandons that command (the loop then ends
// with CmdFailed); the mechanism stays inside the viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Dos.hpp"
#include "viewer/LineWalker.hpp"
#include "viewer/PageCache.hpp"
#include "viewer/Toolkit.hpp"

namespace browser_scan {
struct ByteFilter;
}

// ---- Command codes -------------------------------------------------------------

inline constexpr uint16_t CmdNone = 0;
inline constexpr uint16_t CmdQuit = 4;
inline constexpr uint16_t CmdFailed = 5;
inline constexpr uint16_t CmdMouseLeft = 6;
inline constexpr uint16_t CmdFirstColumn = 8;
inline constexpr uint16_t CmdLineEnd = 9;
inline constexpr uint16_t CmdColumnLeft = 10;
inline constexpr uint16_t CmdColumnRight = 11;
inline constexpr uint16_t CmdLineUp = 12;
inline constexpr uint16_t CmdLineDown = 13;
inline constexpr uint16_t CmdTenLeft = 16;
inline constexpr uint16_t CmdTenRight = 17;
inline constexpr uint16_t CmdPageUp = 18;
inline constexpr uint16_t CmdPageDown = 19;
inline constexpr uint16_t CmdFileTop = 22;
inline constexpr uint16_t CmdFileEnd = 23;
inline constexpr uint16_t CmdHelp = 31;
inline constexpr uint16_t CmdSetMarker = 60;   // 60..69: marker 0..9
inline constexpr uint16_t CmdJumpMarker = 70;  // 70..79: marker 0..9
inline constexpr uint16_t CmdBlockBegin = 81;
inline constexpr uint16_t CmdBlockEnd = 82;
inline constexpr uint16_t CmdBlockEndBottom = 83;
inline constexpr uint16_t CmdBlockToggle = 84;
inline constexpr uint16_t CmdBlockWrite = 86;
inline constexpr uint16_t CmdJumpBlockBegin = 98;
inline constexpr uint16_t CmdJumpBlockEnd = 99;
inline constexpr uint16_t CmdGotoLine = 100;
inline constexpr uint16_t CmdSearch = 103;
inline constexpr uint16_t CmdSearchAgain = 105;
inline constexpr uint16_t CmdHexToggle = 106;
inline constexpr uint16_t CmdTabToggle = 107;
inline constexpr uint16_t CmdHighBitToggle = 111;
inline constexpr uint16_t CmdNewFile = 112;
inline constexpr uint16_t CmdBlockPrint = 118;
inline constexpr uint16_t CmdExitViewer = 200;  // 200 and above end processing
inline constexpr uint16_t CmdPrintFile = 201;

// ---- Key table -------------------------------------------------------------------

// The browser's key table (58 default entries, 219 of KeyTableCapacity bytes)
// and the command processor over it; the viewer frame changes bindings with
// BindBrowserKey before it creates the browser. The processor
// points at the table's own bytes, so the struct is made once and never copied.
struct KeyTableState {
  uint8_t BrowserKeys[KeyTableCapacity] = {};                        // the key table's bytes
  CommandProcessor BrowserProcessor{BrowserKeys, KeyTableCapacity};  // the processor over them
};
extern KeyTableState BrowserKeyTable;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline uint8_t (&BrowserKeys)[KeyTableCapacity] = BrowserKeyTable.BrowserKeys;
inline CommandProcessor& BrowserProcessor = BrowserKeyTable.BrowserProcessor;

// Puts the default content back into BrowserKeys (tests; the program never needs it).
void ResetBrowserKeys();
// Binds key to command in the browser's table, as CommandProcessor::AddBinding
// does (command 0 unbinds it); false when it could not.
[[nodiscard]] bool BindBrowserKey(uint16_t key, uint8_t command);
// The routine the browser's help command calls.
void SetBrowserHelp(HelpRoutine help);

// ---- Error codes and texts ---------------------------------------------------------

inline constexpr uint16_t kErrFileEmpty = 1000;
inline constexpr uint16_t kErrNotFound = 27100;
inline constexpr uint16_t kErrInvalidNumber = 27102;
inline constexpr uint16_t kErrWriteToScreen = 17101;
inline constexpr uint16_t kWarnBase = 10000;  // added to a DOS error for a warning

// Help indexes passed with the prompts.
inline constexpr uint16_t kHelpLineNumber = 39000;
inline constexpr uint16_t kHelpBlockFile = 39002;
inline constexpr uint16_t kHelpNewFile = 39004;
inline constexpr uint16_t kHelpSearch = 39010;

// ---- Records -----------------------------------------------------------------------

// Flag bits.
inline constexpr uint16_t kBrHex = 0x0001;
inline constexpr uint16_t kBrTabs = 0x0002;
inline constexpr uint16_t kBrSevenBit = 0x0004;
inline constexpr uint16_t kBrOpen = 0x0010;

// A file position with the number of the line (or hex row) starting there.
struct LinePos {
  int64_t Pos = 0;
  int64_t Line = 0;
};

// ---- Hooks ----------------------------------------------------------------------------

class FileBrowser;
// Called before every command to draw the status line.
using StatusHook = std::function<void(FileBrowser& browser)>;
// Reads one line of input; false when the user cancelled.
using PromptHook = std::function<bool(uint16_t helpIndex, std::string_view prompt, bool flagA,
                                      bool flagB, uint8_t maxLen, std::string& value)>;
// Reads a file name; false when cancelled.
using FileNamePromptHook =
    std::function<bool(uint16_t helpIndex, std::string_view prompt, bool flag1, bool flag2,
                       bool flag3, uint8_t maxLen, std::string& name)>;

// ---- The view -----------------------------------------------------------------------------

// What the browser shows and its commands move: the place in the file, the
// block and the markers, the display modes. A command stopped with Esc puts
// all of it back as it was.
struct BrowserView {
  int64_t TopLine = 0;        // number of the top line, from 1
  int64_t LastLine = 0;       // number of the last line; 0 while not known
  int64_t TopPos = 0;         // file offset of the top line (hex: top row)
  int64_t BottomPos = 0;      // file offset of the line on the bottom row
  int64_t MatchPos = -1;      // line start of the last search match; -1 none
  int64_t OtherLastLine = 0;  // last line of the display mode not in use
  int ColumnOffset = 0;       // horizontal scroll, 0..MaxColumnOffset
  bool BlockShown = false;
  LinePos BlockBegin, BlockEnd;  // 0 when unset
  LinePos Markers[10];           // Pos -1 when unset
  uint16_t Flags = kBrTabs;
  uint8_t Mask = 0xFF;  // 7Fh in the 7-bit mode
};

// ---- The browser -------------------------------------------------------------------------

// The browser is a command window showing a view. The frame, the printing
// and the status line read the place shown and the block through it (the
// frame also hides the block); the rest of the view is the browser's own.
class FileBrowser : public CommandWindow, private BrowserView, private WalkOwner {
  // The file's reading and its line walks, over the view's modes.
  LineWalker Walk{*this, *this};

 public:
  using BrowserView::BlockBegin;
  using BrowserView::BlockEnd;
  using BrowserView::BlockShown;
  using BrowserView::ColumnOffset;
  using BrowserView::LastLine;
  using BrowserView::TopLine;
  using BrowserView::TopPos;

  // Creates the browser window (unit code 9, the BrowserProcessor, option bit 3
  // added) with page buffers from at most bufferSize bytes of the arena;
  // nullptr when the window or at least two pages cannot be had. Deleting the
  // browser releases it.
  [[nodiscard]] static FileBrowser* Create(int left, int top, int right, int bottom,
                                           const ColorSet* colors, uint16_t options,
                                           std::size_t bufferSize);
  ~FileBrowser() override;

  // -- the window's operations it replaces --
  // Frees the page buffers and the table, closes the file, releases the window.
  void Release() override;
  // Draws every row of the window from the top position.
  void DrawContents() override;
  // Runs commands until CmdQuit, a code of 200 or more, or a fatal error (CmdFailed).
  void ProcessCommands() override;

  // -- its own operations --
  // Calls the file-name hook; true only when it returns true with a non-empty name.
  virtual bool ReadFileName(uint16_t helpIndex, std::string_view prompt, bool flag1, bool flag2,
                            bool flag3, uint8_t maxLen, std::string& name);
  // Calls the prompt hook; false when none is installed or the user cancelled.
  virtual bool ReadText(uint16_t helpIndex, std::string_view prompt, bool flagA, bool flagB,
                        uint8_t maxLen, std::string& text);
  // Calls the status hook when installed and the window is the current one.
  virtual void ShowStatus();
  // Called after each page read; does nothing.
  virtual void PageLoaded(const uint8_t* buffer, uint32_t count);
  // Draws the line or hex row at the scan cursor on screen row `row`.
  virtual void DrawLine(int row);
  // Copies the shown block to the printer port "LPT<n>" or to a named file.
  virtual void WriteBlock(bool toPrinter);

  // -- file --
  // Opens a DOS path; errors go to the error routine and stay pending
  // (the DOS error with "Unable to open file", 1000 "File is empty").
  void Open(std::string_view name);
  void Close();
  bool IsOpen() const { return (Flags & kBrOpen) != 0; }

  // -- hooks --
  void SetStatusHook(StatusHook hook) { OnStatus = std::move(hook); }
  void SetPromptHook(PromptHook hook) { OnPrompt = std::move(hook); }
  void SetFileNamePromptHook(FileNamePromptHook hook) { OnFileName = std::move(hook); }

  // -- commands --
  // Runs one command code as ProcessCommands does; false when a read error abandoned it.
  bool ExecuteCommand(uint16_t code);
  // Puts the line (hex: row) holding offset p at the top; the caller redraws.
  void GotoPosition(int64_t p);
  // Puts line n at the top (the last line when n is beyond it) and redraws.
  void GotoLine(int64_t n);
  // Sets block begin (after = false: the top line) or end (after = true: the
  // line after the top line), shows the block and redraws.
  void SetBlockMark(bool end);
  void SetTop(int64_t pos, int64_t line);
  // The number of the last line (hex: row), counting it when not yet known.
  int64_t CountLines();

  // -- scanning (the scan cursor) --
  void ResetScan();         // cursor to the top position (hex: its row start)
  uint8_t ReadByte();       // reads the byte at the cursor (0 beyond the end)
  void NextLine();          // cursor to the next line (row) start, at most last byte + 1
  void PrevLine();          // cursor to the previous line (row) start, not below 0
  int BytesPerRow() const;  // 16, or 8 for a narrow window on a small file
  // Hex digits of the offset column: 5 on 8-byte rows, else as many as the
  // last offset needs and at least 6. Past 8 digits the byte and character
  // columns move right by one column per further digit.
  int OffsetDigits() const;
  int RowWidth() const;  // 40 (8-byte rows) or 75, wider with a long offset
  bool HexMode() const { return (Flags & kBrHex) != 0; }

  // -- what the frame and the printing read --
  uint8_t WorkState = 0;  // 0, 1 or FFh: "Working..." while not 0
  std::string FileName;   // the name as opened (upper-cased DOS path)
  // The text display reads the file as UTF-8 (the long-name view): a valid
  // sequence, with the combining marks after it, is one character in one
  // column (two cells when wide); any other byte is one column showing its
  // code page 437 glyph. The columns of ColumnOffset, "Col" and the search's
  // place on its line count these characters. Hex display and the 7-bit
  // mode show bytes as ever.
  bool Utf8Text = false;
  bool DecodesUtf8() const { return Utf8Text && Mask == 0xFF && !HexMode(); }

  // Page cache state (read by tests).
  int PageCount() const { return Walk.PageCount(); }
  const PageSlot* Slots() const { return Walk.Slots(); }

  // For tests only: the state the browser keeps to itself, to set a case up
  // or look at what an operation left.
  struct TestAccess {
    BrowserView& View;
    ScanCursor& Scan;
    int64_t& LastByte;   // file size - 1
    int64_t& BytesRead;  // bytes read from the file since it was opened
    std::string& SearchText;
    std::string& DefaultExtension;
  };
  TestAccess ForTests() { return {*this, Scan, LastByte, BytesRead, SearchText, DefaultExtension}; }

 private:
  int64_t& LastByte = Walk.LastByte;  // file size - 1
  int64_t& BytesRead = Walk.BytesRead;
  ScanCursor& Scan = Walk.Scan;
  int MaxColumnOffset = 999;
  std::string DefaultExtension;  // added to names read by ReadFileName
  std::string SearchText;        // last text searched for (up to 30)

  FileBrowser() = default;
  void ClearFileState();

  // what the walker asks of the browser
  void ReadFailed(int code) override;
  void BeforeRead(bool stoppable) override;
  void AfterRead(const uint8_t* buffer, uint32_t count) override;
  void FileShrunk() override;
  using Span = LineWalker::Span;
  int64_t EndPoint();

  // the columns of a UTF-8 text line (FileBrowserColumns.cpp)
  struct TextUnit {
    int Bytes = 1;      // bytes it takes in the file
    int Cols = 1;       // columns it counts (a tab: up to its stop)
    int Cells = 1;      // cells each column takes: 1, or 2 for a wide character
    bool Char = false;  // shown as a character
    bool Tab = false;   // a tab taken to its stop (blanks)
    uint8_t Byte = 0;   // the first byte
    int64_t Col = 0;    // its first column, from 0
  };
  struct LineWalk {
    int64_t Pos = 0;  // the next unit's offset
    int64_t Cut = 0;  // the next multiple of kLongLine after the line's start
    int64_t Col = 0;  // the next unit's column, from 0
  };
  LineWalk StartWalk(int64_t lineStart) const;
  bool NextUnit(LineWalk& w, TextUnit& u, std::string* glyph);
  // Columns of the line starting at `from` up to the unit holding byte `last`
  // (or the line's end, or `limit` columns).
  struct ColumnSpan {
    int64_t StartCol = 0;  // column of the unit holding byte `first`
    int64_t EndCol = 0;    // column after the unit holding byte `last`
    int64_t FitFrom = 0;   // the least column from which [it, EndCol) fits `width` cells
  };
  ColumnSpan Utf8Columns(int64_t from, int64_t first, int64_t last, int64_t limit, int width);

  // stopping long work with Esc
  void CheckStop();
  // What a stopped command puts back: the place shown and what goes with it.
  struct ViewState {
    BrowserView View;
    int64_t TextTopBeforeHex;
  };
  ViewState SaveView() const;
  void RestoreView(const ViewState& v);

  // the command table (FileBrowserTable.cpp): runs the command of a code
  void Dispatch(uint16_t code);
  // commands (FileBrowserCommands.cpp, BrowserSearch.cpp, BrowserBlocks.cpp)
  void RunCommandLoop();
  void WalkToPosition(int64_t p);
  void AfterShrink(int64_t topBefore, int columnBefore);
  void WorkIndicator(bool forced);
  void BringUp();
  void HelpCommand();
  void LineUp();
  void LineDown();
  void PageDown();
  void PageUp();
  void FileTop();
  void FileEnd();
  void ScrollColumns(int delta);
  void FirstColumn();
  void ColumnLeft();
  void ColumnRight();
  void TenLeft();
  void TenRight();
  void LineEndCommand();
  void Utf8LineEnd();
  void TabToggle();
  void ToggleHighBit();
  void GotoLineCommand();
  std::size_t LineFieldWidth() const;
  void HexToggle();
  void SearchCommand();
  void SearchAgainCommand();
  void Search(bool fresh);
  int64_t FindPattern(std::string_view pat, int64_t start, bool countLines, int64_t& ends);
  int64_t FindInSpan(const uint8_t* p, int64_t avail, int64_t starts, int64_t pos,
                     std::string_view pat, const browser_scan::ByteFilter& first,
                     const browser_scan::ByteFilter& last);
  // The m = pat.size() bytes at p, their letters in lower case, are pat.
  bool FoldedAt(const uint8_t* p, std::string_view pat) const;
  void ShowMatch(int64_t at, int64_t line, int64_t length);
  void BlockBeginCommand();
  void BlockEndCommand();
  void BlockEndBottom();
  void BlockToggle();
  void JumpBlockBegin();
  void JumpBlockEnd();
  void SetMarker(int n);
  void JumpMarker(int n);
  void BlockWriteCommand();
  void BlockPrintCommand();
  bool CopyBlock(dos::File& out);
  void NewFileCommand();
  void DrawHexRow(char* text);
  void DrawTextRow(char* text);
  // A cell of the row that shows a character: its glyph's bytes in the row's text.
  struct CharCell {
    int Cell = 0, Cells = 1;
    std::size_t At = 0, Bytes = 0;
  };
  void DrawUtf8Row(char* text, std::string& glyphs, CharCell* chars, int& count);

  // The browser's own settings, read by its commands and its drawing only.
  uint8_t PrinterNumber = 1;                           // the block goes to "LPT<n>"
  uint8_t WindowWidth = 80;                            // the window's width as last drawn
  std::string SearchOptions;                           // "GU"
  int BlockPair = 15, MarkerPair = 16, MatchPair = 5;  // colour pairs of the block, markers, match

  int ErrorReturns = 0;           // armed error returns (nested)
  int64_t TextTopBeforeHex = -1;  // text top position when hex display began
  const uint8_t* Fold = nullptr;  // the search's upper-case table, set by each search
  bool FoldLetters = false;       // the search folds letters beyond ASCII (UTF-8 reading)
  int StopArmed = 0;              // Esc may stop the work of the command in progress
  int64_t LastStopCheck = 0;      // steady clock (ms) of the last look for Esc
  StatusHook OnStatus;
  PromptHook OnPrompt;
  FileNamePromptHook OnFileName;
};
