// Drives and DOS paths over host paths. C: is the host root "/"; the
// environment variable AGELIST_DRIVES ("D=/mnt/usb;H=/home/ann") maps more
// letters to host directories. The current drive and directory are the
// process's working directory (getcwd) written as a DOS path: the drive whose
// host root is the longest prefix of it, then the DOS name of every further
// part from the name tables. Each other drive remembers its own current
// directory as DOS does. A DOS path is resolved part by part through the
// name tables (exact upper-case lookup, one re-read of the directory on a
// miss); "/" is accepted as a separator wherever a path is typed. A path too
// long for DOS (over 255 characters) is refused, never cut.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

constexpr size_t kMaxDosPath = 255;

struct DriveMap {
  std::string Env;                   // AGELIST_DRIVES as last parsed
  std::map<char, std::string> Root;  // letter -> host root (real path)
};

std::string RealDir(const std::string& p) {
  char buf[PATH_MAX];
  if (realpath(p.c_str(), buf) == nullptr) {
    return p;
  }
  return buf;
}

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

std::map<char, std::string>& OtherDriveDirs() {
  static std::map<char, std::string> dirs;  // letter -> "D:\SUB" for non-current drives
  return dirs;
}

std::string Upcase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c == '/') {
      c = '\\';
    }
  }
  return out;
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
      for (int pass = 0; pass < 2 && (e == nullptr || e->Dos.empty()); ++pass) {
        names::Table* t = names::TableFor(dir, pass == 1);
        e = t != nullptr ? t->FindHost(part) : nullptr;
      }
      if (e == nullptr || e->Dos.empty()) {
        return false;
      }
      if (dos.back() != '\\') {
        dos += '\\';
      }
      dos += e->Dos;
      dir = host::Join(dir, part);
    }
    if (end == std::string::npos) {
      break;
    }
    pos = end + 1;
  }
  return true;
}

struct Cwd {
  char Drive = 'C';  // the drive whose host root is the longest prefix
  std::string Dos;   // "D:\\SUB"; "" when a part has no DOS name
};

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

}  // namespace

namespace host {

std::string DriveRoot(char drive) {
  const auto& roots = Drives().Root;
  auto it = roots.find(static_cast<char>(std::toupper(static_cast<unsigned char>(drive))));
  return it == roots.end() ? std::string() : it->second;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') {
    out += '/';
  }
  out += name;
  return out;
}

bool ResolveDir(std::string_view fullDosDir, std::string& hostDir, int& error) {
  Resolved r = Resolve(fullDosDir);
  if (r.Error != 0) {
    error = r.Error;
    return false;
  }
  if (r.IsRoot) {
    hostDir = r.HostDir;
    return true;
  }
  if (r.HostName.empty()) {
    error = kPathNotFound;
    return false;
  }
  hostDir = Join(r.HostDir, r.HostName);
  return true;
}

// Looks up one DOS name in a host directory, re-reading it once on a miss.
std::string LookUp(const std::string& hostDir, const std::string& dosName) {
  for (int pass = 0; pass < 2; ++pass) {
    names::Table* t = names::TableFor(hostDir, pass == 1);
    if (t == nullptr) {
      return {};
    }
    const names::Entry* e = t->FindDos(dosName);
    if (e != nullptr && t->Present(*e)) {
      return std::string(e->Host());
    }
  }
  return {};
}

