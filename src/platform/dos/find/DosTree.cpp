// The host side of one directory of a tree walk (the /V check): an open
// directory descriptor, the search record of one entry stat'ed relative to
// it, and the subdirectory test that takes the entry type where the file
// system gives it and never takes a symbolic link for a subdirectory, so a
// walk cannot follow a link into itself.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "DosHost.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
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

}  // namespace dos
