// Drives and the current directory. C: is the host root "/"; the environment
// variable AGELIST_DRIVES ("D=/mnt/usb;H=/home/ann") maps more letters to
// host directories (realpath). The current drive and directory are the
// process's working directory (getcwd, or /proc/self/cwd once it has been
// removed) written as a DOS path: the drive whose host root is the longest
// prefix of it, then the DOS name of every further part from the name tables.
// Each other drive remembers its own current directory as DOS does; changing
// directory is chdir, and the free space of a drive is statvfs.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include "DosHost.hpp"
#include "Drives.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

std::string RealDir(const std::string& p) {
  char buf[PATH_MAX];
  if (realpath(p.c_str(), buf) == nullptr) {
    return p;
  }
  return buf;
}

std::map<char, std::string>& OtherDriveDirs() {
  static std::map<char, std::string> dirs;  // letter -> "D:\SUB" for non-current drives
  return dirs;
}

}  // namespace

namespace paths {

const DriveMap& Drives() {
  static DriveMap map;
  static bool parsed = false;
  const char* env = std::getenv("AGELIST_DRIVES");
  std::string value = env != nullptr ? env : "";
  if (parsed && value == map.Env) {
    return map;
  }
  parsed = true;
  map.Env = value;
  map.Root.clear();
  map.Root['C'] = "/";
  size_t pos = 0;
  while (pos <= value.size()) {
    size_t end = value.find(';', pos);
    std::string item = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    char letter =
        static_cast<char>(std::toupper(static_cast<unsigned char>(item.empty() ? 0 : item[0])));
    if (item.size() >= 3 && item[1] == '=' && item[2] == '/' && letter >= 'A' && letter <= 'Z' &&
        letter != 'C') {  // C: is always the host root
      std::string root = RealDir(item.substr(2));
      while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
      }
      map.Root[letter] = root;
    }
    if (end == std::string::npos) {
      break;
    }
    pos = end + 1;
  }
  return map;
}

bool UnderRoot(const std::string& path, const std::string& root) {
  if (root == "/") {
    return true;
  }
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// DOS name of each host part below `root`; false when one has no DOS name.
bool DosPartsOf(const std::string& root, const std::string& path, std::string& dos) {
  std::string dir = root;
  size_t pos = root == "/" ? 1 : root.size() + 1;
  while (pos < path.size() + 1 && pos <= path.size()) {
    size_t end = path.find('/', pos);
    std::string part = path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!part.empty()) {
      const names::Entry* e = nullptr;
      for (int pass = 0; pass < 2 && (e == nullptr || !e->Named()); ++pass) {
        names::Table* t = names::TableFor(dir, pass == 1);
        e = t != nullptr ? t->FindHost(part) : nullptr;
      }
      if (e == nullptr || !e->Named()) {
        return false;
      }
      if (dos.back() != '\\') {
        dos += '\\';
      }
      dos += e->Dos().View();
      dir = host::Join(dir, part);
    }
    if (end == std::string::npos) {
      break;
    }
    pos = end + 1;
  }
  return true;
}

// The drive whose host root is the longest prefix of the host path (C:,
// the root, holds every path).
char DriveHolding(const std::string& path) {
  char drive = 'C';
  size_t bestLen = 0;
  for (const auto& [letter, root] : Drives().Root) {
    if (UnderRoot(path, root) && root.size() >= bestLen) {
      drive = letter;
      bestLen = root.size();
    }
  }
  return drive;
}

