// Identity: a DOS name in a list stands for the host file it was listed
// from, not for whatever carries that name later. A search keeps device,
// inode and exact modification time of every entry it hands out in the
// entry of the directory's name table; the checked operations compare them
// with an fstatat of the same name on the open directory right before they
// act, or with the descriptor they opened. A file replaced, rewritten or
// moved into the name since it was listed is left alone with error 2.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "DosHost.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace host {

FileId IdentityOf(const struct stat& st) {
  FileId id;
  const uint64_t dev = static_cast<uint64_t>(st.st_dev);
  id.Dev = static_cast<uint32_t>(dev ^ (dev >> 32));  // Linux device numbers fit in 32 bits
  id.Ino = static_cast<uint64_t>(st.st_ino);
  id.Sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  id.Nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  return id;
}

bool SameIdentity(const FileId& now, const FileId& listed, bool isDir) {
  if (!listed.Known() || now.Dev != listed.Dev || now.Ino != listed.Ino) {
    return false;
  }
  return isDir || (now.Sec == listed.Sec && now.Nsec == listed.Nsec);
}

bool StatAsListed(int dirFd, const char* name, struct stat& st) {
  if (fstatat(dirFd, name, &st, 0) == 0) {
    return true;
  }
  const int err = errno;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return true;  // a broken link stands for itself
  }
  errno = err;
  return false;
}

bool ListedIdOf(const Resolved& r, FileId& id) {
  const names::Table* t = names::LoadedTable(r.HostDir);
  const names::Entry* e = t != nullptr && !r.HostName.empty() ? t->FindHost(r.HostName) : nullptr;
  if (e == nullptr || !t->Present(*e) || !e->Id.Known()) {
    SetDosError(kFileNotFound);
    return false;
  }
  id = e->Id;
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
  if (!StatAsListed(dirFd, name, st)) {
    FailErrno(errno);
    return false;
  }
  if (!SameIdentity(IdentityOf(st), want, S_ISDIR(st.st_mode))) {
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
