// F5 on real files: only the files whose entries are shown are erased, by
// the DOS names the entries show, even when the directory changed behind
// the program's back since it was read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "ops/Marking.hpp"
#include "scan/DateFilter.hpp"
#include "scan/DirReader.hpp"
#include "support/TempDrive.hpp"
#include "unit/ops/ListFixture.hpp"

namespace fs = std::filesystem;

namespace {

using listfixture::Entry;
using listfixture::ListTest;

// Works on real files in a temporary drive. A test creates files, calls ReadAndShow, may change
// the disk or the marks, queues the answer key and calls DeleteFiles, then compares disk and list.
class DeleteTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    dir_ = drive_.Root;
  }

  void Create(const std::string& name) { std::ofstream(dir_ / name) << "data\n"; }

  // Reads the fixture directory into the list as the scan does (with its
  // subdirectories when withDirs), and shows it.
  void ReadAndShow(bool withDirs = false) {
    // GetDir reports the current directory, so the test steps into the fixture folder just long
    // enough to get its DOS path. CurDir has to end in a backslash, since the pattern is appended
    // directly.
    fs::path back = fs::current_path();
    fs::current_path(dir_);
    CurDir = dos::GetDir(0) + "\\";
    fs::current_path(back);
    std::string pattern = CurDir + "*.*";
    // The old chain is freed before InitList resets its ends, or its nodes could no longer be
    // reached.
    FreeBackward(ListTail, kEntrySize);
    InitList(ListHead, ListTail);
    ReadDirectory(ListHead, ListTail, ListCurrent, pattern, withDirs, false, false);
    // The count is taken by walking the chain, because ExpectPageConsistent later compares
    // ListCount with such a walk.
    int n = 0;
    for (ListNode* e = ListHead; e != nullptr; e = e->Next) {
      ++n;
    }
    ListCount = n;
    ShowList();
  }

  std::set<std::string> HostFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  // A set, so that the order in which the directory was read plays no part in the comparison.
  std::set<std::string> ListedNames() const {
    std::set<std::string> names;
    for (const std::string& n : ListNames()) {
      names.insert(n);
    }
    return names;
  }

  // Gives the padded form the list holds: "B.TXT" becomes B, eight blanks and TXT, twelve
  // characters in all.
  static std::string Shown(const char* dosName) { return Entry(dosName).Name.Str(); }

  support::TempDrive drive_;
  fs::path dir_;
};

TEST_F(DeleteTest, OnlyTheFilesTheEntriesNameAreErasedAfterTheDirectoryChanged) {
  for (const char* n :
       {"gone.txt", "a.txt", "my long document.txt", "b.txt", "ro.txt", "same.txt", "dated.txt"}) {
    Create(n);
  }
  // Mode 0444 alone would not stop a POSIX unlink, which needs write permission on the directory
  // instead. That ro.txt survives shows the erase itself refuses it.
  chmod((dir_ / "ro.txt").c_str(), 0444);
  ReadAndShow();
  ASSERT_EQ(ListedNames(),
            (std::set<std::string>{Shown("GONE.TXT"), Shown("A.TXT"), Shown("MYLONG~1.TXT"),
                                   Shown("B.TXT"), Shown("RO.TXT"), Shown("SAME.TXT"),
                                   Shown("DATED.TXT")}));
  // Behind the program's back: a.txt replaced by A.TXT, the long name renamed
  // and a similar one created, b.txt renamed, same.txt replaced by a longer
  // file of the same name, dated.txt given another date.
  fs::remove(dir_ / "a.txt");
  Create("A.TXT");
  fs::rename(dir_ / "my long document.txt", dir_ / "moved.txt");
  Create("my long dossier.txt");
  fs::rename(dir_ / "b.txt", dir_ / "c.txt");
  fs::remove(dir_ / "same.txt");
  // The name is the same but the size goes from 5 to 22 bytes, so a match by name alone would
  // erase the wrong file.
  std::ofstream(dir_ / "same.txt") << "other and longer data\n";
  fs::last_write_time(dir_ / "dated.txt",
                      fs::last_write_time(dir_ / "dated.txt") - std::chrono::hours(48));

  // The answer is queued first because DeleteFiles asks its question and reads the key within the
  // call. Nothing is marked, so all seven entries are tried and only gone.txt is erased.
  scr::PushKey('Y');
  EXPECT_EQ(DeleteFiles(cursorRow), ListEnd::kKept);
  EXPECT_EQ(HostFiles(), (std::set<std::string>{"A.TXT", "moved.txt", "my long dossier.txt",
                                                "c.txt", "ro.txt", "same.txt", "dated.txt"}));
  EXPECT_EQ(ListedNames(),
            (std::set<std::string>{Shown("A.TXT"), Shown("MYLONG~1.TXT"), Shown("B.TXT"),
                                   Shown("RO.TXT"), Shown("SAME.TXT"), Shown("DATED.TXT")}))
      << "entries whose erase failed stay listed";
  ExpectPageConsistent();
}

