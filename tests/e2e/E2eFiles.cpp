/*
 * Lists fixture folders and prepares runs under another user: the fixture changes owner, the
 * program is copied to a folder that user can enter, and setpriv goes in front of the command
 * line.
 */
#include "E2eFiles.hpp"

#include <stdlib.h>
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
    // The call stands before ok, so one failure does not keep later entries from being changed.
    ok = lchown(e.path().c_str(), kNobody, kNobody) == 0 && ok;
  }
  return ok;
}

void RunAsNobody(std::vector<std::string>& argv) {
  argv.insert(argv.begin(), {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
}

NobodysCopy::NobodysCopy(const std::string& program) {
  std::string tmpl = "/tmp/agelist-bin-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    error_ = "mkdtemp in /tmp failed";
    return;
  }
  dir_ = tmpl;
  const fs::path copy = fs::path(dir_) / fs::path(program).filename();
  std::error_code ec;
  // mkdtemp makes the folder with mode 0700, which would shut the other user out; this widens it
  // to 0755.
  fs::permissions(dir_,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ec);
  if (!ec) {
    fs::copy_file(program, copy, ec);
  }
  if (!ec) {
    fs::permissions(copy,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
  }
  if (ec) {
    error_ = "cannot copy " + program + " to " + dir_ + ": " + ec.message();
    return;
  }
  // Set last, so any failed step leaves it empty, while dir_ is already set for the destructor to
  // remove a partial copy.
  path_ = copy.string();
}

NobodysCopy::~NobodysCopy() {
  if (!dir_.empty()) {
    std::error_code ec;
    // With ec, a failed removal does not throw out of the destructor.
    fs::remove_all(dir_, ec);
  }
}

}  // namespace e2e
