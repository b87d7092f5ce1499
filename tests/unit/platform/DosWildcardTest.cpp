// DOS wildcard matching on the 11-character name form, and the patterns no
// 8.3 pattern can express, matched against host names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Dos.hpp"
#include "unit/platform/DosFixture.hpp"

namespace {

// Wildcard matching is checked at two levels. A table of pattern and name pairs goes straight to
// dos::WildcardMatch with no file involved, then files made in a fixture directory are searched
// through DosFixture::List. The second level shows that an entry found by its host name is still
// reported under its DOS alias.
struct WildCase {
  const char* Pattern;
  const char* Name;
  bool Match;
};
constexpr WildCase kWildCases[] = {
    {"*.*", "README.TXT", true},
    {"*.*", "MAKEFILE", true},
    {"*.*", ".", true},
    {"*.*", "..", true},
    {"*", "MAKEFILE", true},
    {"*", "README.TXT", false},
    {"*.", "MAKEFILE", true},
    {"*.", "A.B", false},
    {"*.TXT", "README.TXT", true},
    {"*.TXT", "README.TX", false},
    {"*O.TXT", "FOO.TXT", true},
    {"*O.TXT", "BAR.TXT", true},
    {"README.*", "README", true},
    {"README.*", "README.MD", true},
    {"README.*", "README1.TXT", false},
    {"README*", "README1", true},
    {"README*", "README.TXT", false},
    {"?", "A", true},
    {"?", "AB", false},
    {"?", "A.B", false},
    {"??", "A", true},
    {"??", "AB", true},
    {"??", "ABC", false},
    {"A?.*", "A.X", true},
    {"A?.*", "AB.XYZ", true},
    {"A?.*", "ABC.X", false},
    {"FOO*.B?", "FOO.B", true},
    {"FOO*.B?", "FOOBAR.B1", true},
    {"FOO*.B?", "FOO.BAT", false},
    {"FOO.B??", "FOO.BAT", true},
    {"FOO.B??", "FOO.B", true},
    {"FOO.B??", "FOO.CAT", false},
    {"*.txt", "README.TXT", true},
    {"read*.t?t", "README.TXT", true},
    {".", ".", true},
    {".", "..", false},
    {"..", "..", true},
    {"*.TXT", ".", false},
    {"*", ".", true},
    // No 8.3 form: the pattern is matched against the host name given.
    {"LONGNAMEX.TXT", "LONGNAME.TXT", false},
    {"LONGNAMEX.TXT", "longnamex.txt", true},
    {"*.TAR.GZ", "backup.tar.gz", true},
    {"*.TAR.GZ", "backup.tar", false},
    {"*.TAR.GZ", ".", false},
    {"ACCESS.LOG.*", "access.log.1", true},
    {"ACCESS.LOG.*", "access.log", true},
    {"ACCESS.LOG.*", "access.logs", false},
    {"MY LONG DOCUMENT.TXT", "my long document.txt", true},
    {"MY LONG DOCUMENT.TXT", "my long document.txt.bak", false},
    {"*.HTML", "index.html", true},
    {"*.HTML", "INDEX.HTM", false},
    {"CAF? BAR", "caf\xc3\xa9 bar", true},
    {"CAF?? BAR", "caf\xc3\xa9 bar", false},
    {"A[1]*", "a[1].txt", true},
    {"A[1]*", "a1.txt", false},
    {"*LOG*.*.GZ", "syslog.2.gz", true},
    {"*LOG*.*.GZ", "syslog.gz", false},
};

TEST(DosWildcard, Table) {
  for (const WildCase& c : kWildCases) {
    EXPECT_EQ(dos::WildcardMatch(c.Pattern, c.Name), c.Match) << c.Pattern << " vs " << c.Name;
  }
}

// A search with a host pattern lists the entries by their DOS names.
TEST(DosWildcard, HostPatternsFindEntriesThatShowByTheirDosNames) {
  DosFixture fx;
  // notes.tar is there to be left out: no search below may list it, not even "*.TAR.GZ".
  for (const char* name : {"backup.tar.gz", "Notes.TAR.GZ", "notes.tar", "my long document.txt",
                           "plain.txt", "a.b.c"}) {
    fx.File(name);
  }
  // "A.B.*" could not match the alias AB~1.C, which has lost the inner dot, so that row passes
  // only if the host name a.b.c is compared.
  struct {
    const char* pattern;
    std::vector<std::string> names;
  } const kSearches[] = {
      {"D:\\*.TAR.GZ", {"BACKUP~1.GZ", "NOTEST~1.GZ"}},
      {"D:\\MY LONG DOCUMENT.TXT", {"MYLONG~1.TXT"}},
      {"D:\\my long*", {"MYLONG~1.TXT"}},
      {"D:\\A.B.*", {"AB~1.C"}},
      {"D:\\*.TXT", {"MYLONG~1.TXT", "PLAIN.TXT"}},
  };
  for (const auto& s : kSearches) {
    std::vector<std::string> got = DosFixture::List(s.pattern, 0x27);
    // The expected names are written in sorted order, so the order of the listing does not matter
    // here.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, s.names) << s.pattern;
  }
}

}  // namespace
