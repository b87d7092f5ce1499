// Copying a file: DOS would create the destination and write it in place;
// here the bytes go to a temporary file in the destination's directory and
// the file takes the destination's name only once it is whole and closed.
// The temporary is an unnamed file (O_TMPFILE) linked in at the end where
// the file system has them, else a named file created exclusively, never
// through a link, and registered for removal on every way out; the two
// steps that put an unnamed one over an old file (a link under a temporary
// name, then the rename) run with signals held. A copy that fails part way
// therefore leaves the old destination as it was and no temporary behind.
// A destination that is the source itself (a hard link of it) is refused
// before anything is written. The destination directory is opened once for
// a run of copies into it, and every step there acts through that
// descriptor. The bytes are moved in DosCopyBytes.cpp.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <unordered_map>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "OpenFiles.hpp"
#include "platform/Dos.hpp"

namespace dos {

namespace {

// What a temporary becomes once the copy is whole.
struct CopyPlan {
  std::string HostDir;    // directory of the temporary and the destination
  int DirFd = -1;         // that directory, open for the run of copies (not the plan's)
  std::string TempName;   // host name of the temporary ("" while it is unnamed)
  bool Unnamed = false;   // an unnamed file (O_TMPFILE), linked in at the commit
  std::string HostName;   // host name the copy takes
  bool Replaces = false;  // an existing file of that name is replaced
  dev_t SrcDev = 0;       // the source, which the copy must never replace
  ino_t SrcIno = 0;
  dev_t TempDev = 0;  // the temporary as created (a named one; an unnamed one once linked)
  ino_t TempIno = 0;
  struct stat Source = {};  // the source as the copy began
};

std::unordered_map<int, CopyPlan>& Plans() {
  static auto* plans = new std::unordered_map<int, CopyPlan>();  // open temporary -> plan
  return *plans;
}

// True when name in dir may be replaced by a copy of the file (dev, ino):
// it is absent, a regular file that is neither that file nor read-only (DOS
// never overwrites a read-only file), or a link that leads to no directory
// and no read-only file (the link itself is replaced, never its target).
bool MayReplace(int dirFd, const std::string& name, dev_t dev, ino_t ino, bool& exists) {
  struct stat st;
  exists = false;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;
  }
  exists = true;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    return fstatat(dirFd, name.c_str(), &target, 0) != 0 ||
           (!S_ISDIR(target.st_mode) && !host::IsReadOnly(target));
  }
  return S_ISREG(st.st_mode) && !(st.st_dev == dev && st.st_ino == ino) && !host::IsReadOnly(st);
}

// Resolves the DOS directory a copy goes into to its host path.
bool ResolveTargetDir(std::string_view dstDir, std::string& hostDir) {
  std::string full = FExpand(dstDir);
  if (full.empty() || DosError() != 0) {
    SetDosError(kPathNotFound);
    return false;
  }
  if (full.back() != '\\') {
    full += '\\';
  }
  int error = 0;
  if (!host::ResolveDir(full, hostDir, error)) {
    SetDosError(error != 0 ? error : kPathNotFound);
    return false;
  }
  return true;
}

// The directory a run of copies goes into, open from the first copy there
// until EndCopying: each copy resolves its DOS directory again, and one
// that still resolves to the same host path is this one, even should the
// path have come to name another directory meanwhile.
struct TargetDir {
  std::string Host;  // its host path
  int Fd = -1;
};
TargetDir target;

// The open destination directory of dstDir: its descriptor, or -1 with the
// DOS error pending.
int OpenTarget(std::string_view dstDir, std::string& hostDir) {
  if (!ResolveTargetDir(dstDir, hostDir)) {
    return -1;
  }
  if (target.Fd >= 0 && target.Host == hostDir) {
    return target.Fd;
  }
  EndCopying();
  const int fd = host::OpenDirFd(hostDir);
  if (fd >= 0) {
    target = TargetDir{hostDir, fd};
  }
  return fd;
}

// A fresh host name for a temporary.
std::string TempName() {
  static std::minstd_rand random(static_cast<unsigned>(getpid()) ^
                                 static_cast<unsigned>(time(nullptr)));
  char buf[32];
  std::snprintf(buf, sizeof buf, ".agelist-copy-%08x", static_cast<unsigned>(random()));
  return buf;
}

