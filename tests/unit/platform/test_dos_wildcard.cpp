// DOS wildcard matching on the 11-character name form.
#include <gtest/gtest.h>

#include "platform/Dos.hpp"

namespace {

// Runs a table of pattern and name pairs through WildcardMatch and prints the pair when the result
// differs from the expected one. The rows follow from both sides being laid out as eight name and
// three extension characters, padded with blanks.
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
    {"LONGNAMEX.TXT", "LONGNAME.TXT", true},
};

TEST(DosWildcard, Table) {
  for (const WildCase& c : kWildCases) {
    EXPECT_EQ(dos::WildcardMatch(c.Pattern, c.Name), c.Match) << c.Pattern << " vs " << c.Name;
  }
}

}  // namespace
