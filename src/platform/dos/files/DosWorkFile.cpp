// The named form of the program's own temporary files (the swap file): DOS
// function 5Bh, "create new file", which fails when the name exists. The
// file is made exclusively and never through a link in the directory of its
// DOS name, readable by the user alone and closed in a child program; it is
// entered in the directory's table at once and registered with the
// temporary files that every way out removes (DosTemp.cpp), so Close, Halt
// and every ending signal remove it while its name still names it. Where the
// current directory cannot take such a file, the spare directories are the
// ones Linux programs use for their own short-lived files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {

void RewriteNamedTemp(File& f, uint32_t recSize) {
  f.Handle = -1;
  host::Resolved r;
  const int dirFd = host::OpenTempDir(f, recSize, r);
  if (dirFd < 0) {
    return;
  }
  // A name the table still holds for a file since removed (an earlier work
  // file of the same name) is free again, under the same host name.
  struct stat st;
  std::string hostName = r.HostName;
  const bool gone = !hostName.empty() &&
                    fstatat(dirFd, hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                    errno == ENOENT;
  if ((!hostName.empty() && !gone) ||
      (hostName.empty() && !host::NewHostName(r, host::Spelling(f.Name), hostName))) {
    close(dirFd);
    SetDosError(kAccessDenied);  // the name is taken
    return;
  }
  f.Handle = host::CreateExclusive(dirFd, hostName.c_str(), 0600);
  const int err = errno;
  if (f.Handle < 0) {
    close(dirFd);
    host::FailErrno(err == EEXIST || err == ELOOP ? EACCES : err, true);
    return;
  }
  if (!RegisterTemp(f)) {
    unlinkat(dirFd, hostName.c_str(), 0);  // a file nobody would remove is not made at all
    close(dirFd);
    close(f.Handle);
    f.Handle = -1;
    SetDosError(kTooManyOpen);
    return;
  }
  close(dirFd);
  f.IsTemp = true;
  host::Enter(r.HostDir, hostName, r.DosName);
  SetDosError(0);
}

std::vector<std::string> SpareTempDirs() {
  std::vector<std::string> dirs;
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", ""}) {
    const char* value = *name != 0 ? std::getenv(name) : "/tmp";
    if (value == nullptr || value[0] != '/') {
      continue;
    }
    struct stat st;
    if (stat(value, &st) != 0 || !S_ISDIR(st.st_mode)) {
      continue;
    }
    const std::pair<uint64_t, uint64_t> id{st.st_dev, st.st_ino};
    bool again = false;
    for (const auto& s : seen) {
      again = again || s == id;
    }
    const std::string dos = DosFormOfHostPath(value);
    if (again || dos.empty()) {
      continue;
    }
    seen.push_back(id);
    dirs.push_back(dos);
  }
  return dirs;
}

}  // namespace dos
