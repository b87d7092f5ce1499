// The trash on disk: a listed file moves into files/ of the right trash with
// its info file beside it, under a free name; a file that cannot be moved
// stays where it is, and no info file is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/Dos.hpp"
#include "unit/platform/DosFixture.hpp"

namespace fs = std::filesystem;

namespace {

class Trash : public ::testing::Test {
 protected:
  void SetUp() override {
    Data = fx.Root + "/data";
    setenv("XDG_DATA_HOME", Data.c_str(), 1);
  }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }

  // Lists the directory and trashes one DOS name of it: the error left.
  static int TrashOne(const std::string& dir, const std::string& dosName) {
    (void)DosFixture::List(dir + "*.*");
    dos::File f;
    dos::Assign(f, dir + dosName);
    dos::TrashListed(f);
    return dos::DosError();
  }

  static std::string Read(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    for (int c; f != nullptr && (c = fgetc(f)) != EOF;) {
      out += static_cast<char>(c);
    }
    if (f != nullptr) {
      fclose(f);
    }
    return out;
  }

  // The info file's lines, in the form every trash reader expects.
  static void ExpectInfo(const std::string& infoPath, const std::string& encodedPath) {
    const std::string text = Read(infoPath);
    const std::string head = "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=";
    EXPECT_EQ(text.substr(0, head.size()), head) << infoPath;
    EXPECT_TRUE(std::regex_match(text.substr(std::min(head.size(), text.size())),
                                 std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << infoPath << ":\n"
        << text;
  }

  size_t InfoCount() const {
    const fs::path info = Data + "/Trash/info";
    if (!fs::exists(info)) {
      return 0;
    }
    return static_cast<size_t>(std::distance(fs::directory_iterator(info), {}));
  }

  DosFixture fx;
  std::string Data;
};

TEST_F(Trash, FilesOnTheHomeFileSystemGoToTheHomeTrashUnderFreeNames) {
  fx.File("plain.txt", "one");
  fx.File("my long document.txt", "two");
  fx.File("caf\xe9 100%.txt", "three");
  fx.File("sub/plain.txt", "four");
  fx.File("sub/.profile", "five");
  fx.File(".profile", "six");
  const std::string files = Data + "/Trash/files/";
  const std::string info = Data + "/Trash/info/";

  ASSERT_EQ(TrashOne("D:\\", "PLAIN.TXT"), 0);
  EXPECT_FALSE(fx.Exists("plain.txt"));
  EXPECT_EQ(Read(files + "plain.txt"), "one");
  ExpectInfo(info + "plain.txt.trashinfo", fx.Root + "/plain.txt");
  EXPECT_TRUE(DosFixture::List("D:\\PLAIN.TXT").empty()) << "the name left the table";

  ASSERT_EQ(TrashOne("D:\\", "MYLONG~1.TXT"), 0);
  ExpectInfo(info + "my long document.txt.trashinfo", fx.Root + "/my%20long%20document.txt");
  ASSERT_EQ(DosFixture::List("D:\\CAF_10~1.TXT").size(), 1u);
  ASSERT_EQ(TrashOne("D:\\", "CAF_10~1.TXT"), 0);
  ExpectInfo(info + "caf\xe9 100%.txt.trashinfo", fx.Root + "/caf%E9%20100%25.txt");

  // The same host names again: a number before the extension, or at the end.
  ASSERT_EQ(TrashOne("D:\\SUB\\", "PLAIN.TXT"), 0);
  EXPECT_EQ(Read(files + "plain.2.txt"), "four");
  ExpectInfo(info + "plain.2.txt.trashinfo", fx.Root + "/sub/plain.txt");
  ASSERT_EQ(TrashOne("D:\\SUB\\", "PROFIL~1"), 0);
  ASSERT_EQ(TrashOne("D:\\", "PROFIL~1"), 0);
  EXPECT_EQ(Read(files + ".profile"), "five");
  EXPECT_EQ(Read(files + ".profile.2"), "six");
  EXPECT_EQ(InfoCount(), 6u);

  struct stat st;
  ASSERT_EQ(stat((Data + "/Trash").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the trash is the user's alone";
}

TEST_F(Trash, AFileThatCannotBeTrashedStaysAndLeavesNoInfoFile) {
  fx.File("locked.txt", "ro");
  chmod(fx.Host("locked.txt").c_str(), 0444);
  fx.File("swapped.txt", "listed");
  fx.File("kept.txt", "k");
  fx.Dir("folder");
  (void)DosFixture::List("D:\\*.*");
  // Another file under the listed name: the listed one is gone.
  fx.File("other.txt", "someone else's");
  ASSERT_EQ(rename(fx.Host("other.txt").c_str(), fx.Host("swapped.txt").c_str()), 0);
  struct Refusal {
    const char* name;
    int error;
  } const kRefusals[] = {{"LOCKED.TXT", dos::kAccessDenied},
                         {"FOLDER", dos::kAccessDenied},
                         {"SWAPPED.TXT", dos::kFileNotFound}};
  for (const Refusal& r : kRefusals) {
    dos::File f;
    dos::Assign(f, std::string("D:\\") + r.name);
    dos::TrashListed(f);
    EXPECT_EQ(dos::DosError(), r.error) << r.name;
  }
  EXPECT_EQ(fx.Read("locked.txt"), "ro");
  EXPECT_EQ(fx.Read("swapped.txt"), "someone else's");
  EXPECT_TRUE(fx.Exists("folder"));
  EXPECT_EQ(InfoCount(), 0u);

  // A trash that is a link, or whose info/ belongs to someone else, is not used.
  fx.Dir("elsewhere");
  fs::create_directories(Data);
  fs::create_directory_symlink(fx.Host("elsewhere"), Data + "/Trash");
  EXPECT_EQ(TrashOne("D:\\", "KEPT.TXT"), dos::kAccessDenied);
  EXPECT_TRUE(fs::is_empty(fx.Host("elsewhere"))) << "nothing made through the link";
  fs::remove(Data + "/Trash");
  fs::create_directories(Data + "/Trash/info");
  if (geteuid() == 0) {
    ASSERT_EQ(chown((Data + "/Trash/info").c_str(), 65534, 65534), 0);
    EXPECT_EQ(TrashOne("D:\\", "KEPT.TXT"), dos::kAccessDenied);
  }
  EXPECT_EQ(fx.Read("kept.txt"), "k");
}

// A file on another file system goes to the trash at that file system's top:
// $topdir/.Trash-$uid, or $topdir/.Trash/$uid where the administrator made a
// sticky .Trash. /dev/shm is a tmpfs of its own on these machines.
TEST_F(Trash, AFileOnAnotherFileSystemGoesToTheTrashAtItsTop) {
  struct stat shm, tmp;
  if (stat("/dev/shm", &shm) != 0 || stat(fx.Root.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  char tmpl[] = "/dev/shm/agelist-trash-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string leaf = dir.substr(std::string("/dev/shm/").size());
  const std::string uid = std::to_string(geteuid());
  const std::string own = "/dev/shm/.Trash-" + uid;
  const std::string shared = "/dev/shm/.Trash";
  const bool ownExisted = fs::exists(own);
  const bool sharedExisted = fs::exists(shared);
  setenv("AGELIST_DRIVES", ("D=" + fx.Root + ";E=" + dir).c_str(), 1);
  std::ofstream(dir + "/far.txt") << "far";
  std::ofstream(dir + "/farther.txt") << "farther";

  EXPECT_EQ(TrashOne("E:\\", "FAR.TXT"), 0);
  EXPECT_FALSE(fs::exists(dir + "/far.txt"));
  EXPECT_EQ(Read(own + "/files/far.txt"), "far");
  ExpectInfo(own + "/info/far.txt.trashinfo", leaf + "/far.txt");
  EXPECT_EQ(InfoCount(), 0u) << "nothing in the home trash";

  if (!sharedExisted) {
    ASSERT_TRUE(fs::create_directory(shared));
    chmod(shared.c_str(), 01777);
    EXPECT_EQ(TrashOne("E:\\", "FARTHER.TXT"), 0);
    EXPECT_EQ(Read(shared + "/" + uid + "/files/farther.txt"), "farther");
    ExpectInfo(shared + "/" + uid + "/info/farther.txt.trashinfo", leaf + "/farther.txt");
    fs::remove_all(shared);
  }
  fs::remove(own + "/files/far.txt");
  fs::remove(own + "/info/far.txt.trashinfo");
  if (!ownExisted) {
    fs::remove_all(own);
  }
  fs::remove_all(dir);
}

}  // namespace
