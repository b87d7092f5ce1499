// F6: copying the marked files of the list (every file when none is marked)
// into a directory the user picks and may then edit, each file with its
// date and time, showing a percentage while it is copied. The list itself
// is not changed, and a failed copy leaves every destination file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dos.hpp"

class HeldScreen;

inline constexpr std::string_view kCopyExitText = " F10 - Exit ";
inline constexpr std::string_view kDestinationText = "Destination: ";
inline constexpr std::string_view kInvalidDirectory = "Invalid Directory!";
inline constexpr std::string_view kCopyQuestion = "Copy Files? (Y/N)";
inline constexpr std::string_view kCopyError =
    "Error Occurred While Coping Files!  Press any key to Continue.";

// One F6 from start to end. Made when the key is pressed, it takes the
// files to copy and the identity of each as the list shows it, before the
// picker's own directory searches hand the names out again; Run then asks
// for the destination and copies. The list screen is saved once, from the
// prompt's first box to the end of the copy, and is on screen again when
// Run returns.
class Copier {
 public:
  // The directory picker F6 starts with (the picker layer's PickDirectory):
  // sets the path to the directory chosen; false when it could not open.
  using DirectoryPicker = bool (*)(std::string& path);

  Copier();
  // The picker, the destination prompt and, on Y, the copy.
  void Run(DirectoryPicker pick);

 private:
  // A file to copy as it was when F6 began.
  struct Source {
    std::string Name;     // the DOS file name: base, and "." with the extension when it has one
    std::string Shown;    // the name as the box shows it: base, ".", the extension as it stands
    bool Listed = false;  // its identity was taken (a file without one is not copied)
    dos::FileId Id;       // the file the list showed
  };

  // Asks for the destination in the widened message box, starting from
  // CopyDest, then "Copy Files? (Y/N)". True when the copy is to go ahead;
  // false after F10, after N, and silently when CopyDest is the listed
  // directory (under any spelling or through a link).
  [[nodiscard]] bool CopyPrompt();
  // Copies the sources into CopyDest, one after the other, over the saved
  // list picture; a file changed since it was listed, or the first
  // failure, shows the error line and stops.
  void CopyFiles(const HeldScreen& list);
  // Takes an edited destination when it is an existing directory; otherwise
  // shows it in the field colour with "Invalid Directory!".
  void CheckEdited();

  std::vector<Source> Sources;  // the chosen files, in list order
  std::string CopyDest;         // the destination directory, ending in "\" once accepted
};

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
