// Whole tree walks (the /V check): is there, anywhere below a directory, an
// entry whose DOS name matches a pattern and that the caller accepts? The
// walk reads each directory once on its descriptor, stats only the matching
// entries, checks a directory's files before it descends, never follows a
// symbolic link and never enters a directory already on its own path. A
// directory whose DOS path would pass the limit cannot be searched, and
// counts as holding a match: what the check cannot see it keeps.
// A directory that is only walked needs DOS names only to match the
// patterns. When every pattern leaves the base free ("*.H"), the extension
// alone decides, and a name's DOS extension is the same whether it keeps its
// own 8.3 form or gets an alias, so such a directory is matched from the
// host names' forms and gets no name table. Otherwise, or when the
// directory has a table already, it is named as a directory search would
// name it. DOS paths are worked out only when a progress line or a path
// near the length limit needs them, from the same name tables. A walk
// matched by forms alone shares its directories among a few threads.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "DosHost.hpp"
#include "Names.hpp"
#include "Workers.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

using host::IsRealDir;
using host::OpenDir;
using host::Record;

struct WalkPattern {
  host::Pattern P;
  bool AnyBase = false;  // base cells all "?": the extension alone decides
};

struct Level {
  std::string HostName;     // its host name in its parent ("" for the top)
  std::size_t HostLen = 0;  // length of the walker's host path at this level
  std::string Dos;          // its DOS path once worked out ("" before)
  std::size_t Bound = 0;    // its DOS path's length or an upper bound of it
};

class Walker {
 public:
  explicit Walker(const TreeWalk& w) : w_(w) {
    for (const std::string& p : w.Patterns) {
      WalkPattern wp{host::PreparePattern(p)};
      wp.AnyBase = std::all_of(wp.P.Cells, wp.P.Cells + 8, [](char c) { return c == '?'; });
      allAnyBase_ = allAnyBase_ && wp.AnyBase;
      pats_.push_back(wp);
    }
  }
  bool Top(std::string_view dosDir);
  // Starts with these directories (devices and inodes) on the path.
  void SetAncestors(std::vector<std::pair<uint64_t, uint64_t>> ids) { ids_ = std::move(ids); }
  // True when the extension alone decides every pattern and the walk may
  // go on without name tables (and so on several threads).
  bool FormsDecide() const { return allAnyBase_ && !names::AliasesRanOut(); }
  // An entry by its DOS name (or its host name, for a host pattern).
  bool MatchesDos(std::string_view dos, std::string_view host) const;
  bool MatchesForm(std::string_view host) const;
  bool Check(OpenDir& d, const char* hostName, SearchRec& rec) const;

 private:
  bool Visit(int fd, bool dots);
  bool Enter(int parentFd, const std::string& name, std::string_view dosName);
  bool DosPath(std::size_t level, std::string& out);

  const TreeWalk& w_;
  std::vector<WalkPattern> pats_;
  bool allAnyBase_ = true;
  std::string host_;                                // host path of the directory being walked
  std::vector<Level> path_;                         // the directories entered, outermost first
  std::vector<std::pair<uint64_t, uint64_t>> ids_;  // their devices and inodes
  bool unreadable_ = false;                         // the top directory could not be read
};

bool Walker::MatchesDos(std::string_view dos, std::string_view host) const {
  for (const WalkPattern& p : pats_) {
    if (host::MatchEntry(p.P, dos, host)) {
      return true;
    }
  }
  return false;
}

bool Walker::MatchesForm(std::string_view host) const {
  char ext[4];
  const uint8_t extLen = names::DosExtension(host, ext);
  for (const WalkPattern& p : pats_) {
    bool ok = true;
    for (int j = 0; j < 3 && ok; ++j) {
      const char c = j < extLen ? ext[j] : ' ';
      ok = p.P.Cells[8 + j] == '?' || p.P.Cells[8 + j] == c;
    }
    if (ok) {
      return true;
    }
  }
  return false;
}

// Stats one entry and asks Accept about it.
bool Walker::Check(OpenDir& d, const char* hostName, SearchRec& rec) const {
  return Record(d, hostName, hostName, rec) && (std::memset(rec.Name, 0, sizeof rec.Name), true) &&
         w_.Accept(rec);
}

