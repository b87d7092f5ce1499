// F7: the whole entry list on the printer device, marked or not: a heading
// with the directory and the pattern, an empty line, then one line per entry
// in list order. Every failing step asks on the top row whether to go on; Y
// tries the step again, N ends the printing.
#pragma once

#include <string>
#include <string_view>

#include "core/Records.hpp"
#include "platform/Dos.hpp"

inline constexpr std::string_view kPrintingText = "Printing . . .";
inline constexpr std::string_view kAssignError = "Error while assigning printer.";
inline constexpr std::string_view kPrintError = "Error while printing.";

// Shows "Error <code>.  <text>  Continue(Y/N)?" with the bell on the top row
// and waits for Y or N (extended keys are ignored); N sets the abort flag.
// Then shows "Printing . . ." again. Nothing for code 0.
void ReportPrintError(int code, std::string_view text);
// Prints the list on the printer device. Each step (opening the device, the
// heading, the empty line, each entry's line) is tried again after a failure
// until it succeeds or the user answers N; the bytes of a step that were
// written before it failed are not written again, so every line reaches the
// printer whole and once. The device is closed on every way out; a printer
// command that fails at its end asks too, and Y prints the list again.
void PrintList();
// The printed line of an entry: name, size, date and time, 5 blanks apart.
// With names (the long-name view) the host name, as UTF-8, is the name field.
std::string PrintLine(const DirEntry& e, const dos::HostNames* names = nullptr);
