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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "DosHost.hpp"
#include "Names.hpp"
#include "Walk.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace walk {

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
    if (e == nullptr || !e->Named()) {
      return false;
    }
    l.Dos = parent + e->Dos().Str() + '\\';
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
      if (e->Named() && MatchesDos(e->Dos(), e->Host()) && Check(d, e->HostC(), rec)) {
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
    const names::DosName dos = exact ? order[i]->Dos() : names::DosName{};
    if ((exact && dos.empty()) || !IsRealDir(d, name, type)) {
      continue;
    }
    found = Enter(d.Fd, name, dos);
  }
  ids_.pop_back();
  return found;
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

}  // namespace walk

bool ScanWalkTree(std::string_view dosDir, const TreeWalk& walk) {
  walk::Walker w(walk);
  return w.Top(dosDir);
}

}  // namespace dos
