// Device information and data stretches of open files: the console test,
// one file under two names, and where a sparse file's data lies.
#include <gtest/gtest.h>

#include "DosFixture.hpp"

namespace {

void OpenRead(dos::File& f, const std::string& name) {
  dos::Assign(f, name);
  dos::FileMode = dos::kModeRead;
  dos::Reset(f, 1);
  dos::FileMode = dos::kModeShared;
  ASSERT_EQ(dos::DosError(), 0) << name;
}

TEST(DosDevice, OneFileUnderTwoNamesIsTheSameFile) {
  DosFixture d;
  d.File("a.txt", "text");
  d.File("b.txt", "text");
  ASSERT_EQ(link(d.Host("a.txt").c_str(), d.Host("c.txt").c_str()), 0);
  dos::File a, b, c, a2;
  OpenRead(a, d.Dos("A.TXT"));
  OpenRead(b, d.Dos("B.TXT"));
  OpenRead(c, d.Dos("C.TXT"));
  OpenRead(a2, d.Dos("A.TXT"));
  EXPECT_TRUE(dos::SameFile(a, c));
  EXPECT_TRUE(dos::SameFile(a, a2));
  EXPECT_FALSE(dos::SameFile(a, b)) << "the same bytes are not the same file";
  EXPECT_FALSE(dos::IsConsole(a)) << "a file is no console";
  dos::File closed;
  EXPECT_FALSE(dos::SameFile(a, closed));
  for (dos::File* f : {&a, &b, &c, &a2}) {
    dos::Close(*f);
  }
}

TEST(DosDevice, DataStretchesOfASparseFile) {
  DosFixture d;
  constexpr uint64_t kMiB = 1 << 20;
  const int fd = open(d.Host("s.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 8 * kMiB), 0);
  ASSERT_EQ(pwrite(fd, "data", 4, 2 * kMiB), 4);
  close(fd);
  dos::File f;
  OpenRead(f, d.Dos("S.BIN"));
  struct Case {
    uint64_t From;
    uint64_t Start;  // the data found begins here
    bool AtEnd;      // no data after From: start = end = size
  };
  const Case kCases[] = {
      {0, 2 * kMiB, false},                 // a hole first
      {2 * kMiB + 1, 2 * kMiB + 1, false},  // inside the data
      {3 * kMiB, 8 * kMiB, true},           // only a hole to the end
      {9 * kMiB, 8 * kMiB, true},           // past the end
  };
  for (const Case& c : kCases) {
    uint64_t start = 1, end = 1;
    dos::DataExtent(f, c.From, start, end);
    EXPECT_EQ(dos::DosError(), 0) << c.From;
    EXPECT_EQ(start, c.Start) << c.From;
    if (c.AtEnd) {
      EXPECT_EQ(end, 8 * kMiB) << c.From;
    } else {
      EXPECT_GT(end, 2 * kMiB + 3) << c.From;  // at least the four bytes (file systems round)
      EXPECT_LT(end, 8 * kMiB) << c.From;
    }
  }
  // Reading after the look still starts where the caller seeks.
  dos::Seek(f, 2 * kMiB);
  char buf[4] = {};
  uint32_t done = 0;
  dos::BlockRead(f, buf, 4, done);
  EXPECT_EQ(std::string(buf, 4), "data");
  dos::Close(f);
  uint64_t start = 0, end = 0;
  dos::DataExtent(f, 0, start, end);
  EXPECT_EQ(dos::DosError(), dos::kFileNotOpen);
}

}  // namespace
