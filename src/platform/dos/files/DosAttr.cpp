// File attributes as DOS reports them, from host stat results: 0x10
// directory (after following links), 0x20 regular file, 0x04 device, FIFO or
// socket, 0x02 hidden for names beginning with "." (never "." or ".."), and
// 0x01 read-only when the owner-write bit is clear or the user may not write
// the file (judged from the mode bits and the user's groups, so no extra
// access() call per entry) or the file system is mounted read-only. Also the
// identity (device, inode) and link test a tree walk needs.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

uid_t Euid() {
  static uid_t uid = geteuid();
  return uid;
}

bool InGroup(gid_t gid) {
  static std::vector<gid_t> groups = [] {
    std::vector<gid_t> g(static_cast<size_t>(getgroups(0, nullptr)) + 1);
    int n = getgroups(static_cast<int>(g.size()), g.data());
    g.resize(n > 0 ? static_cast<size_t>(n) : 0);
    g.push_back(getegid());
    return g;
  }();
  for (gid_t g : groups) {
    if (g == gid) {
      return true;
    }
  }
  return false;
}

bool UserMayWrite(const struct stat& st) {
  if (Euid() == 0) {
    return true;
  }
  if (st.st_uid == Euid()) {
    return true;  // the owner-write bit was checked already
  }
  if (InGroup(st.st_gid)) {
    return (st.st_mode & S_IWGRP) != 0;
  }
  return (st.st_mode & S_IWOTH) != 0;
}

}  // namespace

namespace host {

uint8_t AttrOf(const struct ::stat& st, std::string_view hostName, bool readOnlyFs) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr |= kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attr |= kArchive;
  } else {
    attr |= kSysFile;
  }
  if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..") {
    attr |= kHidden;
  }
  if (readOnlyFs || (st.st_mode & S_IWUSR) == 0 || !UserMayWrite(st)) {
    attr |= kReadOnly;
  }
  return attr;
}

}  // namespace host

namespace {

// Host path of a DOS path naming an entry or a drive root; "" with the
// error pending when there is none.
std::string EntryPath(std::string_view path, host::Resolved& r) {
  std::string full = FExpand(path);
  if (full.empty() || DosError() != 0) {
    SetDosError(kPathNotFound);
    return {};
  }
  r = host::Resolve(full);
  if (r.Error != 0) {
    SetDosError(r.Error);
    return {};
  }
  if (r.IsRoot) {
    return r.HostDir;
  }
  if (r.HostName.empty()) {
    SetDosError(kFileNotFound);
    return {};
  }
  return host::Join(r.HostDir, r.HostName);
}

}  // namespace

bool DirIdentity(std::string_view path, uint64_t& dev, uint64_t& ino) {
  host::Resolved r;
  std::string hp = EntryPath(path, r);
  struct stat st;
  if (hp.empty()) {
    return false;
  }
  if (stat(hp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetDosError(kPathNotFound);
    return false;
  }
  dev = st.st_dev;
  ino = st.st_ino;
  SetDosError(0);
  return true;
}

bool IsLink(std::string_view path) {
  host::Resolved r;
  std::string hp = EntryPath(path, r);
  struct stat st;
  if (hp.empty()) {
    return false;
  }
  if (lstat(hp.c_str(), &st) != 0) {
    host::FailErrno(errno);
    return false;
  }
  SetDosError(0);
  return S_ISLNK(st.st_mode);
}

uint8_t GetFileAttr(std::string_view path) {
  host::Resolved r;
  std::string hp = EntryPath(path, r);
  if (hp.empty()) {
    return 0;
  }
  if (r.IsRoot) {
    SetDosError(0);
    return kDirectory;
  }
  struct stat st;
  if (stat(hp.c_str(), &st) != 0) {
    if (lstat(hp.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      host::FailErrno(errno);
      return 0;
    }
    st.st_mode = S_IFREG | (st.st_mode & 0777);
  }
  struct statvfs vfs;
  bool ro = statvfs(r.HostDir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
  SetDosError(0);
  return host::AttrOf(st, r.HostName, ro);
}

}  // namespace dos
