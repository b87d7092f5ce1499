// Erase and rename: DOS's delete and rename services over unlink and
// renameat2. Both resolve the DOS name through its directory's name table,
// so they act on exactly the host file that name was given to (error 2 when
// it has vanished). Erase refuses a read-only file and a directory (5), and
// removes a link, never its target. Rename never replaces anything: it uses
// RENAME_NOREPLACE (falling back to link + unlink where the file system lacks
// it) and answers 5 when the target exists, or when a host file spelled as
// the new DOS name in any case does (one made since the directory was read
// would otherwise share that DOS name); the new name is spelled as the
// program spelled it (lower case when all upper case) and entered in the
// target directory's table at once. EraseListed and RenameListed first
// check, on the open directory, that the name still names the file that was
// listed (DosIdentity.cpp); a renamed file keeps its identity.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "Workers.hpp"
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
  if (want != nullptr && !SameIdentity(IdentityOf(target), *want, S_ISDIR(target.st_mode))) {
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

namespace {

// The directory a run of EraseListedIn calls works in.
struct ErasingDir {
  std::string DosDir;  // as the caller named it
  std::string HostDir;
  int Fd = -1;
};
ErasingDir erasing;

// Makes `erasing` hold the DOS directory dir; false with the error pending
// when it does not resolve or open.
bool OpenErasing(std::string_view dir) {
  if (erasing.Fd >= 0 && erasing.DosDir == dir) {
    return true;
  }
  EndErasing();
  const std::string full = FExpand(std::string(dir) + "X");
  if (full.empty() || DosError() != 0) {
    SetDosError(kPathNotFound);
    return false;
  }
  std::string hostDir;
  int error = 0;
  if (!host::ResolveDir(full.substr(0, full.rfind('\\') + 1), hostDir, error)) {
    SetDosError(error);
    return false;
  }
  const int fd = host::OpenDirFd(hostDir);
  if (fd < 0) {
    return false;
  }
  erasing = ErasingDir{std::string(dir), std::move(hostDir), fd};
  return true;
}

// The present, listed entry the DOS file name (any case) was given to in
// the erasing directory's table; nullptr when no search handed it out.
const names::Entry* ListedEntry(const names::Table* t, std::string_view name) {
  char upper[16];
  if (t == nullptr || name.size() > sizeof upper) {
    return nullptr;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const names::Entry* e = t->FindDos(std::string_view(upper, name.size()));
  return e != nullptr && t->Present(*e) && e->HasId() ? e : nullptr;
}

// One batch of checked erases, shared by the threads that do them. Each job
// is taken by one thread, which judges the file on the open directory and
// unlinks it at once, so that no more happens between the check and the
// unlink than in a single erase.
struct EraseBatch {
  struct Job {
    const char* Host = nullptr;  // NUL-terminated, in the table's store (never moved)
    FileId Want;
    int Error = 0;
    std::atomic<bool> Done{false};  // Error is final (set by the thread that took the job)
  };
  static constexpr std::size_t kStep = 16;  // jobs taken at once
  int DirFd = -1;
  const std::string* HostDir = nullptr;
  std::unique_ptr<Job[]> Jobs;
  std::size_t Count = 0;
  std::atomic<std::size_t> Next{0};
  std::mutex Lock;
  std::condition_variable Finished;
  unsigned Running = 0;  // helper tasks handed over and not yet done

  // Does one step of jobs; false when none was left to take.
  bool Step() {
    const std::size_t from = Next.fetch_add(kStep, std::memory_order_relaxed);
    if (from >= Count) {
      return false;
    }
    const std::size_t to = std::min(from + kStep, Count);
    for (std::size_t i = from; i < to; ++i) {
      Job& j = Jobs[i];
      if (j.Host != nullptr) {
        struct stat st;
        j.Error = host::RemovableError(DirFd, j.Host, *HostDir, &j.Want, st);
        if (j.Error == 0 && unlinkat(DirFd, j.Host, 0) != 0) {
          j.Error = host::ErrnoToDos(errno);
        }
      }
      j.Done.store(true, std::memory_order_release);
    }
    return true;
  }
};

// Helper threads an erase batch asks for, and the fewest jobs worth them:
// unlinks in one directory queue for its lock, so more threads than this
// only wait there.
constexpr unsigned kEraseHelpers = 2;
constexpr std::size_t kJobsForHelpers = 64;

}  // namespace

void EraseListedIn(std::string_view dir, std::string_view name) {
  EraseItem item{name};
  EraseListedIn(dir, std::span<EraseItem>(&item, 1), nullptr);
  SetDosError(item.Error);
}

void EraseListedIn(std::string_view dir, std::span<EraseItem> items,
                   const std::function<void(std::size_t)>& tried) {
  if (!OpenErasing(dir)) {
    const int error = DosError();
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i].Error = error;
      if (tried) {
        tried(i);
      }
    }
    SetDosError(error);
    return;
  }
  names::Table* t = names::LoadedTable(erasing.HostDir);
  EraseBatch b;
  b.DirFd = erasing.Fd;
  b.HostDir = &erasing.HostDir;
  b.Count = items.size();
  b.Jobs = std::make_unique<EraseBatch::Job[]>(b.Count);
  for (std::size_t i = 0; i < b.Count; ++i) {
    if (const names::Entry* e = ListedEntry(t, items[i].Name)) {
      b.Jobs[i].Host = e->HostC();
      b.Jobs[i].Want = e->Id();
    } else {
      b.Jobs[i].Error = kFileNotFound;  // not a name any search handed out here
    }
  }
  if (b.Count >= kJobsForHelpers) {
    for (unsigned k = 0; k < kEraseHelpers; ++k) {
      {
        std::lock_guard<std::mutex> g(b.Lock);
        ++b.Running;
      }
      const bool taken = pool::TryRun([&b] {
        while (b.Step()) {
        }
        std::lock_guard<std::mutex> g(b.Lock);
        --b.Running;
        b.Finished.notify_one();
      });
      if (!taken) {
        std::lock_guard<std::mutex> g(b.Lock);
        --b.Running;
        break;
      }
    }
  }
  // This thread hands each tried file back in order as soon as it and those
  // before it are done (the helpers going on meanwhile), and takes a step of
  // jobs itself whenever the next one is not done yet.
  for (std::size_t next = 0; next < b.Count;) {
    EraseBatch::Job& j = b.Jobs[next];
    if (!j.Done.load(std::memory_order_acquire)) {
      if (!b.Step()) {
        std::this_thread::yield();  // the last jobs are in a helper's hands
      }
      continue;
    }
    items[next].Error = j.Error;
    if (j.Host != nullptr && j.Error == 0 && t != nullptr) {
      t->Remove(j.Host);  // the name bytes stay in the store after this
    }
    if (tried) {
      tried(next);
    }
    ++next;
  }
  {
    std::unique_lock<std::mutex> g(b.Lock);
    b.Finished.wait(g, [&b] { return b.Running == 0; });
  }
  SetDosError(0);
}

void EndErasing() {
  if (erasing.Fd >= 0) {
    close(erasing.Fd);
  }
  erasing = ErasingDir{};
}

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
  const bool found = host::StatAsListed(fromDir, fromName, st);
  if (listedOnly && !host::StillListed(fromDir, fromName, want)) {
    close(fromDir);
    return;
  }
  const FileId id = found ? host::IdentityOf(st) : FileId{};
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
  const bool found = host::StatAsListed(dirFd, fromName, st);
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
  const FileId id = found ? host::IdentityOf(st) : FileId{};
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
  if (e == nullptr || e->Dos.empty()) {
    SetDosError(kFileNotFound);  // renamed, but gone again or left without a DOS name
    return;
  }
  host::KeepId(from.HostDir, newHost, id);
  const std::string_view path(f.Name);
  const std::size_t sep = path.find_last_of(":\\");
  const std::string dosPath =
      std::string(sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1)) +
      e->Dos.Str();
  std::memset(f.Name, 0, sizeof f.Name);
  std::memcpy(f.Name, dosPath.data(), std::min(dosPath.size(), sizeof f.Name - 1));
  SetDosError(0);
}

}  // namespace dos
