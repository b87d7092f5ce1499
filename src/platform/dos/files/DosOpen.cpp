// Naming and opening record files: DOS's assign, open (in a sharing mode)
// and create services over open and openat. A DOS name is resolved through
// its directory's name table, so every open acts on exactly the host file
// that name was given to. Only regular files are opened: devices, FIFOs and
// sockets are refused (5) after a stat and an O_NONBLOCK open, so nothing
// blocks or wakes a device, and a file read-only for DOS is never opened for
// writing. A new file is made with O_EXCL, takes the DOS name as the program
// spells it (in lower case when it is all upper case) and is entered in the
// table at once; a copy keeps its source's host name where it is free.
// Erase and rename are in DosErase.cpp and DosRename.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "OpenFiles.hpp"
#include "platform/Dos.hpp"

namespace dos {

uint8_t FileMode = kModeShared;

void SetFileMode(uint8_t mode) {
  FileMode = mode;
}

namespace {

using files::WrittenFiles;

// Host spelling of a new DOS name: lower case when it is all upper case.
std::string HostSpelling(std::string_view spelled) {
  std::string out(spelled);
  bool anyLower = false;
  for (char c : out) {
    anyLower |= (c >= 'a' && c <= 'z');
  }
  if (!anyLower) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
  }
  return out;
}
// Opens an existing regular file without blocking on anything else; one
// that is read-only for DOS is refused for writing (5), as DOS does. The
// open file's status goes to *opened when asked. `seen`, when given, is
// the path's status (links followed) just taken by the caller, which
// then needs no second look before the open.
int OpenRegular(const std::string& path, int flags, struct stat* opened = nullptr,
                const struct stat* seen = nullptr) {
  struct stat st;
  if (seen != nullptr) {
    st = *seen;
  } else if (stat(path.c_str(), &st) != 0) {
    host::FailErrno(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode) || ((flags & O_ACCMODE) != O_RDONLY && host::IsReadOnly(st))) {
    SetDosError(kAccessDenied);  // special files are never opened; read-only stays so
    return -1;
  }
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    host::FailErrno(errno);
    return -1;
  }
  struct stat now;
  if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
    close(fd);
    SetDosError(kAccessDenied);
    return -1;
  }
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // the status flags as opened, but blocking
  if (opened != nullptr) {
    *opened = now;
  }
  return fd;
}

}  // namespace

namespace host {

std::string_view Spelling(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  while (last.size() > 1 && last.back() == '.' && last != "..") {
    last.remove_suffix(1);  // "NAME." is "NAME"
  }
  return last;
}

bool ResolveName(std::string_view name, host::Resolved& r) {
  std::string full = name.empty() ? std::string() : FExpand(name);
  if (full.empty() || DosError() != 0 || full.back() == '\\') {
    SetDosError(kPathNotFound);
    return false;
  }
  r = host::Resolve(full);
  if (r.Error != 0 || r.IsRoot) {
    SetDosError(r.IsRoot ? kAccessDenied : r.Error);
    return false;
  }
  return true;
}

bool IsReadOnly(const struct stat& st) {
  return (host::AttrOf(st, "", false) & kReadOnly) != 0;
}

bool NewHostName(const host::Resolved& r, std::string_view spelled, std::string& hostName) {
  if (!names::IsValidDosName(r.DosName)) {
    SetDosError(kPathNotFound);
    return false;
  }
  names::Table* t = names::TableFor(r.HostDir, false);
  const names::Entry* old = t != nullptr ? t->FindDos(r.DosName) : nullptr;
  // A retired DOS name comes back only with its own host name.
  if (old != nullptr) {
    hostName = std::string(old->Host());
    return true;
  }
  // A host name the table already holds under another DOS name would come
  // back under that one: then the DOS name itself is the host spelling.
  for (const std::string& spelling : {HostSpelling(spelled), r.DosName}) {
    if (t == nullptr || t->FindHost(spelling) == nullptr) {
      hostName = spelling;
      return true;
    }
  }
  SetDosError(kAccessDenied);
  return false;
}

void Enter(const std::string& hostDir, const std::string& hostName, const std::string& dos) {
  if (names::Table* t = names::TableFor(hostDir, false)) {
    t->Add(hostName, dos);
  }
}

}  // namespace host

namespace {

using host::Enter;
using host::IsReadOnly;
using host::NewHostName;
using host::ResolveName;
using host::Spelling;

}  // namespace

void Assign(File& f, std::string_view name) {
  f.Handle = -1;
  f.RecSize = 128;
  std::memset(f.Name, 0, sizeof f.Name);
  std::memcpy(f.Name, name.data(), std::min(name.size(), sizeof f.Name - 1));
  f.IsPrinter = host::IsPrinterName(name);
  f.IsTemp = false;
  SetDosError(name.size() < sizeof f.Name ? 0 : kPathNotFound);
  if (name.size() >= sizeof f.Name) {
    f.Name[0] = 0;  // never a cut name: it would name another file
  }
}

