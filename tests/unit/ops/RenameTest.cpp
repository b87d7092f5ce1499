// F2 on real files: the file under the bar gets the typed name on disk and
// in the list, a name that belongs to another file is never taken from it,
// and every refusal leaves the disk and the entry as they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "ops/Rename.hpp"
#include "scan/DirReader.hpp"
#include "support/TempDrive.hpp"
#include "unit/ops/ListFixture.hpp"

namespace fs = std::filesystem;

namespace {

using listfixture::Entry;
using listfixture::ListTest;

class RenameTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    dir_ = drive_.Root;
    // Each error line is read off row 1 while it waits for its key.
    scr::SetKeyWaitHook([this] {
      errors_.push_back(TrimRight(listfixture::Cells(1, 1, 80)));
      scr::PushKey(' ');
    });
  }
  void TearDown() override {
    scr::SetKeyWaitHook(nullptr);
    ListTest::TearDown();
  }

  static std::string TrimRight(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

  void Create(const std::string& name, const std::string& data = "data\n") {
    std::ofstream(dir_ / name) << data;
  }
  std::string Contents(const std::string& name) const { return support::ReadFile(dir_ / name); }

  // Reads the fixture directory (directories too) into the list and shows it.
  void ReadAndShow() {
    fs::path back = fs::current_path();
    fs::current_path(dir_);
    CurDir = dos::GetDir(0) + "\\";
    fs::current_path(back);
    FreeBackward(ListTail, kEntrySize);
    InitList(ListHead, ListTail);
    std::string pattern = CurDir + "*.*";
    ReadDirectory(ListHead, ListTail, ListCurrent, pattern, true, false, false);
    ListCount = static_cast<int32_t>(ListNames().size());
    ShowList();
  }

  // The node whose entry shows dosName.
  static ListNode* Find(const char* dosName) {
    const std::string shown = Entry(dosName).Name.Str();
    for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
      if (EntryOf(n).Name.Str() == shown) {
        return n;
      }
    }
    return nullptr;
  }

  // F2 on the entry of dosName with these keys (text typed, then Enter or F10).
  void Rename(const char* dosName, const std::string& typed, bool f10 = false) {
    ListNode* n = Find(dosName);
    ASSERT_NE(n, nullptr) << dosName;
    Type(typed);
    if (f10) {
      scr::PushExtendedKey(key::kF10);
    } else {
      scr::PushKey(key::kEnter);
    }
    RenameEntry(n, CurDir);
    EXPECT_EQ(scr::QueuedKeys(), 0);
    while (scr::KeyPressed()) {
      (void)scr::ReadKey();  // the key that closed an error line
    }
    EXPECT_EQ(ScreenStackDepth(), 0);
  }

  std::set<std::string> HostFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  static bool DosFinds(const std::string& path) { return FileExists(path); }

  support::TempDrive drive_;
  fs::path dir_;
  std::vector<std::string> errors_;
};

struct RenameCase {
  const char* What;
  const char* Typed;
  bool F10;
  const char* HostAfter;  // the host name of readme afterwards
  const char* Shown;      // the entry's DOS name afterwards
  const char* Error;      // the report, after the directory; "" for none
};

const RenameCase kRenameCases[] = {
    {"upper-cased; the host name is the DOS name in lower case", "notes.txt", false, "notes.txt",
     "NOTES.TXT", ""},
    {"F10 renames as Enter does", "Notes.Txt", true, "notes.txt", "NOTES.TXT", ""},
    {"a base without a dot past 8 characters is cut", "longfilename", false, "longfile", "LONGFILE",
     ""},
    {"an extension past 3 characters is cut", "new.text", false, "new.tex", "NEW.TEX", ""},
    {"a blank is refused with the bell", "a b", false, "ab", "AB", ""},
    {"an existing name is never replaced", "other.txt", false, "readme", "README",
     "Error 5 Renaming to |OTHER.TXT"},
    {"a name DOS forbids", "a*b.txt", false, "readme", "README", "Error 3 Renaming to |A*B.TXT"},
    {"a name that leaves the directory", "..\\up.txt", false, "readme", "README",
     "Error 3 Renaming to |..\\UP.TXT"},
};

