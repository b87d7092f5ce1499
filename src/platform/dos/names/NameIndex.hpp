// The open-addressing index a name table finds its entries through, by
// host name and by DOS name. Internal to src/platform/.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dos::names {

// An open-addressing index of entry numbers by the hash of a key (host name
// or DOS name); the key itself is read back from the entry. A slot is 4
// bytes: the entry number (plus one) in the low bits, as many as the
// largest number needs, and the bits of the hash that are left above it,
// so a probe reads an entry only when those bits match. A removed key
// leaves a marker that probes pass over until the index is rebuilt. What
// may rebuild the index takes `hashOf(id)`, the key's hash worked out again
// from the entry.
class Index {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The fewest low bits a slot gives the entry number: the bits of an
  // entry's offset in its store chunk, so that a number's low bits are
  // never all set (see kRemoved).
  static constexpr unsigned kMinIdBits = 17;
  // The entry number stored for a key, or kNone; `same(id)` compares keys.
  template <class Same>
  uint32_t Find(uint64_t hash, const Same& same) const;
  // Stores id under hash (the key must be absent).
  template <class HashOf>
  void Insert(uint64_t hash, uint32_t id, const HashOf& hashOf);
  // Stores id under hash unless `same` finds the key already there
  // (false, nothing stored).
  template <class Same, class HashOf>
  bool InsertNew(uint64_t hash, uint32_t id, const Same& same, const HashOf& hashOf);
  // Replaces the number stored under a present key.
  template <class Same>
  void Replace(uint64_t hash, const Same& same, uint32_t id);
  // Drops a present key.
  template <class Same>
  void Erase(uint64_t hash, const Same& same);
  // Room for n keys numbered up to maxId: a first reserve is sized to them,
  // a later one grows by half at least so that growing step by step stays
  // cheap.
  template <class HashOf>
  void Reserve(std::size_t n, uint32_t maxId, const HashOf& hashOf);
  std::size_t Bytes() const { return slots_.capacity() * sizeof(uint32_t); }
  // Starts fetching the slot a hash probes first.
  void Prefetch(uint64_t hash) const;

