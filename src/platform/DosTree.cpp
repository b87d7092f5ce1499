// The subdirectories of a directory for a tree walk (the /V check). One read
// of the directory's names (getdents) merged into its name table; the entry
// type decides "directory" without a stat where the file system gives it,
// and a symbolic link is never taken for a directory, so a walk cannot
// follow a link into itself. The directory's device and inode let the
// walker refuse a directory already on its path (a bind mount loop).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Dos.hpp"
#include "platform/DosHost.hpp"
#include "platform/Names.hpp"

namespace dos {

void ListSubdirs(std::string_view dosDir, std::vector<std::string>& names, uint64_t& dev,
                 uint64_t& ino) {
  names.clear();
  dev = 0;
  ino = 0;
  std::string hostDir;
  int error = 0;
  if (!host::ResolveDir(dosDir, hostDir, error)) {
    SetDosError(error != 0 ? error : kPathNotFound);
    return;
  }
  const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  std::vector<names::RawEntry> listing;
  if (fd < 0 || fstat(fd, &st) != 0 || !names::ReadHostDirFd(fd, listing)) {
    if (fd >= 0) {
      close(fd);
    }
    SetDosError(kPathNotFound);
    return;
  }
  dev = static_cast<uint64_t>(st.st_dev);
  ino = static_cast<uint64_t>(st.st_ino);
  std::vector<const names::Entry*> order;
  names::TableMerged(hostDir, listing, &order);
  for (std::size_t i = 0; i < order.size() && i < listing.size(); ++i) {
    uint8_t type = listing[i].Type;
    if (type == DT_UNKNOWN) {
      struct stat est;
      type = fstatat(fd, listing[i].Name.c_str(), &est, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(est.st_mode)
                 ? DT_DIR
                 : DT_REG;
    }
    if (type == DT_DIR && !order[i]->Dos.empty()) {
      names.push_back(order[i]->Dos);
    }
  }
  close(fd);
  SetDosError(0);
}

}  // namespace dos
