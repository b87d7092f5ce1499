// The swap engine over the platform's arena and work files. The image is
// written to the swap file in pieces, the arena's pages are given back to
// the system, and the child runs with the program holding little more than
// its code; afterwards the image is read back into the same addresses, so
// every pointer into the arena is valid again. Nothing touches the arena
// between the write and the read: helper threads are stopped before the
// write, and the terminal is handed over before it and taken back after.
//
// The child, or anyone else, can change the swap file meanwhile, and the
// image holds the names the list's commands act on, so it is proved before
// the program goes on: a checksum of the bytes as they were written, and the
// file's identity (device and inode) and size after the write, are kept here
// in the program's own memory, never in the arena; after the read all must
// match, or the program ends as when the image cannot be read at all.
#include "shell/SwapEngine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Dos.hpp"
#include "platform/Screen.hpp"

SwapState Swap;

namespace {

// Pieces of 1 MiB: few calls, and each piece is summed while it is still in
// the processor's cache from the read (or brought there for the write).
constexpr uint64_t kPiece = 1u << 20;

// A 64-bit checksum at memory speed: four lanes of multiply-rotate rounds
// over 32-byte stripes, folded with the length at the end. Any change of the
// bytes changes it but for a chance of 2^-64.
class ImageSum {
 public:
  void Add(const char* p, std::size_t n) {
    length_ += n;
    if (held_ != 0) {
      const std::size_t take = std::min(n, sizeof stripe_ - held_);
      std::memcpy(stripe_ + held_, p, take);
      held_ += take;
      p += take;
      n -= take;
      if (held_ < sizeof stripe_) {
        return;
      }
      Stripe(stripe_);
      held_ = 0;
    }
    for (; n >= sizeof stripe_; p += sizeof stripe_, n -= sizeof stripe_) {
      Stripe(p);
    }
    std::memcpy(stripe_, p, n);
    held_ = n;
  }

  uint64_t Value() const {
    uint64_t h = Rotl(lane_[0], 1) + Rotl(lane_[1], 7) + Rotl(lane_[2], 12) + Rotl(lane_[3], 18);
    h ^= length_ * kPrime2;
    for (std::size_t i = 0; i < held_; ++i) {
      h = Rotl(h ^ (static_cast<unsigned char>(stripe_[i]) * kPrime1), 11) * kPrime2;
    }
    h ^= h >> 33;
    h *= kPrime1;
    h ^= h >> 29;
    h *= kPrime2;
    return h ^ (h >> 32);
  }

 private:
  static constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  static constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
  static uint64_t Rotl(uint64_t v, int r) { return v << r | v >> (64 - r); }

  void Stripe(const char* p) {
    for (int i = 0; i < 4; ++i) {
      uint64_t w;
      std::memcpy(&w, p + 8 * i, sizeof w);
      lane_[i] = Rotl(lane_[i] + w * kPrime2, 31) * kPrime1;
    }
  }

  uint64_t lane_[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  uint64_t length_ = 0;
  char stripe_[32] = {};
  std::size_t held_ = 0;
};

// What the image was when it went out: its checksum, and the swap file's
// identity and size right after the write.
struct ImageProof {
  uint64_t Sum = 0;
  dos::FileId Id;
  uint64_t Bytes = 0;
};
ImageProof written;

void Announce(const char* text) {
  if (ShowSwapMessages) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

// Moves the image between the arena and the swap file, summing it on the
// way: true when every byte went.
bool MoveImage(bool out, uint64_t& sum) {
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
  ImageSum s;
  for (uint64_t at = 0; at < BytesToSwap; at += kPiece) {
    const auto count = static_cast<uint32_t>(std::min(kPiece, BytesToSwap - at));
    uint32_t done = 0;
    if (out) {
      s.Add(base + at, count);
      dos::BlockWrite(SwapMedium.SwapFile, base + at, count, done);
    } else {
      dos::BlockRead(SwapMedium.SwapFile, base + at, count, done);
      s.Add(base + at, done);
    }
    if (dos::DosError() != 0 || done != count) {
      return false;
    }
  }
  sum = s.Value();
  return true;
}

bool WriteImage() {
  return MoveImage(true, written.Sum) &&
         dos::OpenFileId(SwapMedium.SwapFile, written.Id, written.Bytes);
}

// Reads the image back and proves it is the one written: the same file,
// untouched since, and the same checksum.
bool ReadImage() {
  dos::FileId id;
  uint64_t bytes = 0;
  uint64_t sum = 0;
  // The modification time is not compared: a network file system may move
  // it when it writes the cached bytes out; the checksum sees any change.
  return dos::OpenFileId(SwapMedium.SwapFile, id, bytes) && id.Dev == written.Id.Dev &&
         id.Ino == written.Id.Ino && bytes == written.Bytes && MoveImage(false, sum) &&
         sum == written.Sum;
}

// The image cannot be put back, or what came back is not what was written:
// the program's memory is lost, so it ends, with the terminal given back
// first so that the reason can be read.
[[noreturn]] void EndWithoutImage() {
  scr::EndFullScreen();
  std::fprintf(stderr,
               "Cannot read the swap file %s back: it is missing, short or changed since it was "
               "written; the program's memory is lost\n",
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
  // on the drive its name gives, else the current one. The free space that
  // counts is that of the file system holding the swap file's directory (a
  // drive here may span several).
  const std::string current = dos::GetDir(0);
  (void)dos::DosError();
  const char drive = swapFileName.size() >= 2 && swapFileName[1] == ':'
                         ? static_cast<char>(swapFileName[0] & ~0x20)
                         : (current.empty() ? '\0' : current[0]);
  if (drive < 'A' || drive > 'Z' || (!SwapConfig.AllowDisketteSwap && IsFloppyDrive(drive))) {
    return false;
  }
  const std::string name(swapFileName);
  const int64_t free =
      name.find('\\') != std::string::npos
          ? dos::DiskFreeFor(name)
          : dos::DiskFree(!current.empty() && current[0] == drive ? 0 : drive - 'A' + 1);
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
  if (SwapMedium.File && WriteImage()) {
    Announce("\r               \r");
    dos::ArenaDiscard();
    dos::Exec(program, args);
    SwapResult = dos::DosError();
    ran = true;
  }
  if (ran) {
    Announce("\r\nSwapping in...");
    if (!ReadImage()) {
      EndWithoutImage();
    }
    Announce("\r              \r");
  }
  dos::IgnoreBreak(false);
}

void SetSwapOptions(bool useExpandedMemory, bool showMessages) {
  SwapConfig.UseExpandedMemory = useExpandedMemory;
  ShowSwapMessages = showMessages;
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
