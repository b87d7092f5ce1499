// The trash: instead of erasing it, a file can be moved to the desktop's
// trash as the freedesktop.org trash specification lays it out, so that the
// desktop's file manager, gio and trash-cli can bring it back. A file on the
// file system of the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) goes there; a file on any other file system goes to
// the trash at the top of that file system: $topdir/.Trash/$uid when the
// administrator made $topdir/.Trash (a real directory with the sticky bit),
// otherwise $topdir/.Trash-$uid. Each trash holds files/ with the trashed
// files and info/ with one NAME.trashinfo per file (its original path,
// percent-encoded, and the deletion time).
//
// The info file is made first, exclusively (it reserves NAME; a taken NAME
// gets ".2", ".3", ... before its extension), then the file is renamed into
// files/ without ever replacing anything, right after the same check as the
// erase makes: the name must still name the listed file. The trash's own
// directories are opened without following links and must belong to the
// user. Whatever fails, the file stays where it is and no info file is left
// behind: a file that cannot be trashed is never erased instead.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

constexpr std::size_t kMaxHostName = NAME_MAX;
constexpr const char* kInfoSuffix = ".trashinfo";

// A descriptor closed with the object.
struct Fd {
  int N = -1;
  Fd() = default;
  explicit Fd(int n) : N(n) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& o) noexcept {
    std::swap(N, o.N);
    return *this;
  }
  ~Fd() {
    if (N >= 0) {
      close(N);
    }
  }
};

// A trash ready to take a file: its files/ and info/ directories, and the
// top directory that Path= is relative to ("" for the home trash, whose
// Path= is absolute).
struct Trash {
  Fd Files, Info;
  std::string TopDir;
};

// Opens (making it first when asked) the directory `name` of `parent` as a
// part of a trash: never through a link, and only when it belongs to the user.
int OpenOwnDir(int parent, const char* name, bool make) {
  if (make && mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    return -1;
  }
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Opens files/ and info/ below the open trash directory.
bool OpenParts(int trashFd, Trash& t) {
  t.Files = Fd(OpenOwnDir(trashFd, "files", true));
  t.Info = Fd(OpenOwnDir(trashFd, "info", true));
  return t.Files.N >= 0 && t.Info.N >= 0;
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return home;
  }
  const passwd* pw = getpwuid(geteuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

// $XDG_DATA_HOME, or ~/.local/share; "" when neither can be told.
std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    return xdg;
  }
  const std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/.local/share";
}

// The device of the nearest existing directory on the way to `path`.
bool DeviceOf(std::string path, dev_t& dev) {
  struct stat st;
  while (!path.empty()) {
    if (stat(path.c_str(), &st) == 0) {
      dev = st.st_dev;
      return true;
    }
    const std::size_t cut = path.find_last_of('/');
    path = cut == 0 ? std::string("/") : path.substr(0, cut == std::string::npos ? 0 : cut);
  }
  return false;
}

// mkdir -p for the data home itself (the user's own directories; links the
// user put there are the user's choice and followed).
bool MakeDirs(const std::string& path) {
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
    if (pos == std::string::npos) {
      return true;
    }
  }
}

