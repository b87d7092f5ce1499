// Reading a host directory's names with getdents64 on its descriptor, no
// stat and no buffer of the C library's in between.
#include <sys/syscall.h>
#include <unistd.h>

#include "HostDir.hpp"

namespace dos::names {

long GetDents(int fd, char* buf, std::size_t size) {
  return syscall(SYS_getdents64, fd, buf, size);
}

bool ReadHostDirFd(int fd, std::vector<RawEntry>& out) {
  return ForEachHostEntry(fd, [&](std::string_view name, uint8_t type) {
    out.push_back(RawEntry{std::string(name), type});
  });
}
}  // namespace dos::names
