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

}  // namespace

namespace host {

OpenDir::~OpenDir() {
  if (Fd >= 0) {
    close(Fd);
  }
}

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

}  // namespace host

bool ScanWalkDir(std::string_view dosDir, const std::vector<std::string>& patterns,
                 bool (*accept)(const SearchRec&), WalkDir& out) {
  out = WalkDir{};
  std::string hostDir;
  int error = 0;
  host::OpenDir d;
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
      if (Matches(patterns, dot) && host::Record(d, dot, dot, rec) && accept(rec)) {
        return true;
      }
    }
  }
  std::vector<const names::Entry*> order;
  names::TableMerged(hostDir, listing, &order);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const names::Entry* e = order[i];
    if (!e->Dos.empty() && Matches(patterns, e->Dos) && host::Record(d, e->HostC(), e->Dos, rec) &&
        accept(rec)) {
      return true;
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!order[i]->Dos.empty() && host::IsRealDir(d, listing[i].Name.c_str(), listing[i].Type)) {
      out.Subdirs.push_back(order[i]->Dos.Str());
    }
  }
  return false;
}

}  // namespace dos
