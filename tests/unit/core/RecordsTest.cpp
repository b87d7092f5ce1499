// The compact entry record: every text it gives back is the one the scan
// writes for the same file, names order as their texts do, and a name the
// compact form cannot hold comes back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Records.hpp"
#include "platform/Dos.hpp"

namespace {

// Builds the record a directory search would deliver. The year field counts from 1980 in seven
// bits, so 1980 and 2107 are its two ends. The seconds field is fixed at 7, which in DOS units of
// two seconds means 14 seconds.
dos::SearchRec Found(const char* name, uint8_t attr, uint64_t size, int year, int month, int day,
                     int hour, int min) {
  dos::SearchRec rec;
  // Never fills the last byte of the field, so a longer name is cut.
  std::memcpy(rec.Name, name, std::min(std::strlen(name), sizeof rec.Name - 1));
  rec.Attr = attr;
  rec.Size = size;
  // The DOS date and time words; month 0 is how a date that cannot be shown arrives.
  rec.Time = static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
                                   min << 5 | 7);
  return rec;
}

// Each row is packed once and read back in two ways, as a whole DirEntry and text by text, and
// both must give the same columns.
TEST(PackedEntryTest, TextsOfAFoundEntryAreTheScansTexts) {
  // Name is the fixed column form: eight places for the base, a blank, three for the extension, so
  // README.TXT becomes "README   TXT". Year is 0 when the date cannot be shown.
  struct Case {
    dos::SearchRec Rec;
    const char* Name;
    const char* Size;
    const char* Date;
    const char* Time;
    uint16_t Year;
  };
  // The size column is eight wide: 99999999 still fits and 100000000 turns into stars, as does 2
  // to the 40th, which must not wrap round to a small number. Directories show <DIR> whatever
  // their size. Hours run on a twelve-hour clock: 0:00 is 12:00a, 12:05 is 12:05p, 13:00 is
  // 01:00p. Month 0 blanks the date but not the time.
  const Case kCases[] = {
      {Found("README.TXT", 0x20, 0, 1980, 1, 1, 0, 0), "README   TXT", "       0", "01-01-80",
       " 12:00a", 1980},
      {Found("ABCDEFGH.XYZ", 0x21, 99999999, 2107, 12, 31, 23, 59), "ABCDEFGH XYZ", "99999999",
       "12-31-07", " 11:59p", 2107},
      {Found("BIG", 0x20, 100000000, 1999, 6, 15, 12, 5), "BIG         ", "********", "06-15-99",
       " 12:05p", 1999},
      {Found("HUGE.ISO", 0x20, uint64_t{1} << 40, 2024, 2, 29, 13, 0), "HUGE     ISO", "********",
       "02-29-24", " 01:00p", 2024},
      {Found("NODATE.C", 0x22, 42, 2001, 0, 3, 11, 30), "NODATE   C  ", "      42", "        ",
       " 11:30a", 0},
      {Found("SUB", 0x10, 4096, 2020, 3, 4, 10, 0), "SUB         ", "   <DIR>", "03-04-20",
       " 10:00a", 2020},
      {Found("..", 0x10, 0, 2020, 3, 4, 10, 0), "..          ", "   <DIR>", "03-04-20", " 10:00a",
       2020},
      {Found("~$X$.#_", 0x20, 7, 1990, 10, 9, 1, 2), "~$X$     #_ ", "       7", "10-09-90",
       " 01:02a", 1990},
      {Found("{}^`!@&'.()-", 0x20, 7, 1990, 10, 9, 1, 2), "{}^`!@&' ()-", "       7", "10-09-90",
       " 01:02a", 1990},
  };
  for (const Case& c : kCases) {
    const PackedEntry p = PackedEntry::FromSearch(c.Rec);
    const DirEntry e = p.Entry();
    EXPECT_EQ(e.Name.Str(), c.Name);
    EXPECT_EQ(e.SizeText.Str(), c.Size) << c.Name;
    EXPECT_EQ(e.DateText.Str(), c.Date) << c.Name;
    EXPECT_EQ(e.TimeText.Str(), c.Time) << c.Name;
    EXPECT_EQ(e.Year, c.Year) << c.Name;
    EXPECT_EQ(e.Attr, c.Rec.Attr) << c.Name;
    EXPECT_FALSE(e.Marked) << c.Name;
    EXPECT_EQ(p.Name().Str(), c.Name);
    EXPECT_EQ(p.SizeText().Str(), c.Size) << c.Name;
    EXPECT_EQ(p.DateText().Str(), c.Date) << c.Name;
    EXPECT_EQ(p.TimeText().Str(), c.Time) << c.Name;
    // Packing the texts again gives the same record.
    const PackedEntry again = PackedEntry::FromTexts(e);
    // Compares the raw bytes, so both ways of packing must fill the whole record alike. It also
    // means the record keeps nothing the texts do not show: the seconds are gone, and so is the
    // exact size behind the stars.
    EXPECT_EQ(std::memcmp(&again, &p, sizeof p), 0) << c.Name;
  }
}

