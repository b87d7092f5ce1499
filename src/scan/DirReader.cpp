// The directory reader. Entries are built in StagingEntry as compact
// records straight from the search record and copied into one arena node
// each; nothing in the per-entry path allocates anything else.
#include "scan/DirReader.hpp"

#include <cstring>
#include <string_view>
#include <unordered_set>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Screen.hpp"

namespace {

bool IsDotName(std::string_view name) {
  return name == "." || name == "..";
}

// Appends StagingEntry at the tail; on a refusal the list is freed and the
// program ends.
void AppendStaging(ListNode*& head, ListNode*& tail, dos::SearchRec* search) {
  if (head == nullptr) {
    AppendNode(head, tail, &StagingEntry, kEntrySize);
  } else {
    InsertAfter(tail, tail, &StagingEntry, kEntrySize);
  }
  if (!ListOk) {
    if (search != nullptr) {
      dos::FindClose(*search);
    }
    FreeEntryList(head, tail);
    ReaderFatal(kNotEnoughMemory);
  }
}

// The names of the directories that lead the list (the run a new
// subdirectory is looked for in), kept in a hash set so that reading a
// directory of many subdirectories stays linear.
class LeadingDirs {
 public:
  explicit LeadingDirs(const ListNode* head) {
    const ListNode* n = head;
    for (; n != nullptr && IsDir(PackedOf(n)); n = n->Next) {
      names_.insert(PackedOf(n).NameCode());
    }
    toTail_ = n == nullptr;
  }
  bool Has(const PackedEntry& e) const { return names_.count(e.NameCode()) != 0; }
  // A directory just appended at the tail extends the run only when the run
  // reaches the tail.
  void Appended(const ListNode* tail) {
    if (toTail_) {
      names_.insert(PackedOf(tail).NameCode());
    }
  }

 private:
  std::unordered_set<uint64_t> names_;
  bool toTail_ = true;
};

// "." first and ".." after it, or appended to an empty list; on a refusal
// the list is freed and the program ends.
void CompleteDots(ListNode*& head, ListNode*& tail) {
  if (AddDotEntries(head, tail) != 2) {
    FreeEntryList(head, tail);
    ReaderFatal(kNotEnoughMemory);
  }
}

// listing: the main list is being read (its search keeps the identities of
// the files found); the picker's read of the same directory leaves them.
// Returns the DOS error that ended the search.
int ReadSubdirsInto(ListNode*& head, ListNode*& tail, const std::string& pattern, bool append,
                    bool lookForListed, bool listing) {
  std::string dir, name, ext;
  dos::FSplit(pattern, dir, name, ext);
  if (dir.empty() || dir.back() != '\\') {
    dir += '\\';
  }
  const std::string search = dir + "*.*";
  bool dotFound = false;
  for (const ListNode* n = append ? head : nullptr; n != nullptr && !dotFound; n = n->Next) {
    dotFound = HasDot(PackedOf(n));
  }
  LeadingDirs listed(lookForListed ? head : nullptr);
  dos::SearchRec rec;
  if (listing) {
    dos::FindFirstListing(search, dos::kAnyFile, rec);
  } else {
    dos::FindFirst(search, dos::kAnyFile, rec);
  }
  int completion = 0;
  while ((completion = dos::DosError()) == 0) {
    if ((rec.Attr & dos::kDirectory) != 0) {
      BuildEntry(rec, StagingEntry);
      if (!(lookForListed && listed.Has(StagingEntry))) {
        dotFound = dotFound || HasDot(StagingEntry);
        AppendStaging(head, tail, &rec);
        listed.Appended(tail);
      }
    }
    dos::FindNext(rec);
  }
  dos::FindClose(rec);
  if (search.size() == 6 && (search[3] == '*' || search[3] == '.' || search[3] == '?')) {
    dotFound = true;  // a root has no "." or ".."
  }
  if (!dotFound) {
    CompleteDots(head, tail);
  }
  return completion;
}

void ReadPattern(ListNode*& head, ListNode*& tail, ListNode*& cursor, std::string& pattern,
                 bool includeDirs, bool reportNoMatch, bool append, bool lookForListed) {
  const std::string given = pattern;
  NormalisePattern(pattern);
  if (pattern.empty()) {
    ReaderFatal(PathRefusal(given));
  }
  if (pattern.size() > kMaxText) {
    ReaderFatal(kPathTooLong + pattern);
  }
  if (includeDirs) {
    (void)ReadSubdirsInto(head, tail, pattern, append, lookForListed, true);
  }
  dos::SearchRec rec;
  dos::FindFirstListing(pattern, dos::kAnyFile, rec);
  while (dos::DosError() == 0) {
    if ((rec.Attr & (dos::kVolumeId | dos::kDirectory)) == 0) {
      BuildEntry(rec, StagingEntry);
      AppendStaging(head, tail, &rec);
    }
    dos::FindNext(rec);
  }
  dos::FindClose(rec);
  cursor = head;
  if (head == nullptr && reportNoMatch) {
    EndNothingListed(kNoFilesMatching + pattern, true);
  }
}

}  // namespace

