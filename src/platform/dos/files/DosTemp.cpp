// Files the program makes for its own use (a sort work file, a swap file, a
// temporary written beside a file it replaces) never land on someone else's
// file: they are created exclusively and never through a link
// (O_CREAT | O_EXCL | O_NOFOLLOW), so a name that is taken, by a file or by
// a link to one, fails instead of opening what is there. A work file is
// preferably an unnamed file (O_TMPFILE) in the directory of its name: there
// is nothing to collide with and nothing to leave behind, whatever ends the
// process. Where the file system has no unnamed files, the named file is
// entered in a fixed table of temporary files that every way out removes
// (Halt and every ending signal), each only while its name still names the
// file created (device and inode). The table is written and read with
// async-signal-safe calls only, so an ending signal can come at any moment.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DosHost.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

// One registered temporary file. State: 0 free, 1 being written, 2 live.
struct TempSlot {
  std::atomic<int> State{0};
  int Fd = -1;
  dev_t Dev = 0;
  ino_t Ino = 0;
  char Path[PATH_MAX] = {};
};

constexpr int kTempSlots = 8;
TempSlot temps[kTempSlots];
std::atomic<bool> unnamedAllowed{true};

// True when both stat results are the same file.
bool SameInode(const struct stat& a, dev_t dev, ino_t ino) {
  return a.st_dev == dev && a.st_ino == ino;
}

// Removes the host file of a slot when its name still names that file.
// Where an open descriptor's file is now, from its own link /proc/self/fd/N,
// without any call that could allocate: true with path filled.
bool PathNow(int fd, char (&path)[PATH_MAX]) {
  char link[32] = "/proc/self/fd/";
  int at = 14;
  char digits[12];
  int n = 0;
  for (unsigned v = static_cast<unsigned>(fd); n == 0 || v != 0; v /= 10) {
    digits[n++] = static_cast<char>('0' + v % 10);
  }
  while (n > 0) {
    link[at++] = digits[--n];
  }
  link[at] = 0;
  const ssize_t len = fd >= 0 ? readlink(link, path, PATH_MAX - 1) : -1;
  if (len <= 0 || path[0] != '/') {
    return false;
  }
  path[len] = 0;
  return true;
}

bool UnlinkIfSame(const char* path, const TempSlot& s) {
  struct stat st;
  return lstat(path, &st) == 0 && SameInode(st, s.Dev, s.Ino) && unlink(path) == 0;
}

// Removes the host file of a slot when its name still names that file: at
// the path it was made under, or where it is now when its directory was
// renamed or moved meanwhile.
void RemoveSlotFile(const TempSlot& s) {
  char now[PATH_MAX];
  if (!UnlinkIfSame(s.Path, s) && PathNow(s.Fd, now)) {
    UnlinkIfSame(now, s);
  }
}

// Registers an open descriptor's file under its host path.
bool RegisterFd(int fd, const char* path) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || std::strlen(path) >= PATH_MAX) {
    return false;
  }
  for (TempSlot& s : temps) {
    int free = 0;
    if (s.State.compare_exchange_strong(free, 1)) {
      s.Fd = fd;
      s.Dev = st.st_dev;
      s.Ino = st.st_ino;
      std::memcpy(s.Path, path, std::strlen(path) + 1);
      s.State.store(2);
      return true;
    }
  }
  return false;
}

// The slot registered for a descriptor, or null.
TempSlot* SlotOf(int fd) {
  for (TempSlot& s : temps) {
    if (s.State.load() == 2 && s.Fd == fd) {
      return &s;
    }
  }
  return nullptr;
}

}  // namespace

namespace host {

int CreateExclusive(int dirFd, const char* name, int mode) {
  return openat(dirFd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

void RemoveTempFiles() {
  for (TempSlot& s : temps) {
    if (s.State.load() == 2) {
      RemoveSlotFile(s);
    }
  }
}

bool CloseTemp(int fd) {
  TempSlot* s = SlotOf(fd);
  if (s == nullptr) {
    return false;
  }
  RemoveSlotFile(*s);
  s->State.store(0);
  return true;
}

bool UnnamedFilesAllowed() {
  return unnamedAllowed.load();
}

bool RegisterTempFd(int fd, const char* path) {
  return RegisterFd(fd, path);
}

void ForgetTempFd(int fd) {
  if (TempSlot* s = SlotOf(fd)) {
    s->State.store(0);
  }
}

void AllowUnnamedFiles(bool allowed) {
  unnamedAllowed.store(allowed);
}

int OpenTempDir(File& f, uint32_t recSize, Resolved& r) {
  f.RecSize = recSize == 0 ? 1 : recSize;
  f.IsTemp = false;
  if (f.IsPrinter) {
    SetDosError(kAccessDenied);
    return -1;
  }
  if (!ResolveName(f.Name, r)) {
    return -1;
  }
  return OpenDirFd(r.HostDir);
}

}  // namespace host

bool RegisterTemp(const File& f) {
  char path[PATH_MAX];
  return PathNow(f.Handle, path) && RegisterFd(f.Handle, path);
}

void UnregisterTemp(const File& f) {
  if (TempSlot* s = SlotOf(f.Handle)) {
    s->State.store(0);
  }
}

void RewriteTemp(File& f, uint32_t recSize) {
  host::Resolved r;
  const int dirFd = host::OpenTempDir(f, recSize, r);
  if (dirFd < 0) {
    return;
  }
  if (unnamedAllowed.load()) {
    f.Handle = openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const int err = errno;
    if (f.Handle >= 0 || (err != EOPNOTSUPP && err != EISDIR && err != EINVAL)) {
      close(dirFd);
      if (f.Handle < 0) {
        host::FailErrno(err, true);
        return;
      }
      f.IsTemp = true;
      SetDosError(0);
      return;
    }
  }
  // No unnamed files here: the name itself, when nobody holds it.
  std::string hostName;
  if (!r.HostName.empty() || !host::NewHostName(r, host::Spelling(f.Name), hostName)) {
    close(dirFd);
    SetDosError(kAccessDenied);
    return;
  }
  f.Handle = host::CreateExclusive(dirFd, hostName.c_str(), 0600);
  const int err = errno;
  close(dirFd);
  if (f.Handle < 0) {
    host::FailErrno(err == EEXIST || err == ELOOP ? EACCES : err, true);
    return;
  }
  const std::string path = host::Join(r.HostDir, hostName);
  if (!RegisterFd(f.Handle, path.c_str())) {
    unlink(path.c_str());  // a file nobody would remove is not made at all
    close(f.Handle);
    f.Handle = -1;
    SetDosError(kTooManyOpen);
    return;
  }
  f.IsTemp = true;
  SetDosError(0);
}

}  // namespace dos
