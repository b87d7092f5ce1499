// The two ways of walking a whole tree for the /V check, which hand work to
// each other: the one-thread walk by DOS names starts the crew when the
// extension alone decides, and the crew leaves its too-deep or crowded
// directories to the one-thread walk.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DosHost.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos::walk {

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

}  // namespace dos::walk
