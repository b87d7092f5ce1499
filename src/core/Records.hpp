// The records every part of the program shares: one found entry, kept in the
// lists as a compact 16-byte PackedEntry and read as the fixed-width texts
// the screen, printer, search and sort work on (DirEntry, made on demand),
// and one cached directory of the /V directory cache.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/List.hpp"
#include "core/ShortString.hpp"
#include "platform/Dos.hpp"

// One file or directory found by the scan, as its texts: what every part
// shows and compares. Year keeps the century that the two-digit DateText
// cannot tell. A DirEntry is a value made from a list's node (EntryOf in
// core/EntryList.hpp) or built by hand and packed into one (PackEntry).
struct DirEntry {
  ShortStr<12> Name;     // base padded to 8, blank, extension padded to 3
  ShortStr<8> SizeText;  // right-aligned size, "********", or "   <DIR>"
  ShortStr<8> DateText;  // MM-DD-YY, or eight blanks
  ShortStr<8> TimeText;  // " HH:MMa" / " HH:MMp", or eight blanks
  uint8_t Attr;          // DOS attribute bits
  bool Marked;           // marked by the user
  uint16_t Year;         // the entry's year (1980-2107); 0 when DateText is blank
};

// The payload of an entry node: the same entry in 16 bytes. The texts are made from it when asked
// for, and each comes out exactly as the scan would have written it.
//
// The name: an 8.3 name of the characters DOS names are made of (A-Z, 0-9,
// the punctuation DOS allows, the blanks of the padding and the dots of "."
// and "..") is a number in base 54, its eleven characters (the blank
// between base and extension left out) as digits in character order, so
// comparing two numbers compares the two names. Any other text is kept
// whole in a table of its own (each distinct text once, for the run) and
// the number names its place there, above every 54-digit number.
//
// The rest: the size (up to 99,999,999; 100,000,000 stands for any larger
// size, shown "********"), the DOS date word as found (year from 1980,
// month, day; month 0 shows blanks), the hour and minute of the DOS time,
// the mark, a blank time (the dot entries'), and the attribute byte.
class PackedEntry {
 public:
  static constexpr uint32_t kTooLarge = 100000000;  // any size over eight digits

  // From the search record of the file or directory found, unmarked.
  static PackedEntry FromSearch(const dos::SearchRec& rec);
  // From the texts (a hand-made entry, or one read back): the name as
  // given; the size, date and time read from their texts, the date's two
  // year digits in Year's century (without Year, 19 for 80-99 and 20 for
  // 00-79); any blank time is eight blanks.
  static PackedEntry FromTexts(const DirEntry& e);

  const DirEntry Entry() const;  // all the texts (a copy)
  ShortStr<12> Name() const;     // base padded to 8, blank, extension padded to 3
  // The Name text into out (room for 12 characters); its length, 12 but
  // for a name kept aside.
  std::size_t NameTo(char* out) const;
  ShortStr<8> SizeText() const;
  ShortStr<8> DateText() const;
  ShortStr<8> TimeText() const;
  // The same texts into out (room for 8 characters); their lengths.
  std::size_t SizeTextTo(char* out) const;
  std::size_t DateTextTo(char* out) const;
  std::size_t TimeTextTo(char* out) const;
  uint8_t Attr() const { return static_cast<uint8_t>(W[3] >> 24); }
  bool Marked() const { return (W[3] & kMarkBit) != 0; }
  uint16_t Year() const {  // 1980-2107; 0 when the date is blank
    const uint16_t date = DateWord();
    return ((date >> 5) & 15) == 0 ? 0 : static_cast<uint16_t>(1980 + (date >> 9));
  }
  uint32_t Size() const { return W[2] & kSizeMask; }  // kTooLarge for a larger one
  uint16_t DateWord() const { return static_cast<uint16_t>((W[2] >> 27) | ((W[3] & 0x7FF) << 5)); }
  bool HasTime() const { return (W[3] & kNoTimeBit) == 0; }
  int Hour() const { return static_cast<int>((W[3] >> 11) & 31); }
  int Minute() const { return static_cast<int>((W[3] >> 16) & 63); }

