// What the record file services share between opening a file and closing
// it: the files the program writes, whose identity the close keeps.
#pragma once

#include <sys/stat.h>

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

// The file last opened for reading by a Reset, while it stays open: its
// host name and its stat as opened, so that a copy made of it right after
// looks at neither again. Fd is -1 once that file is closed or another
// file is opened.
struct Opened {
  int Fd = -1;
  std::string HostName;
  struct stat St = {};
};
Opened& LastOpened();

}  // namespace dos::files