TEST_F(DeleteTest, AFileMovedOntoTheMarkedNameIsNotErased) {
  // Two long-named files alike in size and time to the nanosecond: the
  // unmarked one moved onto the marked one's name outside the program.
  Create("long name one.txt");
  Create("long name two.txt");
  for (const char* n : {"long name one.txt", "long name two.txt"}) {
    // Both files hold the same five bytes and now the same times, which leaves the inode as what
    // tells them apart.
    struct timespec ts[2] = {{1700000000, 0}, {1700000000, 0}};
    utimensat(AT_FDCWD, (dir_ / n).c_str(), ts, 0);
  }
  ReadAndShow();
  // The inode is noted before the rename, which keeps it, so the check at the end can prove that
  // the surviving file is the former "two".
  struct stat two;
  ASSERT_EQ(stat((dir_ / "long name two.txt").c_str(), &two), 0);
  for (ListNode* e = ListHead; e != nullptr; e = e->Next) {
    PackedOf(e).SetMarked(EntryOf(e).Name.Str() == Shown("LONGNA~1.TXT"));
  }
  fs::rename(dir_ / "long name two.txt", dir_ / "long name one.txt");
  scr::PushKey('Y');
  EXPECT_EQ(DeleteFiles(cursorRow), ListEnd::kKept);
  struct stat now;
  ASSERT_EQ(stat((dir_ / "long name one.txt").c_str(), &now), 0) << "the unmarked file survives";
  EXPECT_EQ(now.st_ino, two.st_ino);
  // The rename left one file on the disk, yet both entries stay listed because nothing was erased.
  EXPECT_EQ(ListCount, 2);
}

struct MarkedCase {
  const char* What;
  std::vector<int> Marks;  // positions in the list, from 1
  char Answer;
  int Erased;  // files gone from the disk
  ListEnd End;
};

constexpr int kFiles = 4;

// An empty Marks means every file: 4 - 4 leaves none and the result is kAllDeleted. With two
// marked and Y, 4 - 2 leaves two files and two entries.
const MarkedCase kMarkedCases[] = {
    {"answered N", {1, 3}, 'N', 0, ListEnd::kKept},
    {"marked files only", {1, 3}, 'Y', 2, ListEnd::kKept},
    {"nothing marked: every file", {}, 'Y', kFiles, ListEnd::kAllDeleted},
};

TEST_F(DeleteTest, F5ErasesTheMarkedFilesOrEveryFileAfterOneQuestion) {
  for (const MarkedCase& c : kMarkedCases) {
    SCOPED_TRACE(c.What);
    for (const char* n : {"w.txt", "x.txt", "y.txt", "z.txt"}) {
      Create(n);
    }
    ReadAndShow();
    // The names are copied out before the call, since the entries of erased files leave the list.
    std::vector<std::string> marked;
    Mark(c.Marks);
    for (ListNode* e = ListHead; e != nullptr; e = e->Next) {
      if (EntryOf(e).Marked) {
        marked.push_back(EntryOf(e).Name.Str());
      }
    }
    scr::PushKey(static_cast<uint8_t>(c.Answer));
    EXPECT_EQ(DeleteFiles(cursorRow), c.End);
    EXPECT_EQ(static_cast<int>(HostFiles().size()), kFiles - c.Erased);
    EXPECT_EQ(ListCount, kFiles - c.Erased);
    for (const std::string& n : ListNames()) {
      // After Y no marked name may still be listed; after N the marked ones rightly are.
      EXPECT_TRUE(c.Answer == 'N' || std::find(marked.begin(), marked.end(), n) == marked.end());
    }
    // An empty list has no current entry, so the page check would fail after kAllDeleted.
    if (c.End == ListEnd::kKept) {
      ExpectPageConsistent();
    }
    // The next case expects exactly kFiles files, so whatever this one left is removed.
    for (const auto& e : fs::directory_iterator(dir_)) {
      fs::remove(e.path());
    }
  }
}