  // True when a's name comes before b's, as comparing the Name texts does.
  static bool NameBefore(const PackedEntry& a, const PackedEntry& b);
  // The name's number: two entries have the same number exactly when they
  // have the same Name text; below kNameCodes it orders as the text does.
  static constexpr uint64_t kNameCodes = 11384956040305711104ull;  // 54^11
  uint64_t NameCode() const {
    const uint32_t first = W[0] >> 29 | (W[1] >> 29) << 3;
    const uint64_t low = W[0] & kFiveMask;
    if (first == kOtherName) {
      return kNameCodes + low;
    }
    return (uint64_t{first} * kFive + (W[1] & kFiveMask)) * kFive + low;
  }
  bool SameName(const PackedEntry& o) const { return NameCode() == o.NameCode(); }
  // True when the base holds a "." ("." and ".." only: no DOS name does).
  bool HasDot() const;

  void SetMarked(bool on) { W[3] = on ? W[3] | kMarkBit : W[3] & ~kMarkBit; }
  void SetName(const ShortStr<12>& name);

 private:
  static constexpr uint32_t kSizeMask = (1u << 27) - 1;
  static constexpr uint32_t kMarkBit = 1u << 22;
  static constexpr uint32_t kNoTimeBit = 1u << 23;

  static constexpr uint32_t kFive = 459165024;  // 54^5: five name digits
  static constexpr uint32_t kFiveMask = (1u << 29) - 1;
  static constexpr uint32_t kOtherName = 63;  // a first digit no name has
  void SetMeta(uint32_t size, uint16_t date, int hour, int minute, bool hasTime, uint8_t attr);

  // W[0..1] the name: W[1] bits 0-28 its digits 1-5, W[0] bits 0-28 its
  // digits 6-10 (each five digits as one base-54 number), and digit 0 in
  // the top three bits of both (W[1] the high half); for a name kept aside,
  // digit 0 is kOtherName and W[0]'s low bits its place. W[2] bits 0-26 the size, 27-31 the date
  // word's low five bits (the day); W[3] bits 0-10 the rest of the date
  // word, 11-15 the hour, 16-21 the minute, 22 the mark, 23 a blank time,
  // 24-31 the attribute. Four-byte words: the nodes are 4-byte aligned.
  uint32_t W[4] = {};
};
static_assert(sizeof(PackedEntry) == 16);

// The fixed texts of an entry's parts.
ShortStr<8> SizeTextOf(uint8_t attr, uint64_t size);  // "   <DIR>", "********" or the size
ShortStr<8> DateTextOf(const dos::DateTime& dt);      // MM-DD-YY, or blanks for month 0
ShortStr<8> TimeTextOf(const dos::DateTime& dt);      // " HH:MMa" / " HH:MMp"

// One directory whose filtered list is kept in the cache.
struct DirNode {
  uint8_t Depth;        // backslashes in Path
  ShortStr<255> Path;   // full path ending in a backslash
  int32_t SavedCount;   // entries kept for this directory
  ListNode* SavedHead;  // first node of the saved entry list
  ListNode* SavedTail;  // last node of that list
};

// The payload bytes of an entry node: a PackedEntry.
inline constexpr std::size_t kEntrySize = sizeof(PackedEntry);
inline constexpr std::size_t kDirNodeSize = sizeof(DirNode);

// A DirEntry is not a node's payload: it goes into a list packed
// (core/Entries.hpp, AppendEntry and its kin) and comes out through EntryOf.
void InsertFirst(ListNode*& head, ListNode*& tail, const DirEntry* record, std::size_t) = delete;
void AppendNode(ListNode*& head, ListNode*& tail, const DirEntry* record, std::size_t) = delete;
void InsertAfter(ListNode*& tail, ListNode*& cursor, const DirEntry* record, std::size_t) = delete;
template <>
DirEntry& ListNode::As<DirEntry>() = delete;
template <>
const DirEntry& ListNode::As<DirEntry>() const = delete;
