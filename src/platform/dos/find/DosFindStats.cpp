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
// difference from the entry's neighbour (some 5 bytes rather than 40), since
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

// The head bits of a stat result: which fields follow.
constexpr uint8_t kSize = 1, kIno = 2, kSec = 4, kNsec = 8, kDev = 16, kTime = 32, kAttr = 64;

uint64_t Zigzag(uint64_t difference) {
  return (difference << 1) ^ (0 - (difference >> 63));
}
uint64_t Unzigzag(uint64_t v) {
  return (v >> 1) ^ (0 - (v & 1));
}
uint8_t* PutNumber(uint8_t* out, uint64_t v) {
  for (; v >= 0x80; v >>= 7) {
    *out++ = static_cast<uint8_t>(v | 0x80);
  }
  *out++ = static_cast<uint8_t>(v);
  return out;
}
uint64_t TakeNumber(const uint8_t*& in) {
  uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const uint8_t b = *in++;
    v |= uint64_t{b & 0x7fu} << shift;
    if ((b & 0x80) == 0) {
      return v;
    }
  }
}
uint64_t DevWord(const FileId& id) {
  return uint64_t{id.Dev} << 1 | id.Link;
}

// Writes `now` as its difference from `before`; the bytes' end.
uint8_t* PutStat(uint8_t* out, const Stat& before, const Stat& now) {
  uint8_t& head = *out++;
  head = 0;
  auto put = [&](uint8_t bit, uint64_t a, uint64_t b, bool difference) {
    if (a != b) {
      head |= bit;
      out = PutNumber(out, difference ? Zigzag(b - a) : b);
    }
  };
  put(kSize, before.Size, now.Size, true);
  put(kIno, before.Id.Ino, now.Id.Ino, true);
  put(kSec, static_cast<uint64_t>(before.Id.Sec), static_cast<uint64_t>(now.Id.Sec), true);
  // The 31-bit nanoseconds and the 32-bit DOS time: their differences as
  // 32-bit numbers, zigzagged in 32 bits, take at most 5 bytes.
  const auto small = [](uint32_t a, uint32_t b) {
    const auto d = static_cast<int32_t>(b - a);
    return static_cast<uint32_t>((static_cast<uint32_t>(d) << 1) ^ static_cast<uint32_t>(d >> 31));
  };
  if (before.Id.Nsec != now.Id.Nsec) {
    head |= kNsec;
    out = PutNumber(out, small(before.Id.Nsec, now.Id.Nsec));
  }
  put(kDev, DevWord(before.Id), DevWord(now.Id), false);
  if (before.Time != now.Time) {
    head |= kTime;
    out = PutNumber(out, small(before.Time, now.Time));
  }
  if (before.Attr != now.Attr) {
    head |= kAttr;
    *out++ = now.Attr;
  }
  return out;
}

// Stats one candidate into st; false when it vanished or the mask drops it.
bool Examine(const Search& s, const ChunkItems::Item& item, Stat& st) {
  struct stat host;
  const names::Entry* e = item.Entry;
  const char* name = e != nullptr ? e->HostC() : item.DotName();
  const int rc =
      item.Dot == 1 ? fstat(s.DirFd, &host) : fstatat(s.DirFd, name, &host, AT_SYMLINK_NOFOLLOW);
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
  ChunkItems::Cursor items(c.Items);
  for (ChunkItems::Item it; items.Next(it);) {
    if (it.Dropped()) {
      continue;
    }
    Stat st;
    if (Examine(s, it, st)) {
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
  const auto small = [](const uint8_t*& from, uint32_t before) {
    const auto v = static_cast<uint32_t>(TakeNumber(from));
    return before + ((v >> 1) ^ (0u - (v & 1)));
  };
  if ((head & kSize) != 0) {
    st.Size += Unzigzag(TakeNumber(in));
  }
  if ((head & kIno) != 0) {
    st.Id.Ino += Unzigzag(TakeNumber(in));
  }
  if ((head & kSec) != 0) {
    st.Id.Sec = static_cast<int64_t>(static_cast<uint64_t>(st.Id.Sec) + Unzigzag(TakeNumber(in)));
  }
  if ((head & kNsec) != 0) {
    st.Id.Nsec = small(in, st.Id.Nsec) & 0x7fffffffu;
  }
  if ((head & kDev) != 0) {
    const uint64_t dev = TakeNumber(in);
    st.Id.Dev = static_cast<uint32_t>(dev >> 1);
    st.Id.Link = static_cast<uint32_t>(dev & 1);
  }
  if ((head & kTime) != 0) {
    st.Time = small(in, st.Time);
  }
  if ((head & kAttr) != 0) {
    st.Attr = *in++;
  }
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
