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
    B->ForTests().View.Mask = 0x7F;  // shows the zero bytes as dots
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

// The same bytes as a sparse file and as a file written out in full: the
// walks that skip holes find what reading every zero finds.
TEST_F(BrowserLargeTest, HolesAreSkippedWithTheSameResultAsReadingThem) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  using Pieces = std::vector<std::pair<int64_t, std::string>>;
  struct Layout {
    const char* What;
    int64_t Size;
    Pieces Data;
  };
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += "text line " + std::to_string(i) + "\r\n";
  }
  const Layout kLayouts[] = {
      {"text, a hole, text", 12 * kMiB, {{0, text}, {9 * kMiB + 5, text + "needle\r\n" + text}}},
      {"a CR just before a hole", 6 * kMiB, {{0, "a\r"}, {4 * kMiB, "b\r\nneedle"}}},
      {"a hole first and last", 9 * kMiB, {{int64_t{3} * kMiB + kMiB / 2, text + "needle"}}},
      {"a line end just before a cut",
       8 * kMiB,
       {{2 * kMiB - 2, "x\n"}, {5 * kMiB - 1, "\n"}, {7 * kMiB, "needle\n"}}},
  };
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.What);
    Sparse("s.bin", l.Size, l.Data);
    std::string dense(static_cast<std::size_t>(l.Size), '\0');
    for (const auto& [at, bytes] : l.Data) {
      dense.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
    }
    File("d.bin", dense);
    struct Seen {
      int64_t LastLine = 0, EndTop = 0, EndLine = 0, FoundPos = 0, FoundLine = 0;
      std::vector<int64_t> Tops;
      std::vector<std::string> Rows;
      int64_t Read = 0;
    };
    auto walk = [&](const std::string& name) {
      Seen w;
      Browse(Dos(name));
      Run(CmdFileEnd);
      w.LastLine = B->LastLine;
      w.EndTop = B->TopPos;
      w.EndLine = B->TopLine;
      for (int r = kTop; r <= kBottom; ++r) {
        w.Rows.push_back(Row(r));
      }
      for (const int64_t n : {int64_t{2}, w.LastLine / 3, w.LastLine / 2, w.LastLine - 30}) {
        B->GotoLine(std::max<int64_t>(n, 1));
        w.Tops.push_back(B->TopPos);
        w.Tops.push_back(B->TopLine);
      }
      B->ForTests().SearchText = "NEEDLE";
      B->SetTop(0, 1);
      Run(CmdSearchAgain);
      w.FoundPos = B->TopPos;
      w.FoundLine = B->TopLine;
      w.Read = B->ForTests().BytesRead;
      return w;
    };
    const Seen sparse = walk("S.BIN");
    const Seen full = walk("D.BIN");
    EXPECT_EQ(sparse.LastLine, full.LastLine);
    EXPECT_EQ(sparse.EndTop, full.EndTop);
    EXPECT_EQ(sparse.EndLine, full.EndLine);
    EXPECT_EQ(sparse.Rows, full.Rows);
    EXPECT_EQ(sparse.Tops, full.Tops);
    EXPECT_EQ(sparse.FoundPos, full.FoundPos);
    EXPECT_EQ(sparse.FoundLine, full.FoundLine);
    EXPECT_NE(full.FoundLine, 1) << "the needle was found";
    EXPECT_LT(sparse.Read, full.Read / 2) << "the holes were not read";
  }
}

// Counting, going to a line and searching on a 16 GiB file that holds one
// MiB of data read little more than the data.
TEST_F(BrowserLargeTest, AHugeSparseFileIsNotReadThrough) {
  const int64_t size = int64_t{16} << 30;
  std::string piece;
  for (int i = 0; piece.size() < 64 * 1024; ++i) {
    piece += "line " + std::to_string(i) + "\n";
  }
  std::vector<std::pair<int64_t, std::string>> pieces;
  for (int k = 0; k < 16; ++k) {
    pieces.push_back({k * (size / 16), piece});
  }
  pieces.push_back({size - 11, "\nlast words"});
  Sparse("huge.bin", size, pieces);
  Browse(Dos("HUGE.BIN"));
  Run(CmdFileEnd);
  EXPECT_EQ(Row(kBottom - 1), "last words");  // the position after the end is the last line
  const int64_t last = B->LastLine;
  EXPECT_GT(last, 16 * 1024);  // every 1 MiB of zeros is a line
  B->GotoLine(last / 2);
  EXPECT_EQ(B->TopLine, last / 2);
  B->ForTests().SearchText = "last words";
  B->SetTop(0, 1);
  Run(CmdSearchAgain);
  EXPECT_EQ(B->TopLine, last - 1);
  EXPECT_LT(B->ForTests().BytesRead, int64_t{64} << 20);
  EXPECT_TRUE(Errors.empty());
}

// Counting, a long walk back and a search stream the file through one
// buffer: the page cache keeps the pages shown, not a page for every buffer
// crossed, so memory does not grow with the file. Lines of every length put
// line ends on the buffers' edges, and the letters of the pattern's start
// lie at every buffer's end.
TEST_F(BrowserLargeTest, LongScansTakeNoPageOfTheCachePerBuffer) {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{4} << 20); ++i) {
    text += std::string(static_cast<std::size_t>(i % 97), 'z') + (i % 3 == 0 ? "\r\n" : "\n");
  }
  BrowseText(text + "a zebracorn at the end\n");
  auto pagesHeld = [&] {
    int n = 0;
    for (int i = 0; i < B->PageCount(); ++i) {
      n += B->Slots()[i].Page >= 0 ? 1 : 0;
    }
    return n;
  };
  Run(CmdFileEnd);
  const int64_t last = B->LastLine;
  B->GotoLine(last / 2 + last / 10);
  EXPECT_EQ(B->TopLine, last / 2 + last / 10);
  B->ForTests().SearchText = "ZEBRACORN";
  B->SetTop(0, 1);
  Run(CmdSearchAgain);
  EXPECT_EQ(B->TopLine, last - 1);
  EXPECT_EQ(Row(kTop), "a zebracorn at the end");
  EXPECT_TRUE(Errors.empty());
  EXPECT_LE(pagesHeld(), 8) << "16 buffers crossed three times";
}

// Esc while "Working..." stops the long step and leaves the view where it
// was; another key waiting does not stop it and stays for its turn.
TEST_F(BrowserLargeTest, EscStopsLongWork) {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{8} << 20); ++i) {
    text += "row " + std::to_string(i) + "\r\n";
  }
  BrowseText(text + "the end");
  B->GotoLine(50);
  const std::string shown = Row(kTop);
  scr::PushKey(27, false);
  Run(CmdFileEnd);
  EXPECT_EQ(B->TopLine, 50);
  EXPECT_EQ(B->LastLine, 0) << "the count was stopped";
  EXPECT_EQ(Row(kTop), shown);
  EXPECT_FALSE(scr::KeyPressed()) << "the Esc was taken";
  scr::PushKey(27, false);
  B->ForTests().SearchText = "the end";
  Run(CmdSearchAgain);
  EXPECT_EQ(B->TopLine, 50);
  EXPECT_EQ(B->ForTests().View.MatchPos, -1);
  EXPECT_TRUE(Errors.empty()) << "a stopped search is no failed search";
  scr::PushKey('x', false);
  Run(CmdFileEnd);
  EXPECT_EQ(Row(kBottom - 1), "the end");
  EXPECT_TRUE(scr::KeyPressed());
  EXPECT_EQ(scr::ReadKey(), 'x');
}

}  // namespace
