// Erase and rename: DOS's delete and rename services over unlink and
// renameat2. Both resolve the DOS name through its directory's name table,
// so they act on exactly the host file that name was given to (error 2 when
// it has vanished). Erase refuses a read-only file and a directory (5), and
// removes a link, never its target. Rename never replaces anything: it uses
// RENAME_NOREPLACE (falling back to link + unlink where the file system lacks
// it) and answers 5 when the target exists; the new name is spelled as the
// program spelled it (lower case when all upper case) and entered in the
// target directory's table at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

using host::Enter;
using host::IsReadOnly;
using host::NewHostName;
using host::ResolveName;
using host::Spelling;

long RenameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  return syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */);
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Renames without ever replacing the target.
int MoveNoReplace(const std::string& from, const std::string& to) {
  if (RenameNoReplace(from.c_str(), to.c_str()) == 0) {
    return 0;
  }
  if (errno != ENOSYS && errno != EINVAL) {
    return errno;
  }
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) {
    return errno;
  }
  if (S_ISDIR(st.st_mode)) {
    if (lstat(to.c_str(), &st) == 0) {
      return EEXIST;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  if (link(from.c_str(), to.c_str()) != 0) {
    return errno;
  }
  return unlink(from.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void Erase(File& f) {
  host::Resolved r;
  if (!ResolveName(f.Name, r)) {
    return;
  }
  if (r.HostName.empty()) {
    SetDosError(kFileNotFound);
    return;
  }
  std::string path = host::Join(r.HostDir, r.HostName);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    host::FailErrno(errno);
    if (errno == ENOENT) {
      SetDosError(host::MissingError(r.HostDir));
    }
    return;
  }
  struct stat target = st;
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &target) != 0) {
    target = st;  // a broken link: judged by the link itself
  }
  if (S_ISDIR(target.st_mode) || (!S_ISLNK(st.st_mode) && IsReadOnly(st)) ||
      (S_ISLNK(st.st_mode) && IsReadOnly(target) && !S_ISLNK(target.st_mode))) {
    SetDosError(kAccessDenied);
    return;
  }
  if (unlink(path.c_str()) != 0) {
    host::FailErrno(errno);
    return;
  }
  if (names::Table* t = names::TableFor(r.HostDir, false)) {
    t->Remove(r.HostName);
  }
  SetDosError(0);
}

void Rename(File& f, std::string_view newName) {
  host::Resolved from, to;
  if (!ResolveName(f.Name, from)) {
    return;
  }
  if (from.HostName.empty()) {
    SetDosError(kFileNotFound);
    return;
  }
  if (newName.size() >= sizeof f.Name || !ResolveName(newName, to)) {
    SetDosError(kPathNotFound);
    return;
  }
  if (!to.HostName.empty()) {
    SetDosError(kAccessDenied);
    return;
  }
  std::string hostName;
  if (!NewHostName(to, Spelling(newName), hostName)) {
    return;
  }
  std::string src = host::Join(from.HostDir, from.HostName);
  std::string dst = host::Join(to.HostDir, hostName);
  struct stat st;
  bool isDir = stat(src.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (int err = MoveNoReplace(src, dst); err != 0) {
    host::FailErrno(err == EEXIST ? EACCES : err);
    if (err == ENOENT) {
      SetDosError(host::MissingError(from.HostDir));
    }
    return;
  }
  if (names::Table* t = names::TableFor(from.HostDir, false)) {
    t->Remove(from.HostName);
  }
  Enter(to.HostDir, hostName, to.DosName);
  if (isDir) {
    names::MoveTables(src, dst);
  }
  std::memset(f.Name, 0, sizeof f.Name);
  std::memcpy(f.Name, newName.data(), newName.size());
  SetDosError(0);
}

}  // namespace dos
