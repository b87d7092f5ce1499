// The list screen end to end: the real program in a pseudo-terminal, read
// back through a terminal emulator, as a person sees it. A fixture directory
// is listed; the tests move the bar, mark, open the help, search, resize the
// terminal in the middle of a prompt, change the directory behind the
// program's back, and end with F10 with the terminal given back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "E2eFiles.hpp"
#include "PtyTerminal.hpp"
#include "XtermKeys.hpp"
#include "support/TempDrive.hpp"

namespace fs = std::filesystem;

namespace {

using namespace e2e::keys;

// Screen row r (from 1) as text.
std::string RowText(const e2e::PtyTerminal& t, int r) {
  return t.Row(r - 1);
}

class ListScreenE2E : public ::testing::Test {
 protected:
  // A file of `size` bytes dated 2024-01-05 10:30 UTC.
  void File(const std::string& name, int size = 100) {
    drive_.File(name, std::string(static_cast<std::size_t>(size), 'x'));
    drive_.Date(name, "2024-01-05 10:30");
  }

  // Starts the program in the fixture directory (or a subdirectory of it)
  // with these arguments and waits for the list screen.
  void Start(std::vector<std::string> args, const std::string& subdir = "",
             std::vector<std::string> env = {}) {
    args.insert(args.begin(), AGELIST_BINARY);
    if (asNobody_) {
      ASSERT_TRUE(e2e::GiveToNobody(dir_));
      nobodysCopy_ = std::make_unique<e2e::NobodysCopy>(AGELIST_BINARY);
      ASSERT_NE(nobodysCopy_->Path(), "") << nobodysCopy_->Error();
      args[0] = nobodysCopy_->Path();
      e2e::RunAsNobody(args);
    }
    env.insert(env.end(), {"TERM=" + termType_, "LANG=C.UTF-8", "TZ=UTC", "HOME=" + dir_.string()});
    ASSERT_TRUE(term_.Start(args, env, dir_ / subdir));
    // The whole first frame: the bar on row 5 and the key bar's last row.
    ASSERT_TRUE(term_.WaitUntil([&] {
      return term_.ScreenHas("Quit") && term_.CellAt(4, 2).Bg == 7 && term_.ScreenHas(" File");
    })) << term_.Text();
  }

  // Waits until the bar (light grey background) lies on screen row r.
  bool BarOnRow(int r) {
    return term_.WaitUntil([&] {
      return term_.CellAt(r - 1, 2).Bg == 7 && term_.CellAt(r - 1, 60).Bg == 7 &&
             term_.CellAt(r - 1, 1).Bg != 7;
    });
  }

  void EndWithF10() {
    term_.Send(kF10);
    EXPECT_EQ(term_.WaitExit(), 0);
    EXPECT_EQ(term_.RestoreProblems(), "");
  }

  void EnterSpoiledSubdirectory(const std::function<void()>& spoil);

