// A fresh temporary folder mapped as a DOS drive for one test: D: by default,
// through AGELIST_DRIVES (letter 0: not mapped, for tests that start the
// program as a user would), optionally made the current directory. At the end
// the current directory and AGELIST_DRIVES are put back and the folder is
// removed whatever the test did to its permissions.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace support {

enum class Enter { kNo, kYes };  // make the folder the current directory

class TempDrive {
 public:
  explicit TempDrive(Enter enter = Enter::kNo, char letter = 'D');
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  // The host path of a path relative to the folder.
  std::string Host(const std::string& rel) const { return Root + "/" + rel; }
  // The DOS path of a DOS path relative to the drive's root ("SUB\\A.TXT").
  std::string Dos(const std::string& rel) const { return std::string(1, letter_) + ":\\" + rel; }

  // Creates a file (and its directories) with content and, unless -1, a
  // modification time.
  void File(const std::string& rel, const std::string& content = "", time_t mtime = -1) const;
  // A file of size bytes (sparse beyond the first) dated "YYYY-MM-DD HH:MM" (UTC).
  void File(const std::string& rel, unsigned long long size, const std::string& when) const;
  // A directory (and its parents), dated "YYYY-MM-DD HH:MM" (UTC) when given.
  void Dir(const std::string& rel, const std::string& when = "") const;
  // A symbolic link at rel pointing to target (as written).
  void Link(const std::string& rel, const std::string& target) const;
  // Sets the modification time of an existing entry (a link itself, not its target).
  void Date(const std::string& rel, const std::string& when) const;

  bool Exists(const std::string& rel) const;  // a link counts, even a broken one
  std::string Read(const std::string& rel) const;

  // DOS names a directory search lists, in order.
  static std::vector<std::string> List(const std::string& pattern, uint8_t mask = 0x3F);

  const std::string Root;

 private:
  char letter_;
  std::string savedCwd_;
  bool hadDrives_ = false;
  std::string savedDrives_;
};

// The whole content of a host file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// Starts the memory arena once per process (for tests that build lists).
void StartArena();

}  // namespace support
