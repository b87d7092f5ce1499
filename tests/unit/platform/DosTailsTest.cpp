// Alias numbers running out: a prefix has a million numbered aliases at most
// (LONGPR~1 ... L~999999); the names past them get aliases made from a hash
// of the host name (two characters of the base, four hex digits, "~N"), so
// no name is left unlisted and none shares or reuses an alias. A large
// read's aliases skip the names given otherwise in the same read.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "Names.hpp"

namespace {

bool IsHashedAlias(std::string_view dos, std::string_view ext) {
  // "LO" + four hex digits + "~" + a digit, then the extension.
  if (dos.size() != 8 + (ext.empty() ? 0 : 1 + ext.size()) || dos.substr(0, 2) != "LO" ||
      dos[6] != '~' || dos[7] < '1' || dos[7] > '9') {
    return false;
  }
  for (const char c : dos.substr(2, 4)) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return ext.empty() ? true : dos.substr(8) == "." + std::string(ext);
}

TEST(DosTails, PastAMillionAliasesOfAPrefixTheNamesGetHashedAliases) {
  constexpr int kNames = 1000003;  // 999999 numbered aliases, four names past them
  dos::names::Table t;
  t.BeginRead();
  for (int i = 0; i < kNames; ++i) {
    bool fresh = false;
    (void)t.See("longprefix" + std::to_string(1000000 + i) + ".txt", fresh);
  }
  t.EndRead();
  ASSERT_EQ(t.Size(), static_cast<std::size_t>(kNames));
  std::unordered_set<std::string> given;
  int hashed = 0;
  for (int i = 0; i < kNames; ++i) {
    const std::string host = "longprefix" + std::to_string(1000000 + i) + ".txt";
    const dos::names::Entry* e = t.FindHost(host);
    ASSERT_NE(e, nullptr);
    ASSERT_FALSE(e->Dos().empty()) << host << " left unnamed";
    ASSERT_TRUE(given.insert(e->Dos().Str()).second) << "shared " << e->Dos().Str();
    ASSERT_EQ(t.FindDos(e->Dos().View()), e) << e->Dos().Str();
    if (i >= 999999) {
      EXPECT_TRUE(IsHashedAlias(e->Dos().View(), "TXT")) << host << " " << e->Dos().Str();
      ++hashed;
    }
  }
  EXPECT_EQ(hashed, kNames - 999999);
  EXPECT_TRUE(given.count("LONGPR~1.TXT") && given.count("L~999999.TXT"));
  EXPECT_FALSE(dos::names::AliasesRanOut());
  // On a later read where all of them have vanished, their retired aliases
  // are still not handed on: a new name of that prefix gets a hashed alias
  // another prefix its first number.
  t.BeginRead();
  bool fresh = false;
  (void)t.See("longprefix later.txt", fresh);
  (void)t.See("another long name", fresh);
  t.EndRead();
  const std::string later = t.FindHost("longprefix later.txt")->Dos().Str();
  EXPECT_TRUE(IsHashedAlias(later, "TXT")) << later;
  EXPECT_EQ(given.count(later), 0u);
  EXPECT_EQ(t.FindHost("another long name")->Dos().View(), "ANOTHE~1");
}

// A first look at a large directory indexes its aliases only once they are
// all made: they still skip the names of the same read that hold "~" on
// their own or after upper-casing, and every name is found again.
TEST(DosTails, ALargeReadsAliasesSkipTheNamesGivenOtherwise) {
  constexpr int kNames = 300000;
  dos::names::Table t;
  t.BeginRead();
  bool fresh = false;
  for (int i = 0; i < kNames; ++i) {
    (void)t.See("longprefix" + std::to_string(1000000 + i) + ".txt", fresh);
  }
  for (const char* host : {"LONGPR~5.TXT", "longpr~7.txt", "readme.txt", "README.TXT"}) {
    (void)t.See(host, fresh);
  }
  t.EndRead();
  const auto dosOf = [&](const std::string& host) { return t.FindHost(host)->Dos().Str(); };
  EXPECT_EQ(dosOf("LONGPR~5.TXT"), "LONGPR~5.TXT");
  EXPECT_EQ(dosOf("longpr~7.txt"), "LONGPR~7.TXT");
  EXPECT_EQ(dosOf("README.TXT"), "README.TXT");
  EXPECT_EQ(dosOf("readme.txt"), "README~1.TXT");
  EXPECT_EQ(dosOf("longprefix1000004.txt"), "LONGPR~6.TXT");
  EXPECT_EQ(dosOf("longprefix1000006.txt"), "LONGPR~9.TXT");
  EXPECT_EQ(dosOf("longprefix1000007.txt"), "LONGP~10.TXT");
  std::unordered_set<std::string> given;
  for (int i = 0; i < kNames; ++i) {
    const dos::names::Entry* e = t.FindHost("longprefix" + std::to_string(1000000 + i) + ".txt");
    ASSERT_TRUE(given.insert(e->Dos().Str()).second) << "shared " << e->Dos().Str();
    ASSERT_EQ(t.FindDos(e->Dos().View()), e) << e->Dos().Str();
  }
  EXPECT_EQ(given.count("LONGPR~5.TXT") + given.count("LONGPR~7.TXT"), 0u);
}

}  // namespace
