// Randomised checks of the browser engine against a plain reference: files of
// random lines with random line ends (line-end pairs put across page and
// stream-buffer edges), sizes around multiples of 4096 and 262144, in the
// 8-bit and 7-bit modes and with page budgets from a few pages to the whole
// file. Every failure names the seed and the case.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <vector>

#include "ViewerFixture.hpp"
#include "viewer/FileBrowserScan.hpp"

namespace {

// Among others, these seeds search for text across the end of a 256 KiB read
// that follows one at another place (where stale buffer bytes once matched).
constexpr uint32_t kSeeds[] = {14, 3, 10};
constexpr int64_t kSizes[] = {0,     1,      2,      4095,   4096,   4097,   8191,   8192,
                              12289, 262143, 262144, 262145, 524287, 524288, 524289, 600001};
constexpr std::size_t kBudgets[] = {std::size_t{1} << 20, 300000, 16500};
constexpr int kRows = 20;  // the fixture window's height

struct Sample {
  std::string Bytes;
  uint8_t Mask = 0xFF;
  std::size_t Budget = 0;
  std::vector<int64_t> Ends;   // every position right after a line end, ascending
  std::vector<int64_t> Lines;  // line starts as the browser numbers them (line k at [k - 1])
  std::string Name;            // seed and case for the failure messages
  std::string Folded;          // the bytes masked and upper-cased, as the search compares them

