// Erasing many listed files of one directory: the directory is resolved
// and opened once for a run of EraseListedIn calls (EndErasing closes it;
// a directory no longer at its path is opened again),
// each name is found in the directory's table as the search handed it out,
// and each file is checked and unlinked on that descriptor as a single
// erase does it. A large batch is shared with two helper threads from the
// pool in Workers.hpp; the caller hands every tried file back in list order
// while they go on.
//
// Where a stat is a round trip (network storage), the checks and the
// unlinks are done apart. The unlinks of one directory hold its lock one
// after another whatever the threads (each for the kernel's own lookup of
// the name and the removal), while a check takes no lock of the directory.
// So two helpers check the coming files, at most kCheckAhead files ahead of
// the unlinks, and the calling thread unlinks each file whose check passed,
// in list order, as soon as the one before is gone: no thread has to be
// woken from the directory's lock between two unlinks, and no file is
// unlinked on attributes read before the unlinks of the few files ahead of
// it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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
    bool Checked = false;           // checked by the caller before any helper started
    std::atomic<bool> Done{false};  // Error is final (set by the thread that took the job)
    // Checks apart: 0 waiting, 1 being checked, 2 checked (Error is the check's).
    std::atomic<uint8_t> Check{0};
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
  // Checks apart: the next job a helper may check, and the jobs the caller
  // has unlinked (or given up) so far, in order.
  std::atomic<std::size_t> NextCheck{0};
  std::atomic<std::size_t> Unlinked{0};

  void CheckJob(Job& j) const {
    if (j.Host != nullptr) {
      struct stat st;
      j.Error = host::RemovableError(DirFd, j.Host, *HostDir, &j.Want, st);
    }
  }
  void UnlinkJob(Job& j) const {
    if (j.Host != nullptr && j.Error == 0 && unlinkat(DirFd, j.Host, 0) != 0) {
      j.Error = host::ErrnoToDos(errno);
    }
  }

  // Does one step of jobs, each checked and unlinked right after; false
  // when none was left to take.
  bool Step() {
    const std::size_t from = Next.fetch_add(kStep, std::memory_order_relaxed);
    if (from >= Count) {
      return false;
    }
    const std::size_t to = std::min(from + kStep, Count);
    for (std::size_t i = from; i < to; ++i) {
      Job& j = Jobs[i];
      if (!j.Checked) {
        CheckJob(j);
      }
      UnlinkJob(j);
      j.Done.store(true, std::memory_order_release);
    }
    return true;
  }

  // Checks apart, a helper's part: checks the coming jobs, never more than
  // `ahead` past the last one unlinked, until none is left.
  void CheckAhead(std::size_t ahead) {
    for (;;) {
      std::size_t i = NextCheck.load(std::memory_order_relaxed);
      if (i >= Count || pool::Stopping()) {
        return;
      }
      const std::size_t done = Unlinked.load(std::memory_order_acquire);
      if (i >= done + ahead) {
        Unlinked.wait(done, std::memory_order_acquire);
        continue;
      }
      if (!NextCheck.compare_exchange_weak(i, i + 1, std::memory_order_relaxed)) {
        continue;
      }
      Job& j = Jobs[i];
      uint8_t waiting = 0;
      if (j.Check.compare_exchange_strong(waiting, 1, std::memory_order_acq_rel)) {
        CheckJob(j);
        j.Check.store(2, std::memory_order_release);
        j.Check.notify_all();
      }
    }
  }

  // Checks apart, the caller's part: job i checked (here, when no helper
  // has begun it), then unlinked when the check passed.
  void CheckedUnlink(std::size_t i) {
    Job& j = Jobs[i];
    uint8_t state = 0;
    if (j.Check.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
      CheckJob(j);
    } else {
      while ((state = j.Check.load(std::memory_order_acquire)) != 2) {
        j.Check.wait(state, std::memory_order_acquire);
      }
    }
    UnlinkJob(j);
    Unlinked.store(i + 1, std::memory_order_release);
    Unlinked.notify_all();
  }
};

// Helper threads an erase batch asks for, and the fewest jobs worth them:
// unlinks in one directory queue for its lock, so more threads than this
// only wait there.
constexpr unsigned kEraseHelpers = 2;
constexpr std::size_t kJobsForHelpers = 64;

// Where a stat is slow: the helpers checking ahead and how far ahead of the
// unlinks they go (a check takes two round trips, the lookup and the
// attributes, an unlink one, so two keep the unlinks fed; more requests at
// once only slow the unlinks' own), and what the quickest of the first few
// checks must take to count as slow.
constexpr unsigned kCheckHelpers = 2;
constexpr std::size_t kCheckAhead = 8;
constexpr std::size_t kProbeChecks = 3;
constexpr auto kSlowCheck = std::chrono::microseconds(200);

// Checks the first few jobs on the calling thread, timing each; true when
// even the quickest was slow. The jobs checked are marked, not unlinked.
bool ChecksAreSlow(EraseBatch& b) {
  if (host::StatSpeed != 0) {
    return host::StatSpeed == 2;
  }
  auto quickest = std::chrono::steady_clock::duration::max();
  std::size_t timed = 0;
  for (std::size_t i = 0; i < b.Count && timed < kProbeChecks; ++i) {
    EraseBatch::Job& j = b.Jobs[i];
    if (j.Host == nullptr) {
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    b.CheckJob(j);
    quickest = std::min(quickest, std::chrono::steady_clock::now() - t0);
    j.Checked = true;
    ++timed;
  }
  return timed == kProbeChecks && quickest > kSlowCheck;
}

// Hands `task` to up to `helpers` helper threads; the batch's Running
// counts those that took it.
void StartHelpers(EraseBatch& b, unsigned helpers, unsigned limit,
                  const std::function<void()>& task) {
  for (unsigned k = 0; k < helpers; ++k) {
    {
      std::lock_guard<std::mutex> g(b.Lock);
      ++b.Running;
    }
    const bool taken = pool::TryRun(
        [&b, task] {
          task();
          std::lock_guard<std::mutex> g(b.Lock);
          --b.Running;
          b.Finished.notify_one();
        },
        limit);
    if (!taken) {
      std::lock_guard<std::mutex> g(b.Lock);
      --b.Running;
      break;
    }
  }
}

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
  const bool apart = ChecksAreSlow(b);
  if (apart) {
    for (std::size_t i = 0; i < b.Count; ++i) {
      if (b.Jobs[i].Checked) {
        b.Jobs[i].Check.store(2, std::memory_order_relaxed);
      }
    }
    StartHelpers(b, kCheckHelpers, pool::kWaitingLimit, [&b] { b.CheckAhead(kCheckAhead); });
  } else if (b.Count >= kJobsForHelpers) {
    StartHelpers(b, kEraseHelpers, pool::Limit(), [&b] {
      while (b.Step()) {
      }
    });
  }
  // This thread hands each tried file back in order as soon as it and those
  // before it are done (the helpers going on meanwhile). With the checks
  // apart it unlinks each file itself; otherwise it takes a step of jobs
  // whenever the next one is not done yet.
  for (std::size_t next = 0; next < b.Count;) {
    EraseBatch::Job& j = b.Jobs[next];
    if (apart) {
      b.CheckedUnlink(next);
    } else if (!j.Done.load(std::memory_order_acquire)) {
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
