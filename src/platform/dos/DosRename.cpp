// Erase and rename: DOS's delete and rename services over unlink and
// renameat2. Both resolve the DOS name through its directory's name table,
// so they act on exactly the host file that name was given to (error 2 when
// it has vanished). Erase refuses a read-only file and a directory (5), and
// removes a link, never its target. Rename never replaces anything: it uses
// RENAME_NOREPLACE (falling back to link + unlink where the file system lacks
// it) and answers 5 when the target exists, or when a host file spelled as
// the new DOS name in any case does (one made since the directory was read
// would otherwise share that DOS name); the new name is spelled as the
// program spelled it (lower case when all upper case) and entered in the
// target directory's table at once. EraseListed and RenameListed first
// check, on the open directory, that the name still names the file that was
// listed (DosIdentity.cpp); a renamed file keeps its identity.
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
using host::NewHostName;
using host::ResolveName;
using host::Spelling;

long RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
#ifdef SYS_renameat2
  return syscall(SYS_renameat2, fromDir, from, toDir, to, 1 /* RENAME_NOREPLACE */);
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

namespace host {

int MoveNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  if (RenameNoReplace(fromDir, from, toDir, to) == 0) {
    return 0;
  }
  if (errno != ENOSYS && errno != EINVAL) {
    return errno;
  }
  // Without renameat2: a directory by renameat after a look for the target,
  // anything else by a hard link, then the old name goes.
  struct stat st;
  if (fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  if (S_ISDIR(st.st_mode)) {
    if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return EEXIST;
    }
    return renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
  }
  if (linkat(fromDir, from, toDir, to, 0) != 0) {
    return errno;
  }
  return unlinkat(fromDir, from, 0) == 0 ? 0 : errno;
}

bool ResolveExisting(std::string_view name, Resolved& r, FileId* want) {
  if (!ResolveName(name, r)) {
    return false;
  }
  if (r.HostName.empty()) {
    SetDosError(kFileNotFound);
    return false;
  }
  return want == nullptr || ListedIdOf(r, *want);
}

bool CheckRemovable(int dirFd, const Resolved& r, const FileId* want, struct stat& st) {
  const char* name = r.HostName.c_str();
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    FailErrno(errno);
    if (errno == ENOENT) {
      SetDosError(MissingError(r.HostDir));
    }
    return false;
  }
  struct stat target = st;
  if (S_ISLNK(st.st_mode) && fstatat(dirFd, name, &target, 0) != 0) {
    target = st;  // a broken link: judged by the link itself
  }
  if (want != nullptr && !SameIdentity(IdentityOf(target), *want, S_ISDIR(target.st_mode))) {
    SetDosError(kFileNotFound);  // another file carries the name now
    return false;
  }
  if (S_ISDIR(target.st_mode) || (!S_ISLNK(st.st_mode) && IsReadOnly(st)) ||
      (S_ISLNK(st.st_mode) && IsReadOnly(target) && !S_ISLNK(target.st_mode))) {
    SetDosError(kAccessDenied);
    return false;
  }
  return true;
}

}  // namespace host

namespace {

// Erases entry r.HostName of the open directory dirFd; with `want`, only
// while it is still that listed file.
void EraseAt(int dirFd, const host::Resolved& r, const FileId* want) {
  struct stat st;
  if (!host::CheckRemovable(dirFd, r, want, st)) {
    return;
  }
  if (unlinkat(dirFd, r.HostName.c_str(), 0) != 0) {
    host::FailErrno(errno);
    return;
  }
  if (names::Table* t = names::TableFor(r.HostDir, false)) {
    t->Remove(r.HostName);
  }
  SetDosError(0);
}

void EraseChecked(File& f, bool listedOnly) {
  host::Resolved r;
  FileId want;
  if (!host::ResolveExisting(f.Name, r, listedOnly ? &want : nullptr)) {
    return;
  }
  const int dirFd = host::OpenDirFd(r.HostDir);
  if (dirFd < 0) {
    return;
  }
  EraseAt(dirFd, r, listedOnly ? &want : nullptr);
  close(dirFd);
}

}  // namespace

void Erase(File& f) {
  EraseChecked(f, false);
}

void EraseListed(File& f) {
  EraseChecked(f, true);
}

namespace {

// The directory a run of EraseListedIn calls works in.
struct ErasingDir {
  std::string DosDir;  // as the caller named it
  std::string HostDir;
  int Fd = -1;
};
ErasingDir erasing;

}  // namespace

