// Alias numbers running out: a prefix has a million aliases at most
// (LONGPR~1 ... L~999999); the names past them stay unnamed (and so unlisted)
// rather than sharing or reusing an alias.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "Names.hpp"

namespace {

TEST(DosTails, APrefixOutOfNumbersLeavesItsFurtherNamesUnnamed) {
  constexpr int kNames = 1000003;  // 999999 aliases, four names too many
  dos::names::Table t;
  t.BeginRead();
  for (int i = 0; i < kNames; ++i) {
    bool fresh = false;
    (void)t.See("longprefix" + std::to_string(1000000 + i), fresh);
  }
  t.EndRead();
  ASSERT_EQ(t.Size(), static_cast<std::size_t>(kNames));
  std::unordered_set<std::string> given;
  int unnamed = 0;
  for (int i = 0; i < kNames; ++i) {
    const dos::names::Entry* e = t.FindHost("longprefix" + std::to_string(1000000 + i));
    ASSERT_NE(e, nullptr);
    if (e->Dos.empty()) {
      ++unnamed;
      continue;
    }
    ASSERT_TRUE(given.insert(e->Dos.Str()).second) << "shared " << e->Dos.Str();
    ASSERT_EQ(t.FindDos(e->Dos.View()), e) << e->Dos.Str();
  }
  EXPECT_EQ(unnamed, kNames - 999999);
  EXPECT_TRUE(given.count("LONGPR~1") && given.count("L~999999"));
  // On a later read where all of them have vanished, their retired aliases
  // are still not handed on: a new name of that prefix stays unnamed, while
  // another prefix is named.
  t.BeginRead();
  bool fresh = false;
  (void)t.See("longprefix later", fresh);
  (void)t.See("another long name", fresh);
  t.EndRead();
  EXPECT_TRUE(t.FindHost("longprefix later")->Dos.empty());
  EXPECT_EQ(t.FindHost("another long name")->Dos.View(), "ANOTHE~1");
}

}  // namespace
