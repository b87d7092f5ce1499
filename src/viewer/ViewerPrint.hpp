// Printing a whole file from the viewer (F7).
#pragma once

#include <string_view>

class FileBrowser;

// Where printing failed.
// Screen: the printer is the terminal the program draws on (nothing printed).
enum class PrintStage { None, OpenFile, ReadFile, OpenPrinter, WritePrinter, Screen };

struct PrintOutcome {
  int Error = 0;                        // DOS error number, 0 when all was printed
  PrintStage Stage = PrintStage::None;  // where it failed
};

// Prints the file named (a DOS path) as text on the printer device "prn",
// with a numbered header on every page of at most 58 lines and a form feed
// after each page, reading no more than the file held when printing began.
// A printer that is the program's terminal, or the file itself, is refused.
// Returns the first failure, or Stage None.
[[nodiscard]] PrintOutcome PrintTextFile(std::string_view name);

// What failed, as the error routine shows it.
const char* PrintStageMessage(PrintStage stage);

// F7 in the viewer: closes the browser's file, asks on row 1 for the printer
// to be ready (Space or Enter prints, Esc gives up), prints, reports a failure
// through the browser's error routine as a warning, and opens the file again
// with the same line at the top. Returns false when the file could not be
// opened again, so browsing must end.
[[nodiscard]] bool PrintWholeFile(FileBrowser& browser);
