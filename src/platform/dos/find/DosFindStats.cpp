// The stat'ing of a search's candidates. Only the kept entries are stat'ed
// (fstatat on the directory's descriptor, fstat for "."), one stat per entry
// listed, the entry itself, and for a link a second of its target (whether
// the name is a link is part of its identity); a broken link is a 0-byte
// file dated by the link itself, and the
// attributes come from DosAttr.cpp. For a large directory a few threads from
// the pool in Workers.hpp stat the coming chunks ahead while the caller takes
// them in order; where one stat takes long (network storage, where every
// call is a round trip) every chunk goes to the helpers and many more of them
// wait for the file system at once. A stat result waits for the caller as its
// difference from the entry's neighbour (some 15 bytes rather than 40), since
// every new name must be named, at the end of the read, before any entry can
// be handed out.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "DosHost.hpp"
#include "Names.hpp"
#include "Search.hpp"
#include "Workers.hpp"
#include "platform/Dos.hpp"

namespace dos::search {
namespace {

uint8_t* PutStat(uint8_t* out, const Stat& before, const Stat& now) {
  uint64_t a[kStatWords], b[kStatWords];
  std::memcpy(a, &before, sizeof a);
  std::memcpy(b, &now, sizeof b);
  uint8_t& head = *out++;
  head = 0;
  for (size_t w = 0; w < kStatWords; ++w) {
    const uint64_t x = a[w] ^ b[w];
    if (x == 0) {
      continue;
    }
    head |= static_cast<uint8_t>(1u << w);
    uint8_t& bytes = *out++;
    bytes = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const auto v = static_cast<uint8_t>(x >> (8 * k));
      if (v != 0) {
        bytes |= static_cast<uint8_t>(1u << k);
        *out++ = v;
      }
    }
  }
  return out;
}

// Stats one candidate into st; false when it vanished or the mask drops it.
bool Examine(const Search& s, uintptr_t item, Stat& st) {
  struct stat host;
  const names::Entry* e = ChunkItems::EntryOf(item);
  const char* name = e != nullptr ? e->HostC() : ChunkItems::DotName(item);
  const int rc = ChunkItems::IsSelf(item) ? fstat(s.DirFd, &host)
                                          : fstatat(s.DirFd, name, &host, AT_SYMLINK_NOFOLLOW);
  if (rc != 0) {
    return false;  // vanished since the listing
  }
  const bool link = S_ISLNK(host.st_mode);
  if (link) {
    const struct stat self = host;
    if (fstatat(s.DirFd, name, &host, 0) != 0) {
      host = self;
      host.st_size = 0;  // a broken link: an empty file dated by the link
      host.st_mode = S_IFREG | (self.st_mode & 0777);
    }
  }
  st.Attr = host::AttrOf(host, e != nullptr ? e->Host() : "", s.ReadOnlyFs);
  st.Time = host::PackHostTime(host.st_mtim.tv_sec);
  st.Size = S_ISREG(host.st_mode) ? static_cast<uint64_t>(host.st_size) : 0;
  st.Id = host::IdentityOf(host, link);
  return (st.Attr & kMaskBits & ~s.Mask) == 0;
}

void RunChunk(const Search& s, Chunk& c) {
  uint8_t* out = c.Items.Results();
  Stat last;
  for (size_t i = 0; i < c.Items.size(); ++i) {
    if ((c.Items[i] & ChunkItems::kDrop) != 0) {
      continue;
    }
    Stat st;
    if (Examine(s, c.Items[i], st)) {
      out = PutStat(out, last, st);
      last = st;
    } else {
      *out++ = kNotKept;
    }
  }
  c.State.store(2, std::memory_order_release);
  c.State.notify_all();
}

bool Claim(Chunk& c) {
  uint8_t waiting = 0;
  return c.State.compare_exchange_strong(waiting, 1, std::memory_order_acq_rel);
}

// A helper task: stats queued chunks until the queue runs dry, the search
// closes or the pool stops. Its last touch of the search is under its lock.
void Help(Search* s) {
  for (;;) {
    Chunk* c = nullptr;
    {
      std::lock_guard<std::mutex> g(s->Lock);
      if (s->Queue.empty() || s->Closed || pool::Stopping()) {
        --s->Helping;
        s->Idle.notify_all();
        return;
      }
      c = s->Queue.front();
      s->Queue.pop_front();
    }
    if (Claim(*c)) {
      RunChunk(*s, *c);
    }
  }
}

}  // namespace

// Reads back what PutStat wrote over the result before; false for kNotKept.
bool TakeStat(const uint8_t*& in, Stat& st) {
  const uint8_t head = *in++;
  if (head == kNotKept) {
    return false;
  }
  uint64_t a[kStatWords];
  std::memcpy(a, &st, sizeof a);
  for (size_t w = 0; w < kStatWords; ++w) {
    if ((head & (1u << w)) == 0) {
      continue;
    }
    const uint8_t bytes = *in++;
    uint64_t x = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((bytes & (1u << k)) != 0) {
        x |= uint64_t{*in++} << (8 * k);
      }
    }
    a[w] ^= x;
  }
  std::memcpy(&st, a, sizeof a);
  return true;
}

// Hands a decided chunk to the helper threads once the directory proves
// large enough to be worth it, asking the pool for another helper while
// fewer than the search may have are at work.
void Publish(Search& s, Chunk& c) {
  if (++s.Published < kThreadsFrom && !s.SlowFs) {
    return;  // the caller stats it when it gets there
  }
  const unsigned limit = s.SlowFs ? pool::kWaitingLimit : pool::Limit();
  {
    std::lock_guard<std::mutex> g(s.Lock);
    s.Queue.push_back(&c);
    if (s.Helping >= std::min(s.SlowFs ? kMaxSlowThreads : kMaxThreads, limit)) {
      return;
    }
    ++s.Helping;
  }
  if (!pool::TryRun([&s] { Help(&s); }, limit)) {
    std::lock_guard<std::mutex> g(s.Lock);
    --s.Helping;
    s.Idle.notify_all();
  }
}

// Makes sure a chunk has been stat'ed, doing it here when nobody has begun.
void Await(const Search& s, Chunk& c) {
  if (Claim(c)) {
    RunChunk(s, c);
    return;
  }
  for (uint8_t v; (v = c.State.load(std::memory_order_acquire)) != 2;) {
    c.State.wait(v, std::memory_order_acquire);
  }
}

}  // namespace dos::search
