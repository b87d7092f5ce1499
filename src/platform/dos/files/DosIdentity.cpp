// Identity: a DOS name in a list stands for the host file it was listed
// from, not for whatever carries that name later. A search keeps device,
// inode and exact modification time of every entry it hands out in the
// entry of the directory's name table (12 bytes and a device number); the checked operations
// compare them with an fstatat of the same name on the open directory right before they act, or
// with the descriptor they opened. A file replaced, rewritten or moved into the name since it was
// listed is left alone with error 2.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "DosHost.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace names {
namespace {

// The devices of the identities kept, each with the high half of an inode
// number on it, numbered 1 to 254 in the order first seen: a run meets a
// handful (most file systems' inode numbers fit 32 bits; the rest use few
// high halves), so an entry names them in one byte. Numbers are only ever
// added, and a number once given never changes.
constexpr uint8_t kAside = 255;  // Entry::DevAt: the whole identity is kept aside
struct Device {
  uint32_t Dev, InoHigh;
  bool operator==(const Device&) const = default;
};
struct DeviceList {
  std::atomic<uint32_t> Count{0};
  Device Dev[kAside - 1] = {};
  std::mutex Adding;
};

DeviceList& Devices() {
  static auto* list = new DeviceList();  // never destroyed: entries outlive exit handlers
  return *list;
}

// The number of a device and inode half, added when new; 0 when the list is full.
uint8_t DeviceNumber(Device dev) {
  DeviceList& l = Devices();
  uint32_t n = l.Count.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < n; ++i) {
    if (l.Dev[i] == dev) {
      return static_cast<uint8_t>(i + 1);
    }
  }
  std::lock_guard<std::mutex> g(l.Adding);
  n = l.Count.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < n; ++i) {
    if (l.Dev[i] == dev) {
      return static_cast<uint8_t>(i + 1);
    }
  }
  if (n == kAside - 1) {
    return 0;
  }
  l.Dev[n] = dev;
  l.Count.store(n + 1, std::memory_order_release);
  return static_cast<uint8_t>(n + 1);
}

// Identities that do not fit an entry, by entry: a device and inode half
// past the list's 254, or a time out of 64-bit nanoseconds' range.
struct Aside {
  std::mutex Lock;
  std::unordered_map<const Entry*, FileId> Ids;
};

Aside& KeptAside() {
  static auto* aside = new Aside();
  return *aside;
}

constexpr int64_t kNsPerSec = 1000000000;

}  // namespace

FileId Entry::Id() const {
  FileId id;
  if (DevAt == 0) {
    return id;
  }
  if (DevAt == kAside) {
    Aside& a = KeptAside();
    std::lock_guard<std::mutex> g(a.Lock);
    const auto it = a.Ids.find(this);
    return it != a.Ids.end() ? it->second : id;
  }
  const Device d = Devices().Dev[DevAt - 1];
  id.Dev = d.Dev;
  uint32_t inoLow;
  std::memcpy(&inoLow, idWords_, sizeof inoLow);
  id.Ino = uint64_t{d.InoHigh} << 32 | inoLow;
  int64_t ns;
  std::memcpy(&ns, idWords_ + 2, sizeof ns);
  // Whole seconds rounded down, so a time before 1970 keeps a positive
  // nanosecond part as stat gives it.
  id.Sec = ns / kNsPerSec - (ns % kNsPerSec < 0 ? 1 : 0);
  id.Nsec = static_cast<uint32_t>(ns - id.Sec * kNsPerSec);
  id.Link = (code_[2] & kLinkBit) != 0;
  return id;
}

