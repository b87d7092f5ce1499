// The commands of the list screen's key tables. Each takes the loop's state;
// the ones that repaint the page forget the painted bar, the ones that read
// keys of their own reset KeyByte.
#pragma once

#include <string>

#include "core/Records.hpp"
#include "loop/CommandLoop.hpp"

// ListCommands.cpp: the bar, marking, removal, search and the two toggles.
void MoveCommand(LoopState& s);             // Home, Up, PgUp, End, Down, PgDn, Ctrl-End, Ctrl-Home
void ToggleMarkCommand(LoopState& s);       // Space
void ToggleAllCommand(LoopState& s);        // F3
void UnmarkAllCommand(LoopState& s);        // Ctrl-U
void RemoveEntryCommand(LoopState& s);      // Ctrl-A; ends the program on the last entry
void RemoveMarkedCommand(LoopState& s);     // F4
void DeleteFilesCommand(LoopState& s);      // F5
void CopyCommand(LoopState& s);             // F6: the picker, the prompt and the copy
void SearchCommand(LoopState& s);           // Shift-F1
void RenameCommand(LoopState& s);           // F2: the entry under the bar
void PrintListCommand(LoopState& s);        // F7: the whole list on the printer
void ToggleFindCommand(LoopState& s);       // Ctrl-F: FindOnReturn and a bell
void ToggleSortOrderCommand(LoopState& s);  // Ctrl-S: the direction of the next sort
void ToggleNamesCommand(LoopState& s);      // Ctrl-N: the DOS view or the long-name view

// OwnCommands.cpp: the commands the list screen holds itself.
void HelpCommand(LoopState& s);              // F1, until F10 or a capital D
void MemoryCommand(LoopState& s);            // Ctrl-M: the largest free block
void SortCommand(LoopState& s);              // F9, with its key prompt
void ShellCommand(LoopState& s);             // Ctrl-D: the command interpreter, then the list
void ExitAndChangeDirCommand(LoopState& s);  // Alt-F10

// OpenEntry.cpp: Enter, or Ctrl-M when Ctrl is held.
void EnterCommand(LoopState& s);
// The full DOS name of an entry in CurDir: base, and "." and the extension
// when it has one.
std::string EntryPath(const DirEntry& e);
