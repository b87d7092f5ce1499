// Name tables: every host directory gets one, giving each of its entries a
// stable 8.3 DOS name for the whole run. Internal to src/platform/.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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

// One host name of a table, 28 bytes, laid in the table's store right before
// its host name (a length byte, the bytes, a NUL): a large directory holds a
// million. Entries never move, so callers may hold an Entry*; never copy one.
struct Entry {
  DosName Dos;        // "" while unnamed (or, past a million aliases of one form, none left)
  uint16_t Seen = 0;  // the table's read in which it was last seen (0: removed)
  uint8_t Mark = 0;   // naming's own use while a read is named
  uint8_t DevAt = 0;  // the identity's device: 0 none kept, else see idWords_

  Entry() = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  std::string_view Host() const {
    const char* at = reinterpret_cast<const char*>(this) + sizeof(Entry);
    return {at + 1, static_cast<unsigned char>(at[0])};
  }
  const char* HostC() const { return reinterpret_cast<const char*>(this) + sizeof(Entry) + 1; }
  // The host file the list's last read handed this name out for (device,
  // inode and modification time, exact); not Known() when none is kept.
  FileId Id() const;
  bool HasId() const { return DevAt != 0; }
  void SetId(const FileId& id);

 private:
  // The inode's low 32 bits and the modification time in nanoseconds since
  // 1970, as words so that an entry needs only 4-byte alignment. DevAt
  // numbers the device and the inode's high 32 bits together in a list of
  // the pairs seen (a run meets a handful); a time past what 64-bit
  // nanoseconds hold (before 1678 or after 2262), or a pair when that list
  // is full, keeps the whole identity aside.
  uint32_t idWords_[3] = {};
};
static_assert(sizeof(Entry) == 28 && alignof(Entry) == 4);

// An open-addressing index of entry numbers by the hash of a key (host name
// or DOS name); the key itself is read back from the entry. A slot is 4
// bytes: the entry number (plus one) in the low bits, as many as the
// largest number needs, and the bits of the hash that are left above it,
// so a probe reads an entry only when those bits match. A removed key
// leaves a marker that probes pass over until the index is rebuilt. What
// may rebuild the index takes `hashOf(id)`, the key's hash worked out again
// from the entry.
class Index {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The entry number stored for a key, or kNone; `same(id)` compares keys.
  template <class Same>
  uint32_t Find(uint64_t hash, const Same& same) const;
  // Stores id under hash (the key must be absent).
  template <class HashOf>
  void Insert(uint64_t hash, uint32_t id, const HashOf& hashOf);
  // Stores id under hash unless `same` finds the key already there
  // (false, nothing stored).
  template <class Same, class HashOf>
  bool InsertNew(uint64_t hash, uint32_t id, const Same& same, const HashOf& hashOf);
  // Replaces the number stored under a present key.
  template <class Same>
  void Replace(uint64_t hash, const Same& same, uint32_t id);
  // Drops a present key.
  template <class Same>
  void Erase(uint64_t hash, const Same& same);
  // Room for n keys numbered up to maxId: a first reserve is sized to them,
  // a later one grows by half at least so that growing step by step stays
  // cheap.
  template <class HashOf>
  void Reserve(std::size_t n, uint32_t maxId, const HashOf& hashOf);
  std::size_t Bytes() const { return slots_.capacity() * sizeof(uint32_t); }
  // Starts fetching the slot a hash probes first.
  void Prefetch(uint64_t hash) const;

 private:
  static constexpr uint32_t kEmpty = 0;
  // A valid slot never has its low 16 bits all set: no entry lies at the
  // last 4 bytes of a store chunk.
  static constexpr uint32_t kRemoved = UINT32_MAX;
  template <class Same>
  std::size_t Slot(uint64_t hash, const Same& same) const;  // its slot, or SIZE_MAX
  // The slot a hash probes first: its high 32 bits scaled to the slot
  // count, so the index may have any size (a quarter more slots than keys).
  std::size_t Home(uint64_t hash) const {
    return static_cast<std::size_t>(((hash >> 32) * slots_.size()) >> 32);
  }
  uint32_t Value(uint64_t hash, uint32_t id) const {
    const uint64_t v = (hash << idBits_) | (uint64_t{id} + 1);
    return static_cast<uint32_t>(v);
  }
  uint32_t IdOf(uint32_t v) const {
    return static_cast<uint32_t>((v & ((uint64_t{1} << idBits_) - 1)) - 1);
  }
  // True when slot value v holds a key of this hash (or another whose hash
  // shares those bits).
  bool Matches(uint32_t v, uint64_t hash) const {
    return (((uint64_t{v} ^ (hash << idBits_)) & 0xFFFFFFFF) >> idBits_) == 0;
  }
  static bool Held(uint32_t v) { return v != kEmpty && v != kRemoved; }
  // Makes room for one more key numbered id: grows, widens the numbers or
  // drops the removed keys' markers.
  template <class HashOf>
  void RoomForOne(uint32_t id, const HashOf& hashOf);
  std::size_t After(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  std::size_t Place(uint64_t hash) const;  // the first free slot a new key of hash may take
  template <class HashOf>
  void Rebuild(std::size_t slots, unsigned idBits, const HashOf& hashOf);
  static unsigned BitsFor(uint32_t id) {
    const unsigned b = static_cast<unsigned>(std::bit_width(uint64_t{id} + 1));
    return b < 16 ? 16 : b;
  }
  std::vector<uint32_t> slots_;
  unsigned idBits_ = 16;     // low bits of a slot holding the entry number plus one
  std::size_t used_ = 0;     // keys
  std::size_t removed_ = 0;  // slots marked kRemoved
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
  Entry* See(std::string_view host, bool& fresh);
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
    std::size_t Names = 0;     // the store less the entry records: host names with their
                               // length bytes, NULs and padding, and the last chunk's room
    std::size_t Entries = 0;   // the entry records (identity included)
    std::size_t Identity = 0;  // of which the identities
    std::size_t Indexes = 0;   // both indexes
    std::size_t Other = 0;     // alias counters, the chunk list, identities kept aside
  };
  Bytes Held() const;

