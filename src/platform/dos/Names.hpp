// Name tables: every host directory gets one, giving each of its entries a
// stable 8.3 DOS name for the whole run. Internal to src/platform/.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Dos.hpp"

namespace dos::names {

// getdents64: raw directory records into buf; bytes read, 0 at the end, -1 on error.
long GetDents(int fd, char* buf, std::size_t size);

// How a host name maps to DOS: already its own 8.3 form, 8.3 after
// upper-casing (or losing a trailing dot), or in need of an alias.
enum class NameKind { Exact, Upper, Alias };

// A DOS name held in place: at most 12 characters ("NNNNNNNN.EEE"), NUL
// padded, so twelve bytes hold it whole.
struct DosName {
  char Ch[12] = {};
  bool empty() const { return Ch[0] == 0; }
  void clear() { std::memset(Ch, 0, sizeof Ch); }
  // Takes s (cut to 12 characters).
  void Set(std::string_view s) {
    const std::size_t n = s.size() < 12 ? s.size() : 12;
    std::memcpy(Ch, s.data(), n);
    std::memset(Ch + n, 0, sizeof Ch - n);
  }
  std::string_view View() const { return {Ch, strnlen(Ch, sizeof Ch)}; }
  operator std::string_view() const { return View(); }
  std::string Str() const { return std::string(View()); }
};

struct NameForm {
  NameKind Kind = NameKind::Alias;
  DosName Dos;        // the 8.3 form for Exact and Upper
  char Base[9] = {};  // alias material (for any kind): cleaned base, up to 8
  char Ext[4] = {};   // and cleaned extension, up to 3
  uint8_t BaseLen = 0, ExtLen = 0;
  std::string_view AliasBase() const { return {Base, BaseLen}; }
  std::string_view AliasExt() const { return {Ext, ExtLen}; }
};
// Classifies a host name and prepares its alias material.
NameForm ClassifyName(std::string_view host);
// How a host name maps to DOS; for Exact and Upper its 8.3 form into *dos.
NameKind KindOf(std::string_view host, DosName* dos);
// The cleaned base and extension an alias is made from, into f.
void AliasMaterial(std::string_view host, NameForm& f);
// The base and extension an alias is made from (trailing dots dropped; the
// extension follows the last dot unless only dots or blanks precede it).
void SplitForAlias(std::string_view host, std::string_view& base, std::string_view& ext);
// The DOS extension of a host name into out (4 bytes), its length: the same
// whether the name keeps its own 8.3 form or gets an alias.
uint8_t DosExtension(std::string_view host, char* out);
// True when `name` is a valid upper-case 8.3 DOS name (not a device name).
bool IsValidDosName(std::string_view name);

// One directory entry as the host lists it.
struct RawEntry {
  std::string Name;
  uint8_t Type = 0;  // d_type (DT_UNKNOWN when the file system does not say)
};
// Reads the names of an open host directory (getdents, no stat), without
// "." and "..". Returns false with errno set when it cannot be read.
bool ReadHostDirFd(int fd, std::vector<RawEntry>& out);
// Calls each(name, d_type) for every entry of an open directory but "." and
// "..", in the host's order; false with errno set on a read error.
template <class Each>
bool ForEachHostEntry(int fd, Each&& each);
// Calls each(name, d_type) for the records of one getdents64 buffer of n
// bytes, "." and ".." left out.
template <class Each>
void ForEachRecord(const char* buf, long n, Each&& each);

// One host name of a table, 48 bytes: a large directory holds a million.
struct Entry {
  const char* HostAt = nullptr;  // host name in the table's store: NUL-terminated, its
                                 // length in the byte before; never changes
  FileId Id;                     // the host file the list's last read handed this name out for
  DosName Dos;                   // "" while unnamed or when its prefix ran out of numbers
  uint8_t Type = 0;              // d_type of the last read
  uint8_t Mark = 0;              // naming's own use while a read is named
  uint16_t Seen = 0;             // the table's read in which it was last seen (0: removed)
  std::string_view Host() const { return {HostAt, static_cast<unsigned char>(HostAt[-1])}; }
  const char* HostC() const { return HostAt; }
};
static_assert(sizeof(Entry) == 48);

// An open-addressing index of entry numbers by the hash of a key (host name
// or DOS name); the key itself is read back from the entry.
class Index {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The entry number stored for a key, or kNone; `same(id)` compares keys.
  template <class Same>
  uint32_t Find(uint64_t hash, const Same& same) const;
  // Stores id under hash (the key must be absent).
  void Insert(uint64_t hash, uint32_t id);
  // Replaces the number stored under a present key.
  template <class Same>
  void Replace(uint64_t hash, const Same& same, uint32_t id);
  // Drops a present key.
  template <class Same>
  void Erase(uint64_t hash, const Same& same);
  void Reserve(std::size_t n);
  std::size_t Bytes() const { return slots_.capacity() * sizeof(uint64_t); }
  // Starts fetching the slot a hash probes first.
  void Prefetch(uint64_t hash) const;