  int64_t Last() const { return static_cast<int64_t>(Bytes.size()) - 1; }
  int64_t Count() const { return static_cast<int64_t>(Lines.size()); }
  uint8_t At(int64_t i) const {
    return static_cast<uint8_t>(Bytes[static_cast<std::size_t>(i)]) & Mask;
  }
  // The next line start after p (from NextLine): the first end at or after p.
  int64_t NextStart(int64_t p) const {
    if (p > Last()) {
      return Last() + 1;
    }
    const auto it = std::upper_bound(Ends.begin(), Ends.end(), p);
    return it == Ends.end() ? Last() + 1 : *it;
  }
  // The start of the line before p (from PrevLine): the largest start below p.
  int64_t PrevStart(int64_t p) const {
    const auto it = std::lower_bound(Ends.begin(), Ends.end(), std::min(p, Last() + 1));
    return it == Ends.begin() ? 0 : *(it - 1);
  }
  // The number of the line holding offset p.
  int64_t LineOf(int64_t p) const {
    return std::upper_bound(Lines.begin(), Lines.end(), p) - Lines.begin();
  }
};

// The reference splitter: an LF, or a CR not followed by LF, ends a line.
// Lines are the starts reached by stepping while below the last byte. The
// folded copy is what a case-blind search looks through.
void Split(Sample& s) {
  const int64_t last = s.Last();
  for (int64_t i = 0; i <= last; ++i) {
    const uint8_t c = s.At(i);
    if (c == '\n' || (c == '\r' && (i == last || s.At(i + 1) != '\n'))) {
      s.Ends.push_back(i + 1);
    }
  }
  for (const char c : s.Bytes) {
    s.Folded.push_back(static_cast<char>(browser_scan::kUpcase[static_cast<uint8_t>(c) & s.Mask]));
  }
  s.Lines = {0};
  while (s.Lines.back() < last) {
    s.Lines.push_back(s.NextStart(s.Lines.back()));
  }
}

// A line end of either mode; the 7-bit ends only when the sample is 7-bit.
std::string RandomEnd(std::mt19937& rng, bool sevenBit) {
  static const char* const kEnds[] = {"\r",   "\n",   "\r\n",     "\r\n",
                                      "\x8d", "\x8a", "\x8d\x8a", "\r\x8a"};
  return kEnds[rng() % (sevenBit ? 8 : 4)];
}

// Random lines (letters of both cases, tabs, 1Ah, high bytes) of short,
// medium and very long lengths, then line ends planted across buffer edges.
std::string MakeBytes(std::mt19937& rng, int64_t size, bool sevenBit) {
  static const char kText[] =
      "aBcDeFgHiJkLmNoPqRsTuVwXyZ abc XYZ 0123456789\t\x1a\x80\x81\x84\x8e\x9a\xe1\xff";
  std::string s;
  s.reserve(static_cast<std::size_t>(size) + 300000);
  while (static_cast<int64_t>(s.size()) < size) {
    const uint32_t kind = rng() % 100;
    const uint32_t len = kind < 75 ? rng() % 81 : kind < 97 ? rng() % 6000 : rng() % 300000;
    for (uint32_t i = 0; i < len; ++i) {
      s.push_back(kText[rng() % (sizeof kText - 1)]);
    }
    s += RandomEnd(rng, sevenBit);
  }
  s.resize(static_cast<std::size_t>(size));
  static const char* const kEdge[] = {"\r\n", "\r\r", "\n\r",   "\r",
                                      "\n",   "x\r",  "\r\x8a", "\x8d\n"};
  for (int64_t b = 4096; b + 1 < size; b += 4096) {
    if (b % 262144 == 0 || rng() % 4 == 0) {
      const std::string e = kEdge[rng() % (sevenBit ? 8 : 6)];
      s.replace(static_cast<std::size_t>(b - 1), e.size(), e);
    }
  }
  if (size >= 3) {  // how the file ends
    static const char* const kTail[] = {"x\r\n", "xy\r", "xy\n", "xyz", "\r\rx", "x\n\r"};
    const std::string t = kTail[rng() % 6];
    s.replace(static_cast<std::size_t>(size - 3), 3, t);
  }
  return s;
}

// Every (seed, size) sample; the mode and the budget vary with the case.
std::vector<Sample> Samples() {
  std::vector<Sample> all;
  for (const uint32_t seed : kSeeds) {
    std::mt19937 rng(seed);
    int index = 0;
    for (const int64_t size : kSizes) {
      Sample s;
      const bool sevenBit = (index + seed) % 3 == 0;
      s.Mask = sevenBit ? 0x7F : 0xFF;
      s.Budget = kBudgets[(index + seed) % 3];
      s.Bytes = MakeBytes(rng, size, sevenBit);
      Split(s);
      s.Name = "seed " + std::to_string(seed) + " case " + std::to_string(index) + " (size " +
               std::to_string(size) + (sevenBit ? ", 7-bit" : "") + ", budget " +
               std::to_string(s.Budget) + ")";
      all.push_back(std::move(s));
      ++index;
    }
  }
  return all;
}

int64_t Pick(std::mt19937& rng, int64_t lo, int64_t hi) {  // uniform in [lo, hi]
  return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
}

std::string Hex(uint64_t v, int digits) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

class BrowserPropertyTest : public BrowserTest {
 protected:
  // Opens the sample; false (and a failure) when it did not open.
  bool Open(const Sample& s) {
    BrowseText(s.Bytes, s.Budget);
    if (!B->IsOpen()) {
      ADD_FAILURE() << s.Name << ": did not open";
      return false;
    }
    if (s.Mask == 0x7F) {
      Run(CmdHighBitToggle);
    }
    return true;
  }
  void ExpectTop(const Sample& s, int64_t line, const std::string& what) {
    ASSERT_GE(line, 1) << s.Name << ": " << what;
    EXPECT_EQ(B->TopLine, line) << s.Name << ": " << what;
    EXPECT_EQ(B->TopPos, s.Lines[static_cast<std::size_t>(line - 1)]) << s.Name << ": " << what;
  }
  // Searches for a text (a new search from the top, or a repeat from the
  // line after the top) and checks the line of its first occurrence.
  void ExpectSearch(const Sample& s, const std::string& text, bool fresh, const std::string& what);
};

void BrowserPropertyTest::ExpectSearch(const Sample& s, const std::string& text, bool fresh,
                                       const std::string& what) {
  using browser_scan::kUpcase;
  const int64_t oldLine = B->TopLine, oldPos = B->TopPos;
  int64_t from = 0;
  if (!fresh) {
    from = B->HexMode() ? std::min(B->TopPos + 16, s.Last() + 1) : s.NextStart(B->TopPos);
  }
  std::string pattern;
  for (const char c : text) {
    pattern.push_back(static_cast<char>(kUpcase[static_cast<uint8_t>(c)]));
  }
  const std::size_t hit = s.Folded.find(pattern, static_cast<std::size_t>(from));
  const int64_t at = hit == std::string::npos ? -1 : static_cast<int64_t>(hit);
  B->SetPromptHook([text](uint16_t, std::string_view, bool, bool, uint8_t, std::string& value) {
    value = text;
    return true;
  });
  Errors.clear();
  B->ColumnOffset = 0;  // drawing far right in a long line reads the whole line
  Run(fresh ? CmdSearch : CmdSearchAgain);
  const std::string ctx =
      what + " for " + testing::PrintToString(text) + " from " + std::to_string(from);
  if (at < 0) {
    ASSERT_EQ(Errors.size(), 1u) << s.Name << ": " << ctx << " (not in the file)";
    EXPECT_EQ(Errors[0].Code, kErrNotFound) << s.Name << ": " << ctx;
    EXPECT_EQ(B->TopLine, oldLine) << s.Name << ": " << ctx;
    EXPECT_EQ(B->TopPos, oldPos) << s.Name << ": " << ctx;
    return;
  }
  EXPECT_TRUE(Errors.empty()) << s.Name << ": " << ctx << " (first occurrence at " << at << ")";
  if (B->HexMode()) {
    EXPECT_EQ(B->TopPos, at & ~int64_t{15}) << s.Name << ": " << ctx << " (at " << at << ")";
    EXPECT_EQ(B->TopLine, at / 16 + 1) << s.Name << ": " << ctx;
  } else {
    ExpectTop(s, s.LineOf(at), ctx + " (at " + std::to_string(at) + ")");
  }
  EXPECT_EQ(B->ForTests().View.MatchPos, B->TopPos) << s.Name << ": " << ctx;
  B->ColumnOffset = 0;
}

TEST_F(BrowserPropertyTest, LinesCountWalkAndPageLikeTheReference) {
  std::mt19937 rng(5);
  for (const Sample& s : Samples()) {
    if (s.Bytes.empty()) {
      Errors.clear();
      BrowseText(s.Bytes);
      EXPECT_FALSE(B->IsOpen()) << s.Name;
      EXPECT_EQ(Errors.size(), 1u) << s.Name;
      EXPECT_TRUE(!Errors.empty() && Errors[0].Code == kErrFileEmpty) << s.Name;
      continue;
    }
    if (!Open(s)) {
      continue;
    }
    const int64_t count = s.Count();
    // Going to a line before the last line is known walks from the top or from line 1.
    for (int i = 0; i < 3; ++i) {
      const int64_t k = Pick(rng, 1, count + 3);
      B->GotoLine(k);
      ExpectTop(s, std::min(k, count), "GotoLine " + std::to_string(k) + " (last line unknown)");
    }
    // Page down to the end stops on the last line and records it.
    B->GotoLine(std::max<int64_t>(1, count - Pick(rng, 0, 300)));
    for (int i = 0; i < 40 && B->TopPos < B->ForTests().LastByte; ++i) {
      Run(CmdPageDown);
    }
    Run(CmdLineDown);
    ExpectTop(s, count, "page down to the end");
    EXPECT_EQ(B->LastLine, count) << s.Name << ": last line recorded by paging down";
    B->LastLine = 0;
    EXPECT_EQ(B->CountLines(), count) << s.Name << ": CountLines";
    // Going to a line once the last line is known may walk back from the end.
    for (int64_t k : {Pick(rng, 1, count), Pick(rng, 1, count),
                      Pick(rng, std::max<int64_t>(1, count / 2), count), Pick(rng, 1, count), count,
                      count + 7, int64_t{1}}) {
      B->GotoLine(k);
      ExpectTop(s, std::min(k, count), "GotoLine " + std::to_string(k));
    }
    // Line steps from random positions (line starts or not) both ways.
    for (int walk = 0; walk < 4; ++walk) {
      int64_t p = walk % 2 == 0 ? s.Lines[static_cast<std::size_t>(Pick(rng, 0, count - 1))]
                                : Pick(rng, 0, s.Last() + 1);
      B->ForTests().Scan.Offset = p;
      for (int step = 0; step < 25; ++step) {
        const bool down = rng() % 2 == 0;
        const int64_t want = down ? s.NextStart(p) : (p > 0 ? s.PrevStart(p) : 0);
        down ? B->NextLine() : B->PrevLine();
        ASSERT_EQ(B->ForTests().Scan.Offset, want)
            << s.Name << ": " << (down ? "NextLine" : "PrevLine") << " from " << p;
        p = want;
      }
    }
    // Going to a position puts the line holding it at the top.
    for (int i = 0; i < 4; ++i) {
      const int64_t p = Pick(rng, 0, s.Last());
      B->GotoPosition(p);
      ExpectTop(s, s.LineOf(p), "GotoPosition " + std::to_string(p));
    }
    // Ctrl-End shows the last line on the bottom row.
    B->GotoLine(1);
    Run(CmdFileEnd);
    ExpectTop(s, std::max<int64_t>(1, count - (kRows - 1)), "Ctrl-End");
    if (count >= kRows) {
      EXPECT_EQ(B->ForTests().View.BottomPos, s.Lines.back()) << s.Name << ": Ctrl-End bottom row";
    }
  }
}

// The wide line-end count takes a short way through blocks without a CR;
// blocks with CRs here and there, CR LF pairs split across the 32-byte steps
// and 7-bit mode (0x8D counts as CR) must count as the byte loop does.
TEST(CountEndsProperty, AgreesWithTheByteLoop) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = rng() % 20000;
    std::vector<uint8_t> buf(n + 1);
    const int crEvery = round % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 4000);
    for (uint8_t& b : buf) {
      const uint32_t r = rng();
      b = r % 40 == 0                        ? 0x0A
          : crEvery != 0 && r % crEvery == 1 ? (r & 0x100 ? 0x8D : 0x0D)
                                             : static_cast<uint8_t>('a' + r % 26);
    }
    for (const uint8_t mask : {uint8_t{0xFF}, uint8_t{0x7F}}) {
      int64_t want = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const uint8_t c = buf[i] & mask;
        want += c == 0x0A || (c == 0x0D && (buf[i + 1] & mask) != 0x0A) ? 1 : 0;
      }
      EXPECT_EQ(browser_scan::CountEnds(buf.data(), n, mask), want)
          << "round " << round << " mask " << int(mask);
    }
  }
}

