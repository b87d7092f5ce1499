// Ordering the records the engine holds by their keys without moving them:
// each record is one 16-byte pair, a 12-byte piece of its key text and the
// record's index in the block. Shared by SortEngine.cpp and SortRuns.cpp
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/SortEngine.hpp"

namespace sortpair {

// The records being ordered, named by their index in the engine's block.
struct RecordNames {
  const char* Base = nullptr;
  std::size_t Size = 0;  // bytes per record
  const void* RecordOf(uint32_t ref) const { return Base + std::size_t{ref} * Size; }
};

// A piece of a key text: `room` - 1 of its bytes from some offset, zero
// padded, then a length byte: the bytes of the text left from that offset,
// at most `room`. Pieces read as big-endian numbers order as the texts do
// from that offset on; two equal pieces whose length byte is below `room`
// belong to texts that are equal from there, and a length byte of `room`
// says that the texts go on past the piece.
inline constexpr std::size_t kPairPiece = 12;  // bytes of a pair's piece
inline constexpr std::size_t kPairText = kPairPiece - 1;

// Writes the piece of text (len bytes in all, its first kSortKeyMax of them
// at text) from offset at into out[0..room).
void PieceOf(const char* text, std::size_t len, std::size_t at, unsigned char* out,
             std::size_t room);

// One record to order.
struct Pair {
  uint64_t Hi;   // the piece's bytes 0-7
  uint32_t Lo;   // its bytes 8-10 and the length byte
  uint32_t Ref;  // the record's index in the block
};
static_assert(sizeof(Pair) == 16);

// What the records are ordered by. Pieces are inverted for a descending
// order; records in the block are in input order, so equal keys go by
// their indexes.
struct Order {
  SortKeyFunc Key = nullptr;
  SortLessFunc Less = nullptr;  // the whole comparison, direction included
  uint64_t Flip = 0;            // all ones for a descending order
  RecordNames Records;
};

// The pair of record ref, its piece from offset 0.
Pair PairOf(uint32_t ref, const Order& order);

// Called, when given, for each run of pairs whose first pieces (from
// offset 0) are equal, a pair alone included, in order, once the run is in
// its final order: its pairs and their common first piece (the pairs'
// own pieces may since have given way to later ones or to the indexes).
// False stops the sort.
using PieceRunFunc = bool (*)(void* with, const Pair* a, std::size_t n, uint64_t hi, uint32_t lo);

// Puts the n pairs at a into the order of their records' key texts, equal
// texts in the order of their indexes; false when `visit` stopped it.
bool SortPairs(Pair* a, std::size_t n, const Order& order, PieceRunFunc visit = nullptr,
               void* with = nullptr);

}  // namespace sortpair