void EraseListedIn(std::string_view dir, std::string_view name) {
  if (erasing.Fd < 0 || erasing.DosDir != dir) {
    EndErasing();
    const std::string full = FExpand(std::string(dir) + "X");
    if (full.empty() || DosError() != 0) {
      SetDosError(kPathNotFound);
      return;
    }
    std::string hostDir;
    int error = 0;
    if (!host::ResolveDir(full.substr(0, full.rfind('\\') + 1), hostDir, error)) {
      SetDosError(error);
      return;
    }
    const int fd = host::OpenDirFd(hostDir);
    if (fd < 0) {
      return;
    }
    erasing = ErasingDir{std::string(dir), std::move(hostDir), fd};
  }
  host::Resolved r;
  r.HostDir = erasing.HostDir;
  r.DosName.assign(name);
  for (char& c : r.DosName) {
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const names::Table* t = names::LoadedTable(r.HostDir);
  const names::Entry* e = t != nullptr ? t->FindDos(r.DosName) : nullptr;
  if (e == nullptr || !t->Present(*e) || !e->HasId()) {
    SetDosError(kFileNotFound);  // not a name any search handed out here
    return;
  }
  r.HostName.assign(e->Host());
  const FileId want = e->Id();
  EraseAt(erasing.Fd, r, &want);
}

void EndErasing() {
  if (erasing.Fd >= 0) {
    close(erasing.Fd);
  }
  erasing = ErasingDir{};
}

namespace {

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when a host file of the open directory, other than `self`, is spelled
// as the DOS name `dos` in any case: a file made there behind the table's
// back (C.TXT beside the c.txt a rename is about to make) would then share
// its DOS name with the renamed one. Error 5 is left when it is, or when the
// directory cannot be read to tell.
bool DosNameSpelledByAnother(int dirFd, std::string_view dos, std::string_view self) {
  bool taken = false;
  const bool read = names::ForEachHostEntry(dirFd, [&](std::string_view name, uint8_t) {
    if (taken || name.size() != dos.size() || name == self) {
      return;
    }
    bool same = true;
    for (std::size_t i = 0; same && i < name.size(); ++i) {
      same = AsciiUpper(name[i]) == dos[i];
    }
    taken = same;
  });
  if (taken || !read) {
    SetDosError(kAccessDenied);
    return true;
  }
  return false;
}

void RenameChecked(File& f, std::string_view newName, bool listedOnly) {
  host::Resolved from, to;
  FileId want;
  if (!host::ResolveExisting(f.Name, from, listedOnly ? &want : nullptr)) {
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
  const int toDir = host::OpenDirFd(to.HostDir);
  if (toDir < 0) {
    return;
  }
  const bool spelled = DosNameSpelledByAnother(
      toDir, to.DosName, to.HostDir == from.HostDir ? from.HostName : std::string());
  close(toDir);
  if (spelled) {
    return;
  }
  const int fromDir = host::OpenDirFd(from.HostDir);
  if (fromDir < 0) {
    return;
  }
  const char* fromName = from.HostName.c_str();
  struct stat st;
  const bool found = host::StatAsListed(fromDir, fromName, st);
  if (listedOnly && !host::StillListed(fromDir, fromName, want)) {
    close(fromDir);
    return;
  }
  const FileId id = found ? host::IdentityOf(st) : FileId{};
  const bool isDir = found && S_ISDIR(st.st_mode);
  std::string src = host::Join(from.HostDir, from.HostName);
  std::string dst = host::Join(to.HostDir, hostName);
  const int err = host::MoveNoReplace(fromDir, fromName, AT_FDCWD, dst.c_str());
  close(fromDir);
  if (err != 0) {
    host::FailErrno(err == EEXIST ? EACCES : err);
    if (err == ENOENT) {
      SetDosError(host::MissingError(from.HostDir));
    }
    return;
  }
  const names::Table* was = names::LoadedTable(from.HostDir);
  const names::Entry* old = was != nullptr ? was->FindHost(from.HostName) : nullptr;
  const bool carry = old != nullptr && host::SameIdentity(id, old->Id(), isDir);
  if (names::Table* t = names::TableFor(from.HostDir, false)) {
    t->Remove(from.HostName);
  }
  Enter(to.HostDir, hostName, to.DosName);
  if (carry) {
    host::KeepId(to.HostDir, hostName, id);  // still the file that was listed
  }
  if (isDir) {
    names::MoveTables(src, dst);
  }
  std::memset(f.Name, 0, sizeof f.Name);
  std::memcpy(f.Name, newName.data(), newName.size());
  SetDosError(0);
}

}  // namespace

void Rename(File& f, std::string_view newName) {
  RenameChecked(f, newName, false);
}

void RenameListed(File& f, std::string_view newName) {
  RenameChecked(f, newName, true);
}

}  // namespace dos
