// Reading a stretch of a file on several threads at once: a pass over a
// cached file is bound by the copy of its bytes out of the kernel, which one
// thread does at its memory's speed; several threads reading their own
// pieces with pread (no shared file position) share that work. The
// program's thread takes pieces like the helpers do, so the pass goes on at
// its own pace when no helper is free.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "Workers.hpp"
#include "platform/Dos.hpp"

namespace dos {

namespace {

constexpr int kMostHelpers = 8;

struct PieceRun {
  int Fd = -1;
  uint64_t From = 0, To = 0;
  uint32_t Size = 0, After = 0;
  uint64_t Pieces = 0;
  const std::function<void(uint64_t, const uint8_t*, uint32_t)>* Scan = nullptr;
  std::atomic<uint64_t> Next{0};
  std::atomic<bool> Failed{false};
  std::mutex Lock;  // guards Running
  std::condition_variable Done;
  int Running = 0;  // helpers still in the run
};

// Reads count bytes at pos whole; false on an error or an early end.
bool ReadWhole(int fd, uint8_t* buf, std::size_t count, uint64_t pos) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fd, buf + got, count - got, static_cast<off_t>(pos + got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Takes pieces until none is left or a read has failed.
void TakePieces(PieceRun& run, uint8_t* buf) {
  while (!run.Failed.load(std::memory_order_relaxed)) {
    const uint64_t k = run.Next.fetch_add(1, std::memory_order_relaxed);
    if (k >= run.Pieces) {
      return;
    }
    const uint64_t at = run.From + k * run.Size;
    const auto own = static_cast<uint32_t>(std::min<uint64_t>(run.Size, run.To - at));
    if (!ReadWhole(run.Fd, buf, own + run.After, at)) {
      run.Failed.store(true, std::memory_order_relaxed);
      return;
    }
    (*run.Scan)(k, buf, own);
  }
}

}  // namespace

bool ReadPieces(File& f, uint64_t from, uint64_t to, uint32_t size, uint32_t after, uint8_t* buffer,
                int threads, const std::function<void(uint64_t, const uint8_t*, uint32_t)>& scan) {
  if (f.Handle < 0 || size == 0 || to <= from) {
    return to <= from && f.Handle >= 0;
  }
  PieceRun run;
  run.Fd = f.Handle;
  run.From = from;
  run.To = to;
  run.Size = size;
  run.After = after;
  run.Pieces = (to - from + size - 1) / size;
  run.Scan = &scan;
  const auto helpers = static_cast<int>(std::min<uint64_t>(
      {static_cast<uint64_t>(std::max(threads, 1) - 1), pool::Limit(), run.Pieces - 1}));
  std::unique_ptr<uint8_t[]> buffers[kMostHelpers];
  for (int i = 0; i < std::min(helpers, kMostHelpers); ++i) {
    buffers[i].reset(new (std::nothrow) uint8_t[size + after]);
    if (buffers[i] == nullptr) {
      break;
    }
    {
      std::lock_guard<std::mutex> g(run.Lock);
      ++run.Running;
    }
    uint8_t* buf = buffers[i].get();
    const bool handed = pool::TryRun([&run, buf] {
      TakePieces(run, buf);
      std::lock_guard<std::mutex> g(run.Lock);  // run may be gone once the lock is let go
      --run.Running;
      run.Done.notify_one();
    });
    if (!handed) {
      std::lock_guard<std::mutex> g(run.Lock);
      --run.Running;
      break;
    }
  }
  TakePieces(run, buffer);
  std::unique_lock<std::mutex> g(run.Lock);
  run.Done.wait(g, [&run] { return run.Running == 0; });
  return !run.Failed.load();
}

}  // namespace dos