 private:
  template <class Same>
  std::size_t Slot(uint64_t hash, const Same& same) const;  // its slot, or SIZE_MAX
  // The slot a key's 32-bit tag probes first: the tag scaled to the slot
  // count, so the index may have any size (a quarter more slots than keys).
  std::size_t Home(uint64_t tag) const {
    return static_cast<std::size_t>((tag * slots_.size()) >> 32);
  }
  std::size_t After(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  std::vector<uint64_t> slots_;  // (hash high 32 bits << 32) | (id + 1); 0 empty
  std::size_t used_ = 0;
};

// Hash of a name for the indexes.
uint64_t HashName(std::string_view s);

class Table {
 public:
  // Merging a fresh listing: BeginRead, See for each entry in the host's
  // order, EndRead. Known host names keep their DOS names, new ones are named
  // at EndRead (first-look order rules), absent ones retire theirs.
  void BeginRead();
  // The entry of a listed host name; `fresh` tells that it is new (unnamed
  // until EndRead). The entry's address and host name never change.
  Entry* See(std::string_view host, uint8_t type, bool& fresh);
  void EndRead();
  // Whole listing at once; `order` receives the listed entries in its order.
  void Merge(const std::vector<RawEntry>& listing, std::vector<const Entry*>* order);
  // True when the entry was seen in the last read (or made since).
  bool Present(const Entry& e) const { return e.Seen == gen_; }
  std::size_t Size() const { return count_; }
  // The entry given DOS name `dos` (upper case), present or retired; null if none.
  const Entry* FindDos(std::string_view dos) const;
  const Entry* FindHost(std::string_view host) const;
  // Enters a file the program created under the DOS name it asked for.
  // False when that DOS name already names another host file.
  bool Add(std::string_view host, std::string_view dos);
  // Keeps the identity of the file a present host name now stands for.
  void SetId(std::string_view host, const FileId& id);
  // Forgets an entry the program itself removed or renamed: both its names
  // become free again.
  void Remove(std::string_view host);
  bool Loaded() const { return loaded_; }
  // Bytes the table holds, by part (what a large directory costs).
  struct Bytes {
    std::size_t Names = 0;    // the host-name store
    std::size_t Entries = 0;  // the entry records
    std::size_t Indexes = 0;  // both indexes
    std::size_t Other = 0;    // alias counters and naming work
  };
  Bytes Held() const;

 private:
  // Block b of the entry store holds kFirstBlock << b entries, so a small
  // directory costs little and a large one few blocks.
  static constexpr uint32_t kFirstBlock = 32;
  static uint32_t BlockOf(uint32_t id) {
    return static_cast<uint32_t>(std::bit_width(id / kFirstBlock + 1)) - 1;
  }
  static uint32_t BlockStart(uint32_t b) { return kFirstBlock * ((1u << b) - 1); }
  Entry& At(uint32_t id) {
    const uint32_t b = BlockOf(id);
    return blocks_[b][id - BlockStart(b)];
  }
  const Entry& At(uint32_t id) const {
    const uint32_t b = BlockOf(id);
    return blocks_[b][id - BlockStart(b)];
  }
  uint32_t FindHostId(std::string_view host, uint64_t hash) const;
  uint32_t FindDosId(std::string_view dos) const;
  std::string_view StoreName(std::string_view host);
  uint32_t NewEntry(std::string_view host, uint8_t type);
  void GiveName(uint32_t id, std::string_view dos);
  // The counters of the alias prefix last used, kept from one name to the next.
  struct AliasMemo {
    std::string Base, Ext;
    uint8_t* Level = nullptr;
    uint32_t* Counter = nullptr;
    int Digits = 0;
  };
  // The next free alias for alias material base / ext; empty when its
  // numbers have run out.
  DosName NextAlias(std::string_view base, std::string_view ext, AliasMemo& memo);
  void NameUpper(uint32_t id, std::vector<uint32_t>& aliased);
  void GiveAliases(std::vector<uint32_t>& aliased);  // empties aliased

