// DOS packed date-times over host times. DOS keeps a file's modification
// time as local date and time packed into 32 bits (year - 1980, month, day;
// hour, minute, second / 2); the host keeps seconds since the epoch in UTC.
// Converting goes through localtime_r / mktime; times before 1980 clamp to
// 1-1-1980 00:00:00 and times after 2107 to 12-31-2107 23:59:58, never
// wrapping. The local offset is cached per quarter hour, which is how finely
// time zones change, and the calendar is worked out here, so listing a large
// directory stays cheap and takes no lock.
#include <cstdint>
#include <ctime>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

constexpr uint32_t kMinPacked = (0u << 25) | (1u << 21) | (1u << 16);
constexpr uint32_t kMaxPacked =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t z, struct tm& out) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  out.tm_year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0) - 1900);
  out.tm_mon = static_cast<int>(month - 1);
  out.tm_mday = static_cast<int>(day);
}

// Local broken-down time (date and time fields only). The local offset is
// cached per 15-minute slot in a small table per thread, and the calendar
// arithmetic is done here: localtime_r and gmtime_r take a process-wide lock,
// which threads stat'ing a large directory would queue on.
void LocalTime(time_t t, struct tm& out) {
  struct Slot {
    time_t Start = -1;
    long Offset = 0;
  };
  thread_local Slot cache[64];
  const time_t s = t - (t % 900 + 900) % 900;
  Slot& slot = cache[static_cast<uint64_t>(s / 900) % 64];
  if (slot.Start != s) {
    struct tm lt;
    localtime_r(&s, &lt);
    slot.Offset = lt.tm_gmtoff;
    slot.Start = s;
  }
  const int64_t shifted = static_cast<int64_t>(t) + slot.Offset;
  const int64_t days = (shifted >= 0 ? shifted : shifted - 86399) / 86400;
  const int64_t secs = shifted - days * 86400;
  CivilFromDays(days, out);
  out.tm_hour = static_cast<int>(secs / 3600);
  out.tm_min = static_cast<int>(secs / 60 % 60);
  out.tm_sec = static_cast<int>(secs % 60);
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
