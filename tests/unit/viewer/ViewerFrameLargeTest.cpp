// The viewer frame over files with many lines: the go-to-line field as wide
// as the largest line number needs.
#include "ViewerFixture.hpp"

namespace {

TEST_F(ViewerTest, GoToLineFieldHoldsTheLargestLineNumberWhole) {
  File("a.txt", std::string(1000000, '\n') + "x");  // 1,000,001 lines
  auto typed = [](const std::string& s) {
    std::vector<TestKey> keys;
    for (char c : s) {
      keys.push_back(Chr(c));
    }
    keys.push_back(kEnter);
    return keys;
  };
  auto shots = View("D:\\A.TXT", {{kF6}, typed("10000001"), {kF6}, {kEsc}, {kF10}});
  ASSERT_EQ(shots.size(), 5u);
  auto fieldWidth = [](const Shot& s) {
    int w = 0;
    while (s.Attr(1, 15 + w) == 0x70) {
      ++w;
    }
    return w;
  };
  EXPECT_EQ(shots[1].Row(1), Padded(" Line number: 1"));
  EXPECT_EQ(fieldWidth(shots[1]), 7);
  // Eight digits typed: the field takes seven; line 1,000,000 is reached.
  EXPECT_EQ(shots[2].Row(1), Status("D:\\A.TXT", 1000000, 1));
  EXPECT_EQ(shots[3].Row(1), Padded(" Line number: 1000000"));
  EXPECT_EQ(fieldWidth(shots[3]), 7);
}

}  // namespace