 private:
  // The store: chunks of records (an entry, its host name's length byte,
  // the name, a NUL, padded to 4 bytes), growing from 1 KiB to 256 KiB as
  // the directory proves large; never moved or freed. An entry's number
  // is where it lies: its chunk << 16 | its offset in 4-byte steps.
  static constexpr uint32_t kChunkBits = 16;
  static constexpr std::size_t kMaxChunk = (std::size_t{4} << kChunkBits) - 64;
  struct Chunk {
    std::unique_ptr<char[]> Bytes;
    uint32_t Size = 0, Used = 0;
  };
  static std::size_t RecordSize(std::size_t hostLen) {
    return (sizeof(Entry) + hostLen + 2 + 3) & ~std::size_t{3};
  }
  Entry& At(uint32_t id) {
    return *std::launder(reinterpret_cast<Entry*>(chunks_[id >> kChunkBits].Bytes.get() +
                                                  std::size_t{id & 0xFFFF} * 4));
  }
  const Entry& At(uint32_t id) const { return const_cast<Table*>(this)->At(id); }
  // Each index's key hash from an entry number (for rebuilding an index).
  auto HostHash() const {
    return [this](uint32_t id) { return HashName(At(id).Host()); };
  }
  auto DosHash() const {
    return [this](uint32_t id) { return HashName(At(id).Dos.View()); };
  }
  uint32_t FindHostId(std::string_view host, uint64_t hash) const;
  uint32_t FindDosId(std::string_view dos) const;
  uint32_t NewEntry(std::string_view host);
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
  // A free alias made from a hash of the host name, for a name whose prefix
  // has run out of numbers; empty only when even those are used up.
  DosName HashAlias(std::string_view host, std::string_view base, std::string_view ext);
  void NameUpper(uint32_t id);
  void GiveAliases();
  // Where in the store a read's new entries begin.
  struct Cursor {
    uint32_t Chunk = 0, At = 0;
  };
  // The next entry at or after c new in this read, c moved past it; false
  // when there is none.
  bool NextFresh(Cursor& c, uint32_t& id) const;

  std::vector<Chunk> chunks_;
  uint32_t count_ = 0;
  uint32_t lastId_ = 0;  // the number of the entry made last, the largest
  Index byHost_;
  Index byDos_;
  std::unordered_map<std::string, uint32_t> next_;  // next alias number per prefix
  std::unordered_map<std::string, uint8_t> level_;  // per alias base: shortest tail left
  Cursor readFrom_;                                 // where the current read's new entries begin
  uint32_t tildeNames_ = 0;  // DOS names holding "~" not given by the counters
  uint16_t gen_ = 1;
  bool loaded_ = false;

 public:
  // Entry::Mark while a read is named: the name's kind in the low bits;
  // whether the entry is new in this read, holds its upper-cased name from
  // this read, or waits for an alias.
  static constexpr uint8_t kKindBits = 3, kUpperHolder = 4, kFresh = 8, kToAlias = 16;
};

// The table of a host directory, merged from a fresh read when `reread` or
// when never read. Null with errno set when the directory cannot be read.
Table* TableFor(const std::string& hostDir, bool reread);
// Merges a listing the caller read into the directory's table; `order`
// receives the listed entries in the listing's order.
Table* TableMerged(const std::string& hostDir, const std::vector<RawEntry>& listing,
                   std::vector<const Entry*>* order);