TEST_F(BrowserPropertyTest, SearchFindsTheFirstOccurrenceIgnoringCase) {
  std::mt19937 rng(6);
  for (const Sample& s : Samples()) {
    if (s.Bytes.empty() || !Open(s)) {
      continue;
    }
    for (int i = 0; i < 12; ++i) {
      // A piece of the file, often across a page edge (where stream buffers
      // end too), with letters in the other case.
      const int64_t size = s.Last() + 1;
      const int64_t len = std::min<int64_t>(Pick(rng, 1, 30), size);
      int64_t from = Pick(rng, 0, size - len);
      if (i % 4 != 0 && size > 4096 + 30) {
        const int64_t unit = i % 4 == 3 && size > 262144 + 30 ? 262144 : 4096;
        const int64_t edge = Pick(rng, 1, (size - 31) / unit) * unit;
        from = std::max<int64_t>(0, edge - Pick(rng, 0, len));
      }
      std::string text =
          s.Bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(len));
      for (char& c : text) {
        c = static_cast<char>(static_cast<uint8_t>(c) & s.Mask);
        if (std::isalpha(static_cast<unsigned char>(c)) && rng() % 2 == 0) {
          c = static_cast<char>(c ^ 0x20);
        }
      }
      ExpectSearch(s, text, true, "search");
      ExpectSearch(s, text, false, "search again");
      B->GotoLine(Pick(rng, 1, s.Count()));
      ExpectSearch(s, text, false, "search again from line " + std::to_string(B->TopLine));
    }
    ExpectSearch(s, "\x01QQ\x02", true, "search");  // never in the file
  }
}

