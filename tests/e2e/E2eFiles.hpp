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

}  // namespace e2e
