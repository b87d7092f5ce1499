// Small text and path helpers. Texts are byte strings of at most 255
// characters in code page 437; each function returns a new text.
#pragma once

#include <string>
#include <string_view>

std::string Pad(std::string_view s, int width, bool rightAlign, char fill);
std::string TrimTrailingBlanks(std::string_view s);  // drops trailing 0, 32, 255
std::string TrimLeftWhite(std::string_view s);       // drops leading 0, 9, 10, 13, 32, 255
std::string TrimRightWhite(std::string_view s);
std::string TrimWhite(std::string_view s);
std::string UpperCase(std::string_view s);  // a-z only
std::string TodayText();                    // MM-DD-YY
std::string RealText(double x, int width);  // rounded, right-aligned
std::string FullPath(std::string_view p);   // full upper-case path, ".." resolved; "" if refused
std::string JustName(std::string_view p);   // after the last ":" or "\"
bool IsDirectory(std::string_view p);       // an existing directory, no wildcards

// UTF-8 text (a host name) fitted to at most `cells` screen cells: whole
// when it fits, else its start, "…" and its end, the end given the larger
// share (where names differ: a date, a number, the extension).
std::string CutMiddle(std::string_view text, int cells);
// UTF-8 text with everything the screen would not show (bytes that are not
// UTF-8, control characters, invisible formatting) as U+FFFD, as it shows:
// safe to hand to a printer or a terminal.
std::string ShowableText(std::string_view text);

// The longest text, and so the longest path, the program handles.
inline constexpr std::size_t kMaxText = 255;

// The message for a path that FullPath refused, from the error it left
// pending: "Path Too Long - " (error 3) or "Invalid Drive or Path - ".
inline constexpr const char* kPathTooLong = "Path Too Long - ";
inline constexpr const char* kInvalidPath = "Invalid Drive or Path - ";
std::string PathRefusal(std::string_view path);
