// Record and text files: create, open, read, write, seek, erase, rename, times.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "DosFixture.hpp"

namespace {

// Exercises creating, opening, reading, writing, seeking, erasing, renaming and dating files
// through the dos calls, and checks the results on the host as well. Each test sets up its own
// DosFixture first, since the paths on D: resolve into it, and then goes from Assign through Reset
// or Rewrite to the transfers and Close. A failed call shows in dos::DosError(), which is read
// straight after it. dos::FileMode is shared by later opens, so a test that changes it in the main
// process sets it back to kModeShared.
TEST(DosFiles, WriteReadSeekSize) {
  DosFixture fx;
  dos::File f;
  dos::Assign(f, "D:\\NEW.DAT");
  // With a record size of 4 the calls below count in records, not bytes: the 12 bytes written are
  // 3 records, and FileSize gives 3.
  dos::Rewrite(f, 4);
  ASSERT_EQ(dos::DosError(), 0);
  uint32_t done = 0;
  dos::BlockWrite(f, "aaaabbbbcccc", 3, done);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(dos::FileSize(f), 3u);
  dos::Seek(f, 1);
  char buf[16] = {};
  // Five records are asked for, but after record 0 only two are left, so done is 2 and the
  // position stops at 3. The zeroed rest of buf ends the string for EXPECT_STREQ.
  dos::BlockRead(f, buf, 5, done);
  EXPECT_EQ(done, 2u);
  EXPECT_STREQ(buf, "bbbbcccc");
  EXPECT_EQ(dos::FilePos(f), 3u);
  dos::Close(f);
  EXPECT_EQ(dos::DosError(), 0);
  // Created in lower case, entered under the name asked for.
  EXPECT_EQ(fx.Read("new.dat"), "aaaabbbbcccc");
  EXPECT_EQ(DosFixture::List("D:\\NEW.DAT").size(), 1u);
  // A name given in mixed case keeps its spelling on the host, unlike the all-capitals name above.
  dos::Assign(f, "D:\\MixCase.Txt");
  dos::Rewrite(f, 1);
  dos::Close(f);
  EXPECT_TRUE(fx.Exists("MixCase.Txt"));
  // Reset takes the access mode from FileMode when it opens, so the write below has to fail on
  // this file.
  dos::FileMode = dos::kModeRead;
  dos::Assign(f, "D:\\new.dat");
  dos::Reset(f, 1);
  EXPECT_EQ(dos::DosError(), 0);
  dos::BlockWrite(f, "x", 1, done);
  EXPECT_NE(dos::DosError(), 0);
  dos::Close(f);
  dos::FileMode = dos::kModeShared;
}

// A pass in pieces on several threads: every piece is handed over once, on
// whichever thread read it, with the bytes that follow it; a stretch that
// runs past the file's end fails; the file position stays where it was.
TEST(DosFiles, ReadPiecesHandsEveryPieceOverOnceWithTheBytesAfterIt) {
  DosFixture fx;
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>('a' + i * 7 % 26);
  }
  fx.File("p.dat", bytes);
  dos::File f;
  dos::Assign(f, "D:\\P.DAT");
  dos::ResetRead(f, 1);
  ASSERT_EQ(dos::DosError(), 0);
  dos::Seek(f, 5);
  constexpr uint32_t kSize = 4096;
  std::vector<uint8_t> own(kSize + 3);
  const uint64_t from = 1000, to = 299990;
  std::vector<std::string> seen((to - from + kSize - 1) / kSize);
  std::vector<int> times(seen.size());
  EXPECT_TRUE(dos::ReadPieces(f, from, to, kSize, 3, own.data(), 4,
                              [&](uint64_t k, const uint8_t* p, uint32_t n) {
                                seen[k].assign(reinterpret_cast<const char*>(p), n + 3);
                                ++times[k];
                              }));
  for (std::size_t k = 0; k < seen.size(); ++k) {
    const std::size_t at = from + k * kSize;
    const std::size_t n = std::min<std::size_t>(kSize, to - at);
    EXPECT_EQ(times[k], 1) << k;
    EXPECT_EQ(seen[k], bytes.substr(at, n + 3)) << k;
  }
  EXPECT_EQ(dos::FilePos(f), 5u);
  // The last piece's bytes after it are missing: the pass fails.
  EXPECT_FALSE(dos::ReadPieces(f, from, 299999, kSize, 3, own.data(), 4,
                               [](uint64_t, const uint8_t*, uint32_t) {}));
  EXPECT_EQ(dos::DosError(), 0);
  dos::Close(f);
}

