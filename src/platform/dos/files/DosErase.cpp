// Erase: DOS's delete service over unlinkat. The DOS name is resolved
// through its directory's name table, so erasing acts on exactly the host
// file that name was given to (error 2 when it has vanished, 3 when its
// directory has too). Erase refuses a read-only file and a directory (5),
// and removes a link, never its target; the judging is an fstatat on the
// open directory, the same one the unlink goes through. EraseListed first
// checks, on that directory, that the name still names the file that was
// listed (DosIdentity.cpp). An erased name leaves its directory's table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {

namespace host {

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

int RemovableError(int dirFd, const char* name, const std::string& hostDir, const FileId* want,
                   struct stat& st) {
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? MissingError(hostDir) : ErrnoToDos(errno);
  }
  struct stat target = st;
  if (S_ISLNK(st.st_mode) && fstatat(dirFd, name, &target, 0) != 0) {
    target = st;  // a broken link: judged by the link itself
  }
  if (want != nullptr &&
      !SameIdentity(IdentityOf(target, S_ISLNK(st.st_mode)), *want, S_ISDIR(target.st_mode))) {
    return kFileNotFound;  // another file carries the name now
  }
  if (S_ISDIR(target.st_mode) || (!S_ISLNK(st.st_mode) && IsReadOnly(st)) ||
      (S_ISLNK(st.st_mode) && IsReadOnly(target) && !S_ISLNK(target.st_mode))) {
    return kAccessDenied;
  }
  return 0;
}

bool CheckRemovable(int dirFd, const Resolved& r, const FileId* want, struct stat& st) {
  const int error = RemovableError(dirFd, r.HostName.c_str(), r.HostDir, want, st);
  SetDosError(error);
  return error == 0;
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

}  // namespace dos