TEST(PackedEntryTest, TheMarkAndTheNameChangeAloneAndABlankTimeStaysBlank) {
  PackedEntry p = PackedEntry::FromSearch(Found("A.TXT", 0x23, 123, 2000, 7, 8, 9, 10));
  // Taken before the changes, as the reference for the texts that must not move when the mark and
  // the name do.
  const DirEntry before = p.Entry();
  p.SetMarked(true);
  // The name is set after the mark, so this also shows that writing the name leaves the mark in
  // place.
  p.SetName(ShortStr<12>("B        DOC"));
  const DirEntry after = p.Entry();
  EXPECT_TRUE(after.Marked);
  EXPECT_EQ(after.Name.Str(), "B        DOC");
  EXPECT_EQ(after.SizeText, before.SizeText);
  EXPECT_EQ(after.DateText, before.DateText);
  EXPECT_EQ(after.TimeText, before.TimeText);
  // The mark is kept apart from the DOS attributes: setting or clearing it never shows up in Attr.
  EXPECT_EQ(after.Attr, 0x23);
  p.SetMarked(false);
  EXPECT_FALSE(p.Marked());
  EXPECT_EQ(p.Attr(), 0x23);

  // A dot entry carries no date or time. Midnight is a real time, shown as 12:00a, so a blank time
  // has to be held as something other than zero hours and minutes.
  DirEntry dot{};
  dot.Name.Set(".           ");
  dot.SizeText.Set("   <DIR>");
  dot.DateText.Set("        ");
  dot.TimeText.Set("        ");
  dot.Attr = dos::kDirectory;
  const DirEntry back = PackedEntry::FromTexts(dot).Entry();
  EXPECT_EQ(back.TimeText.Str(), "        ");
  EXPECT_EQ(back.DateText.Str(), "        ");
  EXPECT_EQ(back.Year, 0);
  // A date without its year's century gets the one its two digits stand for.
  DirEntry dated = dot;
  // The copy has Year 0, so the century must come from the two digits: 91 gives 1991 and 24 gives
  // 2024.
  dated.DateText.Set("05-17-91");
  EXPECT_EQ(PackedEntry::FromTexts(dated).Year(), 1991);
  dated.DateText.Set("05-17-24");
  EXPECT_EQ(PackedEntry::FromTexts(dated).Year(), 2024);
  dated.DateText.Set("05-17-04");
  dated.Year = 2104;  // a year past 2099 keeps its century
  EXPECT_EQ(PackedEntry::FromTexts(dated).Entry().Year, 2104);
  EXPECT_EQ(PackedEntry::FromTexts(dated).DateText().Str(), "05-17-04");
}

// Names outside the compact form (lower case, bytes DOS names never hold,
// other lengths, no blank between base and extension) come back whole, and
// every name orders against every other as their Name texts do.
TEST(PackedEntryTest, EveryNameComesBackWholeAndOrdersAsItsText) {
  // The order matters in one place: the last check of this test refers to "readme   txt" by its
  // index 9. "SHORT" with and without a trailing zero byte differ only in length, so the length
  // must survive too.
  const std::vector<std::string> names = {"README   TXT",
                                          "README   TX ",
                                          "README  TXT ",
                                          "        A  ",
                                          "           ",
                                          ".           ",
                                          "..          ",
                                          "~~~~~~~~ ~~~",
                                          "ZZZZZZZZ ZZZ",
                                          "readme   txt",
                                          "ABC\x80     TXT",
                                          "SHORT",
                                          std::string("SHORT\0", 6),
                                          "",
                                          "ABCDEFGHIXYZ",
                                          "A!       #$%",
                                          "0        9  ",
                                          "@        ^_`",
                                          "{        }  "};
  std::vector<PackedEntry> packed;
  // Packs in the order of names, so that the same index means the same name in both lists below.
  for (const std::string& n : names) {
    DirEntry e{};
    e.Name.Set(n);
    e.Attr = dos::kArchive;
    packed.push_back(PackedEntry::FromTexts(e));
    EXPECT_EQ(packed.back().Name().Str(), n);
  }
  // All 361 pairs are tried, in both directions and each name against itself, so a mix of compact
  // and whole names is covered, and a name must never come before itself.
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = 0; j < names.size(); ++j) {
      EXPECT_EQ(PackedEntry::NameBefore(packed[i], packed[j]), names[i] < names[j])
          << names[i] << " / " << names[j];
      EXPECT_EQ(packed[i].SameName(packed[j]), names[i] == names[j])
          << names[i] << " / " << names[j];
    }
  }
  // Packed separately and without the archive attribute: a lower-case name does not fit the
  // compact form, yet two records holding it must still count as the same name.
  DirEntry same{};
  same.Name.Set("readme   txt");
  EXPECT_TRUE(PackedEntry::FromTexts(same).SameName(packed[9]));
}

}  // namespace
