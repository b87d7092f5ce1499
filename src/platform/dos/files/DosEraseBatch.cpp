// Erasing many listed files of one directory: the directory is resolved
// and opened once for a run of EraseListedIn calls (EndErasing closes it;
// a directory no longer at its path is opened again),
// each name is found in the directory's table as the search handed it out,
// and each file is checked and unlinked on that descriptor as a single
// erase does it. A large batch is shared with two helper threads from the
// pool in Workers.hpp; the caller hands every tried file back in list order
// while they go on.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "DosHost.hpp"
#include "Names.hpp"
#include "Workers.hpp"
#include "platform/Dos.hpp"

namespace dos {

namespace {

// The directory a run of EraseListedIn calls works in.
struct ErasingDir {
  std::string DosDir;  // as the caller named it
  std::string HostDir;
  int Fd = -1;
};
ErasingDir erasing;

// True when the open directory is still the one at its path: a directory
// moved aside and made again there (its files linked into the new one, say)
// must not have its old entries erased for the new ones.
bool StillAtItsPath(const ErasingDir& d) {
  struct stat open;
  struct stat there;
  return fstat(d.Fd, &open) == 0 && stat(d.HostDir.c_str(), &there) == 0 &&
         open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

// Makes `erasing` hold the DOS directory dir; false with the error pending
// when it does not resolve or open.
bool OpenErasing(std::string_view dir) {
  if (erasing.Fd >= 0 && erasing.DosDir == dir && StillAtItsPath(erasing)) {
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
}  // namespace dos