TEST(DosFiles, ErrorNumbers) {
  DosFixture fx;
  fx.Dir("dir");
  fx.File("ro.txt", "r");
  // Root may write a 0444 file, so when the tests run as root the refusal to create over it has to
  // come from the dos layer.
  chmod(fx.Host("ro.txt").c_str(), 0444);
  // Opening a FIFO can block until its other end is opened, so the refusal has to come before any
  // such open or the test would hang.
  mkfifo(fx.Host("fifo").c_str(), 0644);
  struct Case {
    const char* Name;
    bool Create;
    int Error;
  };
  const Case cases[] = {
      {"D:\\MISSING.TXT", false, dos::kFileNotFound},
      {"D:\\NODIR\\A.TXT", false, dos::kPathNotFound},
      {"D:\\NODIR\\A.TXT", true, dos::kPathNotFound},
      {"D:\\DIR", false, dos::kAccessDenied},
      {"D:\\DIR", true, dos::kAccessDenied},
      {"D:\\FIFO", false, dos::kAccessDenied},  // listed, never opened
      {"D:\\FIFO", true, dos::kAccessDenied},
      {"D:\\RO.TXT", true, dos::kAccessDenied},
      {"D:\\BAD*.TXT", true, dos::kPathNotFound},
      {"D:\\TOOLONGNAME.TXT", true, dos::kPathNotFound},
      {"Q:\\A.TXT", false, dos::kPathNotFound},
  };
  for (const Case& c : cases) {
    dos::File f;
    dos::Assign(f, c.Name);
    if (c.Create) {
      dos::Rewrite(f, 1);
    } else {
      dos::Reset(f, 1);
    }
    EXPECT_EQ(dos::DosError(), c.Error) << c.Name << (c.Create ? " create" : " open");
    // Every row expects an error, so this close runs only if an open succeeds against expectation.
    if (f.Handle >= 0) {
      dos::Close(f);
    }
  }
  // Assigned but never opened: reading must give the error for an unopened file, not open it on
  // demand.
  dos::File closed;
  dos::Assign(closed, "D:\\RO.TXT");
  uint32_t done;
  char b;
  dos::BlockRead(closed, &b, 1, done);
  EXPECT_EQ(dos::DosError(), dos::kFileNotOpen);
  // The refused create of RO.TXT must not have truncated the file on the way.
  EXPECT_EQ(fx.Read("ro.txt"), "r");
}

TEST(DosFiles, EraseRefusesReadOnlyAndRemovesLinksOnly) {
  DosFixture fx;
  fx.File("keep.txt", "k");
  fx.File("ro.txt", "r");
  chmod(fx.Host("ro.txt").c_str(), 0444);
  fx.File("gone.txt", "g");
  symlink("keep.txt", fx.Host("link").c_str());
  fx.Dir("sub");
  (void)DosFixture::List("D:\\*.*");
  // The search above has already shown this name, so Erase meets a known name whose host file is
  // gone and must report file not found.
  unlink(fx.Host("gone.txt").c_str());
  struct Case {
    const char* Name;
    int Error;
    const char* Gone;  // host name removed, if any
  };
  const Case cases[] = {{"D:\\RO.TXT", dos::kAccessDenied, nullptr},
                        {"D:\\SUB", dos::kAccessDenied, nullptr},
                        {"D:\\GONE.TXT", dos::kFileNotFound, nullptr},
                        {"D:\\LINK", 0, "link"},
                        {"D:\\NONE.TXT", dos::kFileNotFound, nullptr}};
  for (const Case& c : cases) {
    dos::File f;
    dos::Assign(f, c.Name);
    dos::Erase(f);
    EXPECT_EQ(dos::DosError(), c.Error) << c.Name;
    if (c.Gone != nullptr) {
      EXPECT_FALSE(fx.Exists(c.Gone));
    }
  }
  // Erasing LINK takes away the symlink itself; the file it points to stays.
  EXPECT_EQ(fx.Read("keep.txt"), "k");
  EXPECT_TRUE(fx.Exists("ro.txt"));
}