// The DOS path of the directory at `level`, worked out from its parents'
// name tables; false when one of them has no DOS name for it.
bool Walker::DosPath(std::size_t level, std::string& out) {
  Level& l = path_[level];
  if (l.Dos.empty()) {
    std::string parent;
    if (level == 0 || !DosPath(level - 1, parent)) {
      return false;
    }
    names::Table* t = names::TableFor(host_.substr(0, path_[level - 1].HostLen), false);
    const names::Entry* e = t != nullptr ? t->FindHost(l.HostName) : nullptr;
    if (e == nullptr || e->Dos.empty()) {
      return false;
    }
    l.Dos = parent + std::string(e->Dos.View()) + '\\';
    l.Bound = l.Dos.size();
  }
  out = l.Dos;
  return true;
}

// Enters subdirectory `name` of the current directory (its DOS name given
// when known) unless its DOS path would be too long.
bool Walker::Enter(int parentFd, const std::string& name, std::string_view dosName) {
  const Level& parent = path_.back();
  Level child{name, 0, {}, parent.Bound + 13};
  if (!dosName.empty() && !parent.Dos.empty()) {
    child.Dos = parent.Dos + std::string(dosName) + '\\';
    child.Bound = child.Dos.size();
  }
  const std::size_t hostLen = host_.size();
  host_ += host_ == "/" ? "" : "/";
  host_ += name;
  child.HostLen = host_.size();
  path_.push_back(std::move(child));
  bool found = false;
  std::string dos;
  const bool fits = path_.back().Bound <= w_.MaxPath ||
                    (DosPath(path_.size() - 1, dos) && dos.size() <= w_.MaxPath);
  if (fits) {
    if (w_.Due != nullptr && w_.Due() && DosPath(path_.size() - 1, dos)) {
      w_.Show(dos);
    }
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    found = fd >= 0 && Visit(fd, true);
  } else {
    found = true;  // too deep to search: kept, never dropped unseen
  }
  path_.pop_back();
  host_.resize(hostLen);
  return found;
}

bool Walker::Visit(int fd, bool dots) {
  OpenDir d;
  d.Fd = fd;
  struct stat st;
  std::string names;  // type byte, name, NUL; one after another
  std::size_t count = 0;
  if (fstat(d.Fd, &st) != 0 || !names::ForEachHostEntry(d.Fd, [&](std::string_view n, uint8_t t) {
        names.append(1, static_cast<char>(t)).append(n).append(1, '\0');
        ++count;
      })) {
    unreadable_ = path_.size() == 1;
    return false;
  }
  SearchRec rec;
  if (dots) {
    for (const char* dot : {".", ".."}) {
      if (MatchesDos(dot, dot) && Check(d, dot, rec)) {
        return true;
      }
    }
  }
  std::vector<names::RawEntry> listing;
  std::vector<const names::Entry*> order;
  // Past a million names one alias form could, in principle, have every
  // numbered and hashed alias taken, which leaves a name unlisted: only the
  // table can tell.
  const bool exact = !allAnyBase_ || count > 1000000 || names::LoadedTable(host_) != nullptr;
  for (std::size_t at = 0; at < names.size();) {
    const uint8_t type = static_cast<uint8_t>(names[at]);
    const std::string_view n(names.data() + at + 1, std::strlen(names.data() + at + 1));
    at += n.size() + 2;
    if (exact) {
      listing.push_back(names::RawEntry{std::string(n), type});
    } else if (MatchesForm(n) && Check(d, n.data(), rec)) {
      return true;
    }
  }
  if (exact) {
    names::TableMerged(host_, listing, &order);
    for (const names::Entry* e : order) {
      if (!e->Dos.empty() && MatchesDos(e->Dos, e->Host()) && Check(d, e->HostC(), rec)) {
        return true;
      }
    }
  }
  const std::pair<uint64_t, uint64_t> id{st.st_dev, st.st_ino};
  if (!w_.Descend || std::find(ids_.begin(), ids_.end(), id) != ids_.end()) {
    return false;
  }
  ids_.push_back(id);
  bool found = false;
  std::size_t i = 0;
  for (std::size_t at = 0; at < names.size() && !found; ++i) {
    const uint8_t type = static_cast<uint8_t>(names[at]);
    const char* name = names.data() + at + 1;
    at += std::strlen(name) + 2;
    const std::string_view dos = exact ? order[i]->Dos.View() : std::string_view();
    if ((exact && dos.empty()) || !IsRealDir(d, name, type)) {
      continue;
    }
    found = Enter(d.Fd, name, dos);
  }
  ids_.pop_back();
  return found;
}

