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
constexpr uint64_t kFive = Power(5);
constexpr uint64_t kCodes = Power(11);  // numbers of the eleven-digit names
static_assert(kCodes / kBase == Power(10) && kCodes % kBase == 0);  // no wrap in 64 bits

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

// Five digits of n (below 54^5) as characters at out.
void PutFive(uint32_t n, char* out) {
  for (int i = 4; i >= 0; --i) {
    out[i] = kDigits[n % kBase];
    n /= kBase;
  }
}

// Two digits of n at out.
void PutTwo(char* out, int n) {
  out[0] = static_cast<char>('0' + (n / 10) % 10);
  out[1] = static_cast<char>('0' + n % 10);
}

template <std::size_t N>
ShortStr<N> Blanks(std::size_t n = N) {
  ShortStr<N> s;
  std::memset(s.Ch, ' ', N);
  s.Len = static_cast<uint8_t>(n);
  return s;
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

dos::DateTime TimeOf(const PackedEntry& p) {
  dos::DateTime dt;
  const uint16_t date = p.DateWord();
  dt.Year = 1980 + (date >> 9);
  dt.Month = (date >> 5) & 15;
  dt.Day = date & 31;
  dt.Hour = p.Hour();
  dt.Min = p.Minute();
  return dt;
}

}  // namespace

uint64_t PackedEntry::CodeOf(const ShortStr<12>& name) {
  if (name.Len == 12 && name.Ch[8] == ' ') {
    uint64_t code = 0;
    bool whole = true;
    for (int i = 0; i < 12 && whole; ++i) {
      if (i != 8) {
        const uint8_t d = kDigitOf[static_cast<unsigned char>(name.Ch[i])];
        whole = d != 0xFF;
        code = code * kBase + d;
      }
    }
    if (whole) {
      return code;
    }
  }
  OtherNames& o = Others();
  const auto [at, added] = o.Place.try_emplace(name.Str(), static_cast<uint32_t>(o.Texts.size()));
  if (added) {
    o.Texts.push_back(name);
  }
  return kCodes + at->second;
}

ShortStr<12> PackedEntry::Name() const {
  const uint64_t code = NameCode();
  ShortStr<12> out;
  if (code >= kCodes) {
    return Others().Texts[code - kCodes];
  }
  const uint64_t high = code / kFive;  // the first six digits
  PutFive(static_cast<uint32_t>(code % kFive), out.Ch + 6);
  PutFive(static_cast<uint32_t>(high % kFive), out.Ch + 1);
  out.Ch[0] = kDigits[high / kFive];
  // Digits 0-7 are the base and 8-10 the extension: the blank goes between.
  std::memmove(out.Ch + 9, out.Ch + 8, 3);
  out.Ch[8] = ' ';
  out.Len = 12;
  return out;
}

bool PackedEntry::NameBefore(const PackedEntry& a, const PackedEntry& b) {
  const uint64_t x = a.NameCode();
  const uint64_t y = b.NameCode();
  if (x < kCodes && y < kCodes) {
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
  p.SetNameCode(CodeOf(field));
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
  p.SetNameCode(CodeOf(e.Name));
  const std::string_view size = e.SizeText.View();
  const uint64_t bytes = size == "********" ? kTooLarge : NumberIn(size);
  uint16_t date = 0;
  const std::string_view d = e.DateText.View();
  if (!IsBlank(d)) {
    const int yy = TwoAt(d, 6);
    int year = e.Year != 0 ? e.Year : (yy >= 80 ? 1900 : 2000) + yy;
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

ShortStr<8> PackedEntry::SizeText() const {
  return SizeTextOf(Attr(), Size());
}

ShortStr<8> PackedEntry::DateText() const {
  return DateTextOf(TimeOf(*this));
}

ShortStr<8> PackedEntry::TimeText() const {
  return HasTime() ? TimeTextOf(TimeOf(*this)) : Blanks<8>();
}

uint16_t PackedEntry::Year() const {
  const uint16_t date = DateWord();
  return ((date >> 5) & 15) == 0 ? 0 : static_cast<uint16_t>(1980 + (date >> 9));
}

const DirEntry PackedEntry::Entry() const {
  DirEntry e{};
  e.Name = Name();
  e.SizeText = SizeText();
  const dos::DateTime dt = TimeOf(*this);
  e.DateText = DateTextOf(dt);
  e.TimeText = HasTime() ? TimeTextOf(dt) : Blanks<8>();
  e.Attr = Attr();
  e.Marked = Marked();
  e.Year = Year();
  return e;
}

ShortStr<8> SizeTextOf(uint8_t attr, uint64_t size) {
  if ((attr & dos::kDirectory) != 0) {
    return ShortStr<8>("   <DIR>");
  }
  if (size > 99999999) {
    return ShortStr<8>("********");
  }
  ShortStr<8> out = Blanks<8>();
  int at = 7;
  do {
    out.Ch[at--] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  return out;
}

ShortStr<8> DateTextOf(const dos::DateTime& dt) {
  if (dt.Month == 0) {
    return Blanks<8>();
  }
  ShortStr<8> out = Blanks<8>();
  PutTwo(out.Ch, dt.Month);
  out.Ch[2] = '-';
  PutTwo(out.Ch + 3, dt.Day);
  out.Ch[5] = '-';
  PutTwo(out.Ch + 6, dt.Year % 100);
  return out;
}

ShortStr<8> TimeTextOf(const dos::DateTime& dt) {
  ShortStr<8> out = Blanks<8>(7);
  const int hour12 = dt.Hour == 0 ? 12 : (dt.Hour > 12 ? dt.Hour - 12 : dt.Hour);
  PutTwo(out.Ch + 1, hour12);
  out.Ch[3] = ':';
  PutTwo(out.Ch + 4, dt.Min);
  out.Ch[6] = dt.Hour < 12 ? 'a' : 'p';
  return out;
}
