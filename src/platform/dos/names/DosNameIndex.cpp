// The name tables' hash and the index's out-of-line probes; the rest of
// the index is templates in NameIndex.hpp.
#include <cstring>

#include "NameIndex.hpp"

namespace dos::names {

uint64_t HashName(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  std::memcpy(&w, s.data() + i, s.size() - i);
  h ^= w;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

void Index::Prefetch(uint64_t hash) const {
  if (!slots_.empty()) {
    __builtin_prefetch(&slots_[Home(hash)], 1);
  }
}

size_t Index::Place(uint64_t hash) const {
  size_t i = Home(hash);
  while (Held(slots_[i])) {
    i = After(i);
  }
  return i;
}
}  // namespace dos::names