TEST(DosFiles, RenameNeverReplaces) {
  DosFixture fx;
  fx.File("a long source.txt", "src");
  fx.File("target.txt", "tgt");
  fx.File("other.txt", "oth");
  dos::File f;
  dos::Assign(f, "D:\\ALONGS~1.TXT");
  dos::Rename(f, "D:\\TARGET.TXT");
  EXPECT_EQ(dos::DosError(), dos::kAccessDenied);
  EXPECT_EQ(fx.Read("target.txt"), "tgt");
  // A host file behind the table's back is not replaced either.
  fx.File("fresh.txt", "behind");
  dos::Rename(f, "D:\\FRESH.TXT");
  EXPECT_EQ(dos::DosError(), dos::kAccessDenied);
  EXPECT_EQ(fx.Read("fresh.txt"), "behind");
  // The two refused renames left f assigned to its old name, so the same f can be tried again
  // without another Assign.
  dos::Rename(f, "D:\\NewName.Txt");
  EXPECT_EQ(dos::DosError(), 0);
  EXPECT_EQ(fx.Read("NewName.Txt"), "src");
  EXPECT_FALSE(fx.Exists("a long source.txt"));
  EXPECT_EQ(dos::HostPath("D:\\NEWNAME.TXT"), fx.Host("NewName.Txt"));
  // Once the file has moved, its old alias must stop resolving; HostPath answers with an empty
  // string.
  EXPECT_EQ(dos::HostPath("D:\\ALONGS~1.TXT"), "");
  dos::Assign(f, "D:\\OTHER.TXT");
  dos::Rename(f, "D:\\BRANDNEW.TXT");
  EXPECT_EQ(dos::DosError(), 0);
  EXPECT_EQ(fx.Read("brandnew.txt"), "oth");
  dos::Assign(f, "D:\\VANISHED.TXT");
  dos::Rename(f, "D:\\X.TXT");
  EXPECT_EQ(dos::DosError(), dos::kFileNotFound);
}

// A name refused once, then freed and taken again from outside while the
// rename waits: the file made outside may be spelled in any case, and the
// renamed file must not land beside it under the same DOS name.
TEST(DosFiles, RenameRefusesANameSpelledByAFileMadeBehindTheTable) {
  for (const char* outside : {"C.TXT", "c.TxT"}) {
    DosFixture fx;
    fx.File("a.txt", "mine");
    fx.File("c.txt", "first");
    ASSERT_EQ(DosFixture::List("D:\\*.*").size(), 2u);
    dos::File f;
    dos::Assign(f, "D:\\A.TXT");
    dos::RenameListed(f, "D:\\C.TXT");
    ASSERT_EQ(dos::DosError(), dos::kAccessDenied) << outside;
    unlink(fx.Host("c.txt").c_str());
    fx.File(outside, "outside");
    // The rename's own look for the old name reads the directory again.
    ASSERT_EQ(DosFixture::List("D:\\A.TXT").size(), 1u);
    dos::RenameListed(f, "D:\\C.TXT");
    EXPECT_EQ(dos::DosError(), dos::kAccessDenied) << outside;
    EXPECT_EQ(fx.Read("a.txt"), "mine") << outside;
    EXPECT_EQ(fx.Read(outside), "outside") << outside;
    EXPECT_FALSE(fx.Exists("c.txt")) << outside;
    // A name no host file spells is still free, whatever the retired entry.
    dos::RenameListed(f, "D:\\D.TXT");
    EXPECT_EQ(dos::DosError(), 0) << outside;
    EXPECT_EQ(fx.Read("d.txt"), "mine") << outside;
  }
}

