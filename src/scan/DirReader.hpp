// The directory reader: one search pattern (a directory followed by a file
// pattern) into entry nodes, in the order the directory search returns
// them, with the subdirectories first when asked for.
#pragma once

#include <string>
#include <string_view>

#include "core/Records.hpp"
#include "platform/Dos.hpp"

inline constexpr const char* kNotEnoughMemory = "Not Enough Memory!";
inline constexpr const char* kNoFilesMatching = "No Files Matching Pattern ";

// The fixed texts of an entry.
ShortStr<8> BaseNamePart(std::string_view name);  // before the first ".", padded to 8
ShortStr<3> ExtPart(std::string_view name);       // after the first ".", padded to 3
// (SizeTextOf, DateTextOf and TimeTextOf are core/Records.hpp's.)
// The whole entry for a search record, unmarked.
void BuildEntry(const dos::SearchRec& rec, PackedEntry& out);

// Turns the pattern into a full path ending in a file pattern: "*.*" added
// after a final backslash, "\*.*" after the name of a directory. Leaves it
// empty when the path cannot be expanded (unknown drive, too long).
void NormalisePattern(std::string& pattern);

// Reads the pattern (normalised in place) into the list: subdirectories
// first when includeDirs, then the matching files; appends when append,
// otherwise starts a new list. The cursor ends on the head. Ends the program
// with "Not Enough Memory!" when a node is refused, and with "No Files
// Matching Pattern " when reportNoMatch and the list is empty.
void ReadDirectory(ListNode*& head, ListNode*& tail, ListNode*& cursor, std::string& pattern,
                   bool includeDirs, bool reportNoMatch, bool append);
// As ReadDirectory on a new list, adding every subdirectory found.
void ReadDirectoryFresh(ListNode*& head, ListNode*& tail, ListNode*& cursor, std::string& pattern,
                        bool includeDirs, bool reportNoMatch);
// Adds the subdirectory entries of the normalised pattern's directory, with
// "." and ".." made when the directory has none and is not a root; skips
// directories already listed when append.
// Returns the DOS error that ended the directory search: 18 or 2 when the
// directory was read to its end, another code when it could not be read.
[[nodiscard]] int ReadSubdirs(ListNode*& head, ListNode*& tail, const std::string& pattern,
                              bool append);

// Prints the message on a fresh line and ends the program with exit code 0
// (2 when the list goes to another program: the run failed).
[[noreturn]] void ReaderFatal(std::string_view message);
// Writes the text as the program's last line and ends with code; written
// over the list screen, it is printed again once the terminal is restored.
// When the list goes to another program (--print) the text goes to standard
// error and code 0, an end without the list, becomes 2.
[[noreturn]] void EndWithConsoleLine(std::string_view text, int code);
// Ends a run that has nothing to list with the message (on a fresh line
// first when freshLine) and code 0; when the list goes to another program,
// silently with code 1, as a search that found nothing.
[[noreturn]] void EndNothingListed(std::string_view message, bool freshLine);