  std::vector<std::unique_ptr<Entry[]>> blocks_;  // stable addresses; the indexes number into it
  uint32_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> store_;  // host name bytes, never moved or freed
  char* storeAt_ = nullptr;
  std::size_t storeLeft_ = 0;
  std::size_t storeChunk_ = 0;
  Index byHost_;
  Index byDos_;
  std::unordered_map<std::string, uint32_t> next_;  // next alias number per prefix
  std::unordered_map<std::string, uint8_t> level_;  // per alias base: shortest tail left
  std::vector<uint32_t> fresh_;                     // new in the current read, not yet indexed
  uint32_t tildeNames_ = 0;  // DOS names holding "~" not given by the counters
  uint16_t gen_ = 1;
  bool loaded_ = false;
};

// The table of a host directory, merged from a fresh read when `reread` or
// when never read. Null with errno set when the directory cannot be read.
Table* TableFor(const std::string& hostDir, bool reread);
// Merges a listing the caller read into the directory's table; `order`
// receives the listed entries in the listing's order.
Table* TableMerged(const std::string& hostDir, const std::vector<RawEntry>& listing,
                   std::vector<const Entry*>* order);
// True once some table had a name left unlisted because its alias prefix
// ran out of numbers.
bool AliasesRanOut();
// The table of a host directory when it has been read; null otherwise.
Table* LoadedTable(const std::string& hostDir);
// The table of a host directory, made empty when there is none yet.
Table& TableSlot(const std::string& hostDir);
// What all tables hold together, and how many entries.
Table::Bytes AllTablesHeld(std::size_t& entries);
// Moves the tables under a renamed host directory to its new path.
void MoveTables(const std::string& oldDir, const std::string& newDir);

template <class Same>
std::size_t Index::Slot(uint64_t hash, const Same& same) const {
  if (slots_.empty()) {
    return SIZE_MAX;
  }
  const uint64_t tag = hash >> 32;
  for (std::size_t i = Home(tag);; i = After(i)) {
    const uint64_t v = slots_[i];
    if (v == 0) {
      return SIZE_MAX;
    }
    if ((v >> 32) == tag && same(static_cast<uint32_t>(v) - 1)) {
      return i;
    }
  }
}

template <class Same>
uint32_t Index::Find(uint64_t hash, const Same& same) const {
  const std::size_t i = Slot(hash, same);
  return i == SIZE_MAX ? kNone : static_cast<uint32_t>(slots_[i]) - 1;
}

template <class Same>
void Index::Replace(uint64_t hash, const Same& same, uint32_t id) {
  const std::size_t i = Slot(hash, same);
  if (i != SIZE_MAX) {
    slots_[i] = (slots_[i] & ~uint64_t{0xFFFFFFFF}) | (uint64_t{id} + 1);
  }
}

template <class Same>
void Index::Erase(uint64_t hash, const Same& same) {
  std::size_t i = Slot(hash, same);
  if (i == SIZE_MAX) {
    return;
  }
  // Backward shift: later members of the run move up so no probe breaks.
  for (std::size_t j = After(i); slots_[j] != 0; j = After(j)) {
    const std::size_t home = Home(slots_[j] >> 32);
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (!stays) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = 0;
  --used_;
}

template <class Each>
void ForEachRecord(const char* buf, long n, Each&& each) {
  for (long pos = 0; pos < n;) {
    // linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
    uint16_t reclen;
    std::memcpy(&reclen, buf + pos + 16, sizeof reclen);
    uint8_t type = static_cast<uint8_t>(buf[pos + 18]);
    const char* name = buf + pos + 19;
    pos += reclen;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
      continue;
    }
    each(std::string_view(name), type);
  }
}

template <class Each>
bool ForEachHostEntry(int fd, Each&& each) {
  alignas(8) static thread_local char buf[1 << 16];
  for (;;) {
    long n = GetDents(fd, buf, sizeof buf);
    if (n <= 0) {
      return n == 0;
    }
    ForEachRecord(buf, n, each);
  }
}

}  // namespace dos::names
