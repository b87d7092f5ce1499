// The command processor: a key table of entries (length byte n, n - 1 key
// bytes, one command byte; zero length ends it). A key is stored as one byte
// when it has an ASCII code, else as 0 and its scan code; Ctrl-Break (key
// word 0) is the single byte 0. An entry whose key bytes are all FFh is
// disabled and never matches.
#include <array>

#include "platform/Screen.hpp"
#include "viewer/Toolkit.hpp"

namespace {

struct Keys {
  std::array<uint16_t, 2> Key{};
  int Count = 0;
};

// The key bytes of one key word.
int Encode(uint16_t key, uint8_t* out) {
  if ((key & 0xFF) != 0 || key == 0) {
    out[0] = static_cast<uint8_t>(key & 0xFF);
    return 1;
  }
  out[0] = 0;
  out[1] = static_cast<uint8_t>(key >> 8);
  return 2;
}

// The key words of an entry's key bytes; Count 0 for a disabled entry.
Keys Decode(const uint8_t* bytes, int len) {
  Keys k;
  bool disabled = len > 0;
  for (int i = 0; i < len; ++i) {
    disabled = disabled && bytes[i] == 0xFF;
  }
  if (disabled) {
    return k;
  }
  for (int i = 0; i < len && k.Count < 2;) {
    if (bytes[i] == 0 && i + 1 < len) {
      k.Key[static_cast<std::size_t>(k.Count++)] = ExtendedKey(bytes[i + 1]);
      i += 2;
    } else {
      k.Key[static_cast<std::size_t>(k.Count++)] = bytes[i];
      i += 1;
    }
  }
  return k;
}

}  // namespace

uint16_t NormalizeSecondKey(uint16_t key) {
  if (key == 0 || key > 0xFF) {
    return key;
  }
  uint16_t c = key;
  if (c >= 'a' && c <= 'z') {
    c = static_cast<uint16_t>(c - 'a' + 'A');
  }
  if (c >= 0x41 && c <= 0x5F) {
    c = static_cast<uint16_t>(c - 0x40);
  }
  return c;
}

uint16_t ReadCommandKey() {
  const char c = scr::ReadKey();
  if (c != 0) {
    return static_cast<uint8_t>(c);
  }
  return ExtendedKey(static_cast<uint8_t>(scr::ReadKey()));
}

int CommandProcessor::UsedBytes() const {
  int i = 0;
  while (i < Capacity && Table[i] != 0) {
    i += Table[i] + 1;
  }
  return i + 1;
}

uint8_t CommandProcessor::Lookup(uint16_t first, uint16_t second) const {
  for (int i = 0; i < Capacity && Table[i] != 0; i += Table[i] + 1) {
    const Keys k = Decode(&Table[i + 1], Table[i] - 1);
    const bool single = second == 0xFFFF;
    if (single && k.Count == 1 && k.Key[0] == first) {
      return Table[i + Table[i]];
    }
    if (!single && k.Count == 2 && k.Key[0] == first && k.Key[1] == second) {
      return Table[i + Table[i]];
    }
  }
  return 0;
}

bool CommandProcessor::IsPrefix(uint16_t key) const {
  for (int i = 0; i < Capacity && Table[i] != 0; i += Table[i] + 1) {
    const Keys k = Decode(&Table[i + 1], Table[i] - 1);
    if (k.Count == 2 && k.Key[0] == key) {
      return true;
    }
  }
  return false;
}

bool CommandProcessor::AddBinding(uint16_t key, uint8_t command) {
  uint8_t bytes[2];
  const int len = Encode(key, bytes);
  for (int i = 0; i < Capacity && Table[i] != 0; i += Table[i] + 1) {
    const Keys k = Decode(&Table[i + 1], Table[i] - 1);
    if (k.Count == 1 && k.Key[0] == key) {
      Table[i + Table[i]] = command;
      if (command == 0) {
        for (int j = 1; j < Table[i]; ++j) {
          Table[i + j] = 0xFF;
        }
      }
      return true;
    }
  }
  if (IsPrefix(key)) {
    return false;
  }
  int end = 0;
  for (; end < Capacity && Table[end] != 0; end += Table[end] + 1) {
    if (Table[end] == len + 1 && Table[end + Table[end]] == 0) {
      for (int j = 0; j < len; ++j) {
        Table[end + 1 + j] = bytes[j];
      }
      Table[end + Table[end]] = command;
      return true;
    }
  }
  if (Capacity - (end + 1) < len + 2) {
    return false;
  }
  Table[end] = static_cast<uint8_t>(len + 1);
  for (int j = 0; j < len; ++j) {
    Table[end + 1 + j] = bytes[j];
  }
  Table[end + 1 + len] = command;
  Table[end + 2 + len] = 0;
  return true;
}

uint8_t CommandProcessor::GetCommand(uint16_t& lastKey) const {
  const uint16_t first = ReadCommandKey();
  if (IsPrefix(first)) {
    lastKey = NormalizeSecondKey(ReadCommandKey());
    return Lookup(first, lastKey);
  }
  lastKey = first;
  return Lookup(first);
}
