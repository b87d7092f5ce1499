// The viewer's help window.
#pragma once

#include <cstdint>

class CommandWindow;

// Shows the viewer's keys in a framed window until a key is pressed, then
// puts the screen back; says so on row 1 when the window cannot be made.
void HelpWindow(uint8_t unitCode, CommandWindow* caller, uint16_t helpIndex);
