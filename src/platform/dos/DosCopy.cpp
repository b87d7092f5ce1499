// Copying a file: DOS would create the destination and write it in place;
// here the bytes go to a temporary file beside the destination, created
// exclusively and never through a link, and the temporary takes the
// destination's name by a rename only once it is whole and closed. A copy
// that fails part way therefore leaves the old destination as it was and no
// temporary behind (temporaries are also removed when the program ends on a
// signal). The bytes move in the kernel (copy_file_range) where the file
// systems allow it, through the caller's buffer otherwise; holes of a sparse
// source are skipped rather than written out. A destination that is the
// source itself (a hard link of it) is refused before anything is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <unordered_map>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {

namespace {

// What a temporary becomes once the copy is whole.
struct CopyPlan {
  std::string HostDir;    // directory of the temporary and the destination
  std::string TempName;   // host name of the temporary
  std::string HostName;   // host name the copy takes
  std::string DosName;    // DOS name the copy takes
  bool Replaces = false;  // an existing file of that name is replaced
  dev_t SrcDev = 0;       // the source, which the copy must never replace
  ino_t SrcIno = 0;
  dev_t TempDev = 0;  // the temporary as created
  ino_t TempIno = 0;
};

std::unordered_map<int, CopyPlan>& Plans() {
  static auto* plans = new std::unordered_map<int, CopyPlan>();  // open temporary -> plan
  return *plans;
}

// True when name in dir may be replaced by a copy of the file (dev, ino):
// it is absent, a regular file that is not that file, or a link that leads
// to no directory (the link itself is replaced, never its target).
bool MayReplace(const std::string& dir, const std::string& name, dev_t dev, ino_t ino,
                bool& exists) {
  struct stat st;
  exists = false;
  if (lstat(host::Join(dir, name).c_str(), &st) != 0) {
    return errno == ENOENT;
  }
  exists = true;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    return stat(host::Join(dir, name).c_str(), &target) != 0 || !S_ISDIR(target.st_mode);
  }
  return S_ISREG(st.st_mode) && !(st.st_dev == dev && st.st_ino == ino);
}

// The host name a copy takes as DOS name r.DosName: the file the name
// already stands for, or, for a new name, the source's host name when the
// directory holds no entry of that spelling.
bool TargetHostName(const host::Resolved& r, std::string_view spelled, const std::string& srcHost,
                    std::string& hostName) {
  if (!r.HostName.empty()) {
    hostName = r.HostName;
    return true;
  }
  if (!host::NewHostName(r, spelled, hostName)) {
    return false;
  }
  names::Table* t = names::TableFor(r.HostDir, false);
  if (!srcHost.empty() && t != nullptr && t->FindDos(r.DosName) == nullptr &&
      t->FindHost(srcHost) == nullptr) {
    hostName = srcHost;
  }
  return true;
}

// Creates a temporary beside the destination: exclusive, no link followed,
// read/write, the permissions of a new file.
int CreateTemp(const std::string& dir, std::string& name) {
  static std::minstd_rand random(static_cast<unsigned>(getpid()) ^
                                 static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ".agelist-copy-%08x", static_cast<unsigned>(random()));
    name = buf;
    const std::string path = host::Join(dir, name);
    const int fd = host::CreateExclusive(AT_FDCWD, path.c_str(), 0666);
    if (fd >= 0) {
      return fd;
    }
    if (errno != EEXIST) {
      host::FailErrno(errno, true);
      return -1;
    }
  }
  SetDosError(kAccessDenied);
  return -1;
}

// Renames onto a name that must be free; where the file system has no
// rename that refuses to replace, a hard link does the same job.
int MoveToFreeName(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return -1;
  }
  if (link(from.c_str(), to.c_str()) != 0) {
    return -1;
  }
  unlink(from.c_str());
  return 0;
}

// Removes the temporary while its name still names the file created.
void RemoveTemp(const CopyPlan& plan) {
  const std::string path = host::Join(plan.HostDir, plan.TempName);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && st.st_dev == plan.TempDev && st.st_ino == plan.TempIno) {
    unlink(path.c_str());
  }
}

// Moves the bytes of one piece through the buffer: done bytes, or false
// with the error pending.
bool CopyThroughBuffer(int in, int out, void* buf, uint32_t count, uint64_t& done) {
  ssize_t n;
  do {
    n = read(in, buf, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    host::FailErrno(errno);
    return false;
  }
  size_t put = 0;
  while (put < static_cast<size_t>(n)) {
    ssize_t w = write(out, static_cast<char*>(buf) + put, static_cast<size_t>(n) - put);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      host::FailErrno(w < 0 ? errno : ENOSPC, true);
      return false;
    }
    put += static_cast<size_t>(w);
  }
  done = static_cast<uint64_t>(n);
  return true;
}

