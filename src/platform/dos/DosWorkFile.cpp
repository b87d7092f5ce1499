// The program's own work files (the swap file): made exclusively under a
// DOS name, as DOS function 5Bh "create new file" does, never through a
// link, readable by the user alone, never inherited by a child. Each one is
// kept in a fixed table of descriptors for its directory, host name, device
// and inode, so that it is removed on every way out - RemoveWorkFile, Halt,
// an ending signal - and only while the name still names the file made: a
// file put in its place meanwhile is left alone. The table is read with
// async-signal-safe calls only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "DosHost.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

constexpr int kSlots = 4;

struct WorkFile {
  std::atomic<bool> Used{false};
  int DirFd = -1;  // the directory the file was made in (it may be renamed meanwhile)
  int Fd = -1;
  dev_t Dev = 0;
  ino_t Ino = 0;
  char HostName[256] = {};
  char HostDir[4096] = {};
};

WorkFile slots[kSlots];
bool hooked = false;

// Removes the slot's file when its name still names it; async-signal-safe.
bool Unlink(const WorkFile& w) {
  struct stat st;
  if (fstatat(w.DirFd, w.HostName, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != w.Dev ||
      st.st_ino != w.Ino) {
    return false;
  }
  return unlinkat(w.DirFd, w.HostName, 0) == 0;
}

void RemoveAllAtExit() {
  for (WorkFile& w : slots) {
    if (w.Used.load()) {
      Unlink(w);
    }
  }
}

WorkFile* SlotOf(int fd) {
  for (WorkFile& w : slots) {
    if (w.Used.load() && w.Fd == fd) {
      return &w;
    }
  }
  return nullptr;
}

}  // namespace

void CreateWorkFile(File& f, uint32_t recSize) {
  f.RecSize = recSize == 0 ? 1 : recSize;
  f.Handle = -1;
  host::Resolved r;
  if (f.IsPrinter || !host::ResolveName(f.Name, r)) {
    SetDosError(f.IsPrinter ? kAccessDenied : DosError());
    return;
  }
  std::string hostName;
  if (!r.HostName.empty() || !host::NewHostName(r, host::Spelling(f.Name), hostName)) {
    SetDosError(kAccessDenied);  // the name is taken
    return;
  }
  WorkFile* w = nullptr;
  for (WorkFile& s : slots) {
    if (!s.Used.load()) {
      w = &s;
      break;
    }
  }
  if (w == nullptr || hostName.size() >= sizeof w->HostName ||
      r.HostDir.size() >= sizeof w->HostDir) {
    SetDosError(kTooManyOpen);
    return;
  }
  if (!hooked) {
    hooked = true;
    AddExitHook(RemoveAllAtExit);
  }
  int dirFd = open(r.HostDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    host::FailErrno(errno, true);
    return;
  }
  int fd = openat(dirFd, hostName.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int err = errno;
    if (fd >= 0) {
      unlinkat(dirFd, hostName.c_str(), 0);
      close(fd);
    }
    close(dirFd);
    host::FailErrno(err == EEXIST ? EACCES : err, true);
    return;
  }
  w->DirFd = dirFd;
  w->Fd = fd;
  w->Dev = st.st_dev;
  w->Ino = st.st_ino;
  std::memcpy(w->HostName, hostName.c_str(), hostName.size() + 1);
  std::memcpy(w->HostDir, r.HostDir.c_str(), r.HostDir.size() + 1);
  w->Used.store(true);
  f.Handle = fd;
  host::Enter(r.HostDir, hostName, r.DosName);
  SetDosError(0);
}

void RemoveWorkFile(File& f) {
  WorkFile* w = f.Handle >= 0 ? SlotOf(f.Handle) : nullptr;
  if (w == nullptr) {
    SetDosError(kInvalidHandle);
    return;
  }
  const bool removed = Unlink(*w);
  const int err = removed ? 0 : errno;
  w->Used.store(false);
  if (removed) {
    if (names::Table* t = names::TableFor(w->HostDir, false)) {
      t->Remove(w->HostName);
    }
  }
  close(w->Fd);
  close(w->DirFd);
  f.Handle = -1;
  SetDosError(removed || err == 0 ? 0 : host::ErrnoToDos(err, true));
}

}  // namespace dos
