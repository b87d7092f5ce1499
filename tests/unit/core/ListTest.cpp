// The list operations and the directory cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "unit/core/TempTree.hpp"

namespace {

// The payload of the test nodes. Nodes are allocated and freed by size, so each insertion and each
// release in these tests has to pass the same sizeof(Rec).
struct Rec {
  int Value;
};

void EnsureMemory() {
  // The static is initialised on the first call only, so the arena is set up once however many
  // tests ask for it, and blocks still in use are not pulled away by a second start.
  static bool once = (dos::InitMemory(), true);
  (void)once;
}

struct TestList {
  ListNode* Head = nullptr;
  ListNode* Tail = nullptr;
  TestList() { EnsureMemory(); }
  // Frees from Head onward, so a test that has already released the nodes through Tail must clear
  // Head itself.
  ~TestList() { FreeForward(Head, sizeof(Rec)); }
  void Add(int v) {
    Rec r{v};
    AppendNode(Head, Tail, &r, sizeof r);
  }
  // Counts from 0 and does not check for the end: i may be at most the number of nodes, which
  // gives nullptr.
  ListNode* At(int i) const {
    ListNode* n = Head;
    while (i-- > 0) {
      n = n->Next;
    }
    return n;
  }
  // The values forward, checked against the walk backward.
  std::string Values() const {
    // The backward walk inserts at the front, so both strings agree when the Prev links mirror the
    // Next links. A broken link shows up as a text like "123!=23", which matches no expected
    // value.
    std::string fwd, back;
    for (ListNode* n = Head; n != nullptr; n = n->Next) {
      fwd += std::to_string(n->As<Rec>().Value);
    }
    for (ListNode* n = Tail; n != nullptr; n = n->Prev) {
      back.insert(0, std::to_string(n->As<Rec>().Value));
    }
    return fwd == back ? fwd : fwd + "!=" + back;
  }
};

// Takes every block of the arena until not even a small node fits.
struct MemoryHog {
  std::vector<std::pair<void*, std::size_t>> Blocks;
  MemoryHog() {
    EnsureMemory();
    while (dos::MaxAvail() >= 32) {
      // The size is read before the block is taken, since taking it changes what MaxAvail reports,
      // and FreeMem needs the same size again.
      const std::size_t size = dos::MaxAvail();
      Blocks.emplace_back(dos::GetMem(size), size);
    }
  }
  ~MemoryHog() {
    for (auto& [p, size] : Blocks) {
      dos::FreeMem(p, size);
    }
  }
};

TEST(List, DeleteNodeMovesTheCursorByPosition) {
  struct Case {
    int count, at;
    const char* left;
    // Values start at 1, so -1 cannot be mistaken for a node's value.
    int cursorValue;  // -1: nil
  } const kCases[] = {
      {1, 0, "", -1},   // only node: all nil
      {3, 0, "23", 2},  // head: cursor on the new head
      {3, 2, "12", 2},  // tail: cursor back on the new tail
      {3, 1, "13", 3},  // middle: cursor on the successor
  };
  for (const Case& c : kCases) {
    TestList l;
    for (int v = 1; v <= c.count; ++v) {
      l.Add(v);
    }
    ListNode* cursor = l.At(c.at);
    // The cursor names the node to delete and receives the new position. With {3, 1} it enters on
    // value 2, the list becomes "13" and the cursor leaves on 3.
    DeleteNode(l.Head, l.Tail, cursor, sizeof(Rec));
    EXPECT_EQ(l.Values(), c.left) << c.count << "/" << c.at;
    EXPECT_EQ(cursor == nullptr ? -1 : cursor->As<Rec>().Value, c.cursorValue);
    EXPECT_TRUE(ListOk);
    if (c.count == 1) {
      EXPECT_EQ(l.Head, nullptr);
      EXPECT_EQ(l.Tail, nullptr);
    }
  }
}

// The list grows as 1, 13, 013, 0123, 01234, which covers an empty list, both ends and the middle.
TEST(List, InsertionsLinkAndCopy) {
  TestList l;
  Rec r{1};
  InsertFirst(l.Head, l.Tail, &r, sizeof r);
  r.Value = 3;
  AppendNode(l.Head, l.Tail, &r, sizeof r);
  r.Value = 0;
  InsertFirst(l.Head, l.Tail, &r, sizeof r);
  ListNode* middle = l.At(1);
  r.Value = 2;
  InsertAfter(l.Tail, middle, &r, sizeof r);
  EXPECT_EQ(middle, l.At(1));  // the cursor stays on its node
  r.Value = 4;
  InsertAfter(l.Tail, l.Tail, &r, sizeof r);  // the tail moves on
  r.Value = 9;                                // the nodes hold copies
  EXPECT_EQ(l.Values(), "01234");
  EXPECT_EQ(l.Tail->As<Rec>().Value, 4);
  EXPECT_EQ(l.Head->Prev, nullptr);
  EXPECT_EQ(l.Tail->Next, nullptr);
}

TEST(List, FreeingEmptiesAndEmptyListsStayEmpty) {
  TestList l;
  FreeForward(l.Head, sizeof(Rec));
  FreeBackward(l.Tail, sizeof(Rec));
  EXPECT_TRUE(ListOk);
  EXPECT_EQ(l.Head, nullptr);
  for (int v = 0; v < 5; ++v) {
    l.Add(v);
  }
  FreeBackward(l.Tail, sizeof(Rec));
  EXPECT_EQ(l.Tail, nullptr);
  // FreeBackward was given only Tail, so Head still points at a freed node; the destructor would
  // walk it if it were not cleared here.
  l.Head = nullptr;
}

TEST(List, RefusedInsertionChangesNothing) {
  TestList l;
  l.Add(1);
  l.Add(2);
  ListNode* cursor = l.Head;
  {
    // The inner block ends the hog's life, which hands the memory back before the last Add needs
    // it.
    MemoryHog hog;
    Rec r{7};
    AppendNode(l.Head, l.Tail, &r, sizeof r);
    EXPECT_FALSE(ListOk);
    InsertFirst(l.Head, l.Tail, &r, sizeof r);
    EXPECT_FALSE(ListOk);
    InsertAfter(l.Tail, cursor, &r, sizeof r);
    EXPECT_FALSE(ListOk);
    EXPECT_EQ(l.Values(), "12");
    EXPECT_EQ(cursor, l.Head);
  }
  l.Add(3);
  EXPECT_TRUE(ListOk);
  EXPECT_EQ(l.Values(), "123");
}

// ---- The directory cache --------------------------------------------------

class DirCache : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureMemory();
    // ReleaseOneDirNode does nothing without this mode, so TearDown depends on it as well.
    VerifyMode = true;
    InitList(DirHead, DirTail);
    DirCursor = nullptr;
  }
  void TearDown() override {
    // The node under the cursor is never released, so with the cursor still set the loop below
    // would not end.
    DirCursor = nullptr;
    while (DirHead != nullptr) {
      ReleaseOneDirNode();
    }
    VerifyMode = false;
    CurDir.clear();
  }
  // Caches a one-entry list named name for dir.
  void Save(const std::string& dir, const char* name = "FILE     TXT") {
    // SaveDirNode takes no argument: the path comes from CurDir and the entries from the global
    // list, so both are set up first.
    CurDir = dir;
    DirEntry e{};
    e.Name.Set(name);
    e.SizeText.Set("      10");
    InitList(ListHead, ListTail);
    AppendEntry(ListHead, ListTail, e);
    ListCount = 1;
    SaveDirNode();
    InitList(ListHead, ListTail);
  }
  static std::string Paths() {
    std::string s;
    for (ListNode* n = DirHead; n != nullptr; n = n->Next) {
      s += DirNodeOf(n).Path.Str() + " ";
    }
    return s;
  }
};