// An unnamed file in dir (nothing to collide with, nothing left behind
// whatever ends the process), when the file system has them and the file
// can later be linked in through /proc; -1 otherwise.
int CreateUnnamed(int dirFd) {
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  if (!host::UnnamedFilesAllowed() || !linkable) {
    return -1;
  }
  return openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// Creates a named temporary beside the destination: exclusive, no link
// followed, read/write, the permissions of a new file.
int CreateNamed(int dirFd, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TempName();
    const int fd = host::CreateExclusive(dirFd, name.c_str(), 0666);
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

// Blocks every signal that can be blocked while the copy is linked into
// place, so that no ending signal comes between the steps.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Renames onto a name that must be free; where the file system has no
// rename that refuses to replace, a hard link does the same job.
int MoveToFreeName(int dirFd, const std::string& from, const std::string& to) {
  if (renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return -1;
  }
  if (linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) {
    return -1;
  }
  unlinkat(dirFd, from.c_str(), 0);
  return 0;
}

// Removes the temporary while its name still names the file created.
void RemoveTemp(const CopyPlan& plan) {
  const char* name = plan.TempName.c_str();
  struct stat st;
  if (fstatat(plan.DirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == plan.TempDev &&
      st.st_ino == plan.TempIno) {
    unlinkat(plan.DirFd, name, 0);
  }
}

}  // namespace

void CreateCopy(File& tmp, std::string_view dstDir, const File& src, uint64_t* size) {
  tmp.Handle = -1;
  tmp.RecSize = 1;
  tmp.IsPrinter = false;
  Assign(tmp, dstDir);
  if (DosError() != 0 || tmp.IsPrinter) {
    SetDosError(kAccessDenied);
    return;
  }
  // The copy is the source's host file under the same host name: the
  // destination's DOS names are never consulted, since an alias there may
  // stand for an unrelated file with a similar long name. A source just
  // opened for reading brings its host name and its status as opened.
  CopyPlan plan;
  struct stat srcSt;
  if (const files::Opened& last = files::LastOpened(); src.Handle >= 0 && last.Fd == src.Handle) {
    srcSt = last.St;
    plan.HostName = last.HostName;
  } else {
    if (src.Handle < 0 || fstat(src.Handle, &srcSt) != 0) {
      SetDosError(kFileNotOpen);
      return;
    }
    host::Resolved s;
    if (!host::ResolveName(src.Name, s) || s.HostName.empty()) {
      SetDosError(kFileNotFound);
      return;
    }
    plan.HostName = s.HostName;
  }
  plan.DirFd = OpenTarget(dstDir, plan.HostDir);
  if (plan.DirFd < 0) {
    return;
  }
  plan.SrcDev = srcSt.st_dev;
  plan.SrcIno = srcSt.st_ino;
  if (!MayReplace(plan.DirFd, plan.HostName, plan.SrcDev, plan.SrcIno, plan.Replaces)) {
    SetDosError(kAccessDenied);  // a directory, a special file, or the source itself
    return;
  }
  int fd = CreateUnnamed(plan.DirFd);
  plan.Unnamed = fd >= 0;
  if (fd < 0) {
    fd = CreateNamed(plan.DirFd, plan.TempName);
  }
  if (fd < 0) {
    return;
  }
  if (!plan.Unnamed) {
    struct stat st;
    fstat(fd, &st);
    plan.TempDev = st.st_dev;
    plan.TempIno = st.st_ino;
  }
  plan.Source = srcSt;
  tmp.Handle = fd;
  host::ForgetCopyRun();
  if (!plan.Unnamed && !RegisterTemp(tmp)) {
    close(fd);
    tmp.Handle = -1;
    RemoveTemp(plan);
    SetDosError(kTooManyOpen);
    return;
  }
  Plans()[fd] = plan;
  if (size != nullptr) {
    *size = static_cast<uint64_t>(srcSt.st_size);
  }
  SetDosError(0);
}

namespace {

// Links the open unnamed file fd in as name in dirFd: by the descriptor
// itself where the process may (it needs the right to search any
// directory), else through its /proc path. Whether the first way is allowed
// is learnt once.
int LinkOpen(int fd, const char* proc, int dirFd, const char* name) {
  static bool byDescriptor = true;
  if (byDescriptor) {
    if (linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) {
      return 0;
    }
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) {
      return -1;  // the link's own failure (EEXIST, ENOSPC...)
    }
    byDescriptor = false;
  }
  return linkat(AT_FDCWD, proc, dirFd, name, AT_SYMLINK_FOLLOW);
}

// Links the open unnamed copy in under its name: straight to the name when
// it is free (a name taken meanwhile is refused), else under a temporary
// name renamed over the old file. Closes tmp. The DOS error, or 0.
int LinkUnnamed(File& tmp, const CopyPlan& plan, bool replace) {
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", tmp.Handle);
  const std::string& to = plan.HostName;
  // Linked straight to a free name, the copy is whole under it at once;
  // over an old file it takes a temporary name first, and no ending signal
  // may come between that and the rename.
  std::optional<SignalsHeld> held;
  if (replace) {
    held.emplace();
  }
  std::string linked = to;
  int rc = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    linked = replace ? TempName() : to;
    rc = LinkOpen(tmp.Handle, proc, plan.DirFd, linked.c_str());
    if (rc == 0 || errno != EEXIST || !replace) {
      break;
    }
  }
  int error = rc == 0 ? 0 : host::ErrnoToDos(errno == EEXIST ? EACCES : errno, true);
  Close(tmp);
  const int closeError = DosError();
  error = error != 0 ? error : closeError;
  if (rc == 0 && error == 0 && replace &&
      renameat(plan.DirFd, linked.c_str(), plan.DirFd, to.c_str()) != 0) {
    error = host::ErrnoToDos(errno, true);
  }
  if (rc == 0 && error != 0) {
    CopyPlan linkedPlan = plan;
    linkedPlan.TempName = linked;
    RemoveTemp(linkedPlan);
  }
  return error;
}

// Closes the named temporary and renames it into place; it stays
// registered until it has its name. The DOS error, or 0.
int RenameNamed(File& tmp, const CopyPlan& plan, bool replace) {
  const File registered = tmp;
  Close(tmp);
  int error = DosError();
  if (error == 0) {
    const std::string& from = plan.TempName;
    const std::string& to = plan.HostName;
    // A name that was free must still be free: a file that appeared
    // meanwhile is nobody's to replace.
    const int rc = replace ? renameat(plan.DirFd, from.c_str(), plan.DirFd, to.c_str())
                           : MoveToFreeName(plan.DirFd, from, to);
    if (rc != 0) {
      error = host::ErrnoToDos(errno == EEXIST ? EACCES : errno, true);
    }
  }
  if (error != 0) {
    RemoveTemp(plan);
  }
  UnregisterTemp(registered);
  return error;
}

}  // namespace

