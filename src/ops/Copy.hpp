// F6: copying the marked files of the list (every file when none is marked)
// into a directory the user picks and may then edit, each file with its
// date and time, showing a percentage while it is copied. The list itself
// is not changed, and a failed copy leaves every destination file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Dos.hpp"

extern std::string CopyDest;  // the destination directory, ending in "\" once accepted

inline constexpr std::string_view kCopyExitText = " F10 - Exit ";
inline constexpr std::string_view kDestinationText = "Destination: ";
inline constexpr std::string_view kInvalidDirectory = "Invalid Directory!";
inline constexpr std::string_view kCopyQuestion = "Copy Files? (Y/N)";
inline constexpr std::string_view kCopyError =
    "Error Occurred While Coping Files!  Press any key to Continue.";

// Takes the identity of every file F6 is to copy as the list shows it,
// before the picker's own directory searches hand the names out again.
void NoteCopySources();
// Asks for the destination in the widened message box, starting from dest,
// then "Copy Files? (Y/N)". True when the copy is to go ahead; false after
// F10, after N, and silently when dest is the listed directory (under any
// spelling or through a link). Leaves one screen pushed in every case but
// one: when the screen cannot be saved, it pushes nothing and returns false.
[[nodiscard]] bool CopyPrompt(std::string& dest);
// Copies the files noted by NoteCopySources into dest, one after the other;
// a file changed since it was listed, or the first failure, shows the error
// line and stops. Pops the screen CopyPrompt pushed.
void CopyFiles(const std::string& dest);
// Copies source (while it is still the file `id` stands for) into directory
// destDir under the source's own host name, with the source's modification
// time, writing the percentage at the cursor; true on success. On failure
// the destination directory is as it was before.
[[nodiscard]] bool CopyOneFile(const std::string& source, const std::string& destDir,
                               const dos::FileId& id);

// The percentage shown after copied of size bytes (100 for an empty file).
int CopyPercent(uint64_t copied, uint64_t size);

// Test seam: when set, called after each percentage is written.
extern void (*CopyProgressSeen)();
