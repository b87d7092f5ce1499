// The program's main body: start-up, the scan, the list screen, the end.
#pragma once

// Runs the whole program and returns its exit code.
int AgeListMain(int argc, char** argv);
