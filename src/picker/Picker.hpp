// The directory picker: a small box in which the user walks the directory
// tree (Enter goes into the directory under the bar, ".." goes up, a drive
// letter switches drives) and leaves with Esc; the directory listed at that
// moment is the result. It shows directories only and writes nothing to
// disk. Its list of DirEntry nodes exists only while the box is open.
#pragma once

#include <string>

// Lets the user pick a directory; path is set to the directory listed when
// Esc was pressed, a full DOS path ending in "\". Its value on entry is not
// read. The screen, window and cursor come back as they were (the cursor in
// its normal shape). False, with nothing shown or changed, when the screen
// could not be saved (PushScreen has reported it).
[[nodiscard]] bool PickDirectory(std::string& path);
