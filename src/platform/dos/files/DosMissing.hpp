// The error for a host file found missing: 3 (path not found) when its
// directory has vanished too, else 2 (file not found), as DOS tells them apart.
#pragma once

#include <string>

namespace dos::host {

// Returns 3 when hostDir is no longer a directory, 2 otherwise.
int MissingError(const std::string& hostDir);

}  // namespace dos::host
