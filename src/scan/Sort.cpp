// SortList: the entry list ordered by one key. Each entry's key is a text
// built from its record's fields; two keys compare character by character
// on the character code, a prefix being the smaller. The list's records
// are fed to the record sort engine and come back in sorted order into the
// list's own nodes, in list order: the nodes are not relinked, each gets a
// new payload.
#include "scan/Sort.hpp"

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/Entries.hpp"
#include "core/Records.hpp"
#include "core/Settings.hpp"
#include "platform/Screen.hpp"
#include "scan/DirReader.hpp"
#include "scan/SortEngine.hpp"

namespace {

constexpr std::size_t kKeyMax = kSortKeyMax;

struct KeyText {
  char Ch[kKeyMax];
  std::size_t Len = 0;
  void Add(std::string_view s) {
    std::memcpy(Ch + Len, s.data(), s.size());
    Len += s.size();
  }
  void Add(char c) { Ch[Len++] = c; }
  std::string_view View() const { return {Ch, Len}; }
};

void NamePart(const PackedEntry& e, KeyText& k) {
  k.Len += e.NameTo(k.Ch + k.Len);
}

void ExtensionPart(const PackedEntry& e, KeyText& k) {
  char name[12];
  const std::size_t len = e.NameTo(name);
  if (len > 9) {
    k.Add(std::string_view(name + 9, len - 9 < 3 ? len - 9 : 3));
  }
}

// The size part is four bytes that order as the size texts do: sizes are
// right-aligned, so equal-width numbers compare by value, and the
// "********" of a size too long to show comes after any eight digits; a
// directory's "   <DIR>" falls between five and six digits. So the number
// is twice the size (the largest standing for "********"), and a
// directory's twice 99,999 and one.
void SizePart(const PackedEntry& e, KeyText& k) {
  const uint32_t size = e.Size() < PackedEntry::kTooLarge ? e.Size() : PackedEntry::kTooLarge;
  const uint32_t v = IsDir(e) ? 2 * 99999 + 1 : 2 * size;
  for (int shift = 24; shift >= 0; shift -= 8) {
    k.Add(static_cast<char>(v >> shift));
  }
}

// The date and time parts, too, are a few bytes made from the record's
// fields that order exactly as the texts shown for them do (a date text's two year
// digits with their century, then the whole text; a time text behind its
// a/p letter), so that a key is short and holds all of the date and time.

// Directories first, by name ('\0' and the name); then files with no date,
// whose text is blanks and comes before any digit (one blank); then by
// year, month and day, a byte each, the year's above a blank.
void DatePart(const PackedEntry& e, KeyText& k) {
  if (IsDir(e)) {
    k.Add('\0');
    NamePart(e, k);
    return;
  }
  const uint16_t date = e.DateWord();
  const unsigned month = (date >> 5) & 15;
  if (month == 0) {
    k.Add(' ');
    return;
  }
  k.Add(static_cast<char>(0x21 + (date >> 9)));  // years from 1980
  k.Add(static_cast<char>(month));
  k.Add(static_cast<char>(date & 31));
}

// The a/p letter in front puts a.m. before p.m.; for the hour 12 the letter
// is exchanged, so noon sorts after 11:59 a.m. and midnight's hour last.
// Then the hour as shown (1-12) and the minute, a byte each. A blank time
// (the dot entries') is three blanks: before every letter.
void TimePart(const PackedEntry& e, KeyText& k) {
  if (!e.HasTime()) {
    k.Add("   ");
    return;
  }
  const int hour = e.Hour();
  const int shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
  char letter = hour < 12 ? 'a' : 'p';
  if (shown == 12) {
    letter = letter == 'a' ? 'p' : 'a';
  }
  k.Add(letter);
  k.Add(static_cast<char>(shown));
  k.Add(static_cast<char>(e.Minute()));
}

using PartFn = void (*)(const PackedEntry&, KeyText&);

// Compares the keys First + Second of two entries. The second parts are
// built only when the first parts leave the comparison open, which gives
// the same result as comparing the two whole texts.
template <PartFn First, PartFn Second, bool Ascending>
bool KeyLess(const void* a, const void* b) {
  const auto& x = *static_cast<const PackedEntry*>(Ascending ? a : b);
  const auto& y = *static_cast<const PackedEntry*>(Ascending ? b : a);
  KeyText kx;
  KeyText ky;
  First(x, kx);
  First(y, ky);
  const int c = std::memcmp(kx.Ch, ky.Ch, kx.Len < ky.Len ? kx.Len : ky.Len);
  if (c != 0) {
    return c < 0;
  }
  Second(x, kx);
  Second(y, ky);
  return kx.View() < ky.View();
}

// The name key is the Name text itself, which the name's number orders.
template <bool Ascending>
bool NameLess(const void* a, const void* b) {
  const auto& x = *static_cast<const PackedEntry*>(a);
  const auto& y = *static_cast<const PackedEntry*>(b);
  return Ascending ? PackedEntry::NameBefore(x, y) : PackedEntry::NameBefore(y, x);
}

void NoPart(const PackedEntry&, KeyText&) {}

// In the long-name view the name and extension keys order by the host
// names: without regard to case (the folded text first), the bytes breaking
// ties, so the order is total and the same on every run. The key text is
// folded extension (after the last dot), NUL, folded name, NUL, name for E;
// folded name, NUL, name for N. Host names hold no NUL, so comparing these
// texts compares the parts in turn.
const dos::HostNames* SortHostNames = nullptr;  // set while a sort orders by host names

template <bool ByExtension>
std::string HostKey(const PackedEntry& e) {
  const std::string name = ShownName(e, *SortHostNames);
  std::string key;
  if (ByExtension) {
    const std::size_t dot = name.rfind('.');
    key = scr::FoldCase(dot == std::string::npos ? std::string_view()
                                                 : std::string_view(name).substr(dot + 1));
    key += '\0';
  }
  key += scr::FoldCase(name);
  key += '\0';
  key += name;
  return key;
}

template <bool ByExtension, bool Ascending>
bool HostLess(const void* a, const void* b) {
  const auto& x = *static_cast<const PackedEntry*>(Ascending ? a : b);
  const auto& y = *static_cast<const PackedEntry*>(Ascending ? b : a);
  return HostKey<ByExtension>(x) < HostKey<ByExtension>(y);
}

// The first kSortKeyMax bytes of a host key; returns its whole length.
template <bool ByExtension>
std::size_t HostKeyText(const PackedEntry& e, char* out) {
  const std::string k = HostKey<ByExtension>(e);
  const std::size_t n = k.size() < kSortKeyMax ? k.size() : kSortKeyMax;
  std::memcpy(out, k.data(), n);
  return k.size();
}

template <PartFn First, PartFn Second>
std::size_t WholeKey(const PackedEntry& e, char* out) {
  KeyText k;
  First(e, k);
  Second(e, k);
  std::memcpy(out, k.Ch, k.Len);
  return k.Len;
}

using TextFn = std::size_t (*)(const PackedEntry&, char*);

template <TextFn Text>
std::size_t RecordText(const void* record, char* out) {
  return Text(*static_cast<const PackedEntry*>(record), out);
}

struct KeyEntry {
  char Letter;
  TextFn Text;
  SortKeyFunc RecordKey;
  SortLessFunc Ascending;
  SortLessFunc Descending;
};

template <PartFn First, PartFn Second>
constexpr KeyEntry Key(char letter, SortLessFunc up, SortLessFunc down) {
  return {letter, WholeKey<First, Second>, RecordText<WholeKey<First, Second>>, up, down};
}

constexpr KeyEntry kKeys[] = {
    Key<NamePart, NoPart>('N', NameLess<true>, NameLess<false>),
    Key<ExtensionPart, NamePart>('E', KeyLess<ExtensionPart, NamePart, true>,
                                 KeyLess<ExtensionPart, NamePart, false>),
    Key<SizePart, NamePart>('S', KeyLess<SizePart, NamePart, true>,
                            KeyLess<SizePart, NamePart, false>),
    Key<DatePart, TimePart>('D', KeyLess<DatePart, TimePart, true>,
                            KeyLess<DatePart, TimePart, false>),
    Key<TimePart, DatePart>('T', KeyLess<TimePart, DatePart, true>,
                            KeyLess<TimePart, DatePart, false>),
};

constexpr KeyEntry kHostKeys[] = {
    {'N', HostKeyText<false>, RecordText<HostKeyText<false>>, HostLess<false, true>,
     HostLess<false, false>},
    {'E', HostKeyText<true>, RecordText<HostKeyText<true>>, HostLess<true, true>,
     HostLess<true, false>},
};

const KeyEntry* KeyFor(char keyLetter) {
  const char letter =
      keyLetter >= 'a' && keyLetter <= 'z' ? static_cast<char>(keyLetter - 32) : keyLetter;
  if (SortHostNames != nullptr) {
    for (const KeyEntry& k : kHostKeys) {
      if (k.Letter == letter) {
        return &k;
      }
    }
  }
  for (const KeyEntry& k : kKeys) {
    if (k.Letter == letter) {
      return &k;
    }
  }
  return nullptr;
}

ListNode* SortHead = nullptr;  // the list being sorted
ListNode* SortWalk = nullptr;  // the node the next sorted record goes into

// The input procedure: a copy of each node's record, in list order.
void SupplyRecords() {
  for (const ListNode* n = SortHead; n != nullptr; n = n->Next) {
    PutRecord(n->Data());
  }
}

// The output procedure: each record comes back into the next node, from the
// head on. After a failed output the engine runs this again over the nodes
// already filled and hands back their old records.
void CollectRecords() {
  SortWalk = SortHead;
  while (!NoMoreRecords()) {
    if (SortWalk == nullptr) {
      EndWithConsoleLine("Returned more than given", 0);
    }
    GetRecord(SortWalk->Data());
    SortWalk = SortWalk->Next;
  }
}

}  // namespace

SortLessFunc EntryLessFor(char keyLetter, uint8_t ascending) {
  const KeyEntry* k = KeyFor(keyLetter);
  return k == nullptr ? nullptr : ascending != 0 ? k->Ascending : k->Descending;
}

std::size_t EntryKeyText(const PackedEntry& e, char keyLetter, char* out) {
  const KeyEntry* k = KeyFor(keyLetter);
  return k == nullptr ? 0 : k->Text(e, out);
}

int SortList(ListNode* head, char keyLetter, uint8_t ascending, const std::string* dosDir) {
  std::optional<dos::HostNames> names;
  if (LongNames && head != nullptr) {
    names.emplace(dosDir != nullptr ? *dosDir : CurDir);
    SortHostNames = &*names;
  }
  const KeyEntry* key = KeyFor(keyLetter);
  if (head == nullptr || key == nullptr) {
    SortHostNames = nullptr;
    return kSortDone;
  }
  SortHead = head;
  const int code =
      SortEngine(kEntrySize, SupplyRecords, ascending != 0 ? key->Ascending : key->Descending,
                 CollectRecords, SortKeys{key->RecordKey, ascending != 0});
  SortHead = nullptr;
  SortWalk = nullptr;
  SortHostNames = nullptr;
  return code;
}
