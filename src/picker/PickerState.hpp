// The picker's own state and its list page, shared by the key loop
// (Picker.cpp) and the list's loading and drawing (PickerList.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "core/List.hpp"
#include "screen/PagedList.hpp"

// The list window inside the frame: screen columns 34-47, rows 5-22.
inline constexpr int kPickerLeft = 34;
inline constexpr int kPickerRight = 47;
inline constexpr int kPickerTop = 5;
inline constexpr int kPickerBottom = 22;
inline constexpr int kPickerRows = 18;

// The picker's state, one while its box is open.
struct PickerState {
  ListNode* PickerHead = nullptr;     // the picker's list: directory entries only
  ListNode* PickerTail = nullptr;     // its last entry
  ListNode* PickerCurrent = nullptr;  // the entry under the bar
  ListNode* PickerTop = nullptr;      // first entry drawn on the page
  ListNode* PickerBottom = nullptr;   // last entry drawn on the page
  uint8_t PickerShown = 1;            // rows drawn on the page, 1 to 18
  uint8_t PickerRow = 1;              // window row of the bar, 1 to 18
  ListNode* PickerDrawn = nullptr;    // entry the bar was last painted on; nil forces a repaint
  std::string PickerSavedPath;        // the path in force before a drive change
  std::string PickerListPath;         // the directory the list holds (for its host names)
};
extern PickerState Picker;

// Fills the picker's list with the subdirectories of path (a full path
// ending in "\"), sorted by name, with "." and ".." where the directory has
// none; an unreadable directory still gets "." and "..". Returns the
// completion code of the directory read (18 or 2 when it was read whole).
int LoadPickerList(const std::string& path);
// The picker's list and page as a PagedList, the bar on PickerRow.
PagedList PickerPage();
