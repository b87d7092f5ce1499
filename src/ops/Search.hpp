// Shift-F1: searching the list forward from the bar for a text that occurs in
// an entry's displayed line (name, size, date, time). The last text is kept
// in SearchText (ListDisplay.hpp) and offered again by the next prompt.
#pragma once

#include <cstdint>
#include <string>

#include "core/Records.hpp"
#include "platform/Dos.hpp"

// The text an entry is searched in: its fields, each after four blanks.
// With names (the long-name view) the entry's shown name takes the place of
// its Name field.
std::string SearchLine(const DirEntry& e, const dos::HostNames* names = nullptr);
// Asks for the search text in the search box and, when accepted with Enter,
// runs FindNext; F10 leaves everything as it was.
void SearchPrompt(uint8_t& cursorRow);
// Moves the bar to the next entry after it whose search line holds
// SearchText (trailing blanks dropped); reports "<text> Not Found!" on the
// top row when the list ends first. Never wraps around.
void FindNext(uint8_t& cursorRow);
