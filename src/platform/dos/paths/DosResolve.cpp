// DOS paths over host paths. FExpand makes a full DOS path of a typed one
// (the current directory of its drive, "." and ".." taken away, "/" read as
// "\\", upper case); Resolve then walks it part by part through the name
// tables (exact upper-case lookup, one re-read of the directory on a miss) to
// the host directory and the host name of the last part. A path too long for
// DOS (over 255 characters) is refused, never cut; a directory that vanished
// since its table was read is told apart by stat.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "DosHost.hpp"
#include "DosMissing.hpp"
#include "Drives.hpp"
#include "Names.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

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

}  // namespace

using paths::Current;
using paths::Cwd;
using paths::kMaxDosPath;

namespace host {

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
