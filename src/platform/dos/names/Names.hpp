// Name tables: every host directory gets one, giving each of its entries a
// stable 8.3 DOS name for the whole run. The forms of one name, the reading
// of a directory and the index are headers of their own, included here, so
// a name table's users include this one alone. Internal to src/platform/.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HostDir.hpp"
#include "NameForms.hpp"
#include "NameIndex.hpp"
#include "platform/Dos.hpp"

namespace dos::names {

// One host name of a table, 18 bytes, laid in the table's store right before
// its host name (a length byte, the bytes, a NUL), on 2-byte steps: a large
// directory holds a million. Entries never move, so callers may hold an
// Entry*; never copy one. The DOS name is not kept as text: a 21-bit code
// says how it is made again from the host name (its own 8.3 form, the tail
// number of a numbered alias, the round and tail of a hashed one), and the
// rare name that cannot be made so is kept aside.
struct Entry {
  uint8_t Seen = 0;   // the table's read in which it was last seen (0: removed)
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
  // The DOS name, made from the host name and the code; empty while unnamed
  // (or, past every alias of its form, when none was left).
  DosName Dos() const;
  bool Named() const { return Code() != kNoName; }
  // The host file the list's last read handed this name out for (device,
  // inode and modification time, exact); not Known() when none is kept.
  FileId Id() const;
  bool HasId() const { return DevAt != 0; }
  void SetId(const FileId& id);

  // The DOS name's code: none, the host name's own 8.3 form, kept aside, a
  // hashed alias (kHashed + round * 16 + tail) or a numbered one (kNumbered
  // + its tail number). Bit 23 of the code's bytes is the identity's
  // (kLinkBit: the name was a link when its identity was kept); bits 21 and
  // 22 are free.
  static constexpr uint32_t kNoName = 0, kOwnForm = 1, kNameAside = 2, kHashed = 16,
                            kNumbered = uint32_t{1} << 20, kCodeMask = (uint32_t{1} << 21) - 1;
  uint32_t Code() const {
    return (code_[0] | uint32_t{code_[1]} << 8 | uint32_t{code_[2]} << 16) & kCodeMask;
  }
  void SetCode(uint32_t code) {
    code_[0] = static_cast<uint8_t>(code);
    code_[1] = static_cast<uint8_t>(code >> 8);
    code_[2] = static_cast<uint8_t>((code_[2] & ~(kCodeMask >> 16)) | (code >> 16));
  }

 private:
  static constexpr uint8_t kLinkBit = 0x80;  // in code_[2]
  uint8_t code_[3] = {};
  // The inode's low 32 bits and the modification time in nanoseconds since
  // 1970, in 16-bit halves so that an entry needs only 2-byte alignment
  // (read and written whole through memcpy). DevAt numbers the device and
  // the inode's high 32 bits together in a list of the pairs seen (a run
  // meets a handful); a time past what 64-bit nanoseconds hold (before 1678
  // or after 2262), or a pair when that list is full, keeps the whole
  // identity aside.
  uint16_t idWords_[6] = {};
};
static_assert(sizeof(Entry) == 18 && alignof(Entry) == 2);

// The DOS names of entries whose names cannot be made again from their host
// names (a name the program created under a DOS name of its choosing), by
// entry: kept when named, read back by Dos(), dropped with the table.
void KeepDosAside(const Entry* e, const DosName& dos);
void DropDosAside(const Entry* e);
DosName DosAside(const Entry* e);
// The aliases made again from a host name's alias material: numbered by
// tail number n ("LONGNA~1", "LONGN~10", ... "L~999999"), and hashed (two
// characters of the base, four hex digits of the hash of the host name
// stirred `round` times, "~" and tail; past round 63 six hex digits).
DosName NumberedAlias(std::string_view base, std::string_view ext, uint32_t n);
DosName HashedAlias(uint64_t hostHash, std::string_view base, std::string_view ext, int round,
                    int tail);

class Table {
 public:
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();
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
  // the name, a NUL, padded to 2 bytes), growing from 1 KiB to 256 KiB as
  // the directory proves large; never moved or freed. An entry's number
  // is where it lies: its chunk << 17 | its offset in 2-byte steps.
  static constexpr uint32_t kChunkBits = Index::kMinIdBits;
  static constexpr std::size_t kMaxChunk = (std::size_t{2} << kChunkBits) - 64;
  struct Chunk {
    std::unique_ptr<char[]> Bytes;
    uint32_t Size = 0, Used = 0;
  };
  static std::size_t RecordSize(std::size_t hostLen) {
    return (sizeof(Entry) + hostLen + 2 + 1) & ~std::size_t{1};
  }
  static constexpr uint32_t kOffsetMask = (uint32_t{1} << kChunkBits) - 1;
  Entry& At(uint32_t id) {
    return *std::launder(reinterpret_cast<Entry*>(chunks_[id >> kChunkBits].Bytes.get() +
                                                  std::size_t{id & kOffsetMask} * 2));
  }
  const Entry& At(uint32_t id) const { return const_cast<Table*>(this)->At(id); }
  // Each index's key hash from an entry number (for rebuilding an index).
  auto HostHash() const {
    return [this](uint32_t id) { return HashName(At(id).Host()); };
  }
  auto DosHash() const {
    return [this](uint32_t id) { return HashName(At(id).Dos().View()); };
  }
  uint32_t FindHostId(std::string_view host, uint64_t hash) const;
  uint32_t FindDosId(std::string_view dos) const;
  uint32_t NewEntry(std::string_view host);
  // Names entry id `dos`, whose code is `code`.
  void GiveName(uint32_t id, uint32_t code, std::string_view dos);
  // The counters of the alias prefix last used, kept from one name to the next.
  struct AliasMemo {
    std::string Base, Ext;
    uint8_t* Level = nullptr;
    uint32_t* Counter = nullptr;
    int Digits = 0;
  };
  // The next free alias for alias material base / ext, its code into
  // *code; empty when its numbers have run out.
  DosName NextAlias(std::string_view base, std::string_view ext, AliasMemo& memo, uint32_t* code);
  // A free alias made from a hash of the host name, for a name whose prefix
  // has run out of numbers, its code into *code; empty only when even those
  // are used up.
  DosName HashAlias(std::string_view host, std::string_view base, std::string_view ext,
                    uint32_t* code);
  void NameUpper(uint32_t id);
  void GiveAliases();
  void IndexAliasesAfter();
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
  uint32_t aside_ = 0;       // entries whose DOS name is kept aside
  uint8_t gen_ = 1;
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

}  // namespace dos::names
