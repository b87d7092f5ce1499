// Record files: DOS's handle services (create, open in a sharing mode, read
// and write whole records with a count done, seek, size, close, file date
// and time) over host descriptors. A DOS name is resolved
// through its directory's name table, so every operation acts on exactly
// the host file that name was given to. Only regular files are opened:
// devices, FIFOs and sockets are refused (5) after a stat and an O_NONBLOCK
// open, so nothing blocks or wakes a device. A new file takes the DOS name as
// the program spells it (in lower case when it is all upper case) and is
// entered in the table at once (erase and rename are in DosRename.cpp). A date-time set
// on an open file is applied again at the close, so later writes cannot
// change it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {

uint8_t FileMode = kModeShared;

namespace {

std::unordered_map<int, struct timespec>& PendingTimes() {
  static auto* times = new std::unordered_map<int, struct timespec>();  // fd -> mtime to keep
  return *times;
}

// Files the program writes: fd -> (host directory, host name), so that the
// close keeps the identity of what was written as the listed one.
struct Written {
  std::string HostDir, HostName;
};
std::unordered_map<int, Written>& WrittenFiles() {
  static auto* files = new std::unordered_map<int, Written>();
  return *files;
}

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

bool Ready(File& f) {
  if (f.Handle < 0) {
    SetDosError(kFileNotOpen);
    return false;
  }
  return true;
}

// The host details of an open file; false with the error pending when the
// file is not open or the host cannot tell.
bool StatOpen(File& f, struct stat& st) {
  if (!Ready(f)) {
    return false;
  }
  if (fstat(f.Handle, &st) != 0) {
    host::FailErrno(errno);
    return false;
  }
  SetDosError(0);
  return true;
}

// Opens an existing regular file without blocking on anything else; one
// that is read-only for DOS is refused for writing (5), as DOS does. The
// open file's status goes to *opened when asked.
int OpenRegular(const std::string& path, int flags, struct stat* opened = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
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
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
// the name still names that listed file (checked on the opened descriptor).
void ResetWith(File& f, uint32_t recSize, int flags, const FileId* want) {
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
  struct stat st;
  int fd = OpenRegular(host::Join(r.HostDir, r.HostName), flags, &st);
  if (fd < 0) {
    int error = DosError();
    SetDosError(error == kFileNotFound ? host::MissingError(r.HostDir) : error);
    return;
  }
  if (want != nullptr && !host::SameIdentity(host::IdentityOf(st), *want, false)) {
    close(fd);
    SetDosError(kFileNotFound);  // another file carries the name now
    return;
  }
  f.Handle = fd;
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
  host::Resolved r;
  if (ResolveName(f.Name, r)) {
    ResetWith(f, recSize, O_RDONLY, &id);
  }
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

void BlockRead(File& f, void* buf, uint32_t count, uint32_t& done) {
  done = 0;
  if (!Ready(f)) {
    return;
  }
  size_t want = static_cast<size_t>(count) * f.RecSize, got = 0;
  while (got < want) {
    ssize_t n = read(f.Handle, static_cast<char*>(buf) + got, want - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      done = static_cast<uint32_t>(got / f.RecSize);
      host::FailErrno(errno);
      return;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<size_t>(n);
  }
  done = static_cast<uint32_t>(got / f.RecSize);
  SetDosError(0);
}

void BlockWrite(File& f, const void* buf, uint32_t count, uint32_t& done) {
  done = 0;
  if (!Ready(f)) {
    return;
  }
  size_t want = static_cast<size_t>(count) * f.RecSize, put = 0;
  if (f.IsPrinter) {
    // The printer waits for at most its timeout, and Esc gives it up.
    const int error = host::WritePrinter(f.Handle, static_cast<const char*>(buf), want, put);
    done = static_cast<uint32_t>(put / f.RecSize);
    SetDosError(error);
    return;
  }
  while (put < want) {
    ssize_t n = write(f.Handle, static_cast<const char*>(buf) + put, want - put);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      done = static_cast<uint32_t>(put / f.RecSize);
      int err = n < 0 ? errno : ENOSPC;
      SetDosError(host::ErrnoToDos(err, true));
      return;
    }
    put += static_cast<size_t>(n);
  }
  done = count;
  SetDosError(0);
}

void Seek(File& f, uint64_t record) {
  if (!Ready(f)) {
    return;
  }
  off_t pos = static_cast<off_t>(record * f.RecSize);
  if (lseek(f.Handle, pos, SEEK_SET) < 0) {
    host::FailErrno(errno);
    return;
  }
  SetDosError(0);
}

uint64_t FilePos(File& f) {
  if (!Ready(f)) {
    return 0;
  }
  off_t pos = lseek(f.Handle, 0, SEEK_CUR);
  SetDosError(0);
  return pos < 0 ? 0 : static_cast<uint64_t>(pos) / f.RecSize;
}

uint64_t FileSize(File& f) {
  struct stat st;
  return StatOpen(f, st) ? static_cast<uint64_t>(st.st_size) / f.RecSize : 0;
}

void Close(File& f) {
  if (!Ready(f)) {
    return;
  }
  int fd = f.Handle;
  f.Handle = -1;
  if (f.IsPrinter) {
    SetDosError(host::ClosePrinter(fd));
    return;
  }
  int error = 0;
  auto it = PendingTimes().find(fd);
  if (it != PendingTimes().end()) {
    struct timespec ts[2] = {{0, UTIME_OMIT}, it->second};
    PendingTimes().erase(it);
    // Set again only when a write since moved it: a copy whose time was its
    // last step costs no second metadata write.
    struct stat st;
    const bool kept = fstat(fd, &st) == 0 && st.st_mtim.tv_sec == ts[1].tv_sec &&
                      st.st_mtim.tv_nsec == ts[1].tv_nsec;
    if (!kept && futimens(fd, ts) != 0) {
      error = host::ErrnoToDos(errno, true);
    }
  }
  if (f.IsTemp) {
    f.IsTemp = false;
    (void)host::CloseTemp(fd);
  }
  if (auto w = WrittenFiles().find(fd); w != WrittenFiles().end()) {
    struct stat st;
    if (fstat(fd, &st) == 0) {
      host::KeepId(w->second.HostDir, w->second.HostName, host::IdentityOf(st));
    }
    WrittenFiles().erase(w);
  }
  if (close(fd) != 0 && error == 0) {
    error = host::ErrnoToDos(errno, true);
  }
  SetDosError(error);
}

uint32_t GetFTime(File& f) {
  struct stat st;
  return StatOpen(f, st) ? host::PackHostTime(st.st_mtim.tv_sec) : 0;
}

namespace {

void KeepTime(File& f, const struct timespec& mtime) {
  struct timespec ts[2] = {{0, UTIME_OMIT}, mtime};
  if (futimens(f.Handle, ts) != 0) {
    host::FailErrno(errno, true);
    return;
  }
  PendingTimes()[f.Handle] = mtime;
  SetDosError(0);
}

}  // namespace

void SetFTime(File& f, uint32_t packed) {
  if (Ready(f)) {
    KeepTime(f, {host::UnpackToHostTime(packed), 0});
  }
}

void CopyFTime(File& src, File& dst) {
  if (!Ready(src) || !Ready(dst)) {
    return;
  }
  struct stat st;
  if (fstat(src.Handle, &st) != 0) {
    host::FailErrno(errno);
    return;
  }
  KeepTime(dst, st.st_mtim);
}

namespace host {

void TimeSeen(int fd, const struct stat& now) {
  const auto it = PendingTimes().find(fd);
  if (it != PendingTimes().end() && now.st_mtim.tv_sec == it->second.tv_sec &&
      now.st_mtim.tv_nsec == it->second.tv_nsec) {
    PendingTimes().erase(it);
  }
}

}  // namespace host

}  // namespace dos
