// The file viewer opened from the list screen.
#pragma once

#include <string_view>

// Shows the file (a DOS path of up to 255 characters) until the user leaves
// with F10 or the file cannot be read; the caller restores its own screen.
void ViewFile(std::string_view name);