Resolved Resolve(std::string_view fullDosPath) {
  Resolved r;
  std::string path = Upcase(fullDosPath);
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') {
    r.Error = kPathNotFound;
    return r;
  }
  std::string dir = DriveRoot(path[0]);
  if (dir.empty()) {
    r.Error = kPathNotFound;
    return r;
  }
  std::vector<std::string> parts;
  for (size_t pos = 3; pos < path.size();) {
    size_t end = path.find('\\', pos);
    if (end == std::string::npos) {
      end = path.size();
    }
    std::string part = path.substr(pos, end - pos);
    while (part.size() > 1 && part.back() == '.' && part != "..") {
      part.pop_back();  // DOS reads "NAME." as "NAME"
    }
    if (!part.empty()) {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  if (parts.empty()) {
    r.HostDir = dir;
    r.IsRoot = true;
    return r;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string host = LookUp(dir, parts[i]);
    if (host.empty()) {
      r.Error = kPathNotFound;
      return r;
    }
    dir = Join(dir, host);
  }
  r.HostDir = dir;
  r.DosName = parts.back();
  if (r.DosName.find_first_of("*?") == std::string::npos) {
    r.HostName = LookUp(dir, r.DosName);
  }
  if (r.HostName.empty() && MissingError(dir) == kPathNotFound) {
    r.Error = kPathNotFound;  // the directory itself vanished since its table was read
  }
  return r;
}

int MissingError(const std::string& hostDir) {
  struct stat st;
  return stat(hostDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kFileNotFound : kPathNotFound;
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

std::string FExpand(std::string_view path) {
  std::string p = Upcase(path);
  const bool named = p.size() >= 2 && p[1] == ':';
  const bool relative = named ? p.size() == 2 || p[2] != '\\' : p.empty() || p[0] != '\\';
  // A full path with its drive needs nothing of the working directory: the
  // copies and searches of many files then ask the host for it not once per
  // name.
  const Cwd cur = named && !relative ? Cwd{} : Current();
  char drive = cur.Drive;
  if (named) {
    drive = p[0];
    p.erase(0, 2);
  }
  int error = host::DriveRoot(drive).empty() ? kInvalidDrive : 0;
  std::string start;
  if (relative) {
    start = drive == cur.Drive ? cur.Dos : GetDir(drive - 'A' + 1);
  }
  if (relative && start.empty()) {
    SetDosError(kPathNotFound);  // the current directory has no DOS form: never guess one
    return {};
  }
  std::vector<std::string> parts;
  if (relative) {
    for (size_t pos = 3; pos < start.size();) {
      size_t end = start.find('\\', pos);
      end = end == std::string::npos ? start.size() : end;
      parts.push_back(start.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  bool trailing = !p.empty() && p.back() == '\\';
  for (size_t pos = 0; pos <= p.size();) {
    size_t end = p.find('\\', pos);
    end = end == std::string::npos ? p.size() : end;
    std::string part = p.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out = std::string(1, drive) + ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    out += parts[i];
    if (i + 1 < parts.size() || trailing) {
      out += '\\';
    }
  }
  if (out.size() > kMaxDosPath) {
    SetDosError(kPathNotFound);
    return {};
  }
  SetDosError(error);
  return out;
}

void FSplit(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
  size_t cut = path.find_last_of("\\/:");
  size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
  dir.assign(path.substr(0, nameStart));
  std::string_view rest = path.substr(nameStart);
  size_t dot = rest.rfind('.');
  if (rest == "." || rest == ".." || dot == std::string_view::npos) {
    name.assign(rest);
    ext.clear();
    return;
  }
  name.assign(rest.substr(0, dot));
  ext.assign(rest.substr(dot));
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

namespace {

// "/a/./b//c/../d" as "/a/b/d": the parts of an absolute host path, with
// "." and empty parts dropped and ".." taking the part before it.
std::string Normalised(std::string_view path) {
  std::vector<std::string> parts;
  for (size_t pos = 0; pos <= path.size();) {
    size_t end = path.find('/', pos);
    end = end == std::string_view::npos ? path.size() : end;
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    pos = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) {
    out += '/' + p;
  }
  return out.empty() ? std::string("/") : out;
}

// The DOS path of an existing host directory or file (normalised).
std::string DosPathOfExisting(const std::string& path) {
  char drive = 'C';
  size_t bestLen = 0;
  for (const auto& [letter, root] : Drives().Root) {
    if (UnderRoot(path, root) && root.size() >= bestLen) {
      drive = letter;
      bestLen = root.size();
    }
  }
  std::string dos = std::string(1, drive) + ":\\";
  if (!DosPartsOf(Drives().Root.at(drive), path, dos) || dos.size() > kMaxDosPath) {
    return {};
  }
  return dos;
}

bool Exists(const std::string& path, bool dirOnly) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? !dirOnly || S_ISDIR(st.st_mode)
                                      : !dirOnly && lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string DosFormOfHostPath(std::string_view hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') {
    return {};
  }
  const std::string whole = Normalised(hostPath);
  if (Exists(whole, false)) {
    return DosPathOfExisting(whole);
  }
  const size_t cut = hostPath.find_last_of('/');
  const std::string_view last = hostPath.substr(cut + 1);
  if (cut == 0 || last.empty() || last == "." || last == ".." ||
      last.find_first_of("\\:") != std::string_view::npos) {
    return {};  // "/S", "/ON": no directory part but the root
  }
  const std::string dir = Normalised(hostPath.substr(0, cut));
  if (!Exists(dir, true)) {
    return {};
  }
  std::string dos = DosPathOfExisting(dir);
  if (dos.empty()) {
    return {};
  }
  if (dos.back() != '\\') {
    dos += '\\';
  }
  return dos + std::string(last);
}

std::string HostPath(std::string_view dosPath) {
  std::string full = FExpand(dosPath);
  if (full.empty() || DosError() != 0) {
    SetDosError(full.empty() ? kPathNotFound : kInvalidDrive);
    return {};
  }
  host::Resolved r = host::Resolve(full);
  if (r.Error != 0) {
    SetDosError(r.Error);
    return {};
  }
  if (r.IsRoot) {
    SetDosError(0);
    return r.HostDir;
  }
  if (r.HostName.empty()) {
    SetDosError(kFileNotFound);
    return {};
  }
  SetDosError(0);
  return host::Join(r.HostDir, r.HostName);
}

}  // namespace dos

namespace dos {

HostNames::HostNames(std::string_view dosDir) {
  std::string full = FExpand(dosDir);
  std::string hostDir;
  int error = 0;
  if (DosError() == 0 && !full.empty() && host::ResolveDir(full, hostDir, error)) {
    table_ = names::LoadedTable(hostDir);
  }
  SetDosError(0);
}

std::string_view HostNames::Of(std::string_view dosName) const {
  const auto* t = static_cast<const names::Table*>(table_);
  if (t == nullptr) {
    return {};
  }
  const names::Entry* e = t->FindDos(dosName);
  return e != nullptr && t->Present(*e) ? e->Host() : std::string_view{};
}

}  // namespace dos
