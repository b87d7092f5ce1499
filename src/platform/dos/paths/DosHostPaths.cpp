// The DOS form of a host path, for the paths given on the command line: the
// path is normalised by its text ("." and ".." taken away, never following a
// link), the drive is the one whose host root is its longest prefix, and
// each part below that root gets its DOS name from the name tables. A name
// that does not exist yet keeps its own spelling after its directory's DOS
// path; a part that has no DOS name, or a path over 255 characters, has no
// DOS form.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Drives.hpp"
#include "platform/Dos.hpp"

namespace dos {

using paths::DosPartsOf;
using paths::DriveHolding;
using paths::Drives;
using paths::kMaxDosPath;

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
  const char drive = DriveHolding(path);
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

}  // namespace dos
