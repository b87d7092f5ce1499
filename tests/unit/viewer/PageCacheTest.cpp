// The page cache on its own: what a budget buys, the order in which slots
// are given up, finding pages among many, and forgetting what lies past a
// new end of the file.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Dos.hpp"
#include "viewer/PageCache.hpp"

namespace {

constexpr std::size_t kSmall = 1024 + 3 * 4200;  // three pages, no stream buffer

// Takes the victim slot and files `page` in it, as a read would.
int Load(PageCache& c, int64_t page) {
  const int slot = c.Victim();
  c.BufferOf(slot)[0] = static_cast<uint8_t>(page);
  c.Store(slot, page, kPageSize);
  c.Touch(slot);
  return slot;
}

TEST(PageCacheTest, ABudgetBuysPagesAndAStreamOnlyWhenLargeEnough) {
  const std::size_t before = dos::MaxAvail();
  struct Case {
    std::size_t Budget;
    bool Made;
    int Pages;  // -1: not checked
    bool Stream;
  };
  const Case kCases[] = {
      {8211, false, 0, false},
      {1024 + 2 * 4200, true, 2, false},
      {kSmall, true, 3, false},
      {4u << 20, true, -1, true},
  };
  for (const Case& k : kCases) {
    PageCache c;
    EXPECT_EQ(c.Allocate(k.Budget), k.Made) << k.Budget;
    if (k.Pages >= 0) {
      EXPECT_EQ(c.PageCount(), k.Pages) << k.Budget;
    }
    EXPECT_EQ(c.HasStream(), k.Stream) << k.Budget;
    if (k.Stream) {
      EXPECT_GT(c.PageCount(), 700) << "the stream takes 256 KiB, the rest is pages";
    }
    c.Free();
    EXPECT_EQ(dos::MaxAvail(), before) << "everything given back, budget " << k.Budget;
  }
}

TEST(PageCacheTest, EmptySlotsGoFirstThenTheLeastRecentlyUsed) {
  PageCache c;
  ASSERT_TRUE(c.Allocate(kSmall));
  EXPECT_EQ(Load(c, 10), 0);
  EXPECT_EQ(Load(c, 11), 1);
  EXPECT_EQ(Load(c, 12), 2);
  c.Touch(c.Find(10));        // 11 is now the oldest
  EXPECT_EQ(Load(c, 13), 1);  // replaces 11
  EXPECT_EQ(c.Find(11), -1);
  EXPECT_EQ(c.Find(10), 0);
  EXPECT_EQ(c.Slot(c.Find(13)).Buffer[0], 13);
  EXPECT_EQ(Load(c, 14), 2);  // then 12
  EXPECT_EQ(Load(c, 15), 0);  // then 10
  EXPECT_EQ(c.UseClock(), 7u);
  // A victim is empty at once, even when nothing is stored in it after.
  const int v = c.Victim();
  EXPECT_EQ(c.Slot(v).Page, -1);
  EXPECT_EQ(c.Find(13), -1);
  c.Clear();
  for (int64_t p : {14, 15}) {
    EXPECT_EQ(c.Find(p), -1);
  }
  EXPECT_EQ(c.Victim(), 0) << "after Clear the slots go in slot order again";
}

TEST(PageCacheTest, ManyPagesAreAllFound) {
  PageCache c;
  ASSERT_TRUE(c.Allocate(8u << 20));
  const int n = c.PageCount();
  // Page numbers past 32 bits (files of many terabytes) and neighbours that
  // share buckets.
  std::vector<int64_t> pages;
  for (int i = 0; i < n; ++i) {
    pages.push_back(i % 2 == 0 ? i : (int64_t{1} << 40) + i * 4096);
  }
  for (int64_t p : pages) {
    (void)Load(c, p);
  }
  for (int64_t p : pages) {
    const int s = c.Find(p);
    ASSERT_GE(s, 0) << p;
    EXPECT_EQ(c.Slot(s).Page, p);
  }
  (void)Load(c, -5 + (int64_t{1} << 50));  // one more replaces the first
  EXPECT_EQ(c.Find(pages[0]), -1);
  EXPECT_GE(c.Find(pages[1]), 0);
}

TEST(PageCacheTest, DropFromForgetsWhatLiesPastTheNewEnd) {
  PageCache c;
  ASSERT_TRUE(c.Allocate(4u << 20));
  ASSERT_TRUE(c.HasStream());
  for (int64_t p = 0; p < 5; ++p) {
    (void)Load(c, p);
  }
  c.SetStream(0, PageCache::kStreamBytes);
  c.DropFrom(2 * kPageSize + 100);  // page 2 held more than its first 100 bytes
  for (int64_t p = 0; p < 5; ++p) {
    EXPECT_EQ(c.Find(p) >= 0, p < 2) << p;
  }
  EXPECT_EQ(c.StreamSize(), 2 * kPageSize + 100);
  EXPECT_FALSE(c.InStream(2 * kPageSize + 100));
  EXPECT_TRUE(c.InStream(2 * kPageSize + 99));
  // A short last page that still fits stays.
  const int s = c.Victim();
  c.Store(s, 7, 50);
  c.DropFrom(7 * kPageSize + 50);
  EXPECT_EQ(c.Find(7), s);
  // Getting the stream buffer to fill empties the stream.
  (void)c.StreamBuffer();
  EXPECT_FALSE(c.InStream(0));
}

}  // namespace
