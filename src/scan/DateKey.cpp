// DateKey: the compare key of a date text. The two year digits get their
// century in front (19 for 80-99, 20 for 00-79) so that dates of this
// century compare after those of the last.
#include <cstring>

#include "scan/DateFilter.hpp"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::size_t DateKeyTo(std::string_view date, char* out) {
  std::size_t n = 0;
  if (date.size() >= 7) {
    const std::string_view year = date.substr(6, 2);
    if (year.size() == 2 && IsDigit(year[0]) && IsDigit(year[1])) {
      const bool last = year[0] >= '8';
      out[n++] = last ? '1' : '2';
      out[n++] = last ? '9' : '0';
    }
    std::memcpy(out + n, year.data(), year.size());
    n += year.size();
  }
  std::memcpy(out + n, date.data(), date.size());
  return n + date.size();
}

std::string DateKey(std::string_view date) {
  std::string key(date.size() + kDateKeyExtra, '\0');
  key.resize(DateKeyTo(date, key.data()));
  return key;
}
