// A slow file system for the benchmarks: a FUSE passthrough over a host
// folder that sleeps a set time in every getattr (which also serves the
// kernel's lookups) and readdir call, as network storage pays a round trip
// for each. The kernel keeps nothing (entry, attribute and negative
// timeouts all zero), so every program looking at the mount pays every
// stat; the file system answers on up to 64 threads, and lookups in one
// directory reach it at once as they reach a network file system (see
// WriteReply), so requests made in parallel are served in parallel. It runs
// in a child process of its own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef AGELIST_HAVE_FUSE3
#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <linux/fuse.h>
#include <sys/uio.h>

#include <atomic>
#endif

namespace slowfs {

// True when FUSE can be used here (the library built in and /dev/fuse
// present); otherwise *why says why not.
bool Available(std::string* why);

// Mounts a host folder slowed down; Stop (or the end of the object)
// unmounts it.
class Mount {
 public:
  // Mounts `backing` at `at` (an empty folder), sleeping delayUs in every
  // call; false when the mount did not come up within a few seconds.
  bool Start(const std::string& backing, const std::string& at, long delayUs);
  // Unmounts and waits for the file system's process.
  void Stop();
  ~Mount() { Stop(); }

 private:
  std::string at_;
  pid_t pid_ = -1;
};

#ifdef AGELIST_HAVE_FUSE3
namespace detail {

inline int rootFd = -1;  // the backing folder, open in the file system's process
inline long delayUs = 1000;
// The kernel's INIT request as ReadRequest saw it, and what Init asked for.
inline std::atomic<uint64_t> initUnique{0};
inline std::atomic<bool> parallelOffered{false};
inline std::atomic<bool> parallelWanted{false};

inline void Pause() {
  std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
}

// A FUSE path ("/a/b") relative to the backing folder ("a/b", "." for "/").
inline const char* Rel(const char* path) {
  while (*path == '/') {
    ++path;
  }
  return *path == 0 ? "." : path;
}

inline int Err(int r) {
  return r < 0 ? -errno : r;
}

inline void* Init(fuse_conn_info* conn, fuse_config* cfg) {
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->use_ino = 1;  // the backing inode numbers, as a network file system gives its own
  conn->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS);  // no attributes with the names
  if ((conn->capable & FUSE_CAP_PARALLEL_DIROPS) != 0) {
    conn->want |= FUSE_CAP_PARALLEL_DIROPS;  // lookups in one directory at once, as NFS makes them
  }
  parallelWanted = (conn->want & FUSE_CAP_PARALLEL_DIROPS) != 0;
  return nullptr;
}

inline int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  Pause();
  if (fi != nullptr) {
    return Err(fstat(static_cast<int>(fi->fh), st));
  }
  return Err(fstatat(rootFd, Rel(path), st, AT_SYMLINK_NOFOLLOW));
}

inline int Access(const char* path, int mask) {
  return Err(faccessat(rootFd, Rel(path), mask, AT_SYMLINK_NOFOLLOW));
}

inline int ReadLink(const char* path, char* buf, size_t size) {
  const ssize_t n = readlinkat(rootFd, Rel(path), buf, size - 1);
  if (n < 0) {
    return -errno;
  }
  buf[n] = 0;
  return 0;
}

inline int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                   fuse_readdir_flags) {
  Pause();
  const int fd = openat(rootFd, Rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return -errno;
  }
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return -errno;
  }
  while (dirent* e = readdir(d)) {
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
    if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
      break;
    }
  }
  closedir(d);
  return 0;
}

