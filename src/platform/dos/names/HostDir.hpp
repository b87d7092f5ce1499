// Reading a host directory's names: getdents64 straight on its descriptor,
// names and entry types, no stat. Internal to src/platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dos::names {

// getdents64: raw directory records into buf; bytes read, 0 at the end, -1 on error.
long GetDents(int fd, char* buf, std::size_t size);
// One directory entry as the host lists it.
struct RawEntry {
  std::string Name;
  uint8_t Type = 0;  // d_type (DT_UNKNOWN when the file system does not say)
};
// Reads the names of an open host directory (getdents, no stat), without
// "." and "..". Returns false with errno set when it cannot be read.
bool ReadHostDirFd(int fd, std::vector<RawEntry>& out);
// Calls each(name, d_type) for every entry of an open directory but "." and
// "..", in the host's order; false with errno set on a read error.
template <class Each>
bool ForEachHostEntry(int fd, Each&& each);
// Calls each(name, d_type) for the records of one getdents64 buffer of n
// bytes, "." and ".." left out.
template <class Each>
void ForEachRecord(const char* buf, long n, Each&& each);

template <class Each>
void ForEachRecord(const char* buf, long n, Each&& each) {
  for (long pos = 0; pos < n;) {
    // linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
    uint16_t reclen;
    std::memcpy(&reclen, buf + pos + 16, sizeof reclen);
    uint8_t type = static_cast<uint8_t>(buf[pos + 18]);
    const char* name = buf + pos + 19;
    pos += reclen;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
      continue;
    }
    each(std::string_view(name), type);
  }
}

template <class Each>
bool ForEachHostEntry(int fd, Each&& each) {
  // On the stack of the thread reading: a buffer in static thread storage
  // would be made, and zeroed, for every thread the process starts.
  alignas(8) char buf[1 << 16];
  for (;;) {
    long n = GetDents(fd, buf, sizeof buf);
    if (n <= 0) {
      return n == 0;
    }
    ForEachRecord(buf, n, each);
  }
}

}  // namespace dos::names
