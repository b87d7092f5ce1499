// Find first / find next: DOS's directory search over a host directory. One
// search reads the directory's names once (getdents64 on its descriptor),
// merges them into the directory's name table, and keeps the entries whose
// DOS names match the wildcard pattern, in the host's order; a non-root
// directory yields "." and ".." first, a drive root neither. The entry type
// from getdents decides "directory" and "special file" where the file system
// gives it, so entries the attribute mask leaves out cost nothing; only the
// kept entries are stat'ed (fstatat on the directory's descriptor), one stat
// per entry listed. For a large directory a few threads stat the coming
// entries ahead in chunks while the caller takes them in order; known names
// are matched and handed to them while the directory is still being read.
// The threads come from the pool in Workers.hpp. Where the stat of the
// first entry kept takes long (network storage, where every call is a round
// trip), the work is cut into small chunks, every one of them goes to the
// helpers, and many more threads wait for the file system at once. A stat
// result waits for the caller as its difference from the entry's neighbour
// (some 15 bytes rather than 40), since every new name must be named, at the
// end of the read, before any entry can be handed out.
// Attributes come from DosAttr.cpp. A broken link is a 0-byte file dated by
// the link itself. No volume label.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "DosHost.hpp"
#include "Names.hpp"
#include "Workers.hpp"
#include "platform/Dos.hpp"

namespace dos {

int host::StatSpeed = 0;

namespace {

constexpr size_t kFirstChunks = 4;    // chunks of kSmallChunk entries before larger ones
constexpr size_t kSmallChunk = 256;   // entries stat'ed together, in the first chunks
constexpr size_t kLargeChunk = 1024;  // and in the later ones
constexpr size_t kThreadsFrom = 2;    // published chunks before helper threads start
constexpr unsigned kMaxThreads = 4;
// On a slow file system: chunks this small, helpers this many, and what
// one stat must take to count as slow.
constexpr size_t kSlowChunk = 32;
constexpr unsigned kMaxSlowThreads = 24;
constexpr auto kSlowStat = std::chrono::microseconds(200);
constexpr size_t kMaxOpen = 32;        // searches holding a directory descriptor
constexpr size_t kMaxSearches = 4096;  // searches kept at all (DOS callers abandon them)
constexpr uint8_t kMaskBits = kHidden | kSysFile | kDirectory;

// What a stat leaves for the caller.
struct Stat {
  uint64_t Size = 0;
  FileId Id;  // the file stat'ed, kept in the entry when it is handed out
  uint32_t Time = 0;
  uint8_t Attr = 0;
  uint8_t Unused[3] = {};
};
static_assert(sizeof(Stat) % 8 == 0 && std::has_unique_object_representations_v<Stat>);
constexpr size_t kStatWords = sizeof(Stat) / 8;
// A stat result as written: a head byte (bit k: word k of the result differs
// from the one before; kNotKept alone when the entry vanished or the mask
// drops it), then for each differing word a byte naming its differing bytes
// and those bytes. The entries of a directory mostly share their device,
// and many their size, time and nearby inode numbers, so a result takes a
// fraction of its 40 bytes.
constexpr uint8_t kNotKept = 0x80;
constexpr size_t kMostPerStat = 1 + kStatWords * 9;
static_assert(kStatWords < 7);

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

// A chunk's candidates in pages of their own, given back to the system as
// soon as they have been handed out: a search of a large directory does not
// keep its stat results once the caller has them. Each candidate is one word
// (its entry with kDrop, or 2 for "." and 4 for ".."), and its stat result
// goes to the results written after the words, one after another; the pages
// the results do not reach are never touched.
class ChunkItems {
 public:
  static constexpr uintptr_t kDrop = 1;  // decided against once the new names were named
  explicit ChunkItems(size_t capacity) : cap_(capacity) {}
  ChunkItems(const ChunkItems&) = delete;
  ChunkItems& operator=(const ChunkItems&) = delete;
  ~ChunkItems() { Release(); }
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }
  size_t capacity() const { return cap_; }
  uintptr_t& operator[](size_t i) { return p_[i]; }
  uintptr_t operator[](size_t i) const { return p_[i]; }
  uint8_t* Results() const { return reinterpret_cast<uint8_t*>(p_ + cap_); }
  // Adds a candidate; false when no memory is left for the chunk.
  bool Add(names::Entry* e, uint8_t dot) {
    if (p_ == nullptr) {
      void* m = mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (m == MAP_FAILED) {
        return false;
      }
      // Small pages only, even where the system makes large ones of its own
      // accord: the results' room is mostly never touched.
      madvise(m, Bytes(), MADV_NOHUGEPAGE);
      p_ = static_cast<uintptr_t*>(m);
    }
    p_[n_++] = e != nullptr ? reinterpret_cast<uintptr_t>(e) : uintptr_t{dot} << 1;
    return true;
  }
  void Release() {
    if (p_ != nullptr) {
      munmap(p_, Bytes());
    }
    p_ = nullptr;
    n_ = 0;
  }
  static names::Entry* EntryOf(uintptr_t item) {
    return item > 4 ? reinterpret_cast<names::Entry*>(item & ~kDrop) : nullptr;
  }
  static const char* DotName(uintptr_t item) { return item == 2 ? "." : ".."; }
  static bool IsSelf(uintptr_t item) { return item == 2; }  // "."

