// Takes the memory arena's free blocks away, for tests of what the program
// does when memory runs short. Everything taken is given back by Release and
// at the end.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace support {

class ArenaHog {
 public:
  ArenaHog() = default;
  ~ArenaHog() { Release(); }
  ArenaHog(const ArenaHog&) = delete;
  ArenaHog& operator=(const ArenaHog&) = delete;

  // Takes every free block of the arena except one of `keep` bytes; false
  // (nothing taken) when not even `keep` bytes are free.
  [[nodiscard]] bool TakeAllBut(std::size_t keep);
  void Release();

 private:
  std::vector<std::pair<void*, std::size_t>> held_;
};

}  // namespace support