  support::TempDrive drive_{support::Enter::kNo, 0};  // started as a user would
  const fs::path dir_{drive_.Root};
  // Run the program as "nobody" on a fixture of theirs, so that permissions
  // keep it out also when the tests run as root.
  bool asNobody_ = false;
  std::unique_ptr<e2e::NobodysCopy> nobodysCopy_;  // the program where nobody can run it
  std::string termType_ = "xterm-256color";
  e2e::PtyTerminal term_;
};

TEST_F(ListScreenE2E, MoveMarkHelpAndF10AsAPersonSeesIt) {
  File("alpha.txt", 120);
  File("beta.doc", 7);
  File(".hidden", 5);
  Start({"/ON"});
  EXPECT_EQ(RowText(term_, 1).substr(0, 44), "       File Age Scanner      - Version 2.26 ");
  EXPECT_NE(RowText(term_, 5).find("ALPHA    TXT          120        01-05-24     10:30a"),
            std::string::npos)
      << term_.Text();
  EXPECT_NE(RowText(term_, 7).find("HIDDEN~1" + std::string(16, ' ') + "5 H"), std::string::npos)
      << term_.Text();
  EXPECT_NE(RowText(term_, 22).find("│         3 Files  "), std::string::npos) << term_.Text();
  EXPECT_TRUE(BarOnRow(5)) << term_.Text();
  EXPECT_EQ(term_.CellAt(4, 2).Fg, 0) << "black on light grey";

  term_.Send(kDown);
  EXPECT_TRUE(BarOnRow(6)) << term_.Text();
  term_.Send(" ");
  ASSERT_TRUE(term_.WaitUntil([&] { return term_.CellAt(5, 6).Ch == 0x25BA; })) << term_.Text();

  term_.Send(kF1);
  ASSERT_TRUE(term_.WaitForText("F10 - Exit This Screen")) << term_.Text();
  EXPECT_NE(RowText(term_, 2).find("F1        - This Window"), std::string::npos);
  term_.Send("x");
  term_.Send(kF10);
  ASSERT_TRUE(term_.WaitForText("Compare Date")) << term_.Text();
  EXPECT_TRUE(BarOnRow(6)) << "the help leaves the list as it was\n" << term_.Text();
  EXPECT_EQ(term_.CellAt(5, 6).Ch, 0x25BAu);
  EndWithF10();
}

// The long-name view on a real terminal: the host names drawn as their
// characters, a wide name in two cells a character with the size column in
// place, a byte that is not UTF-8 and an escape sequence shown as U+FFFD that
// leave the row's colours alone, and Ctrl-N to the DOS view and back.
TEST_F(ListScreenE2E, TheLongNameViewDrawsHostNamesHarmlessly) {
  File("site-backup-2019-01-01.tar.gz", 19);
  File("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt",
       1234);
  File("bad\xFFname.txt", 5);
  File("esc\x1b[31mred\x1b[2J", 6);
  Start({"/ON"}, "", {"AGELIST_NAMES=long"});
  EXPECT_TRUE(RowText(term_, 3).starts_with("  Name  ")) << term_.Text();
  EXPECT_TRUE(RowText(term_, 5).starts_with("  bad\xEF\xBF\xBDname.txt                 5"))
      << term_.Text();
  EXPECT_TRUE(
      RowText(term_, 6).starts_with("  esc\xEF\xBF\xBD[31mred\xEF\xBF\xBD[2J              6"))
      << term_.Text();
  EXPECT_TRUE(
      RowText(term_, 7).starts_with("  site\xE2\x80\xA6"
                                    "2019-01-01.tar.gz      19"))
      << term_.Text();
  // Nine wide characters and ".txt" fill 22 cells; the size ends in column 32.
  const std::string japanese = RowText(term_, 8);
  EXPECT_EQ(japanese.find("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"), 2u) << term_.Text();
  EXPECT_EQ(term_.CellAt(7, 31).Ch, static_cast<uint32_t>('4')) << term_.Text();
  EXPECT_EQ(term_.CellAt(7, 3).Ch, static_cast<uint32_t>(-1)) << "a wide character's right half";
  for (int col = 2; col < 40; ++col) {
    EXPECT_EQ(term_.CellAt(5, col).Fg, term_.CellAt(6, col).Fg) << "col " << col;
  }
  EXPECT_TRUE(term_.ScreenHas("Compare Date")) << "nothing cleared the screen";

  term_.Send(kDown);
  EXPECT_TRUE(BarOnRow(6)) << term_.Text();
  term_.Send(kCtrlN);
  ASSERT_TRUE(term_.WaitUntil([&] { return RowText(term_, 8).find("______~1 TXT") == 7; }))
      << term_.Text();
  EXPECT_NE(RowText(term_, 3).find("Filename Ext"), std::string::npos) << term_.Text();
  EXPECT_NE(RowText(term_, 7).find("SITE-B~1 GZ"), std::string::npos) << term_.Text();
  EXPECT_TRUE(BarOnRow(6)) << term_.Text();
  term_.Send(kCtrlN);
  ASSERT_TRUE(term_.WaitUntil([&] { return RowText(term_, 8).starts_with("  \xE6\x97\xA5"); }))
      << term_.Text();
  EXPECT_TRUE(RowText(term_, 3).starts_with("  Name  ")) << term_.Text();
  EXPECT_NE(RowText(term_, 8).find("\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt"),
            std::string::npos)
      << term_.Text();
  EXPECT_TRUE(BarOnRow(6)) << term_.Text();
  EndWithF10();
}

// Shift-F1 in the long-name view takes a letter beyond ASCII as the terminal
// sends it (UTF-8) and finds it in the host names without regard to case.
TEST_F(ListScreenE2E, TheLongNameViewsSearchTakesLettersBeyondAscii) {
  File("a.txt", 1);
  File(
      "b\xC3\xBC"
      "ber-uns.txt",
      2);  // büber-uns.txt
  File(
      "\xC3\x9C"
      "bersicht.txt",
      3);  // Übersicht.txt
  Start({"/ON"}, "", {"AGELIST_NAMES=long"});
  term_.Send(kShiftF1);
  ASSERT_TRUE(term_.WaitForText("Search For:")) << term_.Text();
  term_.Send(
      "\xC3\xBC"
      "BERS");  // üBERS
  term_.Send(kEnter);
  EXPECT_TRUE(BarOnRow(7)) << term_.Text();
  EXPECT_TRUE(
      RowText(term_, 7).starts_with("  \xC3\x9C"
                                    "bersicht.txt"))
      << term_.Text();
  EndWithF10();
}

// F2 and Shift-F1 in the long-name view take characters beyond CP437 as the
// terminal sends them (UTF-8): wide characters are one step of the cursor,
// the file gets exactly the name typed, and a Cyrillic name is found in any
// case.
TEST_F(ListScreenE2E, TheLongNameViewsFieldsTakeCharactersBeyondTheCodePage) {
  File("a.txt", 1);
  File("z.txt", 2);
  File("\xD0\x96\xD1\x83\xD0\xBA.txt", 3);  // Жук.txt
  Start({"/ON"}, "", {"AGELIST_NAMES=long"});
  term_.Send(kF2);
  ASSERT_TRUE(term_.WaitForText("Filename:")) << term_.Text();
  term_.Send(
      "\xE6\x97\xA5\xE6\x9C\xAC"
      "X"
      "\xE8\xAA\x9E.txt");  // 日本X語.txt
  term_.Send(kHome);
  term_.Send(kRight);
  term_.Send(kRight);
  term_.Send(kDel);
  ASSERT_TRUE(term_.WaitForText("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt")) << term_.Text();
  term_.Send(kEnter);
  const fs::path renamed = dir_ / "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";  // 日本語.txt
  ASSERT_TRUE(term_.WaitUntil([&] { return fs::exists(renamed) && !term_.ScreenHas("Filename:"); }))
      << term_.Text();
  EXPECT_FALSE(fs::exists(dir_ / "a.txt"));
  EXPECT_TRUE(RowText(term_, 5).starts_with("  \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"))
      << term_.Text();
  term_.Send(kShiftF1);
  ASSERT_TRUE(term_.WaitForText("Search For:")) << term_.Text();
  term_.Send("\xD0\xB6\xD0\xA3\xD0\xBA");  // жУк
  term_.Send(kEnter);
  EXPECT_TRUE(BarOnRow(7)) << term_.Text();
  EndWithF10();
}

TEST_F(ListScreenE2E, CtrlMShowsTheMemoryBoxWhereEnterOpensTheFile) {
  File("alpha.txt", 120);
  Start({"/ON"});
  term_.Send(kCtrlMOtherKeys);
  ASSERT_TRUE(term_.WaitForText(" bytes free.  Press ─┘ to continue.")) << term_.Text();
  std::string top = "╔";
  for (int i = 0; i < 67; ++i) {
    top += "═";
  }
  EXPECT_EQ(RowText(term_, 8).find(top + "╗"), 5u) << term_.Text();
  term_.Send(kEnter);
  ASSERT_TRUE(term_.WaitUntil([&] { return !term_.ScreenHas("bytes free"); })) << term_.Text();
  EXPECT_TRUE(BarOnRow(5)) << term_.Text();
  term_.Send(kEnter);
  ASSERT_TRUE(term_.WaitForText("VIEWING - ")) << "plain Enter opens the file\n" << term_.Text();
  term_.Send(kF10);
  ASSERT_TRUE(term_.WaitForText("Compare Date")) << term_.Text();
  EndWithF10();
}

// A printer that is the program's own terminal would take the list over the
// screen: F7 asks as for a printer that cannot be assigned, N ends, and the
// screen still shows the list.
TEST_F(ListScreenE2E, PrintingTheListToTheProgramsTerminalIsRefused) {
  File("alpha.txt", 120);
  File("beta.doc", 7);
  Start({"/ON"}, "", {"AGELIST_PRINTER=/dev/tty"});
  term_.Send(kF7);
  ASSERT_TRUE(term_.WaitForText("Error 5.  Error while assigning printer.  Continue(Y/N)?"))
      << term_.Text();
  term_.Send("n");
  ASSERT_TRUE(term_.WaitUntil([&] { return !term_.ScreenHas("Continue(Y/N)?"); })) << term_.Text();
  EXPECT_TRUE(BarOnRow(5)) << term_.Text();
  EXPECT_EQ(RowText(term_, 1).substr(0, 44), "       File Age Scanner      - Version 2.26 ")
      << term_.Text();
  EXPECT_NE(RowText(term_, 5).find("ALPHA    TXT          120        01-05-24     10:30a"),
            std::string::npos)
      << term_.Text();
  EXPECT_EQ(term_.Output().find("Directory of"), std::string::npos);
  EndWithF10();
}

// SIGTERM while "Printing . . ." shows for a printer command that never
// reads (and ignores SIGTERM itself, with a child of its own): the program
// ends by the signal with the terminal restored, and nothing of the command
// is left running - SIGKILL follows SIGTERM after 2 seconds. The status
// line was no message of the program's end: the restored screen does not
// show it again.
TEST_F(ListScreenE2E, ASignalWhilePrintingLeavesNoPrinterCommandBehind) {
  for (int i = 1000; i < 3000; ++i) {
    File("f" + std::to_string(i), 0);
  }
  const fs::path pids = dir_ / "printer-pids";
  Start({"/ON"}, "",
        {"AGELIST_PRINTER=|trap '' TERM; sleep 1000 & echo $$ $! > '" + pids.string() + "'; wait"});
  term_.Send("\x1b[18~");  // F7
  ASSERT_TRUE(term_.WaitForText("Printing . . .")) << term_.Text();
  ASSERT_TRUE(term_.WaitUntil([&] { return fs::exists(pids) && fs::file_size(pids) > 0; }));
  std::ifstream in(pids);
  pid_t shell = 0, child = 0;
  in >> shell >> child;
  ASSERT_GT(child, 0);
  term_.Signal(SIGTERM);
  EXPECT_EQ(term_.WaitExit(5000), 128 + SIGTERM);
  EXPECT_EQ(term_.RestoreProblems(), "");
  EXPECT_FALSE(term_.ScreenHas("Printing")) << term_.Text();
  auto ended = [](pid_t pid) {
    const std::string stat = support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
  };
  for (int i = 0; i < 300 && !(ended(shell) && ended(child)); ++i) {
    usleep(10000);  // their new parent reaps them
  }
  EXPECT_TRUE(ended(shell)) << "the printer command still runs";
  EXPECT_TRUE(ended(child)) << "the printer command's child still runs";
}

TEST_F(ListScreenE2E, KeysTypedAheadAreAllHandledInOrder) {
  for (int i = 1; i <= 40; ++i) {
    File("f" + std::to_string(100 + i).substr(1) + ".txt");
  }
  Start({"/ON"});
  term_.Send(std::string(kPgDn) + kPgDn + kDown + kDown + " " + kDown);
  // The second page starts at F18, the third at F35; the bar ends on F38
  // and F37 is marked.
  ASSERT_TRUE(BarOnRow(8)) << term_.Text();
  EXPECT_NE(RowText(term_, 5).find("F35      TXT"), std::string::npos) << term_.Text();
  EXPECT_EQ(term_.CellAt(6, 6).Ch, 0x25BAu) << term_.Text();
  EndWithF10();
}

TEST_F(ListScreenE2E, AResizeInTheMiddleOfThePromptKeepsThePrompt) {
  for (int i = 1; i <= 5; ++i) {
    File("f" + std::to_string(100 + i).substr(1) + ".txt");
  }
  Start({"/ON"});
  term_.Send(kShiftF1);
  ASSERT_TRUE(term_.WaitForText("Search For:")) << term_.Text();
  term_.Send("F0");
  ASSERT_TRUE(term_.WaitForText("Search For: F0")) << term_.Text();
  // Each step waits for the program's own answer to the new size: the notice
  // replaces the whole screen, so the prompt seen after it is a repaint at
  // 80x25 and no longer the emulator's old picture. Keys sent before that
  // repaint could still meet the small terminal, which drops them.
  term_.Resize(20, 60);
  ASSERT_TRUE(term_.WaitUntil([&] {
    return term_.ScreenHas("The terminal is 60x20; AgeList needs 80x25.") &&
           !term_.ScreenHas("Search For:");
  })) << term_.Text();
  term_.Resize(25, 80);
  ASSERT_TRUE(term_.WaitUntil([&] {
    return term_.ScreenHas("Search For: F0") && !term_.ScreenHas("AgeList needs");
  })) << "the field is kept\n"
      << term_.Text();
  term_.Send(std::string("4") + kEnter);
  EXPECT_TRUE(term_.WaitUntil([&] { return !term_.ScreenHas("Search For:"); })) << term_.Text();
  EXPECT_TRUE(BarOnRow(8)) << "the search found F04\n" << term_.Text();
  EndWithF10();
}

// Lists the fixture with SUB, puts the bar on SUB, lets `spoil` change SUB
// behind the program's back, then enters it and goes back up.
void ListScreenE2E::EnterSpoiledSubdirectory(const std::function<void()>& spoil) {
  File("keep.txt");
  fs::create_directory(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "inner.txt") << "x";
  // The fixture is not a drive's root: the list is ".", "..", KEEP.TXT, SUB.
  Start({"/S", "/ON"});
  ASSERT_TRUE(BarOnRow(5)) << term_.Text();
  term_.Send(std::string(kDown) + kDown + kDown);
  ASSERT_TRUE(BarOnRow(8)) << term_.Text();
  ASSERT_NE(RowText(term_, 8).find("SUB          "), std::string::npos) << term_.Text();
  spoil();
  term_.Send(kEnter);
  ASSERT_TRUE(term_.WaitForText("       2 Files")) << term_.Text();
  // Nothing can be read there: only its "." and "..".
  EXPECT_EQ(RowText(term_, 5).substr(0, 32),
            std::string(7, ' ') + "." + std::string(19, ' ') + "<DIR>")
      << term_.Text();
  EXPECT_EQ(RowText(term_, 6).substr(0, 32),
            std::string(7, ' ') + ".." + std::string(18, ' ') + "<DIR>")
      << term_.Text();
  EXPECT_EQ(RowText(term_, 7).substr(1, 60), std::string(60, ' ')) << term_.Text();
  term_.Send(std::string(kDown) + kEnter);
  ASSERT_TRUE(term_.WaitForText("KEEP     TXT")) << term_.Text();
  EXPECT_TRUE(fs::exists(dir_ / "keep.txt"));
  EndWithF10();
}

TEST_F(ListScreenE2E, ADirectoryRemovedBeforeEnterReachesItTouchesNothingElse) {
  EnterSpoiledSubdirectory([&] { fs::remove_all(dir_ / "sub"); });
  EXPECT_EQ(e2e::NamesIn(dir_), (std::set<std::string>{"keep.txt"}));
}

TEST_F(ListScreenE2E, ADirectoryMadeUnreadableBeforeEnterReachesItTouchesNothingElse) {
  if (geteuid() == 0) {
    if (!fs::exists(e2e::kSetpriv)) {
      GTEST_SKIP() << "permissions do not keep root out, and setpriv is missing";
    }
    asNobody_ = true;
  }
  EnterSpoiledSubdirectory([&] { fs::permissions(dir_ / "sub", fs::perms::none); });
  fs::permissions(dir_ / "sub", fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "inner.txt"));
}

