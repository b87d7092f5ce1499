// The list for scripts: each entry's DOS name is turned back into the host
// path of the file the list screen would show, through the same name tables
// the scan used, so an alias (BACKUP~1.GZ) is written as the Linux name it
// stands for.
#include "app/ListPaths.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "platform/Dos.hpp"

namespace {

constexpr std::size_t kChunk = 1 << 16;  // bytes collected before each write

// "." and ".." stand for the listed directory and its parent; they are
// written as the list shows them, after the directory's own path.
std::string HostPathOf(const PackedEntry& e, const std::string& hostDir) {
  const std::string name = DosFileName(e);
  if (name == "." || name == "..") {
    return hostDir + (hostDir.back() == '/' ? "" : "/") + name;
  }
  return dos::HostPath(CurDir + name);
}

// One line that cannot be mistaken for two entries: newline and backslash
// escaped as in C, every other byte as it is.
void AppendEscaped(std::string& out, const std::string& path) {
  for (const char c : path) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  out += '\n';
}

}  // namespace

int WriteListPaths() {
  const std::string hostDir = dos::HostPath(CurDir);
  bool any = false;
  bool written = true;
  int writeError = 0;
  std::string out;
  const auto hand = [&] {
    if (written && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      written = false;
      writeError = errno;
    }
    out.clear();
  };
  for (ListNode* n = ListHead; n != nullptr && written; n = n->Next) {
    const std::string path = hostDir.empty() ? std::string() : HostPathOf(PackedOf(n), hostDir);
    if (path.empty()) {
      continue;  // gone since it was listed: nothing of that name to hand on
    }
    any = true;
    if (Output == ListOutput::kNul) {
      out += path;
      out += '\0';
    } else {
      AppendEscaped(out, path);
    }
    if (out.size() >= kChunk) {
      hand();
    }
  }
  hand();
  if (written && std::fflush(stdout) != 0) {
    written = false;
    writeError = errno;
  }
  if (!written) {
    if (writeError != EPIPE) {  // a reader that stopped reading wants no message
      std::fputs("agelist: cannot write to standard output\n", stderr);
    }
    return 2;
  }
  return any ? 0 : 1;
}