// With nothing marked F5 covers every file, but the remaining directory entry keeps the result at
// kKept instead of kAllDeleted.
TEST_F(DeleteTest, F5SkipsDirectoriesAndKeepsTheListWhenOnlyTheyRemain) {
  Create("f.txt");
  fs::create_directory(dir_ / "sub");
  ReadAndShow(true);
  scr::PushKey('Y');
  EXPECT_EQ(DeleteFiles(cursorRow), ListEnd::kKept);
  EXPECT_TRUE(fs::exists(dir_ / "sub"));
  EXPECT_FALSE(fs::exists(dir_ / "f.txt"));
  for (const std::string& n : ListNames()) {
    EXPECT_NE(n, Shown("F.TXT"));
  }
  ExpectPageConsistent();
}

TEST_F(DeleteTest, F5OnALargeDirectoryErasesExactlyTheMarkedFiles) {
  // Thousands of files, every other one marked: the one reading of the
  // directory that checks them all must match each entry to its own file.
  constexpr int kMany = 5000;
  // Starting at 100000 keeps each number six digits long, so every name is unique and its
  // seven-character base fits the 8.3 form.
  for (int i = 0; i < kMany; ++i) {
    std::ofstream(dir_ / ("n" + std::to_string(100000 + i) + ".dat"));
  }
  ReadAndShow();
  ASSERT_EQ(ListCount, kMany);
  std::set<std::string> kept;
  bool mark = true;
  // The flag flips with each step, starting marked, so 2500 entries are to be erased and 2500
  // kept.
  for (ListNode* e = ListHead; e != nullptr; e = e->Next, mark = !mark) {
    PackedOf(e).SetMarked(mark);
    if (!mark) {
      kept.insert(EntryOf(e).Name.Str());
    }
  }
  scr::PushKey('Y');
  EXPECT_EQ(DeleteFiles(cursorRow), ListEnd::kKept);
  EXPECT_EQ(ListedNames(), kept);
  EXPECT_EQ(HostFiles().size(), kept.size());
  ExpectPageConsistent();
}

TEST_F(DeleteTest, AnErasedFileLeavesTheCachedCopyOfTheDirectory) {
  for (const char* n : {"p.txt", "q.txt", "r.txt"}) {
    Create(n);
  }
  ReadAndShow();
  VerifyMode = true;
  SaveDirNode();
  // The live list is emptied first, so that what ReloadList brings back can only come from the
  // saved copy.
  InitList(ListHead, ListTail);
  ReloadList();
  ASSERT_NE(DirCursor, nullptr) << "the list comes from the cache";
  ListCount = 3;
  ShowList();
  Mark({2});
  scr::PushKey('Y');
  EXPECT_EQ(DeleteFiles(cursorRow), ListEnd::kKept);
  // The node is looked up again after the delete, and DirCursor is used only once that succeeded.
  ASSERT_TRUE(FindDirNode());
  DirNode& dn = DirNodeOf(DirCursor);
  // Three files less the one marked. The saved chain must also match the live list name by name,
  // in the same order.
  EXPECT_EQ(dn.SavedCount, 2);
  std::vector<std::string> saved;
  for (ListNode* e = dn.SavedHead; e != nullptr; e = e->Next) {
    saved.push_back(EntryOf(e).Name.Str());
  }
  EXPECT_EQ(saved, ListNames());
  // The cache and VerifyMode are globals that outlive this test, so both are reset here. DirCursor
  // is cleared first so that it does not point at a released node.
  DirCursor = nullptr;
  while (DirHead != nullptr) {
    ReleaseOneDirNode();
  }
  VerifyMode = false;
}

}  // namespace
