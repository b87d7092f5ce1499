// The program's main body: start-up, the scan, the list screen, the end.
#pragma once

// Runs the whole program and returns its exit code.
int AgeListMain(int argc, char** argv);

// The start-up up to the filtered list (no list screen): -1 when the list is
// ready in the EntryList, otherwise the exit code after the console lines.
[[nodiscard]] int StartUp(int argc, char** argv);