// The cut is at the first dot, and longer names lose what follows the eighth character:
// "REPORT2024.TXT" gives "REPORT20". The names "." and ".." are taken whole, since cutting them
// would leave nothing.
ShortStr<8> BaseNamePart(std::string_view name) {
  ShortStr<8> out = Blanks<8>();
  const std::string_view base = IsDotName(name) ? name : name.substr(0, name.find('.'));
  std::memcpy(out.Ch, base.data(), base.size() < 8 ? base.size() : 8);
  return out;
}

// Takes up to three characters after the first dot, not the last: "A.TAR.GZ" gives "TAR".
ShortStr<3> ExtPart(std::string_view name) {
  ShortStr<3> out = Blanks<3>();
  const std::size_t dot = name.find('.');
  if (!IsDotName(name) && dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot + 1);
    std::memcpy(out.Ch, ext.data(), ext.size() < 3 ? ext.size() : 3);
  }
  return out;
}

void BuildEntry(const dos::SearchRec& rec, PackedEntry& out) {
  out = PackedEntry::FromSearch(rec);
}

// An empty result means FullPath refused the path. A pattern with wildcards is kept, a trailing
// backslash gets "*.*", and the name of an existing directory gets "\*.*", so "C:\DATA" becomes
// "C:\DATA\*.*". Any other name stands for itself.
void NormalisePattern(std::string& pattern) {
  pattern = FullPath(pattern);
  if (pattern.empty() || pattern.find_first_of("*?") != std::string::npos) {
    return;
  }
  if (pattern.back() == '\\') {
    pattern += "*.*";
    return;
  }
  dos::SearchRec rec;
  bool isDir = false;
  dos::FindFirst(pattern, dos::kAnyFile, rec);
  while (!isDir && dos::DosError() == 0) {
    isDir = (rec.Attr & dos::kDirectory) != 0;
    if (!isDir) {
      dos::FindNext(rec);
    }
  }
  dos::FindClose(rec);
  if (isDir) {
    pattern += "\\*.*";
  }
}

void ReadDirectory(ListNode*& head, ListNode*& tail, ListNode*& cursor, std::string& pattern,
                   bool includeDirs, bool reportNoMatch, bool append) {
  if (!append) {
    InitList(head, tail);
  }
  // append is passed twice: a list that is being extended is also searched for directories an
  // earlier pattern listed, so "*.C;*.H" shows each subdirectory once.
  ReadPattern(head, tail, cursor, pattern, includeDirs, reportNoMatch, append, append);
}

void ReadDirectoryFresh(ListNode*& head, ListNode*& tail, ListNode*& cursor, std::string& pattern,
                        bool includeDirs, bool reportNoMatch) {
  InitList(head, tail);
  ReadPattern(head, tail, cursor, pattern, includeDirs, reportNoMatch, false, false);
}

int ReadSubdirs(ListNode*& head, ListNode*& tail, const std::string& pattern, bool append) {
  return ReadSubdirsInto(head, tail, pattern, append, append, false);
}

void ReaderFatal(std::string_view message) {
  if (Output == ListOutput::kScreen) {
    scr::WriteLine("");
    scr::ClrEol();
  }
  EndWithConsoleLine(message, 0);
}

void EndWithConsoleLine(std::string_view text, int code) {
  scr::WriteLine(text);  // over the list screen it is shown again once the terminal is back
  dos::Halt(Output != ListOutput::kScreen && code == 0 ? 2 : code);
}

void EndNothingListed(std::string_view message, bool freshLine) {
  if (Output != ListOutput::kScreen) {
    dos::Halt(1);
  }
  if (freshLine) {
    ReaderFatal(message);
  }
  EndWithConsoleLine(message, 0);
}
