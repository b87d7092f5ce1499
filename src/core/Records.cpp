// The compact entry record and the texts made from it. A name's number is
// its eleven characters read as base-54 digits; a text outside that form
// goes to a table of its own, which lives as long as the program (only a
// hand-made or damaged name ends up there: the scan's names never do).
#include "core/Records.hpp"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The characters of a DOS 8.3 name in their byte order, the padding blank
// and the dots of "." and ".." among them.
constexpr char kDigits[] = " !#$%&'()-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~";
constexpr uint32_t kBase = sizeof kDigits - 1;
static_assert(kBase == 54);

constexpr uint64_t Power(uint32_t n) {
  uint64_t p = 1;
  for (uint32_t i = 0; i < n; ++i) {
    p *= kBase;
  }
  return p;
}
static_assert(PackedEntry::kNameCodes == Power(11) && Power(11) / kBase == Power(10));
static_assert(Power(5) < (1u << 29));

constexpr std::array<uint8_t, 256> DigitTable() {
  std::array<uint8_t, 256> t{};
  for (auto& d : t) {
    d = 0xFF;
  }
  for (uint32_t i = 0; i < kBase; ++i) {
    t[static_cast<unsigned char>(kDigits[i])] = static_cast<uint8_t>(i);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kDigitOf = DigitTable();

// The names that have no number, each kept once.
struct OtherNames {
  std::vector<ShortStr<12>> Texts;
  std::unordered_map<std::string, uint32_t> Place;
};
OtherNames& Others() {
  static OtherNames others;
  return others;
}

// Every pair of name digits as its two characters, and every number below
// 100 as its two decimal digits: the texts are made two characters a step.
struct Pairs {
  char Name[kBase * kBase][2];
  char Decimal[100][2];
};
constexpr Pairs MakePairs() {
  Pairs t{};
  for (uint32_t i = 0; i < kBase * kBase; ++i) {
    t.Name[i][0] = kDigits[i / kBase];
    t.Name[i][1] = kDigits[i % kBase];
  }
  for (int i = 0; i < 100; ++i) {
    t.Decimal[i][0] = static_cast<char>('0' + i / 10);
    t.Decimal[i][1] = static_cast<char>('0' + i % 10);
  }
  return t;
}
constexpr Pairs kPairs = MakePairs();

// Five name digits of n (below 54^5) as characters at out.
void PutFive(uint32_t n, char* out) {
  constexpr uint32_t kTwoDigits = kBase * kBase;
  const uint32_t three = n / kTwoDigits;  // the first three digits
  const uint32_t two = three / kBase;     // the first two
  std::memcpy(out, kPairs.Name[two], 2);
  out[2] = kDigits[three - two * kBase];
  std::memcpy(out + 3, kPairs.Name[n - three * kTwoDigits], 2);
}

// The last two decimal digits of n (0 or more) at out.
void PutTwo(char* out, int n) {
  std::memcpy(out, kPairs.Decimal[n % 100], 2);
}

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// The number in the digits of s that are digits (blanks and other
// characters skipped); 0 for none.
uint64_t NumberIn(std::string_view s) {
  uint64_t n = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9' && n < 10000000000ull) {
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  return n;
}

int TwoAt(std::string_view s, std::size_t at) {
  return at + 2 <= s.size() ? static_cast<int>(NumberIn(s.substr(at, 2))) : 0;
}

// The texts into out (eight characters): MM-DD-YY or blanks for month 0;
// " HH:MMa" / " HH:MMp" and a blank after it.
void DateTo(int year, int month, int day, char* out) {
  if (month == 0) {
    std::memset(out, ' ', 8);
    return;
  }
  PutTwo(out, month);
  out[2] = '-';
  PutTwo(out + 3, day);
  out[5] = '-';
  PutTwo(out + 6, year);
}
void TimeTo(int hour, int minute, char* out) {
  out[0] = ' ';
  PutTwo(out + 1, hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour));
  out[3] = ':';
  PutTwo(out + 4, minute);
  out[6] = hour < 12 ? 'a' : 'p';
  out[7] = ' ';
}

// "   <DIR>", "********" or the size right-aligned, into out (eight characters).
void SizeTo(uint8_t attr, uint64_t size, char* out) {
  if ((attr & dos::kDirectory) != 0) {
    std::memcpy(out, "   <DIR>", 8);
    return;
  }
  if (size > 99999999) {
    std::memcpy(out, "********", 8);
    return;
  }
  std::memset(out, ' ', 8);
  auto n = static_cast<uint32_t>(size);
  int at = 8;
  while (n >= 100) {
    at -= 2;
    std::memcpy(out + at, kPairs.Decimal[n % 100], 2);
    n /= 100;
  }
  if (n >= 10) {
    at -= 2;
    std::memcpy(out + at, kPairs.Decimal[n], 2);
  } else {
    out[at - 1] = static_cast<char>('0' + n);
  }
}

}  // namespace

