// The program's only event loop. Each pass paints the bar when the entry
// under it changed, reads one key (an extended key arrives as 0 and then its
// scan code) and runs the command the key's table names. The loop ends when
// the last byte handled is 68: F10's scan code, a typed capital "D", or the
// value Alt-F10 leaves. Commands that read further keys of their own reset
// the byte, so a 68 read inside them does not end the loop. Keys outside the
// tables do nothing.
#include "loop/CommandLoop.hpp"

#include <cstddef>
#include <iterator>

#include "core/EntryList.hpp"
#include "loop/LoopCommands.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "screen/ListDisplay.hpp"

namespace {

using Command = void (*)(LoopState&);

struct KeyBinding {
  uint8_t Code;  // character or scan code
  Command Run;
};

constexpr KeyBinding kOrdinaryKeys[] = {
    {1, RemoveEntryCommand},       // Ctrl-A
    {4, ShellCommand},             // Ctrl-D
    {6, ToggleFindCommand},        // Ctrl-F
    {13, EnterCommand},            // Enter, or Ctrl-M with Ctrl held
    {14, ToggleNamesCommand},      // Ctrl-N
    {19, ToggleSortOrderCommand},  // Ctrl-S
    {21, UnmarkAllCommand},        // Ctrl-U
    {32, ToggleMarkCommand},       // Space
};

constexpr KeyBinding kExtendedKeys[] = {
    {key::kF1, HelpCommand},        {key::kF2, RenameCommand},
    {key::kF3, ToggleAllCommand},   {key::kF4, RemoveMarkedCommand},
    {key::kF5, DeleteFilesCommand}, {key::kF6, CopyCommand},
    {key::kF7, PrintListCommand},   {key::kF9, SortCommand},
    {key::kHome, MoveCommand},      {key::kUp, MoveCommand},
    {key::kPgUp, MoveCommand},      {key::kEnd, MoveCommand},
    {key::kDown, MoveCommand},      {key::kPgDn, MoveCommand},
    {key::kShiftF1, SearchCommand}, {key::kAltF10, ExitAndChangeDirCommand},
    {key::kCtrlEnd, MoveCommand},   {key::kCtrlHome, MoveCommand},
};

template <std::size_t N>
void Dispatch(const KeyBinding (&table)[N], LoopState& s) {
  for (const KeyBinding& b : table) {
    if (b.Code == s.KeyByte) {
      b.Run(s);
      return;
    }
  }
}

}  // namespace

void CommandLoop() {
  LoopState s;
  do {
    if (ListCurrent != s.LastHighlighted) {
      s.LastHighlighted = ListCurrent;
      HighlightRow(s.CursorRow);
    }
    s.KeyByte = static_cast<uint8_t>(scr::ReadKey());
    if (s.KeyByte != 0) {
      Dispatch(kOrdinaryKeys, s);
    } else {
      s.KeyByte = static_cast<uint8_t>(scr::ReadKey());
      Dispatch(kExtendedKeys, s);
    }
  } while (s.KeyByte != kEndByte);
}
