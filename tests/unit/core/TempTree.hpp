// The list-building tests' drive: the shared temporary folder as D:, made
// the current directory, with the memory arena started and directories
// dated 2020-01-01 unless told otherwise. Dates are read as UTC.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/Dos.hpp"
#include "support/TempDrive.hpp"

class TempTree : public support::TempDrive {
 public:
  TempTree() : TempDrive(support::Enter::kYes) { support::StartArena(); }
  void Dir(const std::string& rel, const std::string& when = "2020-01-01 00:00") const {
    TempDrive::Dir(rel, when);
  }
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
