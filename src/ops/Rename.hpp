// F2: renaming the file under the bar. A framed box asks for the new name,
// pre-filled with the old one; the file gets the new name on disk and the
// entry shows it. Directories are refused; a name that already belongs to
// another file is never taken from it.
#pragma once

#include <string>
#include <string_view>

#include "core/List.hpp"

inline constexpr std::string_view kCannotRenameDir = "Cannot Rename Sub-Directory.";

// Asks for a new name for the file of entry, listed in directory, and renames
// it; on success the entry's Name is the new one. Every failure is reported
// on the top row and leaves the file and the entry as they were: the entry a
// directory, its file gone or no longer the file listed ("Error n Opening
// path"), the new name refused ("Error n Renaming to path"). A name accepted
// unchanged does nothing at all.
void RenameEntry(ListNode* entry, std::string directory);
// True when a directory search for path (read-only, hidden, system, volume
// label and archive entries) finds an entry.
[[nodiscard]] bool FileExists(const std::string& path);