void PackedEntry::SetName(const ShortStr<12>& name) {
  uint32_t first = kOtherName;
  uint32_t mid = 0;
  uint32_t low = 0;
  if (name.Len == 12 && name.Ch[8] == ' ') {
    bool whole = true;
    uint32_t group[3] = {};
    int at = 0;  // the digit being read, 0-10
    for (int i = 0; i < 12 && whole; ++i) {
      if (i != 8) {
        const uint8_t d = kDigitOf[static_cast<unsigned char>(name.Ch[i])];
        whole = d != 0xFF;
        uint32_t& g = group[at == 0 ? 0 : at <= 5 ? 1 : 2];
        g = g * kBase + d;
        ++at;
      }
    }
    if (whole) {
      first = group[0];
      mid = group[1];
      low = group[2];
    }
  }
  if (first == kOtherName) {
    OtherNames& o = Others();
    const auto [place, added] =
        o.Place.try_emplace(name.Str(), static_cast<uint32_t>(o.Texts.size()));
    if (added) {
      o.Texts.push_back(name);
    }
    low = place->second;
  }
  W[0] = low | first << 29;
  W[1] = mid | (first >> 3) << 29;
}

std::size_t PackedEntry::NameTo(char* out) const {
  const uint32_t first = W[0] >> 29 | (W[1] >> 29) << 3;
  if (first == kOtherName) {
    const ShortStr<12>& name = Others().Texts[W[0] & kFiveMask];
    std::memcpy(out, name.Ch, name.Len);
    return name.Len;
  }
  // Digits 0-7 are the base and 8-10 the extension: the blank goes between.
  char digits[11];
  digits[0] = kDigits[first];
  PutFive(W[1] & kFiveMask, digits + 1);
  PutFive(W[0] & kFiveMask, digits + 6);
  std::memcpy(out, digits, 8);
  out[8] = ' ';
  std::memcpy(out + 9, digits + 8, 3);
  return 12;
}

ShortStr<12> PackedEntry::Name() const {
  ShortStr<12> out;
  out.Len = static_cast<uint8_t>(NameTo(out.Ch));
  return out;
}

bool PackedEntry::NameBefore(const PackedEntry& a, const PackedEntry& b) {
  const uint64_t x = a.NameCode();
  const uint64_t y = b.NameCode();
  if (x < kNameCodes && y < kNameCodes) {
    return x < y;
  }
  return a.Name().View() < b.Name().View();
}

bool PackedEntry::HasDot() const {
  const ShortStr<12> name = Name();
  return std::memchr(name.Ch, '.', name.Len) != nullptr;
}

void PackedEntry::SetMeta(uint32_t size, uint16_t date, int hour, int minute, bool hasTime,
                          uint8_t attr) {
  W[2] = (size > kTooLarge ? kTooLarge : size) | uint32_t{date} << 27;
  W[3] = uint32_t{date} >> 5 | static_cast<uint32_t>(hour & 31) << 11 |
         static_cast<uint32_t>(minute & 63) << 16 | (hasTime ? 0 : kNoTimeBit) |
         uint32_t{attr} << 24;
}

PackedEntry PackedEntry::FromSearch(const dos::SearchRec& rec) {
  PackedEntry p;
  const std::string_view name(rec.Name, strnlen(rec.Name, sizeof rec.Name));
  ShortStr<12> field = Blanks<12>();
  const bool dots = name == "." || name == "..";
  const std::size_t dot = dots ? std::string_view::npos : name.find('.');
  const std::string_view base = name.substr(0, dot);
  std::memcpy(field.Ch, base.data(), base.size() < 8 ? base.size() : 8);
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot + 1);
    std::memcpy(field.Ch + 9, ext.data(), ext.size() < 3 ? ext.size() : 3);
  }
  p.SetName(field);
  // What no text shows is not kept: a directory's size, the rest of a date
  // whose month is 0 (it shows blank), the seconds.
  const bool dir = (rec.Attr & dos::kDirectory) != 0;
  const uint32_t size = dir                    ? 0
                        : rec.Size > kTooLarge ? kTooLarge
                                               : static_cast<uint32_t>(rec.Size);
  const auto date = static_cast<uint16_t>(rec.Time >> 16);
  p.SetMeta(size, ((date >> 5) & 15) == 0 ? 0 : date, static_cast<int>((rec.Time >> 11) & 31),
            static_cast<int>((rec.Time >> 5) & 63), true, rec.Attr);
  return p;
}