TEST(DosFiles, TimesSurviveCloseAndCopyExactly) {
  DosFixture fx;
  fx.File("src.txt", "s");
  // The odd nanoseconds show that CopyFTime keeps the full host time: a detour through packed DOS
  // time, which counts in steps of two seconds, would lose them.
  struct timespec ts[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
  utimensat(AT_FDCWD, fx.Host("src.txt").c_str(), ts, 0);
  dos::File src, dst, set;
  dos::FileMode = dos::kModeRead;
  dos::Assign(src, "D:\\SRC.TXT");
  dos::Reset(src, 1);
  dos::FileMode = dos::kModeShared;
  dos::Assign(dst, "D:\\DST.TXT");
  dos::Rewrite(dst, 1);
  // The time is set before the write, which by itself would give the file a new modification time.
  // The copied time must still be in place after Close.
  dos::CopyFTime(src, dst);
  uint32_t done;
  dos::BlockWrite(dst, "later", 5, done);
  dos::Close(dst);
  dos::Close(src);
  struct stat st;
  ASSERT_EQ(stat(fx.Host("dst.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  dos::DateTime dt{1999, 12, 31, 23, 59, 58};
  dos::Assign(set, "D:\\SET.TXT");
  dos::Rewrite(set, 1);
  dos::SetFTime(set, dos::PackTime(dt));
  dos::BlockWrite(set, "later", 5, done);
  dos::Close(set);
  // Opened again so that the time comes from the closed file and not from what was set on the
  // earlier handle.
  dos::Reset(set, 1);
  EXPECT_EQ(dos::GetFTime(set), dos::PackTime(dt));
  dos::Close(set);
}

TEST(DosFiles, CreatedNamesAndCopies) {
  DosFixture fx;
  fx.File("src/My Long Name.txt", "data");
  fx.Dir("dst");
  // The sort work file: spelled as asked, in lower case, found at once.
  dos::File work;
  dos::Assign(work, "D:\\SOWRK.$$$");
  dos::Rewrite(work, 128);
  ASSERT_EQ(dos::DosError(), 0);
  dos::Close(work);
  EXPECT_TRUE(fx.Exists("sowrk.$$$"));
  // A closed File keeps its name, so it can be erased without a new Assign.
  dos::Erase(work);
  EXPECT_EQ(dos::DosError(), 0);
  EXPECT_FALSE(fx.Exists("sowrk.$$$"));
  // A copy keeps the source's host name under the DOS name asked for.
  dos::File src, dst;
  dos::Assign(src, "D:\\SRC\\MYLONG~1.TXT");
  dos::Reset(src, 1);
  ASSERT_EQ(dos::DosError(), 0);
  dos::Assign(dst, "D:\\DST\\MYLONG~1.TXT");
  // The DOS name alone holds only the alias, so the long host name has to come from the open
  // source file passed in.
  dos::RewriteCopy(dst, src, 1);
  ASSERT_EQ(dos::DosError(), 0);
  dos::Close(dst);
  dos::Close(src);
  EXPECT_TRUE(fx.Exists("dst/My Long Name.txt"));
  EXPECT_EQ(dos::HostPath("D:\\DST\\MYLONG~1.TXT"), fx.Host("dst/My Long Name.txt"));
}

TEST(DosFiles, TextLines) {
  DosFixture fx;
  dos::TextFile t;
  dos::AssignText(t, "D:\\LINES.TXT");
  dos::RewriteText(t);
  dos::WriteLn(t, "first");
  // WriteText adds no line end, so this and the next call make the single line "second"; WriteLn
  // ends it with CR LF.
  dos::WriteText(t, "sec");
  dos::WriteLn(t, "ond");
  dos::CloseText(t);
  EXPECT_EQ(fx.Read("lines.txt"), "first\r\nsecond\r\n");
  // Bare LF line ends, and a last line of 3000 characters with no line end: it must come back
  // whole, with no empty fourth line after it.
  fx.File("unix.txt", "one\ntwo\n" + std::string(3000, 'z'));
  dos::AssignText(t, "D:\\UNIX.TXT");
  dos::ResetText(t);
  std::vector<std::string> lines;
  while (!dos::Eof(t)) {
    lines.push_back(dos::ReadLn(t));
  }
  dos::CloseText(t);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], std::string(3000, 'z'));
}

}  // namespace

namespace {

// Runs body as the unprivileged user "nobody" in a child process when the
// tests run as root (as they do on these machines): its exit code, or -1
// when the switch is impossible here.
int AsOrdinaryUser(int (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The groups go first and the user last, because giving up root also gives up the right to
    // change groups.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      // 99 is set aside for a failed switch, so body must not return it.
      _exit(99);
    }
    // _exit skips the exit handlers and static destructors inherited from the parent, which would
    // otherwise run a second time in the child.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 99 ? WEXITSTATUS(status) : -1;
}

TEST(DosFiles, AReadOnlyFileOpensForReadingAsAnOrdinaryUser) {
  DosFixture fx;
  fx.File("ro.txt", "read me");
  // The other user must be able to list and enter the drive's folder.
  chmod(fx.Root.c_str(), 0755);
  chmod(fx.Host("ro.txt").c_str(), 0444);
  // The body returns a code for the step that failed, because a gtest failure recorded in the
  // child would not reach the parent.
  const int code = AsOrdinaryUser([] {
    (void)DosFixture::List("D:\\*.*");
    dos::File f;
    dos::Assign(f, "D:\\RO.TXT");
    dos::FileMode = dos::kModeShared;
    dos::Reset(f, 1);
    if (dos::DosError() != dos::kAccessDenied) {
      return 1;  // the read-write open must still be refused
    }
    // ResetListed acts on a file a search has shown, which is what the listing at the start of the
    // body is for.
    for (void (*open)(dos::File&, uint32_t) : {&dos::ResetRead, &dos::ResetListed}) {
      open(f, 1);
      char buf[7];
      uint32_t done = 0;
      if (dos::DosError() != 0) {
        return 2;
      }
      dos::BlockRead(f, buf, 7, done);
      dos::Close(f);
      if (done != 7 || std::string(buf, 7) != "read me") {
        return 3;
      }
    }
    return 0;
  });
  if (code < 0) {
    GTEST_SKIP() << "cannot switch to an unprivileged user here";
  }
  EXPECT_EQ(code, 0);
}

}  // namespace
