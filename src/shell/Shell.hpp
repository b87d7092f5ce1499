// The shell command: Ctrl-D runs the command interpreter with the program
// swapped out (SwapEngine.hpp) and comes back to the screen, cursor and
// current directory as they were. It shows no error itself; it hands back
// the text for the caller's error line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Runs program with arguments (an empty program: the command interpreter,
// interactively) under a free swap name swap.0 .. swap.999 in the current
// directory. errorText is empty when all went well, else the text to show.
// When the directory that was current cannot be made current again the
// program ends, with its DOS error as exit code.
void ShellToDos(std::string_view program, std::string_view arguments, std::string& errorText);
// The status routine of the run: on code 1, the swap line on row 25.
void ShowSwapStatus(int code, uint64_t kilobytes);

// The next swap number after number: 0-9, then 00-99, then 000-999; "" after 999.
std::string NextSwapNumber(std::string_view number);