namespace {

// Opens an existing file with open flags `flags`; with `want`, only while
// the name still names that listed file (checked on the opened descriptor),
// through a link only where a link was listed: a name listed as a file is
// opened without following one. With anyTime, a file written since is still that file.
void ResetWith(File& f, uint32_t recSize, int flags, const FileId* want, bool anyTime = false) {
  f.RecSize = recSize == 0 ? 1 : recSize;
  if (f.IsPrinter) {
    SetDosError(kAccessDenied);
    return;
  }
  host::Resolved r;
  if (!ResolveName(f.Name, r)) {
    return;
  }
  if (r.HostName.empty()) {
    SetDosError(kFileNotFound);
    return;
  }
  const std::string path = host::Join(r.HostDir, r.HostName);
  struct stat st;
  bool link = false;
  bool seen = false;  // st is the status the open checks first (no link there)
  if (want != nullptr) {
    const bool there = lstat(path.c_str(), &st) == 0;
    link = there && S_ISLNK(st.st_mode);
    if (there && link != (want->Link != 0)) {
      SetDosError(kFileNotFound);  // a link where a file was listed, or the reverse
      return;
    }
    flags |= want->Link != 0 ? 0 : O_NOFOLLOW;
    seen = there && !link;
  }
  files::LastOpened().Fd = -1;
  const struct stat before = st;
  int fd = OpenRegular(path, flags, &st, seen ? &before : nullptr);
  if (fd < 0) {
    int error = DosError();
    if (want != nullptr && want->Link == 0 && errno == ELOOP) {
      error = kFileNotFound;  // a link put in its place since the check
    }
    SetDosError(error == kFileNotFound ? host::MissingError(r.HostDir) : error);
    return;
  }
  if (want != nullptr && !host::SameIdentity(host::IdentityOf(st, link), *want, anyTime)) {
    close(fd);
    SetDosError(kFileNotFound);  // another file carries the name now
    return;
  }
  f.Handle = fd;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    files::Opened& last = files::LastOpened();
    last.Fd = fd;
    last.HostName = r.HostName;
    last.St = st;
  }
  SetDosError(0);
}

}  // namespace

void Reset(File& f, uint32_t recSize) {
  ResetWith(f, recSize, FileMode == kModeRead ? O_RDONLY : O_RDWR, nullptr);
}

void ResetRead(File& f, uint32_t recSize) {
  ResetWith(f, recSize, O_RDONLY, nullptr);
}

void ResetListed(File& f, uint32_t recSize) {
  host::Resolved r;
  FileId want;
  if (!ResolveName(f.Name, r)) {
    return;
  }
  if (!host::ListedIdOf(r, want)) {
    return;
  }
  ResetWith(f, recSize, O_RDONLY, &want);
}

void ResetAsListed(File& f, uint32_t recSize, const FileId& id) {
  ResetWith(f, recSize, O_RDONLY, &id);
}

void ResetSameFile(File& f, uint32_t recSize, const FileId& id) {
  ResetWith(f, recSize, O_RDONLY, &id, true);  // the time is not compared
}

void ResetAsSeen(File& f, uint32_t recSize) {
  FileId listed;
  if (ListedId(f.Name, listed)) {
    ResetSameFile(f, recSize, listed);
    return;
  }
  (void)DosError();  // not a listed name: opened as it stands
  ResetRead(f, recSize);
}

namespace {

// Rewrite with a preferred host name for a new file ("" = the DOS spelling).
void RewriteNamed(File& f, uint32_t recSize, const std::string& preferred);

}  // namespace

void Rewrite(File& f, uint32_t recSize) {
  RewriteNamed(f, recSize, "");
}

void RewriteCopy(File& dst, const File& src, uint32_t recSize) {
  host::Resolved r;
  std::string preferred;
  if (!src.IsPrinter && ResolveName(src.Name, r)) {
    preferred = r.HostName;
  }
  RewriteNamed(dst, recSize, preferred);
}

namespace {

void RewriteNamed(File& f, uint32_t recSize, const std::string& preferred) {
  f.RecSize = recSize == 0 ? 1 : recSize;
  if (f.IsPrinter) {
    f.Handle = host::OpenPrinter();
    return;
  }
  host::Resolved r;
  if (!ResolveName(f.Name, r)) {
    return;
  }
  if (!r.HostName.empty()) {
    f.Handle = OpenRegular(host::Join(r.HostDir, r.HostName), O_RDWR | O_TRUNC);
    int error = f.Handle >= 0 ? 0 : DosError();
    if (f.Handle >= 0) {
      WrittenFiles()[f.Handle] = {r.HostDir, r.HostName};
    }
    if (error != kFileNotFound) {
      SetDosError(error);  // opened, or refused (a vanished file is made anew)
      return;
    }
  }
  std::string hostName;
  if (!NewHostName(r, Spelling(f.Name), hostName)) {
    return;
  }
  names::Table* t = names::TableFor(r.HostDir, false);
  if (!preferred.empty() && t != nullptr && t->FindDos(r.DosName) == nullptr &&
      t->FindHost(preferred) == nullptr) {
    hostName = preferred;  // a copy keeps its source's host name
  }
  std::string path = host::Join(r.HostDir, hostName);
  f.Handle = host::CreateExclusive(AT_FDCWD, path.c_str(), 0666);
  if (f.Handle < 0) {
    host::FailErrno(errno == EEXIST ? EACCES : errno, true);
    return;
  }
  Enter(r.HostDir, hostName, r.DosName);
  WrittenFiles()[f.Handle] = {r.HostDir, hostName};
  SetDosError(0);
}

}  // namespace

}  // namespace dos