 private:
  size_t Bytes() const {
    return (cap_ * (sizeof(uintptr_t) + kMostPerStat) + 4095) & ~size_t{4095};
  }
  uintptr_t* p_ = nullptr;
  size_t n_ = 0;
  size_t cap_;
};
static_assert(alignof(names::Entry) > ChunkItems::kDrop);

// A run of candidates in the host's order, stat'ed by whoever claims it.
struct Chunk {
  explicit Chunk(size_t capacity) : Items(capacity) {}
  ChunkItems Items;
  bool Pending = false;           // holds new names not yet matched
  std::atomic<uint8_t> State{0};  // 0 waiting, 1 being stat'ed, 2 done
};

struct Search {
  int DirFd = -1;
  uint8_t Mask = 0;
  bool ReadOnlyFs = false;
  bool Listing = false;  // builds the list the user sees: the identities it hands out are kept
  bool SlowFs = false;   // a stat takes a round trip: small chunks, many helpers
  std::vector<std::unique_ptr<Chunk>> Chunks;  // the caller's thread only
  size_t ChunkAt = 0, ItemAt = 0;              // next candidate to hand out
  const uint8_t* ResultAt = nullptr;           // its stat result, if it has one
  Stat Last;                                   // the result handed out last in the chunk
  size_t Published = 0;
  std::mutex Lock;  // guards Queue, Helping and Closed
  std::condition_variable Idle;
  std::deque<Chunk*> Queue;  // chunks for the helper threads
  unsigned Helping = 0;      // helper tasks working on Queue
  bool Closed = false;
  uint64_t Serial = 0;               // last use, for choosing what to settle
  const SearchRec* Owner = nullptr;  // the record the search was started with

