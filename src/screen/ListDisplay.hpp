// The list page on the main screen: an 18-row window of entry lines over the
// EntryList globals, the bar painted straight into video memory, the two
// scroll marks, the status panel, and the movement keys. Moving the bar only
// rewrites attribute bytes; a one-line scroll moves the window's lines with
// InsLine / DelLine and draws one new line, so no key costs work in
// proportion to the list's length.
#pragma once

#include <cstdint>
#include <string>

#include "core/List.hpp"

class PagedList;

// The ListWindow: screen columns 2-61, rows 5-22; list row r is screen row r + 4.
inline constexpr int kListLeft = 2;
inline constexpr int kListRight = 61;
inline constexpr int kListTop = 5;
inline constexpr int kListBottom = 22;
inline constexpr int kPageSize = 18;

inline constexpr uint8_t kListAttr = 0x03;  // entry lines and values
inline constexpr uint8_t kBarAttr = 0x70;   // the cursor bar, columns 3-61
inline constexpr uint8_t kMarkChar = 0x10;  // shown before a marked entry's name

// Text-cursor shapes (BIOS start and end scan lines).
struct CursorShapeRecord {
  uint8_t CurrentStart = 6;    // start line of the visible cursor now in use
  uint8_t End = 7;             // end line of the visible cursor
  uint8_t Hidden = 0x20;       // start and end value that switches the cursor off
  uint8_t InsertStart = 3;     // block cursor of insert mode
  uint8_t UnderlineStart = 6;  // underline cursor
};

// The list page's own state: the cursor shapes in use and the last search text.
struct ListPageState {
  CursorShapeRecord CursorShapes;  // the adapter's cursor shapes, the one in use
  // The last search text (40 characters), reset to blanks by RefreshListScreen.
  std::string SearchText = std::string(40, ' ');
  // The long-name view's last search text, as UTF-8; reset with SearchText.
  std::string HostSearchText;
};
extern ListPageState ListPage;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline CursorShapeRecord& CursorShapes = ListPage.CursorShapes;
inline std::string& SearchText = ListPage.SearchText;
inline std::string& HostSearchText = ListPage.HostSearchText;

// The search text typed in the DOS view, kept upper-cased; the long-name
// view's text becomes its UTF-8 form without the trailing blanks.
void SetSearchText(const std::string& typed);
// The search text typed in the long-name view (UTF-8); SearchText is kept.
void SetHostSearchText(const std::string& typed);

// Fills CursorShapes for a colour or a monochrome adapter (equipment word).
void InitCursorShapes();
void SetCursorShape(uint8_t start, uint8_t end);  // BIOS video service 01h
void HideCursor();                                // SetCursorShape(Hidden, Hidden)
void ShowNormalCursor();                          // SetCursorShape(CurrentStart, End)
// Makes the block cursor (insert) or the underline the one in use, and shows it.
void ShowEditCursor(bool insert);

void SetListWindow();  // the text window becomes the ListWindow
// Clears list row `row` (1-18) and writes the entry's fields in the current
// attribute; the ListWindow must be the current window.
void DrawEntryLine(ListNode* entry, int row);
// Draws from PageTop down until row 18 or the list's end, setting PageBottom
// and LastRow; rows below LastRow are untouched. Leaves the attribute 0x03.
void DrawPage();
// The column heading of the name on row 3: "Filename Ext" in the DOS view,
// "Name" (from the names' first column) in the long-name view.
void DrawListHeading();
void ClearRowsFrom(int row);          // clears list rows row..18; nothing when row > 18
void HighlightRow(int row);           // bar attribute on columns 3-61, then the scroll marks
void UnhighlightRow(int row);         // list attribute on columns 3-61, then the scroll marks
void DrawScrollMarks();               // up mark on row 5, down mark on row 22, column 1
void AlignPageToBottom();             // PageTop up to 17 entries before PageBottom
void PlaceCursorOnRow(uint8_t& row);  // ListCurrent on that row of the page, or its last
void ShowFileCount();                 // "nnnnnnnn Files" on row 22; window and attribute kept
void ShowSortOrder();                 // "Ascending" / "Desending" on row 9; then SetListWindow
// Writes the status panel, hides the cursor, puts ListCurrent on ListHead (or
// on ReturnName's entry with FindOnReturn), makes it PageTop, blanks
// SearchText and draws the page. The caller clears the rows below LastRow,
// sets the bar row to 1 and forgets the painted bar.
void RefreshListScreen();

// The main list's page (the EntryList members) with the bar on cursorRow.
PagedList MainPage(uint8_t& cursorRow);

// The movement keys. Each takes the bar's row and updates ListCurrent, the
// page globals and the row; the caller paints the bar again when ListCurrent
// changed. They return true when the page was redrawn.
bool MoveUp(uint8_t& cursorRow);
bool MoveDown(uint8_t& cursorRow);
bool MovePageUp(uint8_t& cursorRow);
bool MovePageDown(uint8_t& cursorRow);
bool MoveHome(uint8_t& cursorRow);
bool MoveEnd(uint8_t& cursorRow);
bool MoveFirst(uint8_t& cursorRow);  // Ctrl-Home
bool MoveLast(uint8_t& cursorRow);   // Ctrl-End
// Dispatches a movement scan code (Home, Up, PgUp, End, Down, PgDn, Ctrl-End,
// Ctrl-Home); returns false when the code is not a movement key.
bool HandleMovementKey(uint8_t scanCode, uint8_t& cursorRow);
