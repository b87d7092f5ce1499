// The name table's own records: the identity an entry keeps comes back
// exactly whatever its device and time, presence holds through many reads,
// and the indexes find every name through growth and removals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Names.hpp"

namespace {

using dos::FileId;
using dos::names::Entry;
using dos::names::Table;

Entry* Made(Table& t, const std::string& host) {
  bool fresh = false;
  return t.See(host, fresh);
}

FileId Id(uint32_t dev, uint64_t ino, int64_t sec, uint32_t nsec) {
  FileId id;
  id.Dev = dev;
  id.Ino = ino;
  id.Sec = sec;
  id.Nsec = nsec;
  return id;
}

TEST(DosNameTable, AnEntryKeepsItsIdentityExactly) {
  const FileId kIds[] = {
      Id(2049, 131073, 1700000000, 123456789),
      Id(77, 131073, 1700000000, 123456789),  // same inode and time, on another device
      Id(0, 5, 0, 0),                         // device 0 with an inode is known
      Id(2049, (UINT64_C(5) << 32) | 131073, 1700000000, 123456789),  // inodes past 32 bits
      Id(2049, (UINT64_C(6) << 32) | 131073, 1700000000, 123456789),
      Id(2049, UINT64_MAX, -1, 999999999),           // before 1970: the seconds round down
      Id(2049, 9, INT64_C(-9223372036), 0),          // the earliest second nanoseconds hold
      Id(2049, 9, INT64_C(-9223372037), 145224192),  // within them, but kept aside
      Id(2049, 9, INT64_C(9223372036), 854775807),   // the latest
      Id(2049, 9, INT64_C(9223372036), 854775808),   // one past it: kept aside
      Id(2049, 9, INT64_C(10413792000), 1),          // 2300
      Id(2049, 9, INT64_C(-10000000000), 5),         // 1653
      Id(2049, 9, INT64_MIN, 0),
      Id(2049, 9, INT64_MAX, 999999999),
  };
  Table t;
  t.BeginRead();
  std::vector<Entry*> entries;
  for (size_t k = 0; k < std::size(kIds); ++k) {
    entries.push_back(Made(t, "file " + std::to_string(k)));
    entries.back()->SetId(kIds[k]);
  }
  t.EndRead();
  for (size_t k = 0; k < std::size(kIds); ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(entries[k]->HasId());
    EXPECT_EQ(entries[k]->Id(), kIds[k]);
  }
  // Set again the other way round: an identity kept aside makes room for
  // an ordinary one and the reverse.
  for (size_t k = 0; k < std::size(kIds); ++k) {
    entries[k]->SetId(kIds[std::size(kIds) - 1 - k]);
  }
  for (size_t k = 0; k < std::size(kIds); ++k) {
    EXPECT_EQ(entries[k]->Id(), kIds[std::size(kIds) - 1 - k]) << k;
  }
  entries[0]->SetId(FileId{});
  EXPECT_FALSE(entries[0]->HasId());
  EXPECT_FALSE(entries[0]->Id().Known());
}

// A run may meet more devices (or high halves of inode numbers) than an
// entry has numbers for (mount points, links into other file systems): the
// rest are kept aside, still exact.
TEST(DosNameTable, ManyDevicesStayApart) {
  constexpr uint32_t kDevices = 600;
  Table t;
  t.BeginRead();
  std::vector<Entry*> entries;
  for (uint32_t d = 0; d < kDevices; ++d) {
    entries.push_back(Made(t, "mount point " + std::to_string(d)));
    entries.back()->SetId(Id(0x10000 + d, 2, 1700000000, d));
  }
  t.EndRead();
  for (uint32_t d = 0; d < kDevices; ++d) {
    const FileId id = entries[d]->Id();
    EXPECT_EQ(id, Id(0x10000 + d, 2, 1700000000, d)) << d;
  }
}

// The read counter kept in each entry is small and wraps many times in a
// long run: through it, a name listed in every read stays present, one
// that left the listing stays absent, and it comes back with its own DOS
// name when listed again.
TEST(DosNameTable, PresenceHoldsThroughManyReads) {
  Table t;
  const std::vector<std::string> hosts = {"always here.txt", "KEEP.TXT", "gone for a while.txt"};
  std::string goneDos;
  for (int read = 0; read < 1000; ++read) {
    const bool goneListed = read == 0 || read >= 900;
    t.BeginRead();
    for (const std::string& h : hosts) {
      if (h != hosts[2] || goneListed) {
        (void)Made(t, h);
      }
    }
    t.EndRead();
    const Entry* gone = t.FindHost(hosts[2]);
    ASSERT_NE(gone, nullptr);
    if (read == 0) {
      goneDos = gone->Dos().Str();
    }
    ASSERT_EQ(t.Present(*gone), goneListed) << read;
    ASSERT_TRUE(t.Present(*t.FindHost(hosts[0]))) << read;
    ASSERT_TRUE(t.Present(*t.FindHost(hosts[1]))) << read;
    ASSERT_EQ(gone->Dos().Str(), goneDos) << read;
  }
  EXPECT_EQ(goneDos, "GONEFO~1.TXT");
  EXPECT_EQ(t.FindHost(hosts[1])->Dos().Str(), "KEEP.TXT");
  EXPECT_EQ(t.Size(), hosts.size());
}

// Names enough to grow both indexes several times, half of them removed
// (the removal moves later members of a probe run up), the rest found by
// host and DOS name; the entries' addresses never change.
TEST(DosNameTable, IndexesFindEveryNameThroughGrowthAndRemovals) {
  constexpr int kNames = 20000;
  Table t;
  std::vector<const Entry*> first(kNames);
  for (int round = 0; round < 2; ++round) {
    t.BeginRead();
    for (int i = 0; i < kNames; ++i) {
      const Entry* e = Made(t, "a rather long host name number " + std::to_string(i) + ".txt");
      if (round == 0) {
        first[i] = e;
      } else {
        ASSERT_EQ(e, first[i]);
      }
    }
    t.EndRead();
  }
  for (int i = 0; i < kNames; i += 2) {
    t.Remove(first[i]->Host());
  }
  // Names the program creates one by one grow the indexes step by step.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(t.Add("made " + std::to_string(i), "MADE" + std::to_string(i)));
  }
  for (int i = 0; i < kNames; ++i) {
    const std::string host = "a rather long host name number " + std::to_string(i) + ".txt";
    const Entry* e = t.FindHost(host);
    if (i % 2 == 0) {
      EXPECT_EQ(e, nullptr) << host;
      continue;
    }
    ASSERT_EQ(e, first[i]) << host;
    EXPECT_EQ(e->Host(), host);
    EXPECT_EQ(std::string(e->HostC()), host);
    ASSERT_FALSE(e->Dos().empty());
    EXPECT_EQ(t.FindDos(e->Dos().View()), e);
  }
  for (int i = 0; i < 3000; ++i) {
    const Entry* e = t.FindDos("MADE" + std::to_string(i));
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e->Host(), "made " + std::to_string(i));
  }
  // A table made only by Add: the entry numbers outgrow the bits the indexes
  // gave them several times over.
  Table made;
  constexpr int kMade = 8000;
  for (int i = 0; i < kMade; ++i) {
    ASSERT_TRUE(made.Add("file made by the program " + std::to_string(i), std::to_string(i)));
  }
  for (int i = 0; i < kMade; ++i) {
    const Entry* e = made.FindDos(std::to_string(i));
    ASSERT_NE(e, nullptr) << i;
    ASSERT_EQ(made.FindHost(e->Host()), e) << i;
    EXPECT_EQ(e->Host(), "file made by the program " + std::to_string(i));
  }
}

}  // namespace
