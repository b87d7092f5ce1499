// The list written for another program instead of shown (--print, --print0).
#pragma once

// Writes the host path of every entry of the main list, in its order, to
// standard output: with --print one a line, a newline in a path written as
// "\n" and a backslash as "\\" so that every line is one entry; with
// --print0 each path as it is, ended by a NUL byte. Returns the exit code:
// 0 when a path was written, 1 when none was, 2 when standard output could
// not take them (with a message on standard error, none for a closed pipe).
[[nodiscard]] int WriteListPaths();
