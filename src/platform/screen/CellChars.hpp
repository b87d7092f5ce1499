// The characters kept beside VideoMemory's bytes (see Screen.hpp,
// "Characters beside the bytes"): one record per cell, the writers' way to
// forget and move them, and the resolved view a backend shows. Owned by the
// platform's screen modules.
#pragma once

#include <cstdint>

#include "platform/Screen.hpp"

namespace scr {

inline constexpr int kCells = kCols * kRows;

enum class CharKind : uint8_t { None, Narrow, WideLeft, WideRight };

// One cell's character: its UTF-8 text and the byte and attribute the cell
// held when it was written (the character shows only while they are still
// there).
struct CellChar {
  uint8_t Ch = 0;
  uint8_t Attr = 0;
  CharKind Kind = CharKind::None;
  uint8_t Len = 0;  // bytes of Text
  char Text[16] = {};
  bool operator==(const CellChar& o) const;
};

// The records, and how many are not None (0: the fast paths skip them all).
extern CellChar CellChars[kCells];
extern int LiveChars;

// Forgets the records of count cells from cell index `at` (0-based, row-major).
void DropChars(int at, int count);
// Moves the records of one row's columns [left, right] (from 1) from row
// `from` to row `to`, as a scroll moves the bytes.
void MoveCharRow(int from, int to, int left, int right);

// Fills out (kCells records) with what each cell shows now: the record when
// it is intact against VideoMemory, else None. False (out untouched) when no
// cell holds a character.
bool ResolveChars(CellChar* out);

}  // namespace scr
