// What the record file services share between opening a file and closing
// it: the files the program writes, whose identity the close keeps.
#pragma once

#include <string>
#include <unordered_map>

namespace dos::files {

// Files the program writes: fd -> (host directory, host name), so that the
// close keeps the identity of what was written as the listed one.
struct Written {
  std::string HostDir, HostName;
};
// The files being written, by descriptor (made at the first use, never freed).
std::unordered_map<int, Written>& WrittenFiles();

}  // namespace dos::files
