// The reading of a directory for a search: its names are read once
// (getdents64 on its descriptor, a helper thread reading ahead in a large
// directory), merged into the directory's name table, and the entries whose
// DOS names match the pattern are gathered into chunks of candidates in the
// host's order. The entry type from getdents decides "directory" and
// "special file" where the file system gives it, so entries the attribute
// mask leaves out cost nothing. Known names are matched and their chunks
// handed to the helpers while the directory is still being read; a chunk
// holding new names waits until the read's end has named them. The stat of
// the first entry kept tells whether the file system is slow.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "DosHost.hpp"
#include "Names.hpp"
#include "Search.hpp"
#include "Workers.hpp"
#include "platform/Dos.hpp"

namespace dos::search {
namespace {

// A cheap verdict from the listing alone: false when the mask surely drops it.
bool MayPass(std::string_view host, uint8_t type, uint8_t mask) {
  uint8_t attr = host[0] == '.' ? kHidden : 0;
  if (type == DT_DIR) {
    attr |= kDirectory;
  } else if (type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK) {
    attr |= kSysFile;
  }
  return (attr & kMaskBits & ~mask) == 0;
}
// True when a stat of one entry of the open directory takes a round trip's
// time. The entry's name has not been looked up in this read, so the
// kernel has to ask the file system (a stat of the directory itself may be
// answered from what opening it just brought).
bool StatIsSlow(int dirFd, const char* name) {
  if (host::StatSpeed != 0) {
    return host::StatSpeed == 2;
  }
  struct stat st;
  const auto t0 = std::chrono::steady_clock::now();
  (void)fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
  return std::chrono::steady_clock::now() - t0 > kSlowStat;
}
// Calls each(name, d_type) for a directory's entries but "." and "..", in
// the host's order; false with errno set on a read error. When the first
// read fills much of its buffer the directory is large, and a helper thread
// (when one is free) goes on reading while the caller handles what came
// before: reading a directory of many thousand names costs about as much as
// naming them.
template <class Each>
bool ReadAhead(int fd, Each&& each) {
  constexpr size_t kSize = 1 << 18;
  using Buffer = std::unique_ptr<char[]>;
  Buffer first = std::make_unique_for_overwrite<char[]>(kSize);
  long n = names::GetDents(fd, first.get(), kSize);
  if (n >= 0 && static_cast<size_t>(n) < kSize / 2) {
    for (; n > 0; n = names::GetDents(fd, first.get(), kSize)) {
      names::ForEachRecord(first.get(), n, each);
    }
    return n == 0;
  }
  if (n < 0) {
    return false;
  }
  constexpr size_t kAhead = 4;  // buffers read and not yet handled, at most
  std::mutex lock;
  std::condition_variable wake, room;
  std::deque<std::pair<Buffer, long>> ready;
  bool done = false, ok = true;
  int err = 0;
  const bool helped = pool::TryRun([&] {
    for (;;) {
      {
        std::unique_lock<std::mutex> g(lock);
        room.wait(g, [&] { return ready.size() < kAhead; });
      }
      Buffer b = std::make_unique_for_overwrite<char[]>(kSize);
      const long got = names::GetDents(fd, b.get(), kSize);
      const int e = errno;
      std::lock_guard<std::mutex> g(lock);
      if (got <= 0) {
        done = true;
        ok = got == 0;
        err = e;
      } else {
        ready.emplace_back(std::move(b), got);
      }
      wake.notify_one();
      if (got <= 0) {
        return;  // the last touch of the caller's state, under its lock
      }
    }
  });
  names::ForEachRecord(first.get(), n, each);
  if (!helped) {
    while ((n = names::GetDents(fd, first.get(), kSize)) > 0) {
      names::ForEachRecord(first.get(), n, each);
    }
    return n == 0;
  }
  for (;;) {
    std::unique_lock<std::mutex> g(lock);
    wake.wait(g, [&] { return !ready.empty() || done; });
    if (ready.empty()) {
      break;
    }
    std::pair<Buffer, long> next = std::move(ready.front());
    ready.pop_front();
    room.notify_one();
    g.unlock();
    names::ForEachRecord(next.first.get(), next.second, each);
  }
  errno = err;
  return ok;
}
}  // namespace

// Reads the directory into chunks of candidates, in the host's order. Known
// names are matched at once and their chunks go to the helper threads while
// the reading goes on; a chunk holding new names waits until they are named.
bool Collect(Search& s, names::Table& t, const host::Pattern& pat, bool isRoot) {
  auto next = [&s] {
    return std::make_unique<Chunk>(s.SlowFs                         ? kSlowChunk
                                   : s.Chunks.size() < kFirstChunks ? kSmallChunk
                                                                    : kLargeChunk);
  };
  auto chunk = next();
  bool room = true;     // memory for the candidates
  bool probed = false;  // the file system's speed judged
  auto finish = [&] {
    if (chunk->Items.empty()) {
      return;
    }
    if (!chunk->Pending) {
      Publish(s, *chunk);
    }
    s.Chunks.push_back(std::move(chunk));
    chunk = next();
  };
  if (!isRoot && (s.Mask & kDirectory) != 0) {
    for (uint8_t dot : {1, 2}) {
      if (host::MatchPattern(pat, dot == 1 ? "." : "..")) {
        room &= chunk->Items.Add(nullptr, dot);
      }
    }
  }
  t.BeginRead();
  bool ok = ReadAhead(s.DirFd, [&](std::string_view name, uint8_t type) {
    bool fresh = false;
    names::Entry* e = t.See(name, fresh);
    // A host pattern decides at once; a DOS one waits for a new name's naming.
    if (!MayPass(name, type, s.Mask) || ((!fresh || pat.Host) && !host::MatchEntry(pat, *e))) {
      return;
    }
    if (!probed) {
      // The first entry kept tells how fast the file system answers; on a
      // slow one the chunk begun is cut short too.
      probed = true;
      s.SlowFs = StatIsSlow(s.DirFd, e->HostC());
    }
    if (!chunk->Items.Add(e, 0)) {
      room = false;
      return;
    }
    chunk->Pending |= fresh && !pat.All;
    if (chunk->Items.size() == (s.SlowFs ? kSlowChunk : chunk->Items.capacity())) {
      finish();
    }
  });
  finish();
  t.EndRead();
  for (auto& c : s.Chunks) {
    if (c->Pending) {
      ChunkItems::Cursor items(c->Items);
      for (ChunkItems::Item it; items.Next(it);) {
        if (it.Entry != nullptr && !host::MatchEntry(pat, *it.Entry)) {
          ChunkItems::Drop(it);
        }
      }
      c->Pending = false;
      Publish(s, *c);
    }
  }
  if (ok && !room) {
    errno = ENOMEM;
    return false;
  }
  return ok;
}

}  // namespace dos::search
