// The command loop's own state and the commands it handles itself. Private
// to the loop library: the rest of the program sees only ListScreen.hpp.
#pragma once

#include <cstdint>

#include "core/List.hpp"

// The loop's state, passed to every command.
struct LoopState {
  uint8_t KeyByte = 0;                  // last byte read: a character or a scan code
  uint8_t CursorRow = 1;                // list-window row (1-18) holding the bar
  ListNode* LastHighlighted = nullptr;  // entry the bar was last painted on
};

inline constexpr uint8_t kEndByte = 68;  // F10's scan code, also a typed "D"

// Reads and dispatches keys until a command leaves KeyByte at 68.
void CommandLoop();
