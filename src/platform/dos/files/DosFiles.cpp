// Reading and writing record files: DOS's read and write of whole records
// with a count done, seek, size, close, and the file's date and time, over
// read, write, lseek, fstat and futimens on the open descriptor (the
// printer's writes are DosPrinter.cpp's). A date-time set on an open file is
// applied again at the close when a later write has moved it, so later
// writes cannot change it; the close of a file the program wrote keeps its
// identity as the listed one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "DosHost.hpp"
#include "Names.hpp"
#include "OpenFiles.hpp"
#include "platform/Dos.hpp"

namespace dos {

namespace files {

std::unordered_map<int, Written>& WrittenFiles() {
  static auto* files = new std::unordered_map<int, Written>();
  return *files;
}

Opened& LastOpened() {
  static auto* opened = new Opened();
  return *opened;
}

}  // namespace files

namespace {

using files::WrittenFiles;

std::unordered_map<int, struct timespec>& PendingTimes() {
  static auto* times = new std::unordered_map<int, struct timespec>();  // fd -> mtime to keep
  return *times;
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
  if (files::LastOpened().Fd == fd) {
    files::LastOpened().Fd = -1;
  }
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
  // A copy takes the time its source had as the copy began, which the
  // copy's last step found unchanged.
  struct stat st;
  if (!host::CopySource(dst.Handle, st) && fstat(src.Handle, &st) != 0) {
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
