// Shared helpers of the scan tests: the main list as text, and a list built
// from short entry descriptions.
#pragma once

#include <string>
#include <vector>

#include "core/EntryList.hpp"
#include "core/TextUtil.hpp"
#include "unit/core/TempTree.hpp"

// "NAME.EXT" of an entry ("." and ".." as themselves).
inline std::string ShortName(const DirEntry& e) {
  const std::string name = e.Name.Str();
  const std::string base = TrimRightWhite(name.substr(0, 8));
  const std::string ext = TrimRightWhite(name.substr(9));
  return ext.empty() ? base : base + "." + ext;
}

// The main list as "A.TXT B SUB ..." with the names in list order.
inline std::string ListNames() {
  std::string s;
  for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
    s += (s.empty() ? "" : " ") + ShortName(EntryOf(n));
  }
  return s;
}

inline void ClearMainList() {
  FreeForward(ListHead, kEntrySize);
  InitList(ListHead, ListTail);
  ListCurrent = nullptr;
}

// Takes arena blocks until the largest free block is below limit.
struct MemoryHog {
  std::vector<std::pair<void*, std::size_t>> Blocks;
  explicit MemoryHog(std::size_t limit) {
    while (dos::MaxAvail() >= limit) {
      std::size_t size = dos::MaxAvail() - limit / 2;
      Blocks.emplace_back(dos::GetMem(size), size);
    }
  }
  ~MemoryHog() {
    for (auto& [p, size] : Blocks) {
      dos::FreeMem(p, size);
    }
  }
};
