// The directory picker: a small box in which the user walks the directory
// tree (Enter goes into the directory under the bar, ".." goes up, a drive
// letter switches drives) and leaves with Esc; the directory listed at that
// moment is the result. It shows directories only and writes nothing to
// disk. Its list of DirEntry nodes exists only while the box is open.
#pragma once

#include <cstdint>
#include <string>

#include "core/List.hpp"

extern ListNode* PickerHead;  // the picker's list: directory entries only
extern ListNode* PickerTail;
extern ListNode* PickerCurrent;      // the entry under the bar
extern ListNode* PickerTop;          // first entry drawn on the page
extern ListNode* PickerBottom;       // last entry drawn on the page
extern uint8_t PickerShown;          // rows drawn on the page, 1 to 18
extern uint8_t PickerRow;            // window row of the bar, 1 to 18
extern ListNode* PickerDrawn;        // entry the bar was last painted on; nil forces a repaint
extern std::string PickerSavedPath;  // the path in force before a drive change

// The list window inside the frame: screen columns 34-47, rows 5-22.
inline constexpr int kPickerLeft = 34;
inline constexpr int kPickerRight = 47;
inline constexpr int kPickerTop = 5;
inline constexpr int kPickerBottom = 22;
inline constexpr int kPickerRows = 18;

// Lets the user pick a directory; path is set to the directory listed when
// Esc was pressed, a full DOS path ending in "\". Its value on entry is not
// read. The screen, window and cursor come back as they were (the cursor in
// its normal shape). False, with nothing shown or changed, when the screen
// could not be saved (PushScreen has reported it).
[[nodiscard]] bool PickDirectory(std::string& path);
// Fills the picker's list with the subdirectories of path (a full path
// ending in "\"), sorted by name, with "." and ".." where the directory has
// none; an unreadable directory still gets "." and "..". Returns the
// completion code of the directory read (18 or 2 when it was read whole).
int LoadPickerList(const std::string& path);
// Draws up to 18 entries from PickerTop, setting PickerBottom and PickerShown.
void DrawPickerPage();
// Paints the bar (on) or the list colour (off) on one window row, then the
// two scroll marks.
void PaintPickerBar(uint8_t row, bool on);
