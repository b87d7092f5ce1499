// Name tables: every host directory gets one, giving each of its entries a
// stable 8.3 DOS name for the whole run. Internal to src/platform/.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dos::names {

// getdents64: raw directory records into buf; bytes read, 0 at the end, -1 on error.
long GetDents(int fd, char* buf, std::size_t size);

// How a host name maps to DOS: already its own 8.3 form, 8.3 after
// upper-casing (or losing a trailing dot), or in need of an alias.
enum class NameKind { Exact, Upper, Alias };

struct NameForm {
  NameKind Kind = NameKind::Alias;
  std::string Dos;   // the 8.3 form for Exact and Upper
  std::string Base;  // alias material (for any kind): cleaned base, up to 8
  std::string Ext;   // and cleaned extension, up to 3
};
// Classifies a host name and prepares its alias material.
NameForm ClassifyName(std::string_view host);
// True when `name` is a valid upper-case 8.3 DOS name (not a device name).
bool IsValidDosName(std::string_view name);

// One directory entry as the host lists it.
struct RawEntry {
  std::string Name;
  uint8_t Type = 0;  // d_type (DT_UNKNOWN when the file system does not say)
};
// Reads a host directory's names (getdents, no stat), without "." and "..".
// Returns false with errno set when it cannot be read.
bool ReadHostDir(const std::string& hostDir, std::vector<RawEntry>& out);
// Same, on an open directory descriptor.
bool ReadHostDirFd(int fd, std::vector<RawEntry>& out);
// Calls each(name, d_type) for every entry of an open directory but "." and
// "..", in the host's order; false with errno set on a read error.
template <class Each>
bool ForEachHostEntry(int fd, Each&& each);

struct Entry {
  std::string Host;   // host name; never changes once made
  std::string Dos;    // DOS name; "" while unnamed or when its prefix ran out of numbers
  uint8_t Type = 0;   // d_type of the last read
  uint32_t Seen = 0;  // the table's read in which it was last seen (0: removed)
};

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
  std::size_t Size() const { return entries_.size(); }
  // The entry given DOS name `dos` (upper case), present or retired; null if none.
  const Entry* FindDos(std::string_view dos) const;
  const Entry* FindHost(std::string_view host) const;
  // Enters a file the program created under the DOS name it asked for.
  // False when that DOS name already names another host file.
  bool Add(std::string_view host, std::string_view dos);
  // Forgets an entry the program itself removed or renamed: both its names
  // become free again.
  void Remove(std::string_view host);
  bool Loaded() const { return loaded_; }

 private:
  Entry& NewEntry(std::string_view host, uint8_t type);
  void GiveName(Entry& e, const std::string& dos);
  void GiveAlias(Entry& e, const NameForm& form);

  std::deque<Entry> entries_;  // stable addresses; the maps point into it
  std::unordered_map<std::string_view, Entry*> byHost_;
  std::unordered_map<std::string, Entry*> byDos_;
  std::unordered_map<std::string, uint32_t> next_;  // next alias number per prefix
  std::unordered_map<std::string, uint8_t> level_;  // per alias base: shortest tail left
  std::vector<Entry*> fresh_;                        // new in the current read
  uint32_t gen_ = 1;
  bool loaded_ = false;
};

// The table of a host directory, merged from a fresh read when `reread` or
// when never read. Null with errno set when the directory cannot be read.
Table* TableFor(const std::string& hostDir, bool reread);
// Merges a listing the caller read into the directory's table; `order`
// receives the listed entries in the listing's order.
Table* TableMerged(const std::string& hostDir, const std::vector<RawEntry>& listing,
                   std::vector<const Entry*>* order);
// The table of a host directory, made empty when there is none yet.
Table& TableSlot(const std::string& hostDir);
// Moves the tables under a renamed host directory to its new path.
void MoveTables(const std::string& oldDir, const std::string& newDir);

template <class Each>
bool ForEachHostEntry(int fd, Each&& each) {
  alignas(8) static thread_local char buf[1 << 16];
  for (;;) {
    long n = GetDents(fd, buf, sizeof buf);
    if (n <= 0) {
      return n == 0;
    }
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
}

}  // namespace dos::names
