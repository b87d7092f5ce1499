/*
 * Directory work for the end-to-end tests: it reads the names in a folder and sets up a run as an
 * unprivileged user.
 */
#include "E2eFiles.hpp"

#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

bool GiveToNobody(const fs::path& dir) {
  bool ok = chown(dir.c_str(), kNobody, kNobody) == 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // The lchown stands before "&& ok", so entries after a failed one are still handed over.
    ok = lchown(e.path().c_str(), kNobody, kNobody) == 0 && ok;
  }
  return ok;
}

void RunAsNobody(std::vector<std::string>& argv) {
  argv.insert(argv.begin(), {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
}

}  // namespace e2e
