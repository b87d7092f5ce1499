// The swap engine over the platform's arena and work files. The image is
// written to the swap file in large pieces, the arena's pages are given back
// to the system, and the child runs with the program holding little more
// than its code; afterwards the image is read back into the same addresses,
// so every pointer into the arena is valid again. Nothing touches the arena
// between the write and the read: helper threads are stopped before the
// write, and the terminal is handed over before it and taken back after.
#include "shell/SwapEngine.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/Dos.hpp"
#include "platform/Screen.hpp"

SwapState Swap;

namespace {

// Large pieces: the write and read cost then little more than one call.
constexpr uint64_t kPiece = 8u << 20;

void Announce(const char* text) {
  if (ShowSwapMessages) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

// Moves the image between the arena and the swap file: true when every byte
// went.
bool MoveImage(bool out) {
  char* base = nullptr;
  std::size_t used = 0;
  dos::ArenaUsed(base, used);
  if (used != BytesToSwap) {
    return false;  // the arena may not change while a swap is reserved
  }
  dos::Seek(SwapMedium.SwapFile, 0);
  if (dos::DosError() != 0) {
    return false;
  }
  for (uint64_t at = 0; at < BytesToSwap; at += kPiece) {
    const auto count = static_cast<uint32_t>(std::min(kPiece, BytesToSwap - at));
    uint32_t done = 0;
    if (out) {
      dos::BlockWrite(SwapMedium.SwapFile, base + at, count, done);
    } else {
      dos::BlockRead(SwapMedium.SwapFile, base + at, count, done);
    }
    if (dos::DosError() != 0 || done != count) {
      return false;
    }
  }
  return true;
}

// The image cannot be put back: the program's memory is lost, so it ends,
// with the terminal given back first so that the reason can be read.
[[noreturn]] void EndWithoutImage() {
  scr::EndFullScreen();
  std::fprintf(stderr, "Cannot read the swap file %s back: the program's memory is lost\n",
               SwapMedium.SwapFile.Name);
  ReleaseSwap();
  dos::Halt(1);
}

// "interactive": the interpreter alone, or running command through it.
// Otherwise the program is the command's first word and its arguments the
// remaining words.
void SplitCommand(std::string_view command, bool interactive, std::string& program,
                  std::vector<std::string>& args) {
  args.clear();
  if (interactive) {
    program = dos::CommandInterpreter();
    if (!command.empty()) {
      args = {"-c", std::string(command)};  // the host interpreters' "/C"
    }
    return;
  }
  std::size_t blank = command.find(' ');
  program = std::string(command.substr(0, blank));
  while (blank != std::string_view::npos) {
    std::size_t start = command.find_first_not_of(' ', blank);
    if (start == std::string_view::npos) {
      break;
    }
    blank = command.find(' ', start);
    args.emplace_back(command.substr(start, blank - start));
  }
}

}  // namespace

bool ExpandedMemoryPresent() {
  return false;
}

bool IsFloppyDrive(char /*letter*/) {
  return false;
}

bool PrepareSwap(std::string_view swapFileName) {
  if (SwapMedium.Expanded || SwapMedium.Extended || SwapMedium.File) {
    return false;
  }
  char* base = nullptr;
  std::size_t used = 0;
  dos::ArenaUsed(base, used);
  BytesToSwap = used;
  if (BytesToSwap == 0 || swapFileName.empty()) {
    return false;
  }
  // No expanded or extended memory exists here: straight to the swap file,
  // on the drive its name gives, else the current one. The free space of the
  // current drive is that of the current directory's own file system (a
  // drive here may span several), where the shell puts the swap file.
  const std::string current = dos::GetDir(0);
  (void)dos::DosError();
  const char drive = swapFileName.size() >= 2 && swapFileName[1] == ':'
                         ? static_cast<char>(swapFileName[0] & ~0x20)
                         : (current.empty() ? '\0' : current[0]);
  if (drive < 'A' || drive > 'Z' || (!SwapConfig.AllowDisketteSwap && IsFloppyDrive(drive))) {
    return false;
  }
  const int driveNumber = !current.empty() && current[0] == drive ? 0 : drive - 'A' + 1;
  const int64_t free = dos::DiskFree(driveNumber);
  if (free < 0 || static_cast<uint64_t>(free) <= BytesToSwap) {
    return false;
  }
  dos::Assign(SwapMedium.SwapFile, swapFileName);
  if (dos::DosError() != 0) {
    return false;
  }
  dos::RewriteNamedTemp(SwapMedium.SwapFile, 1);
  if (dos::DosError() != 0) {
    return false;
  }
  SwapMedium.File = true;
  return true;
}

void SwapAndExec(std::string_view program, const std::vector<std::string>& args) {
  SwapResult = 1;
  dos::IgnoreBreak(true);
  Announce("Swapping out...");
  bool ran = false;
  if (SwapMedium.File && MoveImage(true)) {
    Announce("\r               \r");
    dos::ArenaDiscard();
    dos::Exec(program, args);
    SwapResult = dos::DosError();
    ran = true;
  }
  if (ran) {
    Announce("\r\nSwapping in...");
    if (!MoveImage(false)) {
      EndWithoutImage();
    }
    Announce("\r              \r");
  }
  dos::IgnoreBreak(false);
}

void ReleaseSwap() {
  if (SwapMedium.File) {
    dos::Close(SwapMedium.SwapFile);  // removes it, while it is still the file made
    (void)dos::DosError();
  }
  SwapMedium.Expanded = SwapMedium.Extended = SwapMedium.File = false;
}

int RunWithSwap(std::string_view command, bool interactive, SwapStatusRoutine status,
                std::string_view swapFileName) {
  if (!PrepareSwap(swapFileName)) {
    return kNoSwapMedium;
  }
  if (command.empty()) {
    interactive = true;
  }
  std::string program;
  std::vector<std::string> args;
  SplitCommand(command, interactive, program, args);
  if (status != nullptr) {
    status(0, 0);
    if (command.empty()) {
      status(1, dos::SystemMemAvail() / 1024);
    }
  }
  // The child gets the terminal and a process with no helper thread.
  dos::StopWorkers();
  scr::SuspendForChild();
  SwapAndExec(program, args);
  scr::ResumeAfterChild();
  const int code = SwapResult;
  if (status != nullptr) {
    if (!command.empty() || code != 0) {
      status(2, 0);
    }
    status(3, 0);
  }
  ReleaseSwap();
  return code;
}
