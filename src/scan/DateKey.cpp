// DateKey: the compare key of a date text. The two year digits get their
// century in front so that the years compare in order: an entry's own
// century where it is known (the platform's dates run from 1980 to 2107; a
// typed compare date's four-digit year), otherwise 19 for 80-99 and 20 for
// 00-79.
#include <cstring>

#include "scan/DateFilter.hpp"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::size_t DateKeyTo(std::string_view date, char* out, int century) {
  std::size_t n = 0;
  if (date.size() >= 7) {
    const std::string_view year = date.substr(6, 2);
    if (year.size() == 2 && IsDigit(year[0]) && IsDigit(year[1])) {
      if (century < 1 || century > 99) {
        century = year[0] >= '8' ? 19 : 20;
      }
      out[n++] = static_cast<char>('0' + century / 10);
      out[n++] = static_cast<char>('0' + century % 10);
    }
    std::memcpy(out + n, year.data(), year.size());
    n += year.size();
  }
  std::memcpy(out + n, date.data(), date.size());
  return n + date.size();
}

std::string DateKey(std::string_view date, int century) {
  std::string key(date.size() + kDateKeyExtra, '\0');
  key.resize(DateKeyTo(date, key.data(), century));
  return key;
}
