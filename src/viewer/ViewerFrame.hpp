// The viewer frame: the screen around the file browser (status line, the
// separator rows and the key line), the viewer's key bindings, the hooks
// through which the browser shows its state, its errors and its prompts, and
// the loop that ends the viewer or hands a print request on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/Toolkit.hpp"

class FileBrowser;

// The hooks share their names with the browser's hook types, so the frame
// lives in a namespace of its own. The frame's colours are ViewerColors
// (declared and defined with the toolkit).
namespace viewer {

// ---- State -------------------------------------------------------------------

// The file the viewer shows.
struct ViewedFileState {
  std::string ViewFileName;   // the name given to the viewer (shortened once shown)
  std::string ViewDirectory;  // directory part of that name, with its final "\"
  // In the long-name view: the directory part and the file's host name (UTF-8),
  // shown on the status line in place of the DOS name; "" in the DOS view.
  std::string ViewHostName;
};
extern ViewedFileState ViewedFile;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline std::string& ViewFileName = ViewedFile.ViewFileName;
inline std::string& ViewDirectory = ViewedFile.ViewDirectory;
inline std::string& ViewHostName = ViewedFile.ViewHostName;

inline constexpr int kStatusRow = 1;
inline constexpr int kStatusPair = 6;
inline constexpr int kSeparatorPair = 2;
inline constexpr int kKeyLinePair = 3;

inline constexpr std::string_view KeyLine =
    " F1-Help    F4-Search    F5-Search again   F6-Go to line    F7-Print   F10-Exit ";
static_assert(KeyLine.size() == 80);

// ---- Frame -------------------------------------------------------------------

// Runs the viewer on the named file: binds the keys, builds the frame,
// browses until F10 or a fatal error, and releases the browser. Ends the
// program with "Insufficient memory" when the browser cannot be created.
void RunViewer(std::string_view name);
// Opens the found file and browses it; true when browsing ended without error.
bool BrowseLoop(FileBrowser& browser, std::string_view fileName);

// ---- Hooks -------------------------------------------------------------------

void StatusHook(FileBrowser& browser);
void ErrorHook(uint8_t unitCode, uint16_t& errorCode, std::string_view message);
// Reads one line at row 1 starting from value; false when cancelled with Esc.
bool PromptHook(uint16_t helpIndex, std::string_view prompt, bool flagA, bool flagB,
                uint8_t maxLength, std::string& value);
// Alt-M: extends the block to the top line, or marks the top line alone.
void MarkTopLine(FileBrowser& browser);
// Alt-U: hides the block and forgets its line numbers.
void UnmarkBlock(FileBrowser& browser);
// Shows " message. Press any key..." on row 1 in the status colours and
// waits for a key, keeping the cursor where it was.
void ShowViewerMessage(std::string_view message);
void SetNormalCursor();  // the normal (visible) text cursor shape

// ---- Status line text ------------------------------------------------------

// What the status line shows.
struct StatusFacts {
  std::string_view Name;  // already shortened; "" leaves the name's field blank
  bool Working = false;   // "Working..."
  int64_t TopLine = 1;
  int ColumnOffset = 0;
  uint16_t LastCommand = 0;
  int64_t LastLine = 0;  // 0 while not known
};

std::string StatusTemplate();                      // the 80 blank-filled columns with labels
std::string ShortenedName(std::string_view name);  // "..." and the last 43 when over 46
void ShortenViewFileName();                        // ViewFileName := its ShortenedName
std::string StatusLine(const StatusFacts& facts);  // the 80 columns of row 1
// Where the name goes on the status line: its first column and the cells up
// to the Line group (or to "Working..."); 0 cells when a message covers it.
struct NameField {
  int Col = 0;
  int Cells = 0;
};
NameField StatusNameField(const StatusFacts& facts);
// The directory part of a DOS name: up to and with its last ":" or "\";
// empty when it has neither.
std::string ViewDirectoryOf(std::string_view name);

}  // namespace viewer