  // Waits for the helper tasks to let go and gives the directory descriptor
  // back; chunks nobody began are stat'ed by Await when they are wanted.
  void StopHelpers() {
    {
      std::unique_lock<std::mutex> g(Lock);
      Closed = true;
      Idle.wait(g, [this] { return Helping == 0; });
    }
    if (DirFd >= 0) {
      close(DirFd);
      DirFd = -1;
    }
  }
  ~Search() { StopHelpers(); }
};

struct Registry {
  std::unordered_map<uint32_t, std::unique_ptr<Search>> Live;
  std::unordered_map<const SearchRec*, uint32_t> ByOwner;
  uint32_t NextId = 1;
  uint64_t Serial = 0;
};

Registry& Searches() {
  static auto* reg = new Registry();  // never destroyed: no join at exit
  return *reg;
}

// Stats one candidate into st; false when it vanished or the mask drops it.
bool Examine(const Search& s, uintptr_t item, Stat& st) {
  struct stat host;
  const names::Entry* e = ChunkItems::EntryOf(item);
  const char* name = e != nullptr ? e->HostC() : ChunkItems::DotName(item);
  int rc = ChunkItems::IsSelf(item) ? fstat(s.DirFd, &host) : fstatat(s.DirFd, name, &host, 0);
  if (rc != 0) {
    if (fstatat(s.DirFd, name, &host, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(host.st_mode)) {
      return false;  // vanished since the listing
    }
    host.st_size = 0;  // a broken link: an empty file dated by the link
    host.st_mode = S_IFREG | (host.st_mode & 0777);
  }
  st.Attr = host::AttrOf(host, e != nullptr ? e->Host() : "", s.ReadOnlyFs);
  st.Time = host::PackHostTime(host.st_mtim.tv_sec);
  st.Size = S_ISREG(host.st_mode) ? static_cast<uint64_t>(host.st_size) : 0;
  st.Id = host::IdentityOf(host);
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

uint32_t IdOf(const SearchRec& rec) {
  uint32_t id;
  std::memcpy(&id, rec.Fill, sizeof id);
  return id;
}

void Release(uint32_t id) {
  auto& reg = Searches();
  auto it = reg.Live.find(id);
  if (it == reg.Live.end()) {
    return;
  }
  auto owner = reg.ByOwner.find(it->second->Owner);
  if (owner != reg.ByOwner.end() && owner->second == id) {
    reg.ByOwner.erase(owner);
  }
  reg.Live.erase(it);
}

// The live search least recently used that still matches `want`; null if none.
template <class Want>
uint32_t LeastRecent(Registry& reg, Want want) {
  uint32_t best = 0;
  uint64_t serial = UINT64_MAX;
  for (auto& [id, s] : reg.Live) {
    if (want(*s) && s->Serial < serial) {
      best = id;
      serial = s->Serial;
    }
  }
  return best;
}

void Store(Registry& reg, std::unique_ptr<Search> s, SearchRec& rec) {
  // DOS keeps a search in its record alone, so callers drop searches without
  // a word. Past a few open ones, the least recently used is settled (its
  // entries stat'ed, its descriptor closed) and goes on from memory; only
  // past many is one forgotten.
  size_t open = 0;
  for (auto& [id, live] : reg.Live) {
    open += live->DirFd >= 0 ? 1 : 0;
  }
  if (open >= kMaxOpen) {
    uint32_t id = LeastRecent(reg, [](const Search& x) { return x.DirFd >= 0; });
    Search& old = *reg.Live[id];
    for (auto& c : old.Chunks) {
      Await(old, *c);
    }
    old.StopHelpers();
  }
  if (reg.Live.size() >= kMaxSearches) {
    Release(LeastRecent(reg, [](const Search&) { return true; }));
  }
  uint32_t id = reg.NextId++;
  if (reg.NextId == 0) {
    reg.NextId = 1;
  }
  s->Serial = ++reg.Serial;
  s->Owner = &rec;
  reg.ByOwner[&rec] = id;
  reg.Live[id] = std::move(s);
  std::memcpy(rec.Fill, &id, sizeof id);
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

// Opens the directory of a full DOS pattern; the error when it cannot.
int OpenSearchDir(const std::string& full, std::string& hostDir, std::string& pattern,
                  bool& isRoot) {
  size_t cut = full.rfind('\\');
  pattern = full.substr(cut + 1);
  std::string dosDir = full.substr(0, cut + 1);
  isRoot = dosDir.size() == 3;
  int error = 0;
  if (!host::ResolveDir(dosDir, hostDir, error)) {
    return error;
  }
  return 0;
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
    if (!MayPass(name, type, s.Mask) ||
        ((!fresh || pat.Host) && !host::MatchEntry(pat, e->Dos, e->Host()))) {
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
      for (size_t i = 0; i < c->Items.size(); ++i) {
        const names::Entry* e = ChunkItems::EntryOf(c->Items[i]);
        if (e != nullptr && !host::MatchEntry(pat, e->Dos, e->Host())) {
          c->Items[i] |= ChunkItems::kDrop;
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

// Hands out the next kept entry of a search: true with rec filled.
bool Deliver(Search& s, SearchRec& rec) {
  while (s.ChunkAt < s.Chunks.size()) {
    Chunk& c = *s.Chunks[s.ChunkAt];
    if (s.ItemAt == 0) {
      Await(s, c);
      s.ResultAt = c.Items.Results();
      s.Last = Stat{};
    }
    if (s.ItemAt >= c.Items.size()) {
      c.Items.Release();
      ++s.ChunkAt;
      s.ItemAt = 0;
      continue;
    }
    const uintptr_t item = c.Items[s.ItemAt++];
    if ((item & ChunkItems::kDrop) != 0 || !TakeStat(s.ResultAt, s.Last)) {
      continue;
    }
    names::Entry* e = ChunkItems::EntryOf(item);
    if (e != nullptr && e->Dos.empty()) {
      continue;
    }
    const Stat& st = s.Last;
    // The list the user sees stands for the files its search found; any
    // other search leaves that identity alone (a name with none takes this one).
    if (e != nullptr && (s.Listing || !e->HasId())) {
      e->SetId(st.Id);
    }
    rec.Attr = st.Attr;
    rec.Time = st.Time;
    rec.Size = st.Size;
    std::string_view name = e != nullptr ? std::string_view(e->Dos) : ChunkItems::DotName(item);
    std::memset(rec.Name, 0, sizeof rec.Name);
    std::memcpy(rec.Name, name.data(), std::min(name.size(), sizeof rec.Name - 1));
    return true;
  }
  return false;
}

void StartSearch(std::string_view pattern, uint8_t attrMask, SearchRec& rec, bool listing) {
  Release(IdOf(rec));
  if (auto it = Searches().ByOwner.find(&rec); it != Searches().ByOwner.end()) {
    Release(it->second);  // a new search in the same record ends the old one
  }
  std::memset(rec.Fill, 0, sizeof rec.Fill);
  std::string full = FExpand(pattern);
  if (full.empty() || DosError() != 0) {
    SetDosError(kPathNotFound);
    return;
  }
  std::string hostDir, pat;
  bool isRoot = false;
  if (int error = OpenSearchDir(full, hostDir, pat, isRoot); error != 0) {
    SetDosError(error);
    return;
  }
  if (attrMask == kVolumeId || pat.empty()) {
    SetDosError(kNoMoreFiles);
    return;
  }
  auto s = std::make_unique<Search>();
  s->Mask = attrMask;
  s->Listing = listing;
  s->DirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s->DirFd < 0) {
    host::FailErrno(errno == ENOENT ? ENOTDIR : errno);
    return;
  }
  struct statvfs vfs;
  s->ReadOnlyFs = fstatvfs(s->DirFd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
  if (!Collect(*s, names::TableSlot(hostDir), host::PreparePattern(pat), isRoot)) {
    host::FailErrno(errno);
    return;
  }
  if (!Deliver(*s, rec)) {
    SetDosError(kNoMoreFiles);
    return;
  }
  Store(Searches(), std::move(s), rec);
  SetDosError(0);
}

}  // namespace

void FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec& rec) {
  StartSearch(pattern, attrMask, rec, false);
}

void FindFirstListing(std::string_view pattern, uint8_t attrMask, SearchRec& rec) {
  StartSearch(pattern, attrMask, rec, true);
}

void FindNext(SearchRec& rec) {
  auto& live = Searches().Live;
  auto it = live.find(IdOf(rec));
  if (it == live.end()) {
    SetDosError(kNoMoreFiles);
    return;
  }
  it->second->Serial = ++Searches().Serial;
  if (!Deliver(*it->second, rec)) {
    Release(it->first);
    std::memset(rec.Fill, 0, sizeof rec.Fill);
    SetDosError(kNoMoreFiles);
    return;
  }
  SetDosError(0);
}

void FindClose(SearchRec& rec) {
  Release(IdOf(rec));
  std::memset(rec.Fill, 0, sizeof rec.Fill);
}

}  // namespace dos
