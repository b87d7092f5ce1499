// The tree walk on a few threads, for a walk matched by the host names'
// forms alone (every pattern leaves the base free, so no name table is
// needed): directories wait on a shared stack, and whoever is free opens one
// (open O_DIRECTORY, O_NOFOLLOW below the top), reads it on its descriptor,
// stats only the entries whose form matches and stacks its subdirectories;
// the first accepted entry stops them all. A directory already on its own
// path (same device and inode) is not entered again. The helpers come from
// the shared pool (Workers.hpp); the DOS paths for the progress line come
// from the name tables, on the caller's thread only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "DosHost.hpp"
#include "Names.hpp"
#include "Walk.hpp"
#include "Workers.hpp"
#include "platform/Dos.hpp"

namespace dos::walk {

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
    if (e == nullptr || !e->Named()) {
      return false;
    }
    dos.append(e->Dos().View()).append(1, '\\');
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

}  // namespace dos::walk