 private:
  static constexpr uint32_t kEmpty = 0;
  // A valid slot never has its low kMinIdBits bits all set: no entry lies
  // at the last 2 bytes of a store chunk.
  static constexpr uint32_t kRemoved = UINT32_MAX;
  template <class Same>
  std::size_t Slot(uint64_t hash, const Same& same) const;  // its slot, or SIZE_MAX
  // The slot a hash probes first: its high 32 bits scaled to the slot
  // count, so the index may have any size (a quarter more slots than keys).
  std::size_t Home(uint64_t hash) const {
    return static_cast<std::size_t>(((hash >> 32) * slots_.size()) >> 32);
  }
  uint32_t Value(uint64_t hash, uint32_t id) const {
    const uint64_t v = (hash << idBits_) | (uint64_t{id} + 1);
    return static_cast<uint32_t>(v);
  }
  uint32_t IdOf(uint32_t v) const {
    return static_cast<uint32_t>((v & ((uint64_t{1} << idBits_) - 1)) - 1);
  }
  // True when slot value v holds a key of this hash (or another whose hash
  // shares those bits).
  bool Matches(uint32_t v, uint64_t hash) const {
    return (((uint64_t{v} ^ (hash << idBits_)) & 0xFFFFFFFF) >> idBits_) == 0;
  }
  static bool Held(uint32_t v) { return v != kEmpty && v != kRemoved; }
  // Makes room for one more key numbered id: grows, widens the numbers or
  // drops the removed keys' markers.
  template <class HashOf>
  void RoomForOne(uint32_t id, const HashOf& hashOf);
  std::size_t After(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  std::size_t Place(uint64_t hash) const;  // the first free slot a new key of hash may take
  template <class HashOf>
  void Rebuild(std::size_t slots, unsigned idBits, const HashOf& hashOf);
  static unsigned BitsFor(uint32_t id) {
    const unsigned b = static_cast<unsigned>(std::bit_width(uint64_t{id} + 1));
    return b < kMinIdBits ? kMinIdBits : b;
  }
  std::vector<uint32_t> slots_;
  unsigned idBits_ = kMinIdBits;  // low bits of a slot holding the entry number plus one
  std::size_t used_ = 0;          // keys
  std::size_t removed_ = 0;       // slots marked kRemoved
};

// Hash of a name for the indexes.
uint64_t HashName(std::string_view s);
template <class Same>
std::size_t Index::Slot(uint64_t hash, const Same& same) const {
  if (slots_.empty()) {
    return SIZE_MAX;
  }
  for (std::size_t i = Home(hash);; i = After(i)) {
    const uint32_t v = slots_[i];
    if (v == kEmpty) {
      return SIZE_MAX;
    }
    if (v != kRemoved && Matches(v, hash) && same(IdOf(v))) {
      return i;
    }
  }
}

template <class Same>
uint32_t Index::Find(uint64_t hash, const Same& same) const {
  const std::size_t i = Slot(hash, same);
  return i == SIZE_MAX ? kNone : IdOf(slots_[i]);
}

template <class HashOf>
void Index::Rebuild(std::size_t slots, unsigned idBits, const HashOf& hashOf) {
  std::vector<uint32_t> old(slots, kEmpty);
  old.swap(slots_);
  const unsigned oldBits = idBits_;
  idBits_ = idBits;
  removed_ = 0;
  for (const uint32_t v : old) {
    if (Held(v)) {
      const uint32_t id = static_cast<uint32_t>((v & ((uint64_t{1} << oldBits) - 1)) - 1);
      const uint64_t hash = hashOf(id);
      slots_[Place(hash)] = Value(hash, id);
    }
  }
}

template <class HashOf>
void Index::Reserve(std::size_t n, uint32_t maxId, const HashOf& hashOf) {
  std::size_t slots = n + n / 4;
  if (slots < 16) {
    slots = 16;
  }
  const unsigned bits = std::max(idBits_, BitsFor(maxId));
  if (slots <= slots_.size()) {
    if (bits != idBits_) {
      Rebuild(slots_.size(), bits, hashOf);
    }
    return;
  }
  if (used_ != 0 && slots < slots_.size() + slots_.size() / 2) {
    slots = slots_.size() + slots_.size() / 2;
  }
  Rebuild(slots, bits, hashOf);
}

template <class HashOf>
void Index::RoomForOne(uint32_t id, const HashOf& hashOf) {
  if (5 * (used_ + 1) > 4 * slots_.size() || BitsFor(id) > idBits_) {
    Reserve(used_ + 1, id, hashOf);
  }
  if (5 * (used_ + removed_ + 1) > 4 * slots_.size()) {
    Rebuild(slots_.size(), idBits_, hashOf);  // as large, without the markers
  }
}

template <class HashOf>
void Index::Insert(uint64_t hash, uint32_t id, const HashOf& hashOf) {
  RoomForOne(id, hashOf);
  const std::size_t i = Place(hash);
  removed_ -= slots_[i] == kRemoved ? 1 : 0;
  slots_[i] = Value(hash, id);
  ++used_;
}

template <class Same, class HashOf>
bool Index::InsertNew(uint64_t hash, uint32_t id, const Same& same, const HashOf& hashOf) {
  RoomForOne(id, hashOf);
  std::size_t i = Home(hash), free = SIZE_MAX;
  for (uint32_t v; (v = slots_[i]) != kEmpty; i = After(i)) {
    if (v == kRemoved) {
      free = free == SIZE_MAX ? i : free;
    } else if (Matches(v, hash) && same(IdOf(v))) {
      return false;
    }
  }
  if (free != SIZE_MAX) {
    i = free;
    --removed_;
  }
  slots_[i] = Value(hash, id);
  ++used_;
  return true;
}

template <class Same>
void Index::Replace(uint64_t hash, const Same& same, uint32_t id) {
  const std::size_t i = Slot(hash, same);
  if (i != SIZE_MAX) {
    slots_[i] = Value(hash, id);
  }
}

template <class Same>
void Index::Erase(uint64_t hash, const Same& same) {
  const std::size_t i = Slot(hash, same);
  if (i == SIZE_MAX) {
    return;
  }
  slots_[i] = kRemoved;
  --used_;
  ++removed_;
}

}  // namespace dos::names
