// What the user does to the entries of the list: marking, taking entries out
// of the list (the disk is not touched) and erasing files. Every operation
// keeps the page, the bar row and the file count consistent. The list screen
// never shows an empty list, so an operation that takes the last entry
// reports it and the caller ends the program with the matching message.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/List.hpp"
#include "core/Records.hpp"

// How an operation left the list.
enum class ListEnd : uint8_t {
  kKept,        // entries remain
  kAllRemoved,  // Ctrl-A or F4 took the last entry out
  kAllDeleted,  // F5 erased the last entry
};

inline constexpr std::string_view kRemoveQuestion = "Remove Files From List? (Y/N)";
inline constexpr std::string_view kDeleteQuestion = "Delete Files? (Y/N)";
inline constexpr std::string_view kNothingToRemove = "Nothing to Remove!";
inline constexpr std::string_view kAllRemovedText = "All Files Removed!  Program is Complete!";
inline constexpr std::string_view kAllDeletedText = "All Files Deleted!  Program is Complete!";

// The closing message for a list that became empty; empty for kKept.
std::string_view EndMessage(ListEnd end);

// True when no entry of the list is marked.
bool NoneMarked();

// Space: toggles the mark of ListCurrent on cursorRow and repaints that line
// with the bar; a directory only rings the bell.
void ToggleMark(uint8_t cursorRow);
// F3: inverts the mark of every entry, directories included.
void ToggleAllMarks();
// Ctrl-U: clears every mark.
void UnmarkAll();

// Ctrl-A: takes ListCurrent out of the list, scrolling only the rows below
// the bar; kAllRemoved when it was the only entry (nothing is changed then).
[[nodiscard]] ListEnd RemoveEntry(uint8_t& cursorRow);
// F4: after "Remove Files From List? (Y/N)" answered Y, takes every marked
// file out of the list; "Nothing to Remove!" when nothing is marked.
[[nodiscard]] ListEnd RemoveMarked(uint8_t& cursorRow);
// F5: after "Delete Files? (Y/N)" answered Y, erases every marked file, or
// every file of the list when none is marked. A file that cannot be erased
// stays listed; an erased one also leaves the directory cache.
[[nodiscard]] ListEnd DeleteFiles(uint8_t& cursorRow);

// What the visitor of WalkChosenFiles asks for the entry it was given.
enum class WalkStep : uint8_t {
  kNext,     // keep the entry and go on with the next one
  kTakeOut,  // take the entry out of the list (TakeOutOfList) and go on
  kStop,     // keep the entry and end the walk
};
// How WalkChosenFiles ended.
enum class WalkEnd : uint8_t {
  kDone,     // every chosen file was visited
  kStopped,  // the visitor asked to stop
  kEmptied,  // the last entry left the list; the caller ends the program
};
// The files an operation acts on: each marked file of the list, or every
// file when none is marked, from ListHead on; directories never. Calls visit
// for each, in list order, and does what it answers; entries taken out move
// ListCurrent and PageTop as TakeOutOfList does, and the page is left for the
// caller to redraw (RepaintAfterRemoval).
[[nodiscard]] WalkEnd WalkChosenFiles(const std::function<WalkStep(ListNode*)>& visit);

// Shows the question in the message box and waits for Y or N; true for Y.
// Every other key, both bytes of an extended key included, is ignored.
[[nodiscard]] bool AskYesNo(std::string_view question);
// Takes entry (the walking cursor) out of the list, moving ListCurrent and
// PageTop off it first; entry is left on the next node, or on the new tail.
void TakeOutOfList(ListNode*& entry);
// Redraws the page from PageTop after entries left the list and finds the
// bar's row again.
void RepaintAfterRemoval(uint8_t& cursorRow);
