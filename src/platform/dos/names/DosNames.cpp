// Name tables: DOS sees only 8.3 upper-case names, so each host directory
// gets a table that gives every entry its DOS name for the whole run. A host
// name that is already a valid 8.3 name (after upper-casing, or losing a
// trailing dot) shows as itself; any other name, and any device name, gets an
// alias by the long-name file systems' rules (cleaned base cut to 6, "~N",
// cleaned extension cut to 3). On the first look names equal to their 8.3
// form are placed first, then names that only needed upper-casing, then the
// rest in byte order of their host names. Names are never taken back: a host
// name that vanishes retires its DOS name (it comes back with the same host
// name only), and a later look merges. Alias numbers come from a counter per
// prefix, so naming a directory of 100,000 similar names costs no search.
// A table keeps each entry with its host name in one byte store and finds
// entries through open-addressing indexes (NameIndex.hpp), so a first look
// at a large directory allocates almost nothing per entry; the naming of a
// read's new entries is DosAliases.cpp's. The table of each directory read
// is kept for the whole run, moved along when the program renames a
// directory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "Names.hpp"

namespace dos::names {

namespace {

// DOS names that cannot be made again from their host names, by entry.
struct DosNamesAside {
  std::mutex Lock;
  std::unordered_map<const Entry*, DosName> Names;
};

DosNamesAside& NamesAside() {
  static auto* aside = new DosNamesAside();  // never destroyed: entries outlive exit handlers
  return *aside;
}

}  // namespace

void KeepDosAside(const Entry* e, const DosName& dos) {
  DosNamesAside& a = NamesAside();
  std::lock_guard<std::mutex> g(a.Lock);
  a.Names[e] = dos;
}

void DropDosAside(const Entry* e) {
  DosNamesAside& a = NamesAside();
  std::lock_guard<std::mutex> g(a.Lock);
  a.Names.erase(e);
}

DosName DosAside(const Entry* e) {
  DosNamesAside& a = NamesAside();
  std::lock_guard<std::mutex> g(a.Lock);
  const auto it = a.Names.find(e);
  return it != a.Names.end() ? it->second : DosName{};
}

DosName Entry::Dos() const {
  const uint32_t code = Code();
  DosName out;
  if (code == kNoName) {
    return out;
  }
  if (code == kOwnForm) {
    (void)KindOf(Host(), &out);
    return out;
  }
  if (code == kNameAside) {
    return DosAside(this);
  }
  if (code >= kNumbered) {
    return NumberedAliasOf(Host(), code - kNumbered);
  }
  NameForm f;
  AliasMaterial(Host(), f);
  const uint32_t hashed = code - kHashed;
  return HashedAlias(HashName(Host()), f.AliasBase(), f.AliasExt(), static_cast<int>(hashed >> 4),
                     static_cast<int>(hashed & 15));
}

Table::~Table() {
  if (aside_ == 0) {
    return;
  }
  for (Chunk& c : chunks_) {
    for (uint32_t at = 0; at < c.Used;) {
      const Entry& e = *std::launder(reinterpret_cast<const Entry*>(c.Bytes.get() + at));
      if (e.Code() == Entry::kNameAside) {
        DropDosAside(&e);
      }
      at += static_cast<uint32_t>(RecordSize(e.Host().size()));
    }
  }
}

uint32_t Table::FindHostId(std::string_view host, uint64_t hash) const {
  return byHost_.Find(hash, [&](uint32_t id) { return At(id).Host() == host; });
}

uint32_t Table::FindDosId(std::string_view dos) const {
  return byDos_.Find(HashName(dos), [&](uint32_t id) { return At(id).Dos().View() == dos; });
}

uint32_t Table::NewEntry(std::string_view host) {
  const size_t need = RecordSize(host.size());
  if (chunks_.empty() || chunks_.back().Size - chunks_.back().Used < need) {
    if (chunks_.size() == size_t{1} << (32 - kChunkBits)) {
      throw std::bad_alloc();  // numbers run out past 16 GiB of names
    }
    const size_t size =
        chunks_.empty() ? 1024 : std::min(kMaxChunk, 2 * size_t{chunks_.back().Size});
    chunks_.push_back(
        Chunk{std::make_unique_for_overwrite<char[]>(size), static_cast<uint32_t>(size), 0});
  }
  Chunk& c = chunks_.back();
  const uint32_t id = static_cast<uint32_t>((chunks_.size() - 1) << kChunkBits) | (c.Used / 2);
  char* at = c.Bytes.get() + c.Used;
  new (at) Entry();
  at += sizeof(Entry);
  at[0] = static_cast<char>(static_cast<unsigned char>(host.size()));
  std::memcpy(at + 1, host.data(), host.size());
  at[1 + host.size()] = 0;
  c.Used += static_cast<uint32_t>(need);
  ++count_;
  lastId_ = id;
  return id;
}

void Table::GiveName(uint32_t id, uint32_t code, std::string_view dos) {
  Entry& e = At(id);
  if (code == Entry::kNameAside) {
    DosName kept;
    kept.Set(dos);
    KeepDosAside(&e, kept);
    ++aside_;
  }
  e.SetCode(code);
  byDos_.Insert(HashName(dos), id, DosHash());
  if (dos.find('~') != std::string_view::npos) {
    ++tildeNames_;  // a name an alias number could run into
  }
}

void Table::BeginRead() {
  if (++gen_ == 0) {
    // The read counter wrapped: every entry not removed counts as seen
    // in read 1, and this is read 2.
    for (Chunk& c : chunks_) {
      for (uint32_t at = 0; at < c.Used;) {
        Entry& e = *std::launder(reinterpret_cast<Entry*>(c.Bytes.get() + at));
        e.Seen = e.Seen != 0 ? 1 : 0;
        at += static_cast<uint32_t>(RecordSize(e.Host().size()));
      }
    }
    gen_ = 2;
  }
  readFrom_ = chunks_.empty()
                  ? Cursor{}
                  : Cursor{static_cast<uint32_t>(chunks_.size() - 1), chunks_.back().Used};
}

Entry* Table::See(std::string_view host, bool& fresh) {
  uint32_t id = FindHostId(host, HashName(host));
  fresh = id == Index::kNone;
  if (fresh) {
    // Indexed at EndRead, when the read's size is known.
    id = NewEntry(host);
    At(id).Mark = static_cast<uint8_t>(kFresh | static_cast<uint8_t>(KindOf(host, nullptr)));
  }
  Entry& e = At(id);
  e.Seen = gen_;
  return &e;
}

void Table::Merge(const std::vector<RawEntry>& listing, std::vector<const Entry*>* order) {
  BeginRead();
  if (order != nullptr) {
    order->clear();
  }
  bool fresh = false;
  for (const RawEntry& r : listing) {
    Entry* e = See(r.Name, fresh);
    if (order != nullptr) {
      order->push_back(e);
    }
  }
  EndRead();
}

const Entry* Table::FindDos(std::string_view dos) const {
  const uint32_t id = FindDosId(dos);
  return id == Index::kNone ? nullptr : &At(id);
}

const Entry* Table::FindHost(std::string_view host) const {
  const uint32_t id = FindHostId(host, HashName(host));
  return id == Index::kNone ? nullptr : &At(id);
}

bool Table::Add(std::string_view host, std::string_view dos) {
  const uint64_t hash = HashName(host);
  const uint32_t h = FindHostId(host, hash);
  if (h != Index::kNone) {
    Entry& e = At(h);
    if (e.Dos().View() == dos) {
      e.Seen = gen_;
      return true;
    }
    return false;
  }
  if (dos.size() > 12 || FindDosId(dos) != Index::kNone) {
    return false;
  }
  const uint32_t id = NewEntry(host);
  byHost_.Insert(hash, id, HostHash());
  At(id).Seen = gen_;
  // A name the program asks for is mostly the host name's own 8.3 form;
  // any other is kept aside.
  DosName own;
  const bool isOwn = KindOf(host, &own) != NameKind::Alias && own.View() == dos;
  GiveName(id, isOwn ? Entry::kOwnForm : Entry::kNameAside, dos);
  return true;
}

void Table::SetId(std::string_view host, const FileId& id) {
  const uint32_t h = FindHostId(host, HashName(host));
  if (h != Index::kNone) {
    At(h).SetId(id);
  }
}

void Table::Remove(std::string_view host) {
  const uint64_t hash = HashName(host);
  const uint32_t id = FindHostId(host, hash);
  if (id == Index::kNone) {
    return;
  }
  Entry& e = At(id);
  byHost_.Erase(hash, [&](uint32_t x) { return x == id; });
  if (e.Named()) {
    byDos_.Erase(HashName(e.Dos()), [&](uint32_t x) { return x == id; });
  }
  e.Seen = 0;  // the name bytes stay: a running search may still read them
}

namespace {

std::unordered_map<std::string, std::unique_ptr<Table>>& Tables() {
  static auto* tables = new std::unordered_map<std::string, std::unique_ptr<Table>>();
  return *tables;
}

}  // namespace

Table::Bytes Table::Held() const {
  Bytes b;
  std::size_t store = 0;
  for (const Chunk& c : chunks_) {
    store += c.Size;
  }
  b.Entries = std::size_t{count_} * sizeof(Entry);
  b.Identity = std::size_t{count_} * 12;
  b.Names = store - b.Entries;
  b.Indexes = byHost_.Bytes() + byDos_.Bytes();
  b.Other = (next_.size() + level_.size() + aside_) * 64 + chunks_.capacity() * sizeof(Chunk);
  return b;
}

Table::Bytes AllTablesHeld(std::size_t& entries) {
  Table::Bytes all;
  entries = 0;
  for (const auto& [dir, t] : Tables()) {
    const Table::Bytes b = t->Held();
    all.Names += b.Names;
    all.Entries += b.Entries;
    all.Identity += b.Identity;
    all.Indexes += b.Indexes;
    all.Other += b.Other;
    entries += t->Size();
  }
  all.Other += IdentitiesAside() * 64;  // a hash node with its FileId
  return all;
}

Table* LoadedTable(const std::string& hostDir) {
  auto it = Tables().find(hostDir);
  return it != Tables().end() && it->second->Loaded() ? it->second.get() : nullptr;
}

Table& TableSlot(const std::string& hostDir) {
  auto& slot = Tables()[hostDir];
  if (!slot) {
    slot = std::make_unique<Table>();
  }
  return *slot;
}

Table* TableMerged(const std::string& hostDir, const std::vector<RawEntry>& listing,
                   std::vector<const Entry*>* order) {
  Table& t = TableSlot(hostDir);
  t.Merge(listing, order);
  return &t;
}

Table* TableFor(const std::string& hostDir, bool reread) {
  auto it = Tables().find(hostDir);
  if (it != Tables().end() && it->second->Loaded() && !reread) {
    return it->second.get();
  }
  // The names are read whole before the table is touched, so a failed read
  // changes nothing.
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  std::string bytes;  // name, NUL; one after another
  bool ok = ForEachHostEntry(
      fd, [&](std::string_view name, uint8_t) { bytes.append(name).append(1, '\0'); });
  int err = errno;
  close(fd);
  if (!ok) {
    errno = err;
    return nullptr;
  }
  Table& t = TableSlot(hostDir);
  t.BeginRead();
  bool fresh = false;
  for (size_t at = 0; at < bytes.size();) {
    const size_t len = std::strlen(bytes.data() + at);
    t.See(std::string_view(bytes.data() + at, len), fresh);
    at += len + 1;
  }
  t.EndRead();
  return &t;
}

void MoveTables(const std::string& oldDir, const std::string& newDir) {
  auto& tables = Tables();
  std::vector<std::string> keys;
  for (auto& [k, v] : tables) {
    if (k == oldDir || (k.size() > oldDir.size() && k.compare(0, oldDir.size(), oldDir) == 0 &&
                        k[oldDir.size()] == '/')) {
      keys.push_back(k);
    }
  }
  for (const std::string& k : keys) {
    auto node = tables.extract(k);
    node.key() = newDir + k.substr(oldDir.size());
    tables.insert(std::move(node));
  }
}

}  // namespace dos::names
