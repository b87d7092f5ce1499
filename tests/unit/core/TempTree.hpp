// A fixture directory tree under a fresh mkdtemp directory, mapped as drive
// D: through AGELIST_DRIVES and made the current directory, removed again at
// the end. Files get a size (sparse beyond the first byte) and an exact
// modification time, read as UTC.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/Dos.hpp"

class TempTree {
 public:
  TempTree() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/agelist-XXXXXX";
    root_ = mkdtemp(tmpl.data());
    saved_ = std::filesystem::current_path();
    setenv("AGELIST_DRIVES", ("D=" + root_).c_str(), 1);
    std::filesystem::current_path(root_);
    static bool memory = (dos::InitMemory(), true);
    (void)memory;
  }
  ~TempTree() {
    std::filesystem::current_path(saved_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }

  // A file of size bytes dated "YYYY-MM-DD HH:MM" (UTC).
  void File(const std::string& rel, unsigned long long size, const std::string& when) {
    const std::string path = Host(rel);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0) {
      if (size > 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        size = 0;
      }
      close(fd);
    }
    Date(rel, when);
  }
  void Dir(const std::string& rel, const std::string& when = "2020-01-01 00:00") {
    std::filesystem::create_directories(Host(rel));
    Date(rel, when);
  }
  void Link(const std::string& rel, const std::string& target) {
    std::filesystem::create_directory_symlink(target, Host(rel));
  }
  // Sets the modification time of an existing entry.
  void Date(const std::string& rel, const std::string& when) {
    std::tm tm{};
    strptime(when.c_str(), "%Y-%m-%d %H:%M", &tm);
    const time_t t = timegm(&tm);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, Host(rel).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

 private:
  std::string root_;
  std::filesystem::path saved_;
};

// A day relative to today (UTC) in a strftime format.
inline std::string DayText(int daysFromToday, const char* format) {
  const time_t t = std::time(nullptr) + static_cast<time_t>(daysFromToday) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}
// MM-DD-YY of a day relative to today (UTC), as the program writes dates.
inline std::string DateText(int daysFromToday) {
  return DayText(daysFromToday, "%m-%d-%y");
}
// "YYYY-MM-DD 12:00" of a day relative to today (UTC), for TempTree.
inline std::string Stamp(int daysFromToday) {
  return DayText(daysFromToday, "%Y-%m-%d 12:00");
}
