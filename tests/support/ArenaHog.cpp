/*
 * Drains the arena by allocating its largest free block again and again, noting each size because
 * FreeMem needs it back.
 */
#include "support/ArenaHog.hpp"

#include "platform/Dos.hpp"

namespace support {

bool ArenaHog::TakeAllBut(std::size_t keep) {
  // Reserved before the loop, which would otherwise swallow it too.
  void* kept = dos::GetMem(keep);
  if (kept == nullptr) {
    return false;
  }
  for (std::size_t m = dos::MaxAvail(); m > 0; m = dos::MaxAvail()) {
    void* p = dos::GetMem(m);
    if (p == nullptr) {
      break;
    }
    held_.emplace_back(p, m);
  }
  dos::FreeMem(kept, keep);
  return true;
}

void ArenaHog::Release() {
  for (auto& [p, n] : held_) {
    dos::FreeMem(p, n);
  }
  held_.clear();
}

}  // namespace support