bool OpenHomeTrash(const std::string& dataHome, Trash& t) {
  if (!MakeDirs(dataHome)) {
    return false;
  }
  Fd home(open(dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (home.N < 0) {
    return false;
  }
  Fd trash(OpenOwnDir(home.N, "Trash", true));
  return trash.N >= 0 && OpenParts(trash.N, t);
}

// The mount point of the file system that holds the directory `dir` (a real
// path): the last directory on the way up that is still on its device.
std::string TopDirOf(const std::string& dir, dev_t dev) {
  std::string top = dir;
  while (top != "/") {
    const std::size_t cut = top.find_last_of('/');
    const std::string up = cut == 0 ? std::string("/") : top.substr(0, cut);
    struct stat st;
    if (stat(up.c_str(), &st) != 0 || st.st_dev != dev) {
      break;
    }
    top = up;
  }
  return top;
}

bool OpenTopDirTrash(const std::string& topDir, Trash& t) {
  Fd top(open(topDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.N < 0) {
    return false;
  }
  t.TopDir = topDir;
  const std::string uid = std::to_string(geteuid());
  // The administrator's shared .Trash: a real directory with the sticky bit.
  struct stat st;
  if (fstatat(top.N, ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
      (st.st_mode & S_ISVTX) != 0) {
    Fd shared(openat(top.N, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Fd own(shared.N >= 0 ? OpenOwnDir(shared.N, uid.c_str(), true) : -1);
    if (own.N >= 0 && OpenParts(own.N, t)) {
      return true;
    }
  }
  Fd own(OpenOwnDir(top.N, (".Trash-" + uid).c_str(), true));
  return own.N >= 0 && OpenParts(own.N, t);
}

// The trash for a file on device `dev` in the real directory `dir`.
bool OpenTrashFor(const std::string& dir, dev_t dev, Trash& t) {
  const std::string dataHome = DataHome();
  dev_t homeDev = 0;
  if (!dataHome.empty() && DeviceOf(dataHome, homeDev) && homeDev == dev) {
    return OpenHomeTrash(dataHome, t);
  }
  return OpenTopDirTrash(TopDirOf(dir, dev), t);
}

// A path as a URL path: bytes other than unreserved characters and "/" as %XX.
std::string PercentEncoded(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       std::string_view("/-_.~!*'()").find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// The n-th name tried for `name` in the trash: the name itself, then ".n"
// before its extension; cut to leave room for ".trashinfo".
std::string Candidate(const std::string& name, int n) {
  const std::size_t dot = name.find_last_of('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  std::string base = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string();
  const std::string number = n > 1 ? "." + std::to_string(n) : std::string();
  const std::size_t room = kMaxHostName - std::string_view(kInfoSuffix).size();
  const std::size_t tail = number.size() + ext.size();
  if (base.size() + tail > room) {
    base.resize(tail < room ? room - tail : 1);
  }
  return base + number + (tail < room ? ext : std::string());
}

std::string InfoText(const std::string& path) {
  char when[32] = {};
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + PercentEncoded(path) + "\nDeletionDate=" + when + "\n";
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reserves a free name in the trash by making its info file exclusively
// and writing it; the name, or "" with errno set.
std::string ReserveName(const Trash& t, const std::string& hostName, const std::string& path) {
  const std::string text = InfoText(path);
  for (int n = 1; n < 10000; ++n) {
    const std::string name = Candidate(hostName, n);
    struct stat st;
    if (fstatat(t.Files.N, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      continue;  // a file in files/ without its info: never replaced
    }
    const std::string info = name + kInfoSuffix;
    const int fd =
        openat(t.Info.N, info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      continue;
    }
    if (fd < 0) {
      return {};
    }
    const bool written = WriteAll(fd, text);
    const int err = errno;
    if (close(fd) != 0 || !written) {
      unlinkat(t.Info.N, info.c_str(), 0);
      errno = written ? EIO : err;
      return {};
    }
    return name;
  }
  errno = EEXIST;
  return {};
}

// The real path of the directory r.HostDir, for Path= and the top directory.
std::string RealDir(const std::string& dir) {
  char buf[PATH_MAX];
  return realpath(dir.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

// The checked move of entry r.HostName of dirFd into a trash.
void TrashAt(int dirFd, const host::Resolved& r, const FileId& want) {
  const char* name = r.HostName.c_str();
  struct stat st;
  if (!host::CheckRemovable(dirFd, r, &want, st)) {
    return;  // refused as the erase refuses it
  }
  const std::string dir = RealDir(r.HostDir);
  Trash t;
  if (dir.empty() || !OpenTrashFor(dir, st.st_dev, t)) {
    SetDosError(kAccessDenied);  // no trash can take it: the file stays
    return;
  }
  std::string path = host::Join(dir, r.HostName);
  if (!t.TopDir.empty()) {
    path = t.TopDir == "/" ? path.substr(1) : path.substr(t.TopDir.size() + 1);
  }
  const std::string inTrash = ReserveName(t, r.HostName, path);
  if (inTrash.empty()) {
    host::FailErrno(errno, true);
    return;
  }
  const std::string info = inTrash + kInfoSuffix;
  const int err = host::StillListed(dirFd, name, want)
                      ? host::MoveNoReplace(dirFd, name, t.Files.N, inTrash.c_str())
                      : -1;
  if (err != 0) {
    const int pending = err > 0 ? host::ErrnoToDos(err == EXDEV ? EACCES : err) : DosError();
    unlinkat(t.Info.N, info.c_str(), 0);
    SetDosError(pending);
    return;
  }
  if (names::Table* table = names::TableFor(r.HostDir, false)) {
    table->Remove(r.HostName);
  }
  SetDosError(0);
}

}  // namespace

void TrashListed(File& f) {
  host::Resolved r;
  FileId want;
  if (!host::ResolveExisting(f.Name, r, &want)) {
    return;
  }
  const int dirFd = host::OpenDirFd(r.HostDir);
  if (dirFd < 0) {
    return;
  }
  TrashAt(dirFd, r, want);
  close(dirFd);
}

}  // namespace dos
