// What DOS tells about an open handle beyond reading and writing it: the
// device information of IOCTL 4400h (is this handle the console?), whether
// two handles are one file, and where a file's data lies. The console is
// the terminal the program runs in: its controlling terminal (the device
// number in /proc/self/stat, which /dev/tty stands for) or the terminal on
// standard input or output. Data stretches come from lseek's SEEK_DATA and
// SEEK_HOLE; a file system without them reports the whole file as data.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {

namespace {

// The controlling terminal's device number, 0 when there is none.
dev_t ControllingTerminal() {
  FILE* f = std::fopen("/proc/self/stat", "re");
  if (f == nullptr) {
    return 0;
  }
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // pid (comm) state ppid pgrp session tty_nr: the name may hold blanks and
  // parentheses, so the fields are counted from the last ')'.
  const char* p = nullptr;
  for (const char* q = buf; *q != 0; ++q) {
    if (*q == ')') {
      p = q;
    }
  }
  unsigned long long ppid = 0, pgrp = 0, session = 0, tty = 0;
  char state = 0;
  if (p == nullptr ||
      std::sscanf(p + 1, " %c %llu %llu %llu %llu", &state, &ppid, &pgrp, &session, &tty) != 5) {
    return 0;
  }
  const unsigned major = static_cast<unsigned>((tty >> 8) & 0xFFF);
  const unsigned minor = static_cast<unsigned>((tty & 0xFF) | ((tty >> 12) & 0xFFF00));
  return tty == 0 ? 0 : makedev(major, minor);
}

bool IsTerminalOn(int fd, dev_t device) {
  struct stat st;
  return isatty(fd) == 1 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

}  // namespace

bool IsConsole(const File& f) {
  struct stat st;
  if (f.Handle < 0 || fstat(f.Handle, &st) != 0 || !S_ISCHR(st.st_mode)) {
    return false;
  }
  if (st.st_rdev == makedev(5, 0)) {  // /dev/tty: the controlling terminal by another name
    return true;
  }
  const dev_t ctty = ControllingTerminal();
  return (ctty != 0 && st.st_rdev == ctty) || IsTerminalOn(STDIN_FILENO, st.st_rdev) ||
         IsTerminalOn(STDOUT_FILENO, st.st_rdev);
}

bool SameFile(const File& a, const File& b) {
  struct stat sa, sb;
  return a.Handle >= 0 && b.Handle >= 0 && fstat(a.Handle, &sa) == 0 && fstat(b.Handle, &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool OpenFileId(const File& f, FileId& id, uint64_t& bytes) {
  struct stat st;
  if (f.Handle < 0 || fstat(f.Handle, &st) != 0) {
    return false;
  }
  id = host::IdentityOf(st);
  bytes = static_cast<uint64_t>(st.st_size);
  return true;
}

void DataExtent(File& f, uint64_t from, uint64_t& start, uint64_t& end) {
  struct stat st;
  if (f.Handle < 0 || fstat(f.Handle, &st) != 0) {
    start = end = from;
    SetDosError(f.Handle < 0 ? kFileNotOpen : kReadFault);
    return;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  SetDosError(0);
  if (from >= size) {
    start = end = size;
    return;
  }
  const off_t data = lseek(f.Handle, static_cast<off_t>(from), SEEK_DATA);
  if (data < 0) {
    // ENXIO: nothing but a hole from `from` to the end; any other failure:
    // the file system cannot tell, so all of it counts as data.
    start = errno == ENXIO ? size : from;
    end = size;
    return;
  }
  const off_t hole = lseek(f.Handle, data, SEEK_HOLE);
  start = static_cast<uint64_t>(data);
  end = hole < 0 ? size : std::min<uint64_t>(static_cast<uint64_t>(hole), size);
}

}  // namespace dos