TEST_F(DirCache, KeptInAscendingDepthNewestFirstAmongEquals) {
  Save("D:\\A\\B\\");
  Save("D:\\");
  Save("D:\\A\\");
  Save("D:\\C\\");
  Save("D:\\A\\B\\C\\");
  EXPECT_EQ(Paths(), "D:\\ D:\\C\\ D:\\A\\ D:\\A\\B\\ D:\\A\\B\\C\\ ");
  EXPECT_EQ(DirNodeOf(DirHead).Depth, 1);
}

TEST_F(DirCache, SavingAgainKeepsTheOlderList) {
  Save("D:\\A\\", "OLD      TXT");
  Save("D:\\A\\", "NEW      TXT");
  CurDir = "D:\\A\\";
  ASSERT_TRUE(FindDirNode());
  EXPECT_EQ(EntryOf(DirNodeOf(DirCursor).SavedHead).Name.Str(), "OLD      TXT");
  EXPECT_EQ(Paths(), "D:\\A\\ ");
}

TEST_F(DirCache, ReleasedDeepestFirstNeverTheShownOne) {
  Save("D:\\");
  Save("D:\\A\\");
  Save("D:\\B\\");
  Save("D:\\A\\X\\");
  CurDir = "D:\\A\\X\\";
  // A successful search leaves DirCursor on the node found, and that is what marks it as shown.
  ASSERT_TRUE(FindDirNode());  // the directory shown
  ReleaseOneDirNode();         // not the shown one: the deepest other, saved longest ago
  EXPECT_EQ(Paths(), "D:\\ D:\\B\\ D:\\A\\X\\ ");
  ReleaseOneDirNode();
  ReleaseOneDirNode();
  EXPECT_EQ(Paths(), "D:\\A\\X\\ ");
  EXPECT_FALSE(CanReleaseDirNode());
  ReleaseOneDirNode();
  EXPECT_EQ(Paths(), "D:\\A\\X\\ ");
  VerifyMode = false;  // without /V nothing is released
  // With no directory shown, the node could be released, so only the missing /V can be what keeps
  // it.
  DirCursor = nullptr;
  ReleaseOneDirNode();
  EXPECT_EQ(Paths(), "D:\\A\\X\\ ");
  // Must be on again before TearDown, whose loop would otherwise run forever on the node that is
  // left.
  VerifyMode = true;
}

TEST_F(DirCache, FindDirNodeAndFindCachedEntry) {
  Save("D:\\A\\", "ONE      TXT");
  Save("D:\\B\\", "TWO      TXT");
  CurDir = "D:\\C\\";
  EXPECT_FALSE(FindDirNode());
  EXPECT_EQ(DirCursor, nullptr);
  CurDir = "D:\\B\\";
  DirEntry e{};
  e.Name.Set("TWO      TXT");
  e.SizeText.Set("      10");
  ListNode* found = FindCachedEntry(PackedEntry::FromTexts(e));
  // DirCursor was nil before this call, so the search does not depend on an earlier successful
  // FindDirNode.
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(EntryOf(found).Name.Str(), "TWO      TXT");
  e.SizeText.Set("      11");  // same name, other size: not the same entry
  EXPECT_EQ(FindCachedEntry(PackedEntry::FromTexts(e)), nullptr);
}

}  // namespace