inline int MkDir(const char* path, mode_t mode) {
  return Err(mkdirat(rootFd, Rel(path), mode));
}
inline int Unlink(const char* path) {
  return Err(unlinkat(rootFd, Rel(path), 0));
}
inline int RmDir(const char* path) {
  return Err(unlinkat(rootFd, Rel(path), AT_REMOVEDIR));
}
inline int Rename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) {
    return -EINVAL;
  }
  return Err(renameat(rootFd, Rel(from), rootFd, Rel(to)));
}
inline int ChMod(const char* path, mode_t mode, fuse_file_info*) {
  return Err(fchmodat(rootFd, Rel(path), mode, 0));
}
inline int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi != nullptr) {
    return Err(ftruncate(static_cast<int>(fi->fh), size));
  }
  const int fd = openat(rootFd, Rel(path), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return -errno;
  }
  const int r = Err(ftruncate(fd, size));
  close(fd);
  return r;
}
inline int UTimens(const char* path, const timespec tv[2], fuse_file_info*) {
  return Err(utimensat(rootFd, Rel(path), tv, AT_SYMLINK_NOFOLLOW));
}
inline int Open(const char* path, fuse_file_info* fi) {
  const int fd = openat(rootFd, Rel(path), fi->flags | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return -errno;
  }
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}
inline int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = openat(rootFd, Rel(path), fi->flags | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    return -errno;
  }
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}
inline int Read(const char*, char* buf, size_t size, off_t at, fuse_file_info* fi) {
  return static_cast<int>(Err(static_cast<int>(pread(static_cast<int>(fi->fh), buf, size, at))));
}
inline int Write(const char*, const char* buf, size_t size, off_t at, fuse_file_info* fi) {
  return static_cast<int>(Err(static_cast<int>(pwrite(static_cast<int>(fi->fh), buf, size, at))));
}
inline int StatFs(const char*, struct statvfs* st) {
  return Err(fstatvfs(rootFd, st));
}
inline int Release(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

// The libfuse this was built with (3.14) never passes FUSE_PARALLEL_DIROPS
// on to the kernel, whatever Init asks for, and without it the kernel sends
// a directory's lookups of names it does not hold yet, and its reads, one
// at a time under a lock of its own. A network file system's client (NFS,
// SMB) has no such lock: lookups in one directory share the directory's
// lock and go out at once. So the requests are read and the replies written
// here: the kernel's INIT is noted, and the flag is set in the reply to it
// when the kernel offered it and Init asked for it (a libfuse that sets it
// itself is left as it is).
inline ssize_t ReadRequest(int fd, void* buf, size_t size, void*) {
  const ssize_t n = read(fd, buf, size);
  if (n >= static_cast<ssize_t>(sizeof(fuse_in_header) + 16)) {
    fuse_in_header h;
    std::memcpy(&h, buf, sizeof h);
    if (h.opcode == FUSE_INIT) {
      uint32_t flags = 0;  // fuse_init_in: major, minor, max_readahead, flags
      std::memcpy(&flags, static_cast<const char*>(buf) + sizeof h + 12, sizeof flags);
      parallelOffered = (flags & FUSE_PARALLEL_DIROPS) != 0;
      initUnique = h.unique;
    }
  }
  return n;
}

inline ssize_t WriteReply(int fd, iovec* iov, int count, void*) {
  fuse_out_header h{};
  if (count >= 2 && iov[0].iov_len == sizeof h && iov[1].iov_len >= 16) {
    std::memcpy(&h, iov[0].iov_base, sizeof h);
  }
  if (h.unique != 0 && h.unique == initUnique && h.error == 0 && parallelOffered &&
      parallelWanted) {
    initUnique = 0;
    uint32_t flags = 0;  // fuse_init_out: major, minor, max_readahead, flags
    char* out = static_cast<char*>(iov[1].iov_base);
    std::memcpy(&flags, out + 12, sizeof flags);
    flags |= FUSE_PARALLEL_DIROPS;
    std::memcpy(out + 12, &flags, sizeof flags);
  }
  return writev(fd, iov, count);
}

inline int Serve(const std::string& backing, const std::string& at) {
  rootFd = open(backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    return 2;
  }
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.access = Access;
  ops.readlink = ReadLink;
  ops.readdir = ReadDir;
  ops.mkdir = MkDir;
  ops.unlink = Unlink;
  ops.rmdir = RmDir;
  ops.rename = Rename;
  ops.chmod = ChMod;
  ops.truncate = Truncate;
  ops.utimens = UTimens;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.statfs = StatFs;
  ops.release = Release;
  char name[] = "slowfs";
  char* argv[] = {name, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, argv);
  fuse* f = fuse_new(&args, &ops, sizeof ops, nullptr);
  if (f == nullptr) {
    return 2;
  }
  int rc = 2;
  if (fuse_mount(f, at.c_str()) == 0) {
    fuse_session* se = fuse_get_session(f);
    const fuse_custom_io io{WriteReply, ReadRequest, nullptr, nullptr};
    fuse_loop_config* loop = fuse_loop_cfg_create();
    // Up to 64 threads: a network file system's client keeps many requests
    // in flight at once.
    fuse_loop_cfg_set_max_threads(loop, 64);
    fuse_loop_cfg_set_idle_threads(loop, 64);
    if (fuse_session_custom_io(se, &io, fuse_session_fd(se)) == 0 &&
        fuse_set_signal_handlers(se) == 0) {
      rc = fuse_loop_mt(f, loop) == 0 ? 0 : 1;
      fuse_remove_signal_handlers(se);
    }
    fuse_loop_cfg_destroy(loop);
    fuse_unmount(f);
  }
  fuse_destroy(f);
  return rc;
}

inline dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace detail

inline bool Available(std::string* why) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    *why = "no /dev/fuse";
    return false;
  }
  return true;
}

inline bool Mount::Start(const std::string& backing, const std::string& at, long delay) {
  at_ = at;
  detail::delayUs = delay;
  const dev_t outside = detail::DeviceOf(at + "/..");
  pid_ = fork();
  if (pid_ == 0) {
    _exit(detail::Serve(backing, at));
  }
  if (pid_ < 0) {
    return false;
  }
  for (int i = 0; i < 500; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const dev_t inside = detail::DeviceOf(at);
    if (inside != 0 && inside != outside) {
      return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
  }
  return false;
}

inline void Mount::Stop() {
  if (pid_ <= 0) {
    return;
  }
  // fusermount3 for an unprivileged user, umount for root; the file system's
  // process ends once it is unmounted (or on SIGTERM).
  const std::string quiet = " '" + at_ + "' >/dev/null 2>&1";
  if (std::system(("fusermount3 -u" + quiet + " || umount -l" + quiet).c_str()) != 0) {
    kill(pid_, SIGTERM);
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

#else

inline bool Available(std::string* why) {
  *why = "built without libfuse3 (apt-get install fuse3 libfuse3-dev)";
  return false;
}
inline bool Mount::Start(const std::string&, const std::string&, long) {
  return false;
}
inline void Mount::Stop() {}

#endif

}  // namespace slowfs
