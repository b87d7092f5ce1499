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
// The directory is read with getdents64 straight on its descriptor: names
// and entry types, no stat.
#include "platform/Names.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace dos::names {
namespace {

constexpr const char* kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",
                                    "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

bool IsDosChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  return std::strchr("$%'-_@~`!(){}^#&", c) != nullptr && c != 0;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDevice(std::string_view base) {
  for (const char* d : kDevices) {
    if (base == d) {
      return true;
    }
  }
  return false;
}

// The cleaned, upper-cased form of part of a host name for an alias: dots
// and blanks skipped, anything DOS cannot hold turned into "_".
std::string Clean(std::string_view s) {
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(Upper(ch));
    if (c == '.' || c == ' ') {
      continue;
    }
    out += IsDosChar(c) ? static_cast<char>(c) : '_';
  }
  return out;
}

std::string Upcase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = Upper(c);
  }
  return out;
}

bool OnlyDotsOrBlanks(std::string_view s) {
  return s.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

bool IsValidDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) {
    return false;
  }
  if (dot != std::string_view::npos && ext.empty()) {
    return false;
  }
  for (char c : base) {
    if (!IsDosChar(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  for (char c : ext) {
    if (!IsDosChar(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return !IsDevice(base);
}

NameForm ClassifyName(std::string_view host) {
  NameForm f;
  std::string_view plain = host;
  if (plain.size() > 1 && plain.back() == '.' && plain[plain.size() - 2] != '.') {
    plain.remove_suffix(1);
  }
  std::string up = Upcase(plain);
  if (IsValidDosName(up)) {
    f.Kind = (up == host) ? NameKind::Exact : NameKind::Upper;
    f.Dos = std::move(up);
  }
  std::string_view s = host;
  while (!s.empty() && s.back() == '.') {
    s.remove_suffix(1);
  }
  size_t dot = s.rfind('.');
  std::string_view base = s, ext;
  if (dot != std::string_view::npos && !OnlyDotsOrBlanks(s.substr(0, dot))) {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
  f.Base = Clean(base).substr(0, 8);
  f.Ext = Clean(ext).substr(0, 3);
  if (f.Base.empty()) {
    f.Base = "_";
  }
  return f;
}

long GetDents(int fd, char* buf, std::size_t size) { return syscall(SYS_getdents64, fd, buf, size); }

bool ReadHostDirFd(int fd, std::vector<RawEntry>& out) {
  return ForEachHostEntry(fd, [&](std::string_view name, uint8_t type) {
    out.push_back(RawEntry{std::string(name), type});
  });
}

bool ReadHostDir(const std::string& hostDir, std::vector<RawEntry>& out) {
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool ok = ReadHostDirFd(fd, out);
  int err = errno;
  close(fd);
  errno = err;
  return ok;
}

Entry& Table::NewEntry(std::string_view host, uint8_t type) {
  Entry& e = entries_.emplace_back();
  e.Host.assign(host);
  e.Type = type;
  byHost_.emplace(std::string_view(e.Host), &e);
  return e;
}

void Table::GiveName(Entry& e, const std::string& dos) {
  e.Dos = dos;
  byDos_.emplace(dos, &e);
}

void Table::GiveAlias(Entry& e, const NameForm& form) {
  static constexpr uint32_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  // Lowest tail length not yet used up for this base: a hint that saves
  // walking the shorter tails again; the counters stay the authority.
  uint8_t& from = level_[form.Base + '|' + form.Ext];
  for (int digits = std::max<int>(1, from); digits <= 6; ++digits) {
    from = static_cast<uint8_t>(digits);
    std::string base = form.Base.substr(0, std::min<size_t>(form.Base.size(), 7 - digits));
    std::string key = base + '|' + form.Ext + '|' + static_cast<char>('0' + digits);
    auto [it, fresh] = next_.try_emplace(key, kPow10[digits - 1]);
    for (uint32_t& n = it->second; n < kPow10[digits];) {
      std::string cand = base + '~' + std::to_string(n++);
      if (!form.Ext.empty()) {
        cand += '.';
        cand += form.Ext;
      }
      if (byDos_.find(cand) == byDos_.end()) {
        GiveName(e, cand);
        return;
      }
    }
  }
  e.Dos.clear();  // every number of this prefix is taken: the entry stays unlisted
}

void Table::BeginRead() {
  if (++gen_ == 0) {
    gen_ = 1;
  }
  fresh_.clear();
}

Entry* Table::See(std::string_view host, uint8_t type, bool& fresh) {
  auto it = byHost_.find(host);
  fresh = it == byHost_.end();
  Entry* e = fresh ? &NewEntry(host, type) : it->second;
  e->Seen = gen_;
  e->Type = type;
  if (fresh) {
    fresh_.push_back(e);
  }
  return e;
}

namespace {

constexpr size_t kParallelFrom = 8192;  // new names before the work is split
constexpr unsigned kParts = 4;

// Runs work(begin, end) over [0, n) in kParts pieces, one per thread.
template <class Work>
void InParts(size_t n, const Work& work) {
  std::vector<std::thread> helpers;
  for (unsigned p = 1; p < kParts; ++p) {
    helpers.emplace_back(work, n * p / kParts, n * (p + 1) / kParts);
  }
  work(size_t{0}, n / kParts);
  for (auto& t : helpers) {
    t.join();
  }
}

}  // namespace

void Table::EndRead() {
  // Classifying and sorting the new names touch nothing shared, so a large
  // first look splits them over a few threads; the naming stays in order.
  size_t n = fresh_.size();
  std::vector<NameForm> forms(n);
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) {
    order[i] = i;
  }
  auto less = [this](uint32_t a, uint32_t b) { return fresh_[a]->Host < fresh_[b]->Host; };
  auto work = [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
      forms[i] = ClassifyName(fresh_[i]->Host);
    }
    std::sort(order.begin() + static_cast<long>(b), order.begin() + static_cast<long>(e), less);
  };
  if (n < kParallelFrom) {
    work(0, n);
  } else {
    InParts(n, work);
    auto at = [&](size_t k) { return order.begin() + static_cast<long>(n * k / kParts); };
    std::inplace_merge(at(0), at(1), at(2), less);
    std::inplace_merge(at(2), at(3), at(4), less);
    std::inplace_merge(at(0), at(2), at(4), less);
  }
  byDos_.reserve(byDos_.size() + n);
  for (NameKind kind : {NameKind::Exact, NameKind::Upper}) {
    for (uint32_t i : order) {
      if (forms[i].Kind == kind && byDos_.find(forms[i].Dos) == byDos_.end()) {
        GiveName(*fresh_[i], forms[i].Dos);
      }
    }
  }
  for (uint32_t i : order) {
    if (fresh_[i]->Dos.empty()) {
      GiveAlias(*fresh_[i], forms[i]);
    }
  }
  fresh_.clear();
  loaded_ = true;
}

void Table::Merge(const std::vector<RawEntry>& listing, std::vector<const Entry*>* order) {
  BeginRead();
  byHost_.reserve(entries_.size() + listing.size());
  if (order != nullptr) {
    order->clear();
  }
  bool fresh = false;
  for (const RawEntry& r : listing) {
    Entry* e = See(r.Name, r.Type, fresh);
    if (order != nullptr) {
      order->push_back(e);
    }
  }
  EndRead();
}

const Entry* Table::FindDos(std::string_view dos) const {
  auto it = byDos_.find(std::string(dos));
  return it == byDos_.end() ? nullptr : it->second;
}

const Entry* Table::FindHost(std::string_view host) const {
  auto it = byHost_.find(host);
  return it == byHost_.end() ? nullptr : it->second;
}

bool Table::Add(std::string_view host, std::string_view dos) {
  auto d = byDos_.find(std::string(dos));
  auto h = byHost_.find(host);
  if (h != byHost_.end()) {
    if (h->second->Dos == dos) {
      h->second->Seen = gen_;
      return true;
    }
    return false;
  }
  if (d != byDos_.end()) {
    return false;
  }
  Entry& e = NewEntry(host, 0);
  e.Seen = gen_;
  GiveName(e, std::string(dos));
  return true;
}

void Table::Remove(std::string_view host) {
  auto h = byHost_.find(host);
  if (h == byHost_.end()) {
    return;
  }
  Entry* e = h->second;
  byHost_.erase(h);
  if (!e->Dos.empty()) {
    byDos_.erase(e->Dos);
  }
  e->Seen = 0;  // the strings stay: a running search may still read them
}

namespace {

std::unordered_map<std::string, std::unique_ptr<Table>>& Tables() {
  static auto* tables = new std::unordered_map<std::string, std::unique_ptr<Table>>();
  return *tables;
}

}  // namespace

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
  std::vector<RawEntry> listing;
  if (!ReadHostDir(hostDir, listing)) {
    return nullptr;
  }
  Table& t = TableSlot(hostDir);
  t.Merge(listing, nullptr);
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