PackedEntry PackedEntry::FromTexts(const DirEntry& e) {
  PackedEntry p;
  p.SetName(e.Name);
  const std::string_view size = e.SizeText.View();
  const uint64_t bytes = size == "********" ? kTooLarge : NumberIn(size);
  uint16_t date = 0;
  const std::string_view d = e.DateText.View();
  if (!IsBlank(d)) {
    // The two digits shown, in Year's century (or the one they stand for).
    const int yy = TwoAt(d, 6);
    int year = (e.Year != 0 ? e.Year / 100 * 100 : yy >= 80 ? 1900 : 2000) + yy;
    year = year < 1980 ? 1980 : year > 2107 ? 2107 : year;
    date = static_cast<uint16_t>((year - 1980) << 9 | (TwoAt(d, 0) & 15) << 5 | (TwoAt(d, 3) & 31));
  }
  const std::string_view t = e.TimeText.View();
  int hour = TwoAt(t, 1);
  if (t.size() >= 7 && t[6] == 'p') {
    hour = hour == 12 ? 12 : hour + 12;
  } else if (hour == 12) {
    hour = 0;
  }
  p.SetMeta(static_cast<uint32_t>(bytes > kTooLarge ? kTooLarge : bytes), date, hour, TwoAt(t, 4),
            !IsBlank(t), e.Attr);
  p.SetMarked(e.Marked);
  return p;
}

std::size_t PackedEntry::SizeTextTo(char* out) const {
  SizeTo(Attr(), Size(), out);
  return 8;
}

std::size_t PackedEntry::DateTextTo(char* out) const {
  const uint16_t date = DateWord();
  DateTo(1980 + (date >> 9), (date >> 5) & 15, date & 31, out);
  return 8;
}

std::size_t PackedEntry::TimeTextTo(char* out) const {
  if (!HasTime()) {
    std::memset(out, ' ', 8);
    return 8;
  }
  TimeTo(Hour(), Minute(), out);
  return 7;
}

ShortStr<8> PackedEntry::SizeText() const {
  ShortStr<8> out;
  out.Len = static_cast<uint8_t>(SizeTextTo(out.Ch));
  return out;
}

ShortStr<8> PackedEntry::DateText() const {
  ShortStr<8> out;
  out.Len = static_cast<uint8_t>(DateTextTo(out.Ch));
  return out;
}

ShortStr<8> PackedEntry::TimeText() const {
  ShortStr<8> out;
  out.Len = static_cast<uint8_t>(TimeTextTo(out.Ch));
  return out;
}

const DirEntry PackedEntry::Entry() const {
  DirEntry e{};
  e.Name.Len = static_cast<uint8_t>(NameTo(e.Name.Ch));
  e.SizeText.Len = static_cast<uint8_t>(SizeTextTo(e.SizeText.Ch));
  e.DateText.Len = static_cast<uint8_t>(DateTextTo(e.DateText.Ch));
  e.TimeText.Len = static_cast<uint8_t>(TimeTextTo(e.TimeText.Ch));
  e.Attr = Attr();
  e.Marked = Marked();
  e.Year = Year();
  return e;
}

ShortStr<8> SizeTextOf(uint8_t attr, uint64_t size) {
  ShortStr<8> out;
  SizeTo(attr, size, out.Ch);
  out.Len = 8;
  return out;
}

ShortStr<8> DateTextOf(const dos::DateTime& dt) {
  ShortStr<8> out;
  DateTo(dt.Year, dt.Month, dt.Day, out.Ch);
  out.Len = 8;
  return out;
}

ShortStr<8> TimeTextOf(const dos::DateTime& dt) {
  ShortStr<8> out;
  TimeTo(dt.Hour, dt.Min, out.Ch);
  out.Len = 7;
  return out;
}
