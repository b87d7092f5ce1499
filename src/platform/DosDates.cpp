// DOS packed date-times over host times. DOS keeps a file's modification
// time as local date and time packed into 32 bits (year - 1980, month, day;
// hour, minute, second / 2); the host keeps seconds since the epoch in UTC.
// Converting goes through localtime_r / mktime; times before 1980 clamp to
// 1-1-1980 00:00:00 and times after 2107 to 12-31-2107 23:59:58, never
// wrapping. The local offset is cached per quarter hour, which is how finely
// time zones change, so listing a large directory stays cheap.
#include <ctime>

#include "platform/Dos.hpp"
#include "platform/DosHost.hpp"

namespace dos {
namespace {

constexpr uint32_t kMinPacked = (0u << 25) | (1u << 21) | (1u << 16);
constexpr uint32_t kMaxPacked =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// Local broken-down time with the offset cached per 15-minute slot.
void LocalTime(time_t t, struct tm& out) {
  thread_local time_t slot = -1;
  thread_local long offset = 0;
  time_t s = t - (t % 900 + 900) % 900;
  if (s != slot) {
    struct tm lt;
    localtime_r(&s, &lt);
    offset = lt.tm_gmtoff;
    slot = s;
  }
  time_t shifted = t + offset;
  gmtime_r(&shifted, &out);
}

}  // namespace

DateTime UnpackTime(uint32_t packed) {
  DateTime dt;
  dt.Year = 1980 + static_cast<int>(packed >> 25);
  dt.Month = static_cast<int>((packed >> 21) & 15);
  dt.Day = static_cast<int>((packed >> 16) & 31);
  dt.Hour = static_cast<int>((packed >> 11) & 31);
  dt.Min = static_cast<int>((packed >> 5) & 63);
  dt.Sec = static_cast<int>(packed & 31) * 2;
  return dt;
}

uint32_t PackTime(const DateTime& dt) {
  if (dt.Year < 1980) {
    return kMinPacked;
  }
  if (dt.Year > 2107) {
    return kMaxPacked;
  }
  return (static_cast<uint32_t>(dt.Year - 1980) << 25) | (static_cast<uint32_t>(dt.Month) << 21) |
         (static_cast<uint32_t>(dt.Day) << 16) | (static_cast<uint32_t>(dt.Hour) << 11) |
         (static_cast<uint32_t>(dt.Min) << 5) | static_cast<uint32_t>(dt.Sec / 2);
}

void GetDate(int& year, int& month, int& day, int& dayOfWeek) {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  year = lt.tm_year + 1900;
  month = lt.tm_mon + 1;
  day = lt.tm_mday;
  dayOfWeek = lt.tm_wday;
}

namespace host {

uint32_t PackHostTime(time_t t) {
  struct tm lt;
  LocalTime(t, lt);
  DateTime dt{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec};
  return PackTime(dt);
}

time_t UnpackToHostTime(uint32_t packed) {
  DateTime dt = UnpackTime(packed);
  struct tm lt = {};
  lt.tm_year = dt.Year - 1900;
  lt.tm_mon = dt.Month - 1;
  lt.tm_mday = dt.Day;
  lt.tm_hour = dt.Hour;
  lt.tm_min = dt.Min;
  lt.tm_sec = dt.Sec;
  lt.tm_isdst = -1;
  return mktime(&lt);
}

}  // namespace host
}  // namespace dos