// The walk of a tree matched by forms alone on a few threads: directories
// wait on a shared stack and whoever is free reads one, checks its entries
// and stacks its subdirectories; the first accepted entry stops them all.
// The caller's thread takes part and alone draws the progress line and
// touches name tables; the helpers are the pool's (Workers.hpp), as many as
// are free. A directory whose DOS path might pass the limit, or that holds
// over a million names, is left to the one-thread walk after.
class Crew {
 public:
  Crew(const Walker& m, const TreeWalk& w, std::string topDos, std::string topHost)
      : m_(m), w_(w), topDos_(std::move(topDos)), topHost_(std::move(topHost)) {}
  ~Crew() { Stop(); }
  // The walk from the top directory; `unreadable` when it could not be read.
  bool Run(bool& unreadable);

 private:
  struct IdLink {
    uint64_t Dev = 0, Ino = 0;
    std::shared_ptr<const IdLink> Up;
  };
  struct Item {
    std::string Host;
    std::size_t Bound = 0;              // its DOS path's length at most
    std::shared_ptr<const IdLink> Ids;  // the directories above it
    bool Top = false;
  };
  static constexpr unsigned kHelpers = 3;
  static constexpr std::size_t kHelpersFrom = 8;  // directories read before helpers start
  static constexpr std::size_t kCrowded = 1000000;

  void Work(bool caller);
  void Process(const Item& it);
  void Stop();
  void StartHelpers();
  bool DosPathOf(const std::string& host, std::string& dos);
  bool Leftover(const Item& it);

  const Walker& m_;
  const TreeWalk& w_;
  const std::string topDos_, topHost_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Item> stack_;     // directories waiting to be read
  std::vector<Item> leftover_;  // for the one-thread walk
  std::size_t busy_ = 0;        // directories being read
  std::size_t read_ = 0;        // by the caller's thread
  std::atomic<bool> found_{false};
  bool stop_ = false;
  bool unreadable_ = false;
  bool helped_ = false;   // helpers asked for
  unsigned helping_ = 0;  // helper tasks not yet done
};

// Ends the walk and waits until no helper task touches the crew.
void Crew::Stop() {
  std::unique_lock<std::mutex> g(lock_);
  stop_ = true;
  wake_.notify_all();
  wake_.wait(g, [this] { return helping_ == 0; });
}

// Asks the pool for the helpers (as many as are free). Called under lock_.
void Crew::StartHelpers() {
  helped_ = true;
  for (unsigned i = 0; i < kHelpers; ++i) {
    ++helping_;
    if (!pool::TryRun([this] {
          Work(false);
          std::lock_guard<std::mutex> g(lock_);
          --helping_;
          wake_.notify_all();  // the last touch of the crew, under its lock
        })) {
      --helping_;
      break;
    }
  }
}

void Crew::Process(const Item& it) {
  OpenDir d;
  d.Fd = open(it.Host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (it.Top ? 0 : O_NOFOLLOW));
  struct stat st;
  std::string names;  // type byte, name, NUL; one after another
  std::size_t count = 0;
  if (d.Fd < 0 || fstat(d.Fd, &st) != 0 ||
      !names::ForEachHostEntry(d.Fd, [&](std::string_view n, uint8_t t) {
        names.append(1, static_cast<char>(t)).append(n).append(1, '\0');
        ++count;
      })) {
    if (it.Top) {
      std::lock_guard<std::mutex> g(lock_);
      unreadable_ = true;
    }
    return;
  }
  if (count > kCrowded) {
    std::lock_guard<std::mutex> g(lock_);
    leftover_.push_back(it);
    return;
  }
  SearchRec rec;
  bool hit = false;
  if (!it.Top || topDos_.size() > 3) {
    for (const char* dot : {".", ".."}) {
      hit = hit || (m_.MatchesDos(dot, dot) && m_.Check(d, dot, rec));
    }
  }
  for (std::size_t at = 0; at < names.size() && !hit && !found_.load(std::memory_order_relaxed);) {
    const std::string_view n(names.data() + at + 1, std::strlen(names.data() + at + 1));
    at += n.size() + 2;
    hit = m_.MatchesForm(n) && m_.Check(d, n.data(), rec);
  }
  if (hit) {
    found_.store(true);
    wake_.notify_all();
    return;
  }
  for (auto up = it.Ids; up != nullptr; up = up->Up) {
    if (up->Dev == st.st_dev && up->Ino == st.st_ino) {
      return;  // already on its own path: its files were checked, nothing more
    }
  }
  auto self = std::make_shared<const IdLink>(IdLink{st.st_dev, st.st_ino, it.Ids});
  std::vector<Item> subs;
  for (std::size_t at = 0; at < names.size();) {
    const uint8_t type = static_cast<uint8_t>(names[at]);
    const char* name = names.data() + at + 1;
    at += std::strlen(name) + 2;
    if (IsRealDir(d, name, type)) {
      subs.push_back(Item{it.Host + (it.Host == "/" ? "" : "/") + name, it.Bound + 13, self});
    }
  }
  if (subs.empty()) {
    return;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto i = subs.rbegin(); i != subs.rend(); ++i) {
      (i->Bound <= w_.MaxPath ? stack_ : leftover_).push_back(std::move(*i));
    }
  }
  wake_.notify_all();
}