void Entry::SetId(const FileId& id) {
  if (DevAt == kAside) {
    Aside& a = KeptAside();
    std::lock_guard<std::mutex> g(a.Lock);
    a.Ids.erase(this);
  }
  if (!id.Known()) {
    DevAt = 0;
    return;
  }
  int64_t ns = 0;
  const uint8_t dev = DeviceNumber(Device{id.Dev, static_cast<uint32_t>(id.Ino >> 32)});
  if (dev == 0 || id.Nsec >= kNsPerSec || __builtin_mul_overflow(id.Sec, kNsPerSec, &ns) ||
      __builtin_add_overflow(ns, int64_t{id.Nsec}, &ns)) {
    Aside& a = KeptAside();
    std::lock_guard<std::mutex> g(a.Lock);
    a.Ids[this] = id;
    DevAt = kAside;
    return;
  }
  const auto inoLow = static_cast<uint32_t>(id.Ino);
  std::memcpy(idWords_, &inoLow, sizeof inoLow);
  std::memcpy(idWords_ + 2, &ns, sizeof ns);
  code_[2] = static_cast<uint8_t>(id.Link ? code_[2] | kLinkBit : code_[2] & ~kLinkBit);
  DevAt = dev;
}

std::size_t IdentitiesAside() {
  Aside& a = KeptAside();
  std::lock_guard<std::mutex> g(a.Lock);
  return a.Ids.size();
}

}  // namespace names
namespace host {

FileId IdentityOf(const struct stat& st, bool link) {
  FileId id;
  id.Link = link;
  const uint64_t dev = static_cast<uint64_t>(st.st_dev);
  id.Dev = static_cast<uint32_t>(dev ^ (dev >> 32));  // Linux device numbers fit in 32 bits
  id.Ino = static_cast<uint64_t>(st.st_ino);
  id.Sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  id.Nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  return id;
}

bool SameIdentity(const FileId& now, const FileId& listed, bool isDir) {
  if (!listed.Known() || now.Dev != listed.Dev || now.Ino != listed.Ino ||
      now.Link != listed.Link) {
    return false;
  }
  return isDir || (now.Sec == listed.Sec && now.Nsec == listed.Nsec);
}

bool StatAsListed(int dirFd, const char* name, struct stat& st, bool& link) {
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  link = S_ISLNK(st.st_mode);
  if (link) {
    struct stat target;
    if (fstatat(dirFd, name, &target, 0) == 0) {
      st = target;
    }  // else a broken link stands for itself
  }
  return true;
}

bool ListedIdOf(const Resolved& r, FileId& id) {
  const names::Table* t = names::LoadedTable(r.HostDir);
  const names::Entry* e = t != nullptr && !r.HostName.empty() ? t->FindHost(r.HostName) : nullptr;
  if (e == nullptr || !t->Present(*e) || !e->HasId()) {
    SetDosError(kFileNotFound);
    return false;
  }
  id = e->Id();
  return true;
}

void KeepId(const std::string& hostDir, std::string_view hostName, const FileId& id) {
  if (names::Table* t = names::LoadedTable(hostDir)) {
    t->SetId(hostName, id);
  }
}

int OpenDirFd(const std::string& hostDir) {
  const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    FailErrno(errno == ENOENT ? ENOTDIR : errno);
  }
  return fd;
}

bool StillListed(int dirFd, const char* name, const FileId& want) {
  struct stat st;
  bool link = false;
  if (!StatAsListed(dirFd, name, st, link)) {
    FailErrno(errno);
    return false;
  }
  if (!SameIdentity(IdentityOf(st, link), want, S_ISDIR(st.st_mode))) {
    SetDosError(kFileNotFound);
    return false;
  }
  SetDosError(0);
  return true;
}

}  // namespace host

bool ListedId(std::string_view path, FileId& id) {
  host::Resolved r;
  if (!host::ResolveName(path, r)) {
    return false;
  }
  if (!host::ListedIdOf(r, id)) {
    return false;
  }
  SetDosError(0);
  return true;
}

bool IsSameFile(std::string_view path, const FileId& id) {
  host::Resolved r;
  if (!host::ResolveName(path, r)) {
    return false;
  }
  if (r.HostName.empty()) {
    SetDosError(kFileNotFound);
    return false;
  }
  const int fd = host::OpenDirFd(r.HostDir);
  if (fd < 0) {
    return false;
  }
  const bool same = host::StillListed(fd, r.HostName.c_str(), id);
  close(fd);
  return same;
}

}  // namespace dos