TEST_F(RenameTest, TheFileTakesTheTypedNameOrStaysAsItWas) {
  for (const RenameCase& c : kRenameCases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    Create("readme", "readme data\n");
    Create("other.txt", "other data\n");
    errors_.clear();
    ReadAndShow();
    const int bells = scr::BeepCount();
    Rename("README", c.Typed, c.F10);
    EXPECT_EQ(HostFiles(), (std::set<std::string>{c.HostAfter, "other.txt"}));
    EXPECT_EQ(Contents(c.HostAfter), "readme data\n");
    EXPECT_EQ(Contents("other.txt"), "other data\n");
    EXPECT_NE(Find(c.Shown), nullptr) << "the entry shows " << c.Shown;
    EXPECT_TRUE(DosFinds(CurDir + c.Shown)) << "the name table knows the name at once";
    if (std::string(c.Shown) != "README") {
      EXPECT_FALSE(DosFinds(CurDir + "README")) << "the old name is retired";
    }
    std::string error = c.Error;
    if (const auto bar = error.find('|'); bar != std::string::npos) {
      error.replace(bar, 1, CurDir);
    }
    EXPECT_EQ(errors_,
              error.empty() ? std::vector<std::string>{} : std::vector<std::string>{error});
    EXPECT_EQ(scr::BeepCount() - bells,
              static_cast<int>(std::string(c.Typed).find(' ') != std::string::npos) +
                  (error.empty() ? 0 : 1));
  }
}

TEST_F(RenameTest, AnAliasedLongNameGetsTheNew83Name) {
  Create("my long document.txt");
  ReadAndShow();
  Rename("MYLONG~1.TXT", "short.doc");
  EXPECT_EQ(HostFiles(), (std::set<std::string>{"short.doc"}));
  EXPECT_NE(Find("SHORT.DOC"), nullptr);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RenameTest, TheUnchangedNameTouchesNothing) {
  // The file goes behind the program's back: any look at the disk would
  // report it missing.
  Create("readme");
  Create("a.txt");
  ReadAndShow();
  fs::remove(dir_ / "readme");
  fs::remove(dir_ / "a.txt");
  for (const char* typed : {"", "readme", "README.", "readme  "}) {
    Rename("README", typed);
  }
  Rename("A.TXT", "a.txt");
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_NE(Find("README"), nullptr);
}

TEST_F(RenameTest, RefusalsReportAndChangeNothing) {
  Create("readme");
  fs::create_directory(dir_ / "sub");
  ReadAndShow();
  RenameEntry(Find("SUB\\"), CurDir);
  EXPECT_EQ(errors_, std::vector<std::string>{"Cannot Rename Sub-Directory."});
  scr::ClearKeys();

  errors_.clear();
  fs::remove(dir_ / "readme");
  Rename("README", "new.txt");
  EXPECT_EQ(errors_, std::vector<std::string>{"Error 1 Opening " + CurDir + "README."});
  EXPECT_EQ(HostFiles(), (std::set<std::string>{"sub"}));
  EXPECT_NE(Find("README"), nullptr);
}

TEST_F(RenameTest, AFileSwappedBehindTheProgramsBackIsNotRenamed) {
  struct Case {
    const char* What;
    void (*Swap)(const fs::path& dir);
  };
  static const Case kCases[] = {
      {"replaced by another file of the same name",
       [](const fs::path& dir) {
         fs::rename(dir / "readme", dir / "kept");
         std::ofstream(dir / "readme") << "another file\n";
       }},
      {"written to since it was listed",
       [](const fs::path& dir) {
         fs::last_write_time(dir / "readme",
                             fs::last_write_time(dir / "readme") + std::chrono::seconds(5));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    Create("readme", "listed file\n");
    errors_.clear();
    ReadAndShow();
    const std::set<std::string> before = [&] {
      c.Swap(dir_);
      return HostFiles();
    }();
    Rename("README", "notes.txt");
    EXPECT_EQ(errors_, std::vector<std::string>{"Error 2 Opening " + CurDir + "README."});
    EXPECT_EQ(HostFiles(), before) << "nothing renamed";
    EXPECT_NE(Find("README"), nullptr);
    // The refused rename leaves the name standing for the file that was
    // listed: an erase of it afterwards refuses too.
    dos::File f;
    dos::Assign(f, CurDir + "README");
    dos::EraseListed(f);
    EXPECT_EQ(dos::DosError(), dos::kFileNotFound);
    EXPECT_EQ(HostFiles(), before) << "nothing erased";
  }
}

}  // namespace
