// Name tables: 8.3 names, aliases, first-look order, stability, resolution.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "DosFixture.hpp"

namespace {

std::vector<std::string> Without(std::vector<std::string> v) {
  std::erase_if(v, [](const std::string& s) { return s == "." || s == ".."; });
  return v;
}

// Host name of each DOS name listed in `dosDir`.
std::map<std::string, std::string> Mapping(const DosFixture& fx, const std::string& dosDir,
                                           const std::string& hostDir) {
  std::map<std::string, std::string> out;
  for (const std::string& n : Without(DosFixture::List(dosDir + "\\*.*"))) {
    std::string host = dos::HostPath(dosDir + "\\" + n);
    EXPECT_EQ(dos::DosError(), 0) << n;
    out[n] = host.substr(fx.Host(hostDir).size() + 1);
  }
  return out;
}

struct AliasCase {
  const char* Host;
  const char* Dos;
};
constexpr AliasCase kAliasCases[] = {
    {"readme.txt", "README.TXT"},
    {"Makefile", "MAKEFILE"},
    {"README.TXT", "README.TXT"},
    {"trailing.", "TRAILING"},
    {"my long document.txt", "MYLONG~1.TXT"},
    {".bashrc", "BASHRC~1"},
    {"foo.tar.gz", "FOOTAR~1.GZ"},
    {"a.b.c", "AB~1.C"},
    {"file.HTML", "FILE~1.HTM"},
    {"a+b,c;d=e[f].txt", "A_B_C_~1.TXT"},
    {"x.y z", "X~1.YZ"},
    {"con", "CON~1"},
    {"PRN.TXT", "PRN~1.TXT"},
    {"clock$", "CLOCK$~1"},
    {"back\\slash", "BACK_S~1"},
    {"tab\there", "TAB_HE~1"},
    {"caf\xc3\xa9.txt", "CAF__~1.TXT"},
    {"bad\xff\xfe", "BAD__~1"},
    {"verylongname", "VERYLO~1"},
    {"...", "_~1"},
};

TEST(DosNames, AliasRules) {
  DosFixture fx;
  for (size_t i = 0; i < std::size(kAliasCases); ++i) {
    std::string dir = "c" + std::to_string(i);
    fx.File(dir + "/" + kAliasCases[i].Host);
    auto m = Mapping(fx, "D:\\" + std::string("C") + std::to_string(i), dir);
    ASSERT_EQ(m.size(), 1u) << kAliasCases[i].Host;
    EXPECT_EQ(m.begin()->first, kAliasCases[i].Dos) << kAliasCases[i].Host;
    EXPECT_EQ(m.begin()->second, kAliasCases[i].Host);
  }
}

TEST(DosNames, FirstLookOrderAndCase) {
  DosFixture fx;
  for (const char* n : {"upper.txt", "UPPER.TXT", "Upper.txt", "b", "B"}) {
    fx.File(std::string("d/") + n);
  }
  auto m = Mapping(fx, "D:\\D", "d");
  std::map<std::string, std::string> want = {{"UPPER.TXT", "UPPER.TXT"},
                                             {"UPPER~1.TXT", "Upper.txt"},
                                             {"UPPER~2.TXT", "upper.txt"},
                                             {"B", "B"},
                                             {"B~1", "b"}};
  EXPECT_EQ(m, want);
}

TEST(DosNames, CaseTwinsOrderedByHostBytesWhateverTheListingOrder) {
  // Seven spellings that all upper-case to ABC and none already ABC: the
  // smallest in byte order takes it, the others get aliases in byte order.
  DosFixture fx;
  const char* spellings[] = {"abc", "abC", "aBc", "aBC", "Abc", "AbC", "ABc"};
  for (const char* n : spellings) {
    fx.File(std::string("c/") + n);
  }
  auto m = Mapping(fx, "D:\\C", "c");
  std::map<std::string, std::string> want = {{"ABC", "ABc"},   {"ABC~1", "AbC"}, {"ABC~2", "Abc"},
                                             {"ABC~3", "aBC"}, {"ABC~4", "aBc"}, {"ABC~5", "abC"},
                                             {"ABC~6", "abc"}};
  EXPECT_EQ(m, want);
}

TEST(DosNames, AliasSkipsANameTheProgramCreated) {
  DosFixture fx;
  fx.File("p/keep.txt");
  (void)Mapping(fx, "D:\\P", "p");
  dos::File f;
  dos::Assign(f, "D:\\P\\LONGNA~1.TXT");
  dos::Rewrite(f, 1);
  ASSERT_EQ(dos::DosError(), 0);
  dos::Close(f);
  fx.File("p/longname one.txt");
  auto m = Mapping(fx, "D:\\P", "p");
  EXPECT_EQ(m["LONGNA~1.TXT"], "longna~1.txt");
  EXPECT_EQ(m["LONGNA~2.TXT"], "longname one.txt");
}

TEST(DosNames, TailsGrowPastNineAndStayUnique) {
  DosFixture fx;
  for (int i = 0; i < 120; ++i) {
    fx.File("t/longprefix" + std::to_string(1000 + i) + ".dat");
  }
  auto m = Mapping(fx, "D:\\T", "t");
  ASSERT_EQ(m.size(), 120u);
  EXPECT_EQ(m["LONGPR~1.DAT"], "longprefix1000.dat");
  EXPECT_EQ(m["LONGPR~9.DAT"], "longprefix1008.dat");
  EXPECT_EQ(m["LONGP~10.DAT"], "longprefix1009.dat");
  EXPECT_EQ(m["LONGP~99.DAT"], "longprefix1098.dat");
  EXPECT_EQ(m["LONG~100.DAT"], "longprefix1099.dat");
}

TEST(DosNames, ManyAliasesNumberedInByteOrderOfTheHostNames) {
  // Enough names sharing their first bytes for the sort's passes over the
  // bytes after them: ties in the first eight of those, names shorter than
  // eight, bytes past 0x7F. The numbers follow the host names' byte order.
  DosFixture fx;
  std::mt19937 rng(15);
  const char alphabet[] = {'a', 'b', '.', '\xc3', 'Z'};
  std::set<std::string> hosts;
  while (hosts.size() < 3000) {
    std::string n = "longprefix";
    for (unsigned len = rng() % 14; len > 0; --len) {
      n += alphabet[rng() % std::size(alphabet)];
    }
    hosts.insert(n + ".dat");
  }
  for (const std::string& h : hosts) {
    fx.File("m/" + h);
  }
  std::map<std::string, int> number;
  for (const auto& [dos, host] : Mapping(fx, "D:\\M", "m")) {
    number[host] = std::stoi(dos.substr(dos.find('~') + 1));
  }
  ASSERT_EQ(number.size(), hosts.size());
  int want = 1;
  for (const std::string& h : hosts) {
    EXPECT_EQ(number[h], want++) << h;
  }
}

TEST(DosNames, AliasSkipsNamesAlreadyTaken) {
  // Host files that are themselves 8.3 names take A~1..A~9 first.
  DosFixture fx;
  for (int i = 1; i <= 9; ++i) {
    fx.File("e/A~" + std::to_string(i));
  }
  fx.File("e/.a");
  auto m = Mapping(fx, "D:\\E", "e");
  EXPECT_EQ(m.size(), 10u);
  EXPECT_EQ(m["A~10"], ".a");
}

TEST(DosNames, StableAcrossChanges) {
  DosFixture fx;
  fx.File("s/first long name.txt", "1");
  fx.File("s/second long name.txt", "2");
  auto before = Mapping(fx, "D:\\S", "s");
  ASSERT_EQ(before["FIRSTL~1.TXT"], "first long name.txt");
  // Another host file with the same prefix appears, the first one vanishes.
  fx.File("s/first long name2.txt", "3");
  unlink(fx.Host("s/first long name.txt").c_str());
  auto after = Mapping(fx, "D:\\S", "s");
  EXPECT_EQ(after.count("FIRSTL~1.TXT"), 0u);  // retired, never handed on
  EXPECT_EQ(after["SECOND~1.TXT"], "second long name.txt");
  EXPECT_EQ(after["FIRSTL~2.TXT"], "first long name2.txt");
  dos::File f;
  dos::Assign(f, "D:\\S\\FIRSTL~1.TXT");
  dos::Reset(f, 1);
  EXPECT_EQ(dos::DosError(), dos::kFileNotFound);
  // The same host name coming back gets its old DOS name again.
  fx.File("s/first long name.txt", "4");
  auto back = Mapping(fx, "D:\\S", "s");
  EXPECT_EQ(back["FIRSTL~1.TXT"], "first long name.txt");
  EXPECT_EQ(back["FIRSTL~2.TXT"], "first long name2.txt");
}

TEST(DosNames, ResolutionIsExact) {
  DosFixture fx;
  fx.File("r/Report.Txt", "x");
  EXPECT_EQ(dos::HostPath("d:/r/report.txt"), fx.Host("r/Report.Txt"));
  fx.File("r/Makefile");
  EXPECT_EQ(dos::HostPath("D:\\R\\MAKEFILE."), fx.Host("r/Makefile"));
  EXPECT_EQ(dos::DosError(), 0);
  // A name added behind the table's back is found by the one re-read.
  fx.File("r/late.txt", "y");
  EXPECT_EQ(dos::HostPath("D:\\R\\LATE.TXT"), fx.Host("r/late.txt"));
  EXPECT_EQ(dos::HostPath("D:\\R\\LATE~1.TXT"), "");
  EXPECT_EQ(dos::DosError(), dos::kFileNotFound);
  EXPECT_EQ(dos::HostPath("D:\\NOPE\\LATE.TXT"), "");
  EXPECT_EQ(dos::DosError(), dos::kPathNotFound);
}

}  // namespace