// The current drive and DOS directory from the working directory.
Cwd Current() {
  static std::string lastKey;  // working directory and drives ...
  static Cwd last;             // ... and their DOS form
  char buf[PATH_MAX];
  Cwd cur;
  if (getcwd(buf, sizeof buf) == nullptr) {
    // Removed (or too deep for getcwd): nothing relative resolves, but the
    // drive stays the one that held it, so "D:" is not taken for D:'s root.
    const ssize_t n = readlink("/proc/self/cwd", buf, sizeof buf - 1);
    std::string was(buf, n > 0 ? static_cast<size_t>(n) : 0);
    const std::string_view kDeleted = " (deleted)";
    if (was.size() > kDeleted.size() &&
        was.compare(was.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      was.resize(was.size() - kDeleted.size());
    }
    cur.Drive = DriveHolding(was);
    return cur;
  }
  std::string cwd = buf;
  std::string key = cwd + '\n' + Drives().Env;
  if (key == lastKey) {
    return last;
  }
  cur.Drive = DriveHolding(cwd);
  std::string dos = std::string(1, cur.Drive) + ":\\";
  if (DosPartsOf(Drives().Root.at(cur.Drive), cwd, dos)) {
    cur.Dos = dos;
    lastKey = key;
    last = cur;
  }
  return cur;
}

}  // namespace paths

using paths::Current;
using paths::Cwd;
using paths::Drives;

namespace host {

std::string DriveRoot(char drive) {
  const auto& roots = Drives().Root;
  auto it = roots.find(static_cast<char>(std::toupper(static_cast<unsigned char>(drive))));
  return it == roots.end() ? std::string() : it->second;
}

}  // namespace host

std::string GetDir(int drive) {
  Cwd cur = Current();
  if (drive == 0 || drive == cur.Drive - 'A' + 1) {
    SetDosError(cur.Dos.empty() ? kPathNotFound : 0);
    return cur.Dos;
  }
  char letter = static_cast<char>('A' + drive - 1);
  if (drive < 1 || drive > 26 || host::DriveRoot(letter).empty()) {
    SetDosError(kInvalidDrive);
    return std::string(1, letter) + ":\\";
  }
  SetDosError(0);
  auto it = OtherDriveDirs().find(letter);
  return it != OtherDriveDirs().end() ? it->second : std::string(1, letter) + ":\\";
}

void ChDir(std::string_view path) {
  std::string full = FExpand(path);
  if (full.empty() || DosError() != 0) {
    SetDosError(kPathNotFound);
    return;
  }
  std::string hostDir;
  int error = 0;
  if (!host::ResolveDir(full, hostDir, error)) {
    SetDosError(kPathNotFound);
    return;
  }
  if (chdir(hostDir.c_str()) != 0) {
    SetDosError(errno == EACCES ? kAccessDenied : kPathNotFound);
    return;
  }
  while (full.size() > 3 && full.back() == '\\') {
    full.pop_back();
  }
  OtherDriveDirs()[full[0]] = full;
  SetDosError(0);
}

int64_t DiskFree(int drive) {
  std::string hostDir = ".";
  if (drive != 0 && drive != Current().Drive - 'A' + 1) {
    char letter = static_cast<char>('A' + drive - 1);
    if (drive < 1 || drive > 26 || host::DriveRoot(letter).empty()) {
      return -1;
    }
    int error = 0;
    if (!host::ResolveDir(GetDir(drive), hostDir, error)) {
      hostDir = host::DriveRoot(letter);
    }
  }
  struct statvfs vfs;
  if (statvfs(hostDir.c_str(), &vfs) != 0) {
    return -1;
  }
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t DiskFreeFor(std::string_view name) {
  const std::size_t cut = name.find_last_of('\\');
  if (cut == std::string_view::npos) {
    return -1;
  }
  const std::string hostDir = HostPath(name.substr(0, cut + 1));
  struct statvfs vfs;
  if (hostDir.empty() || statvfs(hostDir.c_str(), &vfs) != 0) {
    (void)DosError();
    return -1;
  }
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string HostWorkingDir() {
  std::vector<char> buf(PATH_MAX);
  if (getcwd(buf.data(), buf.size()) != nullptr) {
    return buf.data();
  }
  // Deleted, or longer than PATH_MAX: the kernel still names it here.
  const ssize_t n = readlink("/proc/self/cwd", buf.data(), buf.size() - 1);
  if (n > 0) {
    return std::string(buf.data(), static_cast<size_t>(n));
  }
  const char* pwd = std::getenv("PWD");
  return pwd != nullptr ? pwd : ".";
}

}  // namespace dos
