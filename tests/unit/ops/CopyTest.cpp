// The copy's percentage: 64-bit arithmetic, so sizes past 42 MB and past
// 4 GiB show the right numbers, written at the cursor after every piece of
// the copy (holes of a sparse file count as pieces too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "ops/Copy.hpp"
#include "support/TempDrive.hpp"
#include "unit/ops/ListFixture.hpp"

namespace {

TEST(CopyPercent, IsRightForEverySize) {
  constexpr uint64_t kGiB = 1ULL << 30;
  struct Case {
    uint64_t Copied, Size;
    int Percent;
  };
  const Case kCases[] = {
      {0, 0, 0},  // an empty file shows 0 before and after
      {0, 100, 0},
      {1, 3, 33},
      {65520, 65520, 100},
      {45000000, 100000000, 45},  // Copied x 100 passes 32 bits here
      {2 * kGiB, 5 * kGiB, 40},   // sizes past 4 GiB
      {5 * kGiB, 5 * kGiB, 100},
      {6 * kGiB, 5 * kGiB, 100},  // a file that grew while it was copied
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CopyPercent(c.Copied, c.Size), c.Percent) << c.Copied << " of " << c.Size;
  }
}

std::vector<std::string> shown;

class CopyProgress : public listfixture::ListTest {
 protected:
  void TearDown() override {
    CopyProgressSeen = nullptr;
    ListTest::TearDown();
  }
};

TEST_F(CopyProgress, IsWrittenAfterEachPieceOfAFiveGiBSparseFile) {
  constexpr off_t kGiB = 1LL << 30;
  support::TempDrive drive;
  drive.Dir("DST");
  const std::string host = drive.Host("big.bin");
  std::ofstream(host) << "";
  ASSERT_EQ(truncate(host.c_str(), 5 * kGiB), 0);
  {
    std::fstream f(host, std::ios::in | std::ios::out | std::ios::binary);
    for (off_t at : {kGiB, 5 * kGiB / 2, 4 * kGiB}) {
      f.seekp(at);
      f << "data";
    }
  }
  (void)support::TempDrive::List(drive.Dos("*.*"));  // the file is listed, as F6 needs
  shown.clear();
  CopyProgressSeen = [] { shown.push_back(listfixture::Cells(13, 20, 4)); };
  scr::Window(1, 1, 80, 25);
  scr::GotoXY(20, 13);
  dos::FileId id;
  ASSERT_TRUE(dos::ListedId(drive.Dos("BIG.BIN"), id));
  ASSERT_TRUE(CopyOneFile(drive.Dos("BIG.BIN"), drive.Dos("DST\\"), id));
  std::vector<std::string> steps;
  for (const std::string& s : shown) {
    if (steps.empty() || steps.back() != s) {
      steps.push_back(s);
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"  0%", " 20%", " 50%", " 80%", "100%"}));
}

}  // namespace

namespace {

// A file written to after it was listed is not the file the user chose,
// even when a later directory search (the picker's own) hands its name out
// again: the copy refuses it and writes nothing.
TEST_F(CopyProgress, AFileChangedSinceItWasListedIsNotCopied) {
  support::TempDrive drive;
  drive.Dir("DST");
  drive.File("a.txt", "listed", 1700000000);
  (void)support::TempDrive::List(drive.Dos("*.*"));
  dos::FileId id;
  ASSERT_TRUE(dos::ListedId(drive.Dos("A.TXT"), id));
  drive.File("a.txt", "changed behind the program's back", 1700000100);
  (void)support::TempDrive::List(drive.Dos("*.*"));
  scr::GotoXY(20, 13);
  EXPECT_FALSE(CopyOneFile(drive.Dos("A.TXT"), drive.Dos("DST\\"), id));
  EXPECT_FALSE(drive.Exists("DST/a.txt"));
}

}  // namespace