TEST_F(ListScreenE2E, F5ErasesOnlyTheFilesShownAfterTheDirectoryChangedBehindIt) {
  File("one.txt");
  File("two.txt");
  File("a long name.txt");
  Start({"/ON"});
  ASSERT_TRUE(term_.WaitForText("TWO      TXT")) << term_.Text();
  fs::rename(dir_ / "two.txt", dir_ / "renamed.txt");
  fs::rename(dir_ / "a long name.txt", dir_ / "gone.txt");
  File("a long nome.txt");
  File("new.txt");
  term_.Send(kF5);
  ASSERT_TRUE(term_.WaitForText("Delete Files? (Y/N)")) << term_.Text();
  term_.Send("y");
  ASSERT_TRUE(term_.WaitUntil([&] { return !term_.ScreenHas("ONE      TXT"); })) << term_.Text();
  EXPECT_EQ(e2e::NamesIn(dir_),
            (std::set<std::string>{"renamed.txt", "gone.txt", "a long nome.txt", "new.txt"}));
  EXPECT_TRUE(term_.ScreenHas("TWO      TXT")) << "an entry whose file vanished stays\n"
                                               << term_.Text();
  EndWithF10();
}

TEST_F(ListScreenE2E, AltF10IntoADirectoryThatVanishedEndsWithItsErrorAndWritesNothing) {
  fs::create_directory(dir_ / "sub");
  File("sub/a.txt");
  std::ofstream(dir_ / "cd-file").flush();
  Start({}, "sub", {"AGELIST_CD_FILE=" + (dir_ / "cd-file").string()});
  fs::remove_all(dir_ / "sub");
  term_.Send(kAltF10);
  EXPECT_EQ(term_.WaitExit(), 3) << "DOS error 3: path not found";
  EXPECT_EQ(term_.RestoreProblems(), "");
  EXPECT_NE(term_.Output().find("DOS error 3"), std::string::npos);
  EXPECT_EQ(fs::file_size(dir_ / "cd-file"), 0u);
}

