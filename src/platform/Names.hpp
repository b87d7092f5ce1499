// Name tables: every host directory gets one, giving each of its entries a
// stable 8.3 DOS name for the whole run. Internal to src/platform/.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dos::names {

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

struct Entry {
  std::string Host;     // host name
  std::string Dos;      // DOS name; "" when its prefix ran out of numbers
  uint8_t Type = 0;     // d_type of the last read
  bool Present = true;  // seen in the last read of the directory
};

class Table {
 public:
  // Merges a fresh listing: known host names keep their DOS names, new ones
  // get fresh ones, absent ones retire theirs. `order` receives the listed
  // entries in the listing's order.
  void Merge(const std::vector<RawEntry>& listing, std::vector<const Entry*>* order);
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
  bool loaded_ = false;
};

// The table of a host directory, merged from a fresh read when `reread` or
// when never read. Null with errno set when the directory cannot be read.
Table* TableFor(const std::string& hostDir, bool reread);
// Same, merging the listing already read by the caller.
Table* TableMerged(const std::string& hostDir, const std::vector<RawEntry>& listing,
                   std::vector<const Entry*>* order);
// Moves the tables under a renamed host directory to its new path.
void MoveTables(const std::string& oldDir, const std::string& newDir);

}  // namespace dos::names