void Crew::Work(bool caller) {
  for (;;) {
    Item it;
    {
      std::unique_lock<std::mutex> g(lock_);
      wake_.wait(g, [&] { return !stack_.empty() || busy_ == 0 || found_.load() || stop_; });
      if (found_.load() || stop_ || stack_.empty()) {
        wake_.notify_all();
        return;
      }
      it = std::move(stack_.back());
      stack_.pop_back();
      ++busy_;
    }
    std::string dos;
    if (caller && !it.Top && w_.Due != nullptr && w_.Due() && DosPathOf(it.Host, dos)) {
      w_.Show(dos);
    }
    Process(it);
    {
      std::lock_guard<std::mutex> g(lock_);
      --busy_;
      if (caller && !helped_ && ++read_ >= kHelpersFrom && stack_.size() >= 2 && !stop_) {
        StartHelpers();
      }
    }
    wake_.notify_all();
  }
}

// The DOS path of a host directory below the top, from the name tables.
bool Crew::DosPathOf(const std::string& host, std::string& dos) {
  dos = topDos_;
  std::string dir = topHost_;
  std::size_t pos = topHost_.size() + (topHost_ == "/" ? 0 : 1);
  while (pos < host.size()) {
    std::size_t end = host.find('/', pos);
    end = end == std::string::npos ? host.size() : end;
    const std::string part = host.substr(pos, end - pos);
    names::Table* t = names::TableFor(dir, false);
    const names::Entry* e = t != nullptr ? t->FindHost(part) : nullptr;
    if (e == nullptr || e->Dos.empty()) {
      return false;
    }
    dos.append(e->Dos.View()).append(1, '\\');
    dir = host::Join(dir, part);
    pos = end + 1;
  }
  return true;
}

// Walks a directory left over, by the one-thread walk from its DOS path.
bool Crew::Leftover(const Item& it) {
  std::string dos;
  if (!DosPathOf(it.Host, dos)) {
    return false;
  }
  if (dos.size() > w_.MaxPath) {
    return true;  // too deep to search: kept, never dropped unseen
  }
  std::vector<std::pair<uint64_t, uint64_t>> ids;
  for (auto up = it.Ids; up != nullptr; up = up->Up) {
    ids.insert(ids.begin(), {up->Dev, up->Ino});
  }
  Walker one(w_);
  one.SetAncestors(std::move(ids));
  const bool found = one.Top(dos);
  SetDosError(0);
  return found;
}

bool Crew::Run(bool& unreadable) {
  stack_.push_back(Item{topHost_, topDos_.size(), nullptr, true});
  Work(true);
  Stop();
  unreadable = unreadable_;
  if (found_.load()) {
    return true;
  }
  for (const Item& it : leftover_) {
    if (Leftover(it)) {
      return true;
    }
  }
  return false;
}

bool Walker::Top(std::string_view dosDir) {
  std::string hostDir;
  int error = 0;
  if (!host::ResolveDir(dosDir, hostDir, error)) {
    SetDosError(kPathNotFound);
    return false;
  }
  SetDosError(0);
  if (FormsDecide() && w_.Descend && ids_.empty()) {
    Crew crew(*this, w_, std::string(dosDir), hostDir);
    bool unreadable = false;
    const bool found = crew.Run(unreadable);
    if (unreadable) {
      SetDosError(kPathNotFound);
    }
    return found;
  }
  const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetDosError(kPathNotFound);
    return false;
  }
  host_ = hostDir;
  path_.push_back(Level{{}, host_.size(), std::string(dosDir), dosDir.size()});
  const bool found = Visit(fd, dosDir.size() > 3);
  if (unreadable_) {
    SetDosError(kPathNotFound);
  }
  return found;
}

}  // namespace

bool ScanWalkTree(std::string_view dosDir, const TreeWalk& walk) {
  Walker w(walk);
  return w.Top(dosDir);
}

}  // namespace dos