// AGELIST_TRASH=1: F5 moves the marked files to the home trash; a
// read-only one is refused as the erase refuses it and stays listed.
TEST_F(ListScreenE2E, F5WithTheTrashMovesTheMarkedFilesToTheHomeTrash) {
  File("gone.txt", 11);
  File("keep.txt");
  File("locked.txt");
  fs::permissions(dir_ / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
  Start({"/ON"}, "", {"AGELIST_TRASH=1"});
  term_.Send(" ");
  ASSERT_TRUE(term_.WaitUntil([&] { return term_.CellAt(4, 6).Ch == 0x25BA; })) << term_.Text();
  term_.Send(std::string(kDown) + kDown);
  ASSERT_TRUE(BarOnRow(7)) << term_.Text();
  term_.Send(" ");
  ASSERT_TRUE(term_.WaitUntil([&] { return term_.CellAt(6, 6).Ch == 0x25BA; })) << term_.Text();
  term_.Send(kF5);
  ASSERT_TRUE(term_.WaitForText("Delete Files? (Y/N)")) << term_.Text();
  term_.Send("y");
  ASSERT_TRUE(term_.WaitUntil([&] { return !term_.ScreenHas("GONE     TXT"); })) << term_.Text();
  EXPECT_TRUE(term_.ScreenHas("KEEP     TXT")) << term_.Text();
  EXPECT_TRUE(term_.ScreenHas("LOCKED   TXT")) << "a file that cannot be trashed stays\n"
                                               << term_.Text();
  const fs::path trash = dir_ / ".local/share/Trash";
  EXPECT_EQ(fs::file_size(trash / "files/gone.txt"), 11u);
  EXPECT_TRUE(fs::exists(trash / "info/gone.txt.trashinfo"));
  EXPECT_FALSE(fs::exists(trash / "files/locked.txt"));
  EXPECT_EQ(e2e::NamesIn(dir_), (std::set<std::string>{".local", "keep.txt", "locked.txt"}));
  EndWithF10();
}

// rxvt's own bytes: Shift-F1 is ESC[23~ (F11's bytes under xterm's
// numbering) and Ctrl-Home is ESC[7^.
TEST_F(ListScreenE2E, RxvtShiftF1SearchesAndItsCtrlHomeGoesToTheFirstPage) {
  for (int i = 1; i <= 40; ++i) {
    File("f" + std::to_string(100 + i).substr(1) + ".txt");
  }
  termType_ = "rxvt-unicode-256color";
  Start({"/ON"});
  term_.Send(std::string(kPgDn) + kPgDn);
  ASSERT_TRUE(term_.WaitForText("F35      TXT")) << term_.Text();
  term_.Send(kRxvtCtrlHome);
  ASSERT_TRUE(term_.WaitForText("F01      TXT")) << term_.Text();
  EXPECT_TRUE(BarOnRow(5)) << term_.Text();
  term_.Send(kRxvtShiftF1);
  ASSERT_TRUE(term_.WaitForText("Search For:")) << term_.Text();
  term_.Send(std::string("F05") + kEnter);
  ASSERT_TRUE(term_.WaitUntil([&] { return !term_.ScreenHas("Search For:"); })) << term_.Text();
  EXPECT_TRUE(BarOnRow(9)) << term_.Text();
  term_.Send(kRxvtShiftF3);  // Shift-F3: not F3, so the marks stay as they are
  term_.Send(kDown);
  EXPECT_TRUE(BarOnRow(10)) << term_.Text();
  EXPECT_NE(term_.CellAt(8, 6).Ch, 0x25BAu) << "Shift-F3 inverted the marks\n" << term_.Text();
  EndWithF10();
}

// The Linux console has no alternate screen: every way out clears the list
// away with the default colours before the shell's prompt comes back.
struct WayOut {
  const char* what;
  void (*leave)(e2e::PtyTerminal&);
  int code;
};

const WayOut kWaysOut[] = {
    {"F10", [](e2e::PtyTerminal& t) { t.Send(kF10); }, 0},
    {"D", [](e2e::PtyTerminal& t) { t.Send("D"); }, 0},
    {"AltF10", [](e2e::PtyTerminal& t) { t.Send(kEscF10); }, 0},
    {"LastEntryTakenOut",
     [](e2e::PtyTerminal& t) {
       t.Send(kCtrlA);
       ASSERT_TRUE(t.WaitForText("Press Any Key to Continue!"));
       t.Send("x");
     },
     0},
    {"SIGTERM", [](e2e::PtyTerminal& t) { t.Signal(SIGTERM); }, 128 + SIGTERM},
};

void PrintTo(const WayOut& way, std::ostream* os) {
  *os << way.what;
}

class NoAlternateScreen : public ListScreenE2E, public ::testing::WithParamInterface<WayOut> {};

TEST_P(NoAlternateScreen, TheWayOutLeavesNoPartOfTheList) {
  File("alpha.txt", 120);
  termType_ = "linux";
  Start({});
  GetParam().leave(term_);
  EXPECT_EQ(term_.WaitExit(), GetParam().code);
  EXPECT_EQ(term_.RestoreProblems(), "");
  for (const char* part :
       {"ALPHA", "Compare Date", "Quit", "File Age Scanner", "Ascending", "*.*"}) {
    EXPECT_FALSE(term_.ScreenHas(part)) << part << " stays\n" << term_.Text();
  }
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; c += 7) {
      ASSERT_EQ(term_.CellAt(r, c).Bg, -1) << "row " << r << " col " << c << "\n" << term_.Text();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Linux, NoAlternateScreen, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& p) { return p.param.what; });

}  // namespace
