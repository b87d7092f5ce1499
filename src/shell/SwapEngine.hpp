// The swap engine: runs a child program while the program's memory image is
// out of the way, and continues exactly where it was afterwards. The image is
// the used part of the memory arena (every list, screen save and buffer the
// program holds); it goes to a swap file, its pages are given back to the
// system while the child runs, and it is read back in place. This machine
// has no expanded or extended memory, so the swap file is the only medium.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dos.hpp"

// The engine's fixed settings.
struct SwapConfigRecord {
  bool UseExpandedMemory = true;       // try expanded memory first
  bool QuietInMemory = true;           // an image in memory is never announced
  bool AllowDisketteSwap = false;      // a swap file may go on a diskette drive
  bool HiddenSwapFile = true;          // the swap file is made hidden and system
  bool UseExtendedMemory = false;      // try extended memory
  bool ExpandedBeforeExtended = true;  // expanded memory even when extended has room
};

// Where the image is while a swap is reserved: at most one flag is set.
struct SwapMediumRecord {
  bool Expanded = false;
  bool Extended = false;
  bool File = false;
  dos::File SwapFile;  // the swap file, open while File is set
};

// The swap engine's settings, where the image is, and the last run's result.
struct SwapState {
  SwapConfigRecord SwapConfig;   // the engine's fixed settings
  SwapMediumRecord SwapMedium;   // where the image is while a swap is reserved
  uint64_t BytesToSwap = 0;      // size of the image: the arena's used part
  bool ShowSwapMessages = true;  // announce the swap-out and swap-in on standard error
  int SwapResult = 1;            // result of the last SwapAndExec (1 until the child ran)
};
extern SwapState Swap;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline SwapConfigRecord& SwapConfig = Swap.SwapConfig;
inline SwapMediumRecord& SwapMedium = Swap.SwapMedium;
inline uint64_t& BytesToSwap = Swap.BytesToSwap;
inline bool& ShowSwapMessages = Swap.ShowSwapMessages;
inline int& SwapResult = Swap.SwapResult;

// The status routine: code 0 before the run, 1 with the kilobytes left for
// the child (interactive runs only), 2 and 3 afterwards.
using SwapStatusRoutine = void (*)(int code, uint64_t kilobytes);

inline constexpr int kNoSwapMedium = -5;

// Runs command (empty: the command interpreter, interactively) with the
// image swapped out to swapFileName. 0 when the child ran; -5 when no medium
// could be reserved; 1 when the image could not be written out; otherwise
// the DOS error of starting the child. A failure to read the image back ends
// the program (exit code 1).
[[nodiscard]] int RunWithSwap(std::string_view command, bool interactive, SwapStatusRoutine status,
                              std::string_view swapFileName);
// Reserves the medium for the arena's used part: the swap file, created
// exclusively after a check that its disk has more free space than the
// image. False when a medium is held already, there is nothing to swap, the
// name is empty, the drive is a diskette, space is short or creation fails.
[[nodiscard]] bool PrepareSwap(std::string_view swapFileName);
// Writes the image out, gives its pages back, runs program with args, reads
// the image back; the result is left in SwapResult. Ctrl-Break and Ctrl-C are
// ignored meanwhile.
void SwapAndExec(std::string_view program, const std::vector<std::string>& args);
// Gives the medium up: the swap file is closed and removed.
void ReleaseSwap();
// Sets how the next swaps run: whether expanded memory may be tried first
// and whether they are announced on standard error.
void SetSwapOptions(bool useExpandedMemory, bool showMessages);
bool ExpandedMemoryPresent();     // never, on this machine
bool IsFloppyDrive(char letter);  // no drive here is a diskette
