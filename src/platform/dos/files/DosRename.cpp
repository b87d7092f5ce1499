// Rename: DOS's rename service over renameat2. The DOS name is resolved
// through its directory's name table, so renaming acts on exactly the host
// file that name was given to (error 2 when it has vanished). Rename never
// replaces anything: it uses RENAME_NOREPLACE (falling back to link +
// unlink where the file system lacks it) and answers 5 when the target
// exists, or when a host file spelled as the new DOS name in any case does
// (one made since the directory was read would otherwise share that DOS
// name); the new name is spelled as the program spelled it (lower case when
// all upper case) and entered in the target directory's table at once.
// RenameListed first checks, on the open directory, that the name still
// names the file that was listed (DosIdentity.cpp); a renamed file keeps its
// identity, and a renamed directory's tables move with it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace host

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
  bool link = false;
  const bool found = host::StatAsListed(fromDir, fromName, st, link);
  if (listedOnly && !host::StillListed(fromDir, fromName, want)) {
    close(fromDir);
    return;
  }
  const FileId id = found ? host::IdentityOf(st, link) : FileId{};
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

void RenameListedToHost(File& f, std::string_view hostName) {
  if (hostName.empty() || hostName == "." || hostName == ".." ||
      hostName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    SetDosError(kPathNotFound);
    return;
  }
  host::Resolved from;
  FileId want;
  if (!host::ResolveExisting(f.Name, from, &want)) {
    return;
  }
  const int dirFd = host::OpenDirFd(from.HostDir);
  if (dirFd < 0) {
    return;
  }
  const std::string newHost(hostName);
  const char* fromName = from.HostName.c_str();
  struct stat st;
  bool link = false;
  const bool found = host::StatAsListed(dirFd, fromName, st, link);
  if (!host::StillListed(dirFd, fromName, want)) {
    close(dirFd);
    return;
  }
  // Another file spelling the new name in another case would come to share
  // its DOS name with the renamed one: refused as the 8.3 rename refuses it.
  // The file's own name in another case is taken.
  std::string upper(newHost);
  for (char& c : upper) {
    c = AsciiUpper(c);
  }
  if (DosNameSpelledByAnother(dirFd, upper, from.HostName)) {
    close(dirFd);
    return;
  }
  const FileId id = found ? host::IdentityOf(st, link) : FileId{};
  const int err = host::MoveNoReplace(dirFd, fromName, dirFd, newHost.c_str());
  close(dirFd);
  if (err != 0) {
    host::FailErrno(err == EEXIST ? EACCES : err);
    if (err == ENOENT) {
      SetDosError(host::MissingError(from.HostDir));
    }
    return;
  }
  // The table forgets the old name and names the new one as a read does;
  // every other entry keeps its DOS name.
  if (names::Table* t = names::TableFor(from.HostDir, false)) {
    t->Remove(from.HostName);
  }
  const names::Table* t = names::TableFor(from.HostDir, true);
  const names::Entry* e = t != nullptr ? t->FindHost(newHost) : nullptr;
  if (e == nullptr || !e->Named()) {
    SetDosError(kFileNotFound);  // renamed, but gone again or left without a DOS name
    return;
  }
  host::KeepId(from.HostDir, newHost, id);
  const std::string_view path(f.Name);
  const std::size_t sep = path.find_last_of(":\\");
  const std::string dosPath =
      std::string(sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1)) +
      e->Dos().Str();
  std::memset(f.Name, 0, sizeof f.Name);
  std::memcpy(f.Name, dosPath.data(), std::min(dosPath.size(), sizeof f.Name - 1));
  SetDosError(0);
}

std::size_t HostNameMax(std::string_view dosDir) {
  const std::string full = FExpand(dosDir);
  std::string hostDir;
  int error = 0;
  long most = -1;
  if (DosError() == 0 && !full.empty() && host::ResolveDir(full, hostDir, error)) {
    most = pathconf(hostDir.c_str(), _PC_NAME_MAX);
  }
  SetDosError(0);
  return most > 0 ? static_cast<std::size_t>(most) : 0;
}

}  // namespace dos