// True once some table had a name left unlisted because every alias of its
// form, numbered and hashed, was taken.
bool AliasesRanOut();
// The table of a host directory when it has been read; null otherwise.
Table* LoadedTable(const std::string& hostDir);
// The table of a host directory, made empty when there is none yet.
Table& TableSlot(const std::string& hostDir);
// What all tables hold together, and how many entries.
Table::Bytes AllTablesHeld(std::size_t& entries);
// How many entries keep their identity aside (Entry::Id).
std::size_t IdentitiesAside();
// Moves the tables under a renamed host directory to its new path.
void MoveTables(const std::string& oldDir, const std::string& newDir);

template <class Same>
std::size_t Index::Slot(uint64_t hash, const Same& same) const {
  if (slots_.empty()) {
    return SIZE_MAX;
  }
  for (std::size_t i = Home(hash);; i = After(i)) {
    const uint32_t v = slots_[i];
    if (v == kEmpty) {
      return SIZE_MAX;
    }
    if (v != kRemoved && Matches(v, hash) && same(IdOf(v))) {
      return i;
    }
  }
}

template <class Same>
uint32_t Index::Find(uint64_t hash, const Same& same) const {
  const std::size_t i = Slot(hash, same);
  return i == SIZE_MAX ? kNone : IdOf(slots_[i]);
}

template <class HashOf>
void Index::Rebuild(std::size_t slots, unsigned idBits, const HashOf& hashOf) {
  std::vector<uint32_t> old(slots, kEmpty);
  old.swap(slots_);
  const unsigned oldBits = idBits_;
  idBits_ = idBits;
  removed_ = 0;
  for (const uint32_t v : old) {
    if (Held(v)) {
      const uint32_t id = static_cast<uint32_t>((v & ((uint64_t{1} << oldBits) - 1)) - 1);
      const uint64_t hash = hashOf(id);
      slots_[Place(hash)] = Value(hash, id);
    }
  }
}

template <class HashOf>
void Index::Reserve(std::size_t n, uint32_t maxId, const HashOf& hashOf) {
  std::size_t slots = n + n / 4;
  if (slots < 16) {
    slots = 16;
  }
  const unsigned bits = std::max(idBits_, BitsFor(maxId));
  if (slots <= slots_.size()) {
    if (bits != idBits_) {
      Rebuild(slots_.size(), bits, hashOf);
    }
    return;
  }
  if (used_ != 0 && slots < slots_.size() + slots_.size() / 2) {
    slots = slots_.size() + slots_.size() / 2;
  }
  Rebuild(slots, bits, hashOf);
}

template <class HashOf>
void Index::RoomForOne(uint32_t id, const HashOf& hashOf) {
  if (5 * (used_ + 1) > 4 * slots_.size() || BitsFor(id) > idBits_) {
    Reserve(used_ + 1, id, hashOf);
  }
  if (5 * (used_ + removed_ + 1) > 4 * slots_.size()) {
    Rebuild(slots_.size(), idBits_, hashOf);  // as large, without the markers
  }
}

template <class HashOf>
void Index::Insert(uint64_t hash, uint32_t id, const HashOf& hashOf) {
  RoomForOne(id, hashOf);
  const std::size_t i = Place(hash);
  removed_ -= slots_[i] == kRemoved ? 1 : 0;
  slots_[i] = Value(hash, id);
  ++used_;
}

template <class Same, class HashOf>
bool Index::InsertNew(uint64_t hash, uint32_t id, const Same& same, const HashOf& hashOf) {
  RoomForOne(id, hashOf);
  std::size_t i = Home(hash), free = SIZE_MAX;
  for (uint32_t v; (v = slots_[i]) != kEmpty; i = After(i)) {
    if (v == kRemoved) {
      free = free == SIZE_MAX ? i : free;
    } else if (Matches(v, hash) && same(IdOf(v))) {
      return false;
    }
  }
  if (free != SIZE_MAX) {
    i = free;
    --removed_;
  }
  slots_[i] = Value(hash, id);
  ++used_;
  return true;
}

template <class Same>
void Index::Replace(uint64_t hash, const Same& same, uint32_t id) {
  const std::size_t i = Slot(hash, same);
  if (i != SIZE_MAX) {
    slots_[i] = Value(hash, id);
  }
}

template <class Same>
void Index::Erase(uint64_t hash, const Same& same) {
  const std::size_t i = Slot(hash, same);
  if (i == SIZE_MAX) {
    return;
  }
  slots_[i] = kRemoved;
  --used_;
  ++removed_;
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
  // On the stack of the thread reading: a buffer in static thread storage
  // would be made, and zeroed, for every thread the process starts.
  alignas(8) char buf[1 << 16];
  for (;;) {
    long n = GetDents(fd, buf, sizeof buf);
    if (n <= 0) {
      return n == 0;
    }
    ForEachRecord(buf, n, each);
  }
}

}  // namespace dos::names
