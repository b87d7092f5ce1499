// What the path files share: the drive map read from AGELIST_DRIVES, the
// current drive and directory as the working directory's DOS form, and the
// walk from a host path down to the DOS names of its parts.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace dos::paths {

// DOS paths are at most this long; a longer one is refused, never cut.
constexpr size_t kMaxDosPath = 255;

struct DriveMap {
  std::string Env;                   // AGELIST_DRIVES as last parsed
  std::map<char, std::string> Root;  // letter -> host root (real path)
};

// The drive map, parsed again whenever AGELIST_DRIVES has changed.
const DriveMap& Drives();

// Whether a host path lies at or below a drive's host root.
bool UnderRoot(const std::string& path, const std::string& root);

// DOS name of each host part below `root`; false when one has no DOS name.
bool DosPartsOf(const std::string& root, const std::string& path, std::string& dos);

struct Cwd {
  char Drive = 'C';  // the drive whose host root is the longest prefix
  std::string Dos;   // "D:\\SUB"; "" when a part has no DOS name
};

// The drive whose host root is the longest prefix of the host path (C:,
// the root, holds every path).
char DriveHolding(const std::string& path);

// The current drive and DOS directory from the working directory (cached
// while the working directory and the drive map stay the same).
Cwd Current();

}  // namespace dos::paths
