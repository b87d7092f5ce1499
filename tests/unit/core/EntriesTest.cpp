// The entry helpers every layer uses: an entry's DOS file name, and a list
// completed with "." and ".." and freed.
#include <gtest/gtest.h>

#include <string>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "platform/Dos.hpp"
#include "support/ArenaHog.hpp"

namespace {

DirEntry Named(const char* name, uint8_t attr) {
  DirEntry e{};
  e.Name.Set(name);
  e.Attr = attr;
  return e;
}

TEST(EntriesTest, DosFileNameOfEachNameShape) {
  struct Case {
    const char* Name;  // the Name field as the reader builds it
    const char* Want;
  };
  static constexpr Case kCases[] = {
      {"README   TXT", "README.TXT"},   {"MAKEFILE    ", "MAKEFILE"}, {"A        C  ", "A.C"},
      {"ABCDEFGH XYZ", "ABCDEFGH.XYZ"}, {".           ", "."},        {"..          ", ".."},
      {"~$X$     #_ ", "~$X$.#_"},
  };
  for (const Case& c : kCases) {
    const DirEntry e = Named(c.Name, dos::kArchive);
    EXPECT_EQ(DosFileName(e), c.Want) << c.Name;
    EXPECT_EQ(HasDot(e), c.Want[0] == '.') << c.Name << ": only the dot entries hold a dot";
  }
  EXPECT_TRUE(IsDir(DotEntry(true)));
  EXPECT_EQ(DotEntry(true).SizeText.View(), "   <DIR>");
  EXPECT_FALSE(IsDir(Named("README   TXT", dos::kArchive | dos::kReadOnly)));
}

class DotListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool once = (dos::InitMemory(), true);
    (void)once;
    InitList(head_, tail_);
  }
  void TearDown() override {
    hog_.Release();
    FreeEntryList(head_, tail_);
  }
  std::string Names() const {
    std::string out;
    for (const ListNode* n = head_; n != nullptr; n = n->Next) {
      out += DosFileName(EntryOf(n)) + "|";
      EXPECT_EQ(n->Next == nullptr, n == tail_);
    }
    return out;
  }
  ListNode* head_ = nullptr;
  ListNode* tail_ = nullptr;
  support::ArenaHog hog_;
};

TEST_F(DotListTest, DotsLeadTheListOrAreItsOnlyEntries) {
  EXPECT_EQ(AddDotEntries(head_, tail_), 2);
  EXPECT_EQ(Names(), ".|..|");
  FreeEntryList(head_, tail_);
  EXPECT_EQ(head_, nullptr);
  EXPECT_EQ(tail_, nullptr);

  const DirEntry sub = Named("SUB         ", dos::kDirectory);
  AppendEntry(head_, tail_, sub);
  EXPECT_EQ(AddDotEntries(head_, tail_), 2);
  EXPECT_EQ(Names(), ".|..|SUB|");
  EXPECT_EQ(tail_->Prev->Prev, head_);
}

// The count returned is the number of dot entries that went in, so a caller
// that counts its entries stays right when the arena refuses one.
TEST_F(DotListTest, RefusedDotsAreCountedAsTheyWentIn) {
  const DirEntry sub = Named("SUB         ", dos::kDirectory);
  AppendEntry(head_, tail_, sub);
  ASSERT_TRUE(hog_.TakeAllBut(0));
  const int added = AddDotEntries(head_, tail_);
  EXPECT_FALSE(ListOk);
  EXPECT_LT(added, 2);
  EXPECT_EQ(Names(), std::string(added == 1 ? ".|" : "") + "SUB|");
}

}  // namespace
