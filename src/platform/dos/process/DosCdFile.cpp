// Leaving a directory for the parent shell. A process cannot change its
// parent's directory, so when AGELIST_CD_FILE names a file the program puts
// the host path of the directory into it as plain bytes, with no newline and
// nothing else, for a shell function to read. A regular file (or a name not
// there yet, or a link, which is replaced and never followed) is replaced
// atomically: the path goes into a temporary file with a short name of its
// own, created exclusively in the same directory, which is then renamed over
// the target, so a reader never sees half a path. A FIFO or a character
// device (or a link to one) is written in place, opened without creating or
// truncating anything and without blocking: a FIFO nobody reads is an error,
// not a hang. Anything else (a directory, a block device, a socket) is
// refused. Every failure comes back as one line for standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

std::string Failure(const std::string& target, const std::string& why) {
  return "AgeList: cannot write the directory to " + target + ": " + why;
}

// Writes all of data; false with the error in err.
bool WriteAll(int fd, const std::string& data, int& err) {
  size_t put = 0;
  while (put < data.size()) {
    const ssize_t n = write(fd, data.data() + put, data.size() - put);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      return false;
    }
    put += static_cast<size_t>(n);
  }
  return true;
}

std::string WriteInPlace(const std::string& target, const std::string& path, bool fifo) {
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return Failure(target, fifo && errno == ENXIO ? "nobody reads the FIFO" : strerror(errno));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    close(fd);
    return Failure(target, "it changed into something else");
  }
  int err = 0;
  const bool ok = WriteAll(fd, path, err);
  close(fd);
  if (!ok) {
    return Failure(target, err == EAGAIN ? "the FIFO is full" : strerror(err));
  }
  return {};
}

std::string Replace(const std::string& target, const std::string& path) {
  const size_t cut = target.rfind('/');
  const std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : target.substr(0, cut));
  const std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
  if (base.empty() || base == "." || base == "..") {
    return Failure(target, "it names a directory");
  }
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    return Failure(target, strerror(errno));
  }
  // A short name of our own beside the target, whatever the target's length.
  char temp[48] = {};
  int fd = -1;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  for (unsigned i = 0; i < 64 && fd < 0; ++i) {
    std::snprintf(temp, sizeof temp, ".agelist-cd.%d.%lx.%u", static_cast<int>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec), i);
    fd = host::CreateExclusive(dirFd, temp, 0600);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    const int err = errno;
    close(dirFd);
    return Failure(target, strerror(err));
  }
  const std::string tempPath = host::Join(dir, temp);
  const bool registered = host::RegisterTempFd(fd, tempPath.c_str());
  int err = 0;
  bool ok = WriteAll(fd, path, err);
  if (ok && renameat(dirFd, temp, dirFd, base.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlinkat(dirFd, temp, 0);
  }
  if (registered) {
    host::ForgetTempFd(fd);
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  close(dirFd);
  return ok ? std::string() : Failure(target, strerror(err));
}

}  // namespace

std::string WriteCdFile(std::string_view dosDir) {
  const std::string target = GetEnv("AGELIST_CD_FILE");
  if (target.empty()) {
    return {};
  }
  const std::string path = HostPath(dosDir);
  if (path.empty()) {
    return Failure(target, "the directory " + std::string(dosDir) + " cannot be found");
  }
  SetDosError(0);
  struct stat lst;
  if (lstat(target.c_str(), &lst) != 0) {
    return errno == ENOENT ? Replace(target, path) : Failure(target, strerror(errno));
  }
  struct stat st = lst;
  if (S_ISLNK(lst.st_mode) && stat(target.c_str(), &st) != 0) {
    return Replace(target, path);  // a dangling link: replaced, never followed
  }
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    return WriteInPlace(target, path, S_ISFIFO(st.st_mode));
  }
  if (S_ISREG(st.st_mode)) {
    return Replace(target, path);
  }
  return Failure(target, S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
}

}  // namespace dos
