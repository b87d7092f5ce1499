// The date filter. An entry stays when its DateKey lies on the kept side of
// CompareDate's key (equal keys always stay); directories have no date and
// stay unless /V finds nothing in their tree. With /V the filtered list of
// each directory goes into the directory cache, and later loads of that
// directory copy it from there instead of reading the disk again.
#include "scan/DateFilter.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "scan/DirReader.hpp"
#include "scan/Sort.hpp"

namespace {

// The key of CompareDate in its own century (a four-digit year typed keeps
// it), rebuilt when the compare date changes.
const std::string& CompareKey() {
  static std::string date, key;
  static int century = -1;
  if (key.empty() || date != CompareDate || century != CompareCentury) {
    date = CompareDate;
    century = CompareCentury;
    key = DateKey(CompareDate, CompareCentury);
  }
  return key;
}

// The date rule: false when the entry key lies on the wrong side.
bool PassesDate(std::string_view entryKey, std::string_view compareKey) {
  return OnOrAfter ? !(entryKey < compareKey) : !(entryKey > compareKey);
}

bool PassesDate(const dos::SearchRec& rec) {
  const dos::DateTime dt = dos::UnpackTime(rec.Time);
  const ShortStr<8> date = DateTextOf(dt);
  char key[8 + kDateKeyExtra];
  return PassesDate(std::string_view(key, DateKeyTo(date.View(), key, dt.Year / 100)),
                    CompareKey());
}

// CurDir, the entry's name with its extension, and a backslash.
std::string SubdirPath(const PackedEntry& e) {
  return CurDir + DosFileName(e) + '\\';
}

// True when the progress line may be rewritten: at most every 40 ms, since
// a fast walk passes thousands of directories a second, more than anyone can
// read.
bool SearchingDue() {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last;
  const Clock::time_point now = Clock::now();
  if (now - last < std::chrono::milliseconds(40)) {
    return false;
  }
  last = now;
  return true;
}

void DrawSearching(const std::string& dir) {
  const uint8_t attr = scr::TextAttr;
  scr::TextAttr = 0x0E;
  scr::GotoXY(3, 18);
  scr::WriteText(kSearching + dir);
  scr::ClrEol();
  scr::TextAttr = attr;
  scr::Tick();
}

void ShowSearching(const std::string& dir) {
  if (SearchingDue()) {
    DrawSearching(dir);
  }
}

// The tree walk's Accept: runs on its helper threads, several at once, and
// only reads OnOrAfter and the compare key made before the walk began.
bool EntryPasses(const dos::SearchRec& rec) {
  return PassesDate(rec);
}

// Every pattern of the pattern list in turn (the single CurPattern when the
// list is empty), leaving CurPattern on the last one as a search over them
// would.
std::vector<std::string> AllPatterns() {
  std::vector<std::string> patterns;
  FirstPattern();
  do {
    patterns.push_back(CurPattern);
  } while (NextPattern());
  return patterns;
}

// Hands the filtered list to the cache, releasing other cached directories
// while the DirNode cannot be stored; without room the program ends rather
// than show an unfiltered list later.
void CacheList() {
  if (CurDir.size() > kMaxText) {  // a DirNode cannot hold it whole
    ReaderFatal(kPathTooLong + CurDir);
  }
  SaveDirNode();
  while (!ListOk && CanReleaseDirNode()) {
    ReleaseOneDirNode();
    SaveDirNode();
  }
  if (!ListOk) {
    FreeMainList();
    ReaderFatal(kNotEnoughMemory);
  }
}

}  // namespace

void FilterByDate() {
  bool dotSeen = false;
  const std::string& compareKey = CompareKey();
  char keyBuf[8 + kDateKeyExtra];
  FilterMainList([&](const PackedEntry& e) {
    bool keep = true;
    std::string_view entryKey, limitKey;
    if (IsDir(e)) {
      if (HasDot(e)) {
        dotSeen = true;
      } else if (VerifyMode) {
        keep = VerifySearch(SubdirPath(e));
      }
    } else {
      char date[8];
      const std::string_view text(date, e.DateTextTo(date));
      entryKey = std::string_view(keyBuf, DateKeyTo(text, keyBuf, e.Year() / 100));
      limitKey = compareKey;
    }
    return keep && PassesDate(entryKey, limitKey);
  });
  if (CurDir.size() == 3) {
    dotSeen = true;
  }
  if (SubdirsMode && (ListHead == nullptr || !dotSeen)) {
    AddMainDots();
  }
  if (ListHead == nullptr || !ListOk) {
    EndNothingListed(
        std::string("\a") + (OnOrAfter ? kNoEntriesOnOrAfter : kNoEntriesPriorTo) + CompareDate,
        false);
  }
  if (SortOnLoad) {
    SortMainList(SortKey);
  }
  ListCurrent = ListHead;
  if (VerifyMode) {
    CacheList();
  }
}

bool VerifySearch(const std::string& dir) {
  ShowSearching(dir);
  dos::TreeWalk walk;
  walk.Patterns = AllPatterns();
  if (dir.size() > kMaxText) {
    return true;  // too long to search: kept rather than dropped unseen
  }
  (void)CompareKey();  // made here: the walk may judge entries on several threads at once
  walk.Accept = EntryPasses;
  walk.Due = SearchingDue;
  walk.Show = DrawSearching;
  walk.MaxPath = kMaxText;
  walk.Descend = CurPattern != "*.*";
  return dos::ScanWalkTree(dir, walk);
}

void ReloadList() {
  if (FindDirNode()) {
    CopyCachedList();
    return;
  }
  FirstPattern();
  do {
    std::string path = CurDir + CurPattern;
    if (JustName(path).find('.') == std::string::npos) {
      path += ".*";
    }
    const bool lastPattern = RemainingPatterns.find(';') == std::string::npos;
    ReadDirectory(ListHead, ListTail, ListCurrent, path, SubdirsMode, lastPattern, true);
  } while (NextPattern());
}

void ReadPatterns() {
  do {
    std::string pattern = CurDir + CurPattern;
    ReadDirectory(ListHead, ListTail, ListCurrent, pattern, SubdirsMode, PatternList.empty(), true);
  } while (NextPattern());
}

void SortMainList(char keyLetter) {
  (void)SortList(ListHead, keyLetter, SortOrder);
}
