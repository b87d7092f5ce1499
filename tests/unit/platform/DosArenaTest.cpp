// The memory arena: alignment, refusal with nothing changed, coalescing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Dos.hpp"

namespace {

// Exercises the block allocator on a one-megabyte arena sized through an environment variable. The
// setting must be in place before InitMemory, which starts a fresh arena from it, so no test
// inherits blocks from another. The tests judge the allocator from outside, by returned addresses
// and by the free totals before and after.
class Arena : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("AGELIST_MEMORY", "1M", 1);
    dos::InitMemory();
  }
  void TearDown() override { unsetenv("AGELIST_MEMORY"); }
};

TEST_F(Arena, AlignedBlocksAndRefusalChangesNothing) {
  EXPECT_EQ(dos::MaxAvail(), 1u << 20);
  std::vector<void*> blocks;
  // The sizes straddle the 64-byte unit: 63 and 64 fill one unit, 65 needs a second.
  for (size_t size : {1, 63, 64, 65, 1000, 4096, 5000}) {
    void* p = dos::GetMem(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << size;
    std::memset(p, 0xAB, size);
    blocks.push_back(p);
  }
  size_t max = dos::MaxAvail(), all = dos::MemAvail();
  EXPECT_EQ(dos::GetMem(max + 1), nullptr);
  EXPECT_EQ(dos::MaxAvail(), max);
  EXPECT_EQ(dos::MemAvail(), all);
  void* big = dos::GetMem(max);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(dos::MaxAvail(), 0u);
  EXPECT_EQ(dos::GetMem(1), nullptr);
  dos::FreeMem(big, max);
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Size 0 still gives the whole block back, as the final total proves, so freeing does not rely
    // on the caller's size.
    dos::FreeMem(blocks[i], 0);
  }
  EXPECT_EQ(dos::MaxAvail(), 1u << 20);
}

TEST_F(Arena, FreedNeighboursCoalesce) {
  // Fill the arena with small nodes, free every other one, then the rest:
  // the largest free block must come back to the whole arena.
  std::vector<void*> nodes;
  while (void* p = dos::GetMem(64)) {
    nodes.push_back(p);
  }
  // 1048576 / 64 = 16384 nodes, so no arena space goes to headers.
  EXPECT_EQ(nodes.size(), (1u << 20) / 64);
  for (size_t i = 0; i < nodes.size(); i += 2) {
    dos::FreeMem(nodes[i], 64);
  }
  // Half the arena is free here, but no two free nodes touch, so 128 bytes cannot be had.
  EXPECT_EQ(dos::MaxAvail(), 64u);
  EXPECT_EQ(dos::GetMem(128), nullptr);
  for (size_t i = 1; i < nodes.size(); i += 2) {
    dos::FreeMem(nodes[i], 64);
  }
  EXPECT_EQ(dos::MaxAvail(), 1u << 20);
  EXPECT_EQ(dos::MemAvail(), 1u << 20);
}

TEST_F(Arena, UsedPartCanBeDiscardedAndReadBack) {
  char* a = static_cast<char*>(dos::GetMem(100));
  char* b = static_cast<char*>(dos::GetMem(5000));
  std::memset(a, 'a', 100);
  std::memset(b, 'b', 5000);
  char* base = nullptr;
  size_t used = 0;
  dos::ArenaUsed(base, used);
  EXPECT_EQ(base, a);
  // 100 rounds up to 128 and 5000 to 79 * 64 = 5056.
  EXPECT_EQ(used, 128u + 5056u);
  // The image must be taken before the discard, after which the blocks read as zeros.
  std::vector<char> image(base, base + used);
  dos::ArenaDiscard();
  EXPECT_EQ(b[0], 0);
  std::memcpy(base, image.data(), used);
  EXPECT_EQ(b[4999], 'b');
  dos::FreeMem(b, 5000);
  dos::ArenaUsed(base, used);
  EXPECT_EQ(used, 128u);
  dos::FreeMem(a, 100);
}

TEST_F(Arena, SizeSettings) {
  struct Case {
    const char* Value;
    size_t Max;
  };
  // 100000 rounds up to 1563 * 64 = 100032; unusable values give 256M, and 16G is capped at 8G.
  const Case cases[] = {{"64K", 64u << 10}, {"2m", 2u << 20},     {"1G", 1u << 30},
                        {"100000", 100032}, {"junk", 256u << 20}, {"-5", 256u << 20},
                        {"0", 256u << 20},  {"5X", 256u << 20},   {"16G", size_t{8} << 30}};
  for (const Case& c : cases) {
    setenv("AGELIST_MEMORY", c.Value, 1);
    dos::InitMemory();
    EXPECT_EQ(dos::MaxAvail(), c.Max) << c.Value;
  }
}

}  // namespace
