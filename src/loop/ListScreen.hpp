// The list screen: draws the main screen with the first page and runs the
// command loop until the user leaves.
#pragma once

#include <string_view>

// Draws the main screen and runs the command loop; returns when the user
// leaves with F10, capital D or Alt-F10, after freeing the lists and
// clearing the screen.
void RunListScreen();
// Shows a message box with text, waits for a key and ends the program.
[[noreturn]] void FinishWithMessage(std::string_view text);
