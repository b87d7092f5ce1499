// What the end-to-end fixtures do with their folders: the names a folder
// holds, and a fixture handed to the user "nobody" for runs
// in which permissions must keep the program out even when the tests run as
// root.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace e2e {

// The names of the entries of a directory.
std::set<std::string> NamesIn(const std::filesystem::path& dir);

// setpriv, which starts a program as "nobody".
inline constexpr const char* kSetpriv = "/usr/bin/setpriv";
// Makes dir and everything below it (links themselves) belong to "nobody".
bool GiveToNobody(const std::filesystem::path& dir);
// Puts setpriv in front of argv so that the program runs as "nobody".
void RunAsNobody(std::vector<std::string>& argv);

// A copy of a program that "nobody" can run, for a build tree that lies
// below a directory others may not enter (a checkout in a 0700 folder, as
// `mktemp -d` makes). The copy has a folder of its own under /tmp, removed
// with the object. The program needs only the system's libraries.
class NobodysCopy {
 public:
  explicit NobodysCopy(const std::string& program);
  ~NobodysCopy();
  NobodysCopy(const NobodysCopy&) = delete;
  NobodysCopy& operator=(const NobodysCopy&) = delete;
  // The copy's path; "" when it could not be made (why in Error).
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  std::string dir_;
  std::string path_;
  std::string error_;
};

}  // namespace e2e
