// What the browser's own files share and nothing else sees: the ways a read
// error or the user's Esc abandon the command in progress.
#pragma once

namespace browser_internal {

// Thrown by a failed page read while an error return is armed; caught by the
// operation that armed it (never leaves the browser).
struct ReadAbort {};

// Thrown when the user stops long work with Esc; caught by the command that
// was running, which puts the view back as it was.
struct WorkStopped {};

// Arms an error return for the life of the guard.
class ArmedReturn {
 public:
  explicit ArmedReturn(int& counter) : Counter(counter) { ++Counter; }
  ~ArmedReturn() { --Counter; }
  ArmedReturn(const ArmedReturn&) = delete;
  ArmedReturn& operator=(const ArmedReturn&) = delete;

 private:
  int& Counter;
};

}  // namespace browser_internal
