// The long entry list in the arena that the list benchmarks time their
// keys and prints on.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "platform/Dos.hpp"

namespace bench {

// Replaces the entry list with count entries F0000000.TXT, F0000001.TXT, ...
inline void BuildList(int count) {
  FreeBackward(ListTail, kEntrySize);
  InitList(ListHead, ListTail);
  DirEntry e{};
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d TXT", i);
    e.Name.Set(name);
    e.SizeText.Set("    1234");
    e.DateText.Set("05-17-91");
    e.TimeText.Set(" 09:05a");
    e.Attr = dos::kArchive;
    AppendEntry(ListHead, ListTail, e);
    if (!ListOk) {
      std::fprintf(stderr, "list of %d entries does not fit the arena\n", count);
      std::exit(1);
    }
  }
  ListCount = count;
}

}  // namespace bench