TEST_F(BrowserPropertyTest, HexRowsHoldSixteenBytes) {
  std::mt19937 rng(7);
  for (const Sample& s : Samples()) {
    if (s.Bytes.empty() || !Open(s)) {
      continue;
    }
    Run(CmdHexToggle);
    ASSERT_TRUE(B->HexMode()) << s.Name;
    const int64_t rows = s.Last() / 16 + 1;
    EXPECT_EQ(B->CountLines(), rows) << s.Name << ": hex CountLines";
    for (int64_t k : {Pick(rng, 1, rows), Pick(rng, 1, rows), rows, rows + 3}) {
      B->GotoLine(k);
      const int64_t row = std::min(k, rows);
      EXPECT_EQ(B->TopPos, (row - 1) * 16) << s.Name << ": hex GotoLine " << k;
      EXPECT_EQ(B->TopLine, row) << s.Name << ": hex GotoLine " << k;
      // The drawn row: its offset, then its bytes (up to 16) as hex digits.
      B->ColumnOffset = 0;
      B->DrawContents();
      std::string drawn = Row(kTop);
      drawn.resize(80, ' ');
      const int64_t n = std::min<int64_t>(16, s.Last() + 1 - B->TopPos);
      std::string want = Hex(static_cast<uint64_t>(B->TopPos), 6) + "   ";
      for (int64_t i = 0; i < n; ++i) {
        want +=
            Hex(static_cast<uint8_t>(s.Bytes[static_cast<std::size_t>(B->TopPos + i)]), 2) + " ";
      }
      EXPECT_EQ(drawn.substr(0, want.size()), want) << s.Name << ": hex row " << row;
      EXPECT_GE(drawn.find_first_not_of(' ', want.size()), std::size_t{59})
          << s.Name << ": hex row " << row << " holds " << n << " bytes";
    }
    B->GotoLine(std::max<int64_t>(1, rows - Pick(rng, 0, 200)));
    for (int i = 0; i < 40 && B->TopPos + 16 <= B->ForTests().LastByte; ++i) {
      Run(CmdPageDown);
    }
    EXPECT_EQ(B->TopLine, rows) << s.Name << ": hex page down to the end";
    EXPECT_EQ(B->TopPos, (rows - 1) * 16) << s.Name << ": hex page down to the end";
    for (int i = 0; i < 20; ++i) {
      const int64_t p = Pick(rng, 0, s.Last()) & ~int64_t{15};
      B->ForTests().Scan.Offset = p;
      B->NextLine();
      EXPECT_EQ(B->ForTests().Scan.Offset, std::min(p + 16, s.Last() + 1))
          << s.Name << ": hex NextLine from " << p;
      B->ForTests().Scan.Offset = p;
      B->PrevLine();
      EXPECT_EQ(B->ForTests().Scan.Offset, std::max<int64_t>(p - 16, 0))
          << s.Name << ": hex PrevLine from " << p;
    }
    const int64_t from = Pick(rng, 0, s.Last());
    std::string text = s.Bytes.substr(static_cast<std::size_t>(from), 12);
    for (char& c : text) {
      c = static_cast<char>(static_cast<uint8_t>(c) & s.Mask);
    }
    ExpectSearch(s, text, true, "hex search");
    ExpectSearch(s, text, false, "hex search again");
  }
}