void CommitCopy(File& tmp) {
  auto it = Plans().find(tmp.Handle);
  if (it == Plans().end()) {
    SetDosError(kFileNotOpen);
    return;
  }
  CopyPlan plan = it->second;
  Plans().erase(it);
  // A name that was free is taken only if it is still free (the link or
  // rename refuses otherwise); an old file is looked at again before it is
  // replaced. The copy's identity is what a name linked to it is removed by
  // should a later step fail, and what its name table keeps.
  bool exists = false;
  int error = 0;
  struct stat made = {};
  if (fstat(tmp.Handle, &made) == 0) {
    host::TimeSeen(tmp.Handle, made);  // its close needs no second look at the time
  }
  if (plan.Unnamed) {
    plan.TempDev = made.st_dev;
    plan.TempIno = made.st_ino;
  }
  if (plan.Replaces && !MayReplace(plan.DirFd, plan.HostName, plan.SrcDev, plan.SrcIno, exists)) {
    error = kAccessDenied;
    const File registered = tmp;
    Close(tmp);
    if (!plan.Unnamed) {
      RemoveTemp(plan);
      UnregisterTemp(registered);
    }
  } else {
    error = plan.Unnamed ? LinkUnnamed(tmp, plan, exists) : RenameNamed(tmp, plan, exists);
  }
  if (error != 0) {
    SetDosError(error);
    return;
  }
  host::KeepId(plan.HostDir, plan.HostName, host::IdentityOf(made));
  SetDosError(0);
}

void EndCopying() {
  if (target.Fd >= 0) {
    close(target.Fd);
  }
  target = TargetDir{};
}

namespace host {

bool CopySource(int tmpFd, struct stat& source) {
  const auto it = Plans().find(tmpFd);
  if (it == Plans().end()) {
    return false;
  }
  source = it->second.Source;
  return true;
}

}  // namespace host

void DiscardCopy(File& tmp) {
  auto it = Plans().find(tmp.Handle);
  if (it == Plans().end()) {
    return;
  }
  const CopyPlan plan = it->second;
  Plans().erase(it);
  const File registered = tmp;
  Close(tmp);
  if (!plan.Unnamed) {
    RemoveTemp(plan);
    UnregisterTemp(registered);
  }
  SetDosError(0);
}

}  // namespace dos