// Skips a hole of the source at its position: true with done set when the
// position was in a hole (the destination is moved on, and at the end
// extended, by as much).
bool SkipHole(int in, int out, uint64_t& done) {
  const off_t pos = lseek(in, 0, SEEK_CUR);
  if (pos < 0) {
    return false;
  }
  off_t data = lseek(in, pos, SEEK_DATA);
  if (data < 0 && errno == ENXIO) {
    struct stat st;
    if (fstat(in, &st) != 0 || st.st_size <= pos) {
      lseek(in, pos, SEEK_SET);
      return false;  // at the end
    }
    data = st.st_size;  // a hole up to the end
    if (lseek(in, data, SEEK_SET) < 0 || lseek(out, data, SEEK_SET) < 0 ||
        ftruncate(out, data) != 0) {
      lseek(in, pos, SEEK_SET);
      return false;
    }
    done = static_cast<uint64_t>(data - pos);
    return true;
  }
  if (data < 0) {
    lseek(in, pos, SEEK_SET);  // the file system cannot tell: copy every byte
    return false;
  }
  if (data == pos) {
    return false;
  }
  if (lseek(out, data - pos, SEEK_CUR) < 0) {
    lseek(in, pos, SEEK_SET);
    return false;
  }
  done = static_cast<uint64_t>(data - pos);
  return true;
}

}  // namespace

void CreateCopy(File& tmp, std::string_view dstName, const File& src) {
  tmp.Handle = -1;
  tmp.RecSize = 1;
  tmp.IsPrinter = false;
  Assign(tmp, dstName);
  if (DosError() != 0 || tmp.IsPrinter) {
    SetDosError(kAccessDenied);
    return;
  }
  struct stat srcSt;
  if (src.Handle < 0 || fstat(src.Handle, &srcSt) != 0) {
    SetDosError(kFileNotOpen);
    return;
  }
  host::Resolved r;
  if (!host::ResolveName(dstName, r)) {
    return;
  }
  host::Resolved s;
  const std::string srcHost = host::ResolveName(src.Name, s) ? s.HostName : std::string();
  CopyPlan plan;
  plan.HostDir = r.HostDir;
  plan.DosName = r.DosName;
  plan.SrcDev = srcSt.st_dev;
  plan.SrcIno = srcSt.st_ino;
  if (!TargetHostName(r, host::Spelling(dstName), srcHost, plan.HostName)) {
    return;
  }
  if (!MayReplace(plan.HostDir, plan.HostName, plan.SrcDev, plan.SrcIno, plan.Replaces)) {
    SetDosError(kAccessDenied);  // a directory, a special file, or the source itself
    return;
  }
  const int fd = CreateTemp(plan.HostDir, plan.TempName);
  if (fd < 0) {
    return;
  }
  struct stat st;
  fstat(fd, &st);
  plan.TempDev = st.st_dev;
  plan.TempIno = st.st_ino;
  tmp.Handle = fd;
  if (!RegisterTemp(tmp)) {
    close(fd);
    tmp.Handle = -1;
    RemoveTemp(plan);
    SetDosError(kTooManyOpen);
    return;
  }
  Plans()[fd] = plan;
  SetDosError(0);
}

void BlockCopy(File& src, File& dst, void* buf, uint32_t count, uint64_t& done) {
  done = 0;
  if (src.Handle < 0 || dst.Handle < 0) {
    SetDosError(kFileNotOpen);
    return;
  }
  SetDosError(0);
  if (count == 0 || SkipHole(src.Handle, dst.Handle, done)) {
    return;
  }
  for (;;) {
    const ssize_t n = copy_file_range(src.Handle, nullptr, dst.Handle, nullptr, count, 0);
    if (n > 0) {
      done = static_cast<uint64_t>(n);
      return;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == ETXTBSY) {
      break;  // the end, or no kernel copy between these files: the buffer decides
    }
    host::FailErrno(errno, true);
    return;
  }
  (void)CopyThroughBuffer(src.Handle, dst.Handle, buf, count, done);
}

void CommitCopy(File& tmp) {
  auto it = Plans().find(tmp.Handle);
  if (it == Plans().end()) {
    SetDosError(kFileNotOpen);
    return;
  }
  const CopyPlan plan = it->second;
  Plans().erase(it);
  const File registered = tmp;  // the temporary stays registered until it has its name
  Close(tmp);
  int error = DosError();
  bool exists = false;
  if (error == 0 && !MayReplace(plan.HostDir, plan.HostName, plan.SrcDev, plan.SrcIno, exists)) {
    error = kAccessDenied;
  }
  if (error == 0) {
    const std::string from = host::Join(plan.HostDir, plan.TempName);
    const std::string to = host::Join(plan.HostDir, plan.HostName);
    // A name that was free must still be free: a file that appeared
    // meanwhile is nobody's to replace.
    const int rc = exists ? rename(from.c_str(), to.c_str()) : MoveToFreeName(from, to);
    if (rc != 0) {
      error = host::ErrnoToDos(errno == EEXIST ? EACCES : errno, true);
    }
  }
  if (error != 0) {
    RemoveTemp(plan);
  }
  UnregisterTemp(registered);
  if (error != 0) {
    SetDosError(error);
    return;
  }
  if (!plan.Replaces) {
    host::Enter(plan.HostDir, plan.HostName, plan.DosName);
  }
  struct stat st;
  if (lstat(host::Join(plan.HostDir, plan.HostName).c_str(), &st) == 0) {
    host::KeepId(plan.HostDir, plan.HostName, host::IdentityOf(st));
  }
  SetDosError(0);
}

void DiscardCopy(File& tmp) {
  auto it = Plans().find(tmp.Handle);
  if (it == Plans().end()) {
    return;
  }
  const CopyPlan plan = it->second;
  Plans().erase(it);
  const File registered = tmp;
  Close(tmp);
  RemoveTemp(plan);
  UnregisterTemp(registered);
  SetDosError(0);
}

}  // namespace dos
