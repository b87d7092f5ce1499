// Find first / find next: DOS's directory search over a host directory. One
// search reads the directory's names once (getdents64 on its descriptor),
// merges them into the directory's name table, and keeps the entries whose
// DOS names match the wildcard pattern, in the host's order; a non-root
// directory yields "." and ".." first, a drive root neither. The reading is
// DosFindRead.cpp's and the stat'ing DosFindStats.cpp's; this file keeps the
// searches themselves: each one is found again by the number in its record's
// fill bytes, a new search in the same record ends the one before, and past
// a few open ones the least recently used is settled and goes on from
// memory. No volume label.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "DosHost.hpp"
#include "Names.hpp"
#include "Search.hpp"
#include "platform/Dos.hpp"

namespace dos {

int host::StatSpeed = 0;

namespace {

using search::Await;
using search::Chunk;
using search::ChunkItems;
using search::Collect;
using search::Search;
using search::Stat;
using search::TakeStat;

constexpr size_t kMaxOpen = 32;        // searches holding a directory descriptor
constexpr size_t kMaxSearches = 4096;  // searches kept at all (DOS callers abandon them)

struct Registry {
  std::unordered_map<uint32_t, std::unique_ptr<Search>> Live;
  std::unordered_map<const SearchRec*, uint32_t> ByOwner;
  uint32_t NextId = 1;
  uint64_t Serial = 0;
};

Registry& Searches() {
  static auto* reg = new Registry();  // never destroyed: no join at exit
  return *reg;
}
uint32_t IdOf(const SearchRec& rec) {
  uint32_t id;
  std::memcpy(&id, rec.Fill, sizeof id);
  return id;
}

void Release(uint32_t id) {
  auto& reg = Searches();
  auto it = reg.Live.find(id);
  if (it == reg.Live.end()) {
    return;
  }
  auto owner = reg.ByOwner.find(it->second->Owner);
  if (owner != reg.ByOwner.end() && owner->second == id) {
    reg.ByOwner.erase(owner);
  }
  reg.Live.erase(it);
}

// The live search least recently used that still matches `want`; null if none.
template <class Want>
uint32_t LeastRecent(Registry& reg, Want want) {
  uint32_t best = 0;
  uint64_t serial = UINT64_MAX;
  for (auto& [id, s] : reg.Live) {
    if (want(*s) && s->Serial < serial) {
      best = id;
      serial = s->Serial;
    }
  }
  return best;
}

void Store(Registry& reg, std::unique_ptr<Search> s, SearchRec& rec) {
  // DOS keeps a search in its record alone, so callers drop searches without
  // a word. Past a few open ones, the least recently used is settled (its
  // entries stat'ed, its descriptor closed) and goes on from memory; only
  // past many is one forgotten.
  size_t open = 0;
  for (auto& [id, live] : reg.Live) {
    open += live->DirFd >= 0 ? 1 : 0;
  }
  if (open >= kMaxOpen) {
    uint32_t id = LeastRecent(reg, [](const Search& x) { return x.DirFd >= 0; });
    Search& old = *reg.Live[id];
    for (auto& c : old.Chunks) {
      Await(old, *c);
    }
    old.StopHelpers();
  }
  if (reg.Live.size() >= kMaxSearches) {
    Release(LeastRecent(reg, [](const Search&) { return true; }));
  }
  uint32_t id = reg.NextId++;
  if (reg.NextId == 0) {
    reg.NextId = 1;
  }
  s->Serial = ++reg.Serial;
  s->Owner = &rec;
  reg.ByOwner[&rec] = id;
  reg.Live[id] = std::move(s);
  std::memcpy(rec.Fill, &id, sizeof id);
}
// Opens the directory of a full DOS pattern; the error when it cannot.
int OpenSearchDir(const std::string& full, std::string& hostDir, std::string& pattern,
                  bool& isRoot) {
  size_t cut = full.rfind('\\');
  pattern = full.substr(cut + 1);
  std::string dosDir = full.substr(0, cut + 1);
  isRoot = dosDir.size() == 3;
  int error = 0;
  if (!host::ResolveDir(dosDir, hostDir, error)) {
    return error;
  }
  return 0;
}
// Hands out the next kept entry of a search: true with rec filled.
bool Deliver(Search& s, SearchRec& rec) {
  while (s.ChunkAt < s.Chunks.size()) {
    Chunk& c = *s.Chunks[s.ChunkAt];
    if (!s.InChunk) {
      Await(s, c);
      s.InChunk = true;
      s.ItemAt = ChunkItems::Cursor(c.Items);
      s.ResultAt = c.Items.Results();
      s.Last = Stat{};
    }
    ChunkItems::Item item;
    if (!s.ItemAt.Next(item)) {
      c.Items.Release();
      ++s.ChunkAt;
      s.InChunk = false;
      continue;
    }
    if (item.Dropped() || !TakeStat(s.ResultAt, s.Last)) {
      continue;
    }
    names::Entry* e = item.Entry;
    if (e != nullptr && !e->Named()) {
      continue;
    }
    const Stat& st = s.Last;
    // The list the user sees stands for the files its search found; any
    // other search leaves that identity alone (a name with none takes this one).
    if (e != nullptr && (s.Listing || !e->HasId())) {
      e->SetId(st.Id);
    }
    rec.Attr = st.Attr;
    rec.Time = st.Time;
    rec.Size = st.Size;
    const names::DosName dos = e != nullptr ? e->Dos() : names::DosName{};
    const std::string_view name = e != nullptr ? dos.View() : item.DotName();
    std::memset(rec.Name, 0, sizeof rec.Name);
    std::memcpy(rec.Name, name.data(), std::min(name.size(), sizeof rec.Name - 1));
    return true;
  }
  return false;
}

void StartSearch(std::string_view pattern, uint8_t attrMask, SearchRec& rec, bool listing) {
  Release(IdOf(rec));
  if (auto it = Searches().ByOwner.find(&rec); it != Searches().ByOwner.end()) {
    Release(it->second);  // a new search in the same record ends the old one
  }
  std::memset(rec.Fill, 0, sizeof rec.Fill);
  std::string full = FExpand(pattern);
  if (full.empty() || DosError() != 0) {
    SetDosError(kPathNotFound);
    return;
  }
  std::string hostDir, pat;
  bool isRoot = false;
  if (int error = OpenSearchDir(full, hostDir, pat, isRoot); error != 0) {
    SetDosError(error);
    return;
  }
  if (attrMask == kVolumeId || pat.empty()) {
    SetDosError(kNoMoreFiles);
    return;
  }
  auto s = std::make_unique<Search>();
  s->Mask = attrMask;
  s->Listing = listing;
  s->DirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s->DirFd < 0) {
    host::FailErrno(errno == ENOENT ? ENOTDIR : errno);
    return;
  }
  struct statvfs vfs;
  s->ReadOnlyFs = fstatvfs(s->DirFd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
  if (!Collect(*s, names::TableSlot(hostDir), host::PreparePattern(pat), isRoot)) {
    host::FailErrno(errno);
    return;
  }
  if (!Deliver(*s, rec)) {
    SetDosError(kNoMoreFiles);
    return;
  }
  Store(Searches(), std::move(s), rec);
  SetDosError(0);
}

}  // namespace

void FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec& rec) {
  StartSearch(pattern, attrMask, rec, false);
}

void FindFirstListing(std::string_view pattern, uint8_t attrMask, SearchRec& rec) {
  StartSearch(pattern, attrMask, rec, true);
}

void FindNext(SearchRec& rec) {
  auto& live = Searches().Live;
  auto it = live.find(IdOf(rec));
  if (it == live.end()) {
    SetDosError(kNoMoreFiles);
    return;
  }
  it->second->Serial = ++Searches().Serial;
  if (!Deliver(*it->second, rec)) {
    Release(it->first);
    std::memset(rec.Fill, 0, sizeof rec.Fill);
    SetDosError(kNoMoreFiles);
    return;
  }
  SetDosError(0);
}

void FindClose(SearchRec& rec) {
  Release(IdOf(rec));
  std::memset(rec.Fill, 0, sizeof rec.Fill);
}

}  // namespace dos
