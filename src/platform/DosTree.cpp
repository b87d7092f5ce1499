// One directory of a tree walk (the /V check) in a single read of its names
// (getdents) merged into its name table. Only the entries whose DOS names
// match a pattern are stat'ed, as a directory search would; the entry type
// decides "subdirectory" without a stat where the file system gives it, and
// a symbolic link is never taken for a subdirectory, so a walk cannot follow
// a link into itself. The directory's device and inode let the walker refuse
// a directory already on its path (a bind mount loop).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/Dos.hpp"
#include "platform/DosHost.hpp"
#include "platform/Names.hpp"

namespace dos {
namespace {

bool Matches(const std::vector<std::string>& patterns, std::string_view name) {
  for (const std::string& p : patterns) {
    if (WildcardMatch(p, name)) {
      return true;
    }
  }
  return false;
}

struct OpenDir {
  int Fd = -1;
  int ReadOnlyFs = -1;  // -1 until asked
  ~OpenDir() {
    if (Fd >= 0) {
      close(Fd);
    }
  }
};

// The search record of one entry (hostName "" with dotName for "." and
// ".."), or false when it vanished since the listing.
bool Record(OpenDir& d, const char* hostName, std::string_view dosName, SearchRec& rec) {
  struct stat st;
  if (fstatat(d.Fd, hostName, &st, 0) != 0) {
    if (fstatat(d.Fd, hostName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      return false;
    }
    st.st_size = 0;  // a broken link: an empty file dated by the link
    st.st_mode = S_IFREG | (st.st_mode & 0777);
  }
  if (d.ReadOnlyFs < 0) {
    struct statvfs vfs;
    d.ReadOnlyFs = fstatvfs(d.Fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0 ? 1 : 0;
  }
  const bool dot = dosName == "." || dosName == "..";
  rec.Attr =
      host::AttrOf(st, dot ? std::string_view() : std::string_view(hostName), d.ReadOnlyFs == 1);
  rec.Time = host::PackHostTime(st.st_mtim.tv_sec);
  rec.Size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  std::memset(rec.Name, 0, sizeof rec.Name);
  std::memcpy(rec.Name, dosName.data(), std::min(dosName.size(), sizeof rec.Name - 1));
  return true;
}

bool IsRealDir(const OpenDir& d, const char* name, uint8_t type) {
  if (type != DT_UNKNOWN) {
    return type == DT_DIR;
  }
  struct stat st;
  return fstatat(d.Fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool ScanWalkDir(std::string_view dosDir, const std::vector<std::string>& patterns,
                 bool (*accept)(const SearchRec&), WalkDir& out) {
  out = WalkDir{};
  std::string hostDir;
  int error = 0;
  OpenDir d;
  struct stat st;
  std::vector<names::RawEntry> listing;
  if (!host::ResolveDir(dosDir, hostDir, error) ||
      (d.Fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 ||
      fstat(d.Fd, &st) != 0 || !names::ReadHostDirFd(d.Fd, listing)) {
    SetDosError(kPathNotFound);
    return false;
  }
  SetDosError(0);
  out.Dev = static_cast<uint64_t>(st.st_dev);
  out.Ino = static_cast<uint64_t>(st.st_ino);
  SearchRec rec;
  if (dosDir.size() > 3) {
    for (const char* dot : {".", ".."}) {
      if (Matches(patterns, dot) && Record(d, dot, dot, rec) && accept(rec)) {
        return true;
      }
    }
  }
  std::vector<const names::Entry*> order;
  names::TableMerged(hostDir, listing, &order);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const names::Entry* e = order[i];
    if (!e->Dos.empty() && Matches(patterns, e->Dos) && Record(d, e->HostC(), e->Dos, rec) &&
        accept(rec)) {
      return true;
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!order[i]->Dos.empty() && IsRealDir(d, listing[i].Name.c_str(), listing[i].Type)) {
      out.Subdirs.push_back(order[i]->Dos.Str());
    }
  }
  return false;
}

}  // namespace dos

// ---- The whole tree walk ----
// A directory that is only walked needs DOS names only to match the
// patterns. When every pattern leaves the base free ("*.H"), the extension
// alone decides, and a name's DOS extension is the same whether it keeps its
// own 8.3 form or gets an alias, so such a directory is matched from the
// host names' forms and gets no name table. Otherwise, or when the
// directory has a table already, it is named as a directory search would
// name it. DOS paths are worked out only when a progress line or a path
// near the length limit needs them, from the same name tables.
namespace dos {
namespace {

struct WalkPattern {
  host::Pattern P;
  bool AnyBase = false;  // base cells all "?": the extension alone decides
};

struct Level {
  std::string HostName;  // its host name in its parent ("" for the top)
  std::size_t HostLen = 0;  // length of the walker's host path at this level
  std::string Dos;       // its DOS path once worked out ("" before)
  std::size_t Bound = 0;  // its DOS path's length or an upper bound of it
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

 private:
  bool Visit(int fd, bool dots);
  bool MatchesDos(std::string_view dos) const;
  bool MatchesForm(std::string_view host) const;
  bool Check(OpenDir& d, const char* hostName, SearchRec& rec) const;
  bool Enter(int parentFd, const std::string& name, std::string_view dosName);
  bool DosPath(std::size_t level, std::string& out);

  const TreeWalk& w_;
  std::vector<WalkPattern> pats_;
  bool allAnyBase_ = true;
  std::string host_;              // host path of the directory being walked
  std::vector<Level> path_;       // the directories entered, outermost first
  std::vector<std::pair<uint64_t, uint64_t>> ids_;  // their devices and inodes
  bool unreadable_ = false;  // the top directory could not be read
};

bool Walker::MatchesDos(std::string_view dos) const {
  for (const WalkPattern& p : pats_) {
    if (host::MatchPattern(p.P, dos)) {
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
  if (fstat(d.Fd, &st) != 0 || !names::ForEachHostEntry(d.Fd, [&](std::string_view n, uint8_t t) {
        names.append(1, static_cast<char>(t)).append(n).append(1, '\0');
      })) {
    unreadable_ = path_.size() == 1;
    return false;
  }
  SearchRec rec;
  if (dots) {
    for (const char* dot : {".", ".."}) {
      if (MatchesDos(dot) && Check(d, dot, rec)) {
        return true;
      }
    }
  }
  std::vector<names::RawEntry> listing;
  std::vector<const names::Entry*> order;
  const bool exact = !allAnyBase_ || names::LoadedTable(host_) != nullptr;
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
      if (!e->Dos.empty() && MatchesDos(e->Dos) && Check(d, e->HostC(), rec)) {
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

bool Walker::Top(std::string_view dosDir) {
  std::string hostDir;
  int error = 0;
  int fd = -1;
  if (!host::ResolveDir(dosDir, hostDir, error) ||
      (fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
    SetDosError(kPathNotFound);
    return false;
  }
  SetDosError(0);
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
