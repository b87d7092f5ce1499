// Large files, most of them sparse (a size set with ftruncate and a few
// bytes written where they matter): hex offsets that need more than six
// digits, lines cut at 1 MiB, holes skipped by the long walks, and long work
// stopped with Esc.
#include <fcntl.h>
#include <unistd.h>

#include "ViewerFixture.hpp"

namespace {

class BrowserLargeTest : public BrowserTest {
 protected:
  // A file of `size` bytes that holds only the given pieces (offset, bytes).
  void Sparse(const std::string& name, int64_t size,
              const std::vector<std::pair<int64_t, std::string>>& pieces) const {
    const int fd = open(Host(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    for (const auto& [at, bytes] : pieces) {
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    }
    close(fd);
  }
  // The last window row that shows something.
  static int LastShownRow() {
    int r = kBottom;
    while (r > kTop && Row(r).empty()) {
      --r;
    }
    return r;
  }
};

TEST_F(BrowserLargeTest, HexOffsetsShowEveryDigitTheFileNeeds) {
  struct Case {
    int64_t Size;
    std::string Bottom;  // the last row of the file after Ctrl-End
    std::string Before;  // the offset of the row before it
  };
  std::string zeros15;
  for (int i = 0; i < 15; ++i) {
    zeros15 += "00 ";
  }
  const Case kCases[] = {
      // Six digits while they are enough; the bytes from column 10, the
      // characters from column 60.
      {20, "000010   00 00 00 5A" + std::string(39, ' ') + "...Z", "000000"},
      // Past 16 MiB seven digits, past 256 MiB eight, in the same columns.
      {(int64_t{1} << 24) + 4, "1000000  00 00 00 5A" + std::string(39, ' ') + "...Z", "0FFFFF0"},
      {(int64_t{1} << 28) + 4, "10000000 00 00 00 5A" + std::string(39, ' ') + "...Z", "0FFFFFF0"},
      // Past 4 GiB nine digits: the byte and character columns move right one.
      {int64_t{5} << 30, "13FFFFFF0 " + zeros15 + "5A   " + std::string(15, '.') + "Z",
       "13FFFFFE0"},
  };
  for (const Case& c : kCases) {
    Sparse("big.bin", c.Size, {{c.Size - 1, "Z"}});
    Browse(Dos("BIG.BIN"));
    B->Mask = 0x7F;  // shows the zero bytes as dots
    Run(CmdHexToggle);
    Run(CmdFileEnd);
    EXPECT_EQ(Row(LastShownRow()), c.Bottom) << c.Size;
    EXPECT_EQ(Row(LastShownRow() - 1).substr(0, c.Before.size() + 1), c.Before + " ") << c.Size;
  }
}

// A search can leave the column offset anywhere in a long line; a line cut
// at 1 MiB is drawn up to its cut and no further.
TEST_F(BrowserLargeTest, ALineCutAtOneMebibyteEndsThere) {
  const std::size_t mib = std::size_t{1} << 20;
  BrowseText(std::string(mib, 'a') + std::string(mib, 'b') + std::string(100, 'c') + "\r\nd");
  for (const int back : {40, 80}) {  // the row ends before the window's edge, or at it
    B->ColumnOffset = static_cast<int>(mib) - back;
    B->DrawContents();
    EXPECT_EQ(Row(kTop), std::string(back, 'a')) << back;
    EXPECT_EQ(Row(kTop + 1), std::string(back, 'b')) << back;
    EXPECT_EQ(Row(kTop + 2), "") << back;
  }
  B->ColumnOffset = 0;
  B->DrawContents();
  EXPECT_EQ(Row(kTop + 2), std::string(80, 'c'));
  EXPECT_EQ(Row(kTop + 3), "d");
  // Line 2 starts at the cut with its own bytes.
  Run(CmdLineDown);
  EXPECT_EQ(B->TopPos, static_cast<int64_t>(mib));
  EXPECT_EQ(Row(kTop), std::string(80, 'b'));
}

}  // namespace
