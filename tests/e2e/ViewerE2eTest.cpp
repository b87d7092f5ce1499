// The viewer end to end: the real program in a pseudo-terminal, opening a
// file from the list. Printers that must be refused (the program's own
// terminal, the viewed file, an empty command), printing through a command
// that appends to the viewed file, and the viewer's line for standard output
// when that is redirected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "E2eFiles.hpp"
#include "PtyTerminal.hpp"
#include "XtermKeys.hpp"
#include "support/TempDrive.hpp"

namespace fs = std::filesystem;

namespace {

using namespace e2e::keys;

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    s += "line " + std::to_string(i) + "\r\n";
  }
  return s;
}

// What F7 prints of Lines(n): pages of a header and at most 58 lines, each
// ended by a form feed.
std::string PrintedLines(int n) {
  std::string s;
  for (int first = 1, page = 1; first <= n; first += 58, ++page) {
    s += std::string(71, ' ') + "Page " + std::to_string(page) + "\r\n";
    for (int i = first; i < first + 58 && i <= n; ++i) {
      s += "line " + std::to_string(i) + "\r\n";
    }
    s += "\f";
  }
  return s;
}

class ViewerE2E : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_ / "list"); }

  fs::path Listed(const std::string& name) const { return dir_ / "list" / name; }
  void File(const std::string& name, const std::string& content) const {
    std::ofstream(Listed(name), std::ios::binary) << content;
  }
  // Runs the program through sh in the listed directory: `before` is put in
  // front of the command (variables), `after` behind it (redirections).
  // Waits for the list, then opens the file under the bar.
  void StartViewer(const std::string& before, const std::string& after = "",
                   const std::string& shown = "VIEWING - ") {
    const std::string command = "cd '" + (dir_ / "list").string() + "' && " + before +
                                " exec '" AGELIST_BINARY "' '*.*' " + after;
    term_ = std::make_unique<e2e::PtyTerminal>();
    ASSERT_TRUE(term_->Start({"/bin/sh", "-c", command},
                             {"TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC"}));
    ASSERT_TRUE(term_->WaitForText("Compare Date")) << term_->Text();
    term_->Send(kEnter);
    ASSERT_TRUE(term_->WaitForText(shown)) << term_->Text();
  }

  // Sends keys and waits for row 1 to begin with `text`.
  bool RowOneAfter(const std::string& keys, const std::string& text) {
    term_->Send(keys);
    return term_->WaitUntil([&] { return term_->Row(0).rfind(text, 0) == 0; });
  }

  void EndWithF10() {
    term_->Send(kF10);
    ASSERT_TRUE(term_->WaitForText("Compare Date")) << term_->Text();
    term_->Send(kF10);
    EXPECT_EQ(term_->WaitExit(), 0);
    EXPECT_EQ(term_->RestoreProblems(), "");
  }

  support::TempDrive drive_{support::Enter::kNo, 0};  // started as a user would
  const fs::path dir_{drive_.Root};
  std::unique_ptr<e2e::PtyTerminal> term_;
};

TEST_F(ViewerE2E, APrinterThatIsTheProgramsTerminalIsRefused) {
  File("a.txt", Lines(3));
  // /dev/tty by name, and the terminal's own device name.
  for (const char* printer : {"/dev/tty", "$(tty)"}) {
    SCOPED_TRACE(printer);
    StartViewer(std::string("AGELIST_PRINTER=") + printer);
    ASSERT_TRUE(
        RowOneAfter(std::string(kAltM) + kAltP, " Cannot write file to screen. Press any key..."))
        << term_->Text();
    ASSERT_TRUE(RowOneAfter(" ", "VIEWING - ")) << term_->Text();
    ASSERT_TRUE(RowOneAfter(kF7, "     When printer is ready")) << term_->Text();
    ASSERT_TRUE(RowOneAfter(" ", " Cannot write file to screen. Press any key..."))
        << term_->Text();
    ASSERT_TRUE(RowOneAfter(" ", "VIEWING - ")) << term_->Text();
    // Nothing was written over the screen.
    EXPECT_EQ(term_->Row(2).substr(0, 7), "line 1 ") << term_->Text();
    EXPECT_EQ(term_->Row(5).substr(0, 7), "       ") << term_->Text();
    EXPECT_EQ(term_->Output().find("line 2\r\nline 3"), std::string::npos);
    EndWithF10();
  }
}

TEST_F(ViewerE2E, APrinterThatIsTheViewedFileIsRefused) {
  const std::string text = Lines(3);
  File("a.txt", text);
  ASSERT_EQ(link(Listed("a.txt").c_str(), (dir_ / "hard.txt").c_str()), 0);
  // The file itself, by its name or another link to it: refused, untouched.
  for (const fs::path& printer : {Listed("a.txt"), dir_ / "hard.txt"}) {
    SCOPED_TRACE(printer);
    StartViewer("AGELIST_PRINTER='" + printer.string() + "'");
    ASSERT_TRUE(RowOneAfter(kF7, "     When printer is ready")) << term_->Text();
    ASSERT_TRUE(RowOneAfter(" ", " Unable to open printer (DOS error 5). Press any key..."))
        << term_->Text();
    ASSERT_TRUE(RowOneAfter(" ", "VIEWING - ")) << term_->Text();
    ASSERT_TRUE(RowOneAfter(std::string(kAltM) + kAltP,
                            " Unable to open file (DOS error 5). Press any key..."))
        << term_->Text();
    ASSERT_TRUE(RowOneAfter(" ", "VIEWING - ")) << term_->Text();
    EndWithF10();
    EXPECT_EQ(support::ReadFile(Listed("a.txt")), text);
  }
}

// Printing reads what the file held when it began: through a command that
// appends to the file, it grows by one printed copy and no more.
TEST_F(ViewerE2E, PrintingThroughACommandThatAppendsToTheFileEnds) {
  const std::string big = Lines(20000);
  File("a.txt", big);
  StartViewer("AGELIST_PRINTER=\"|head -c 2000000 >>'" + Listed("a.txt").string() + "'\"");
  ASSERT_TRUE(RowOneAfter(kF7, "     When printer is ready")) << term_->Text();
  ASSERT_TRUE(RowOneAfter(" ", "VIEWING - ")) << term_->Text();
  EndWithF10();
  EXPECT_TRUE(support::ReadFile(Listed("a.txt")) == big + PrintedLines(20000))
      << support::ReadFile(Listed("a.txt")).size() << " bytes";
}

TEST_F(ViewerE2E, AFileReplacedByALinkWhileViewedIsNotPrinted) {
  File("a.txt", Lines(3));
  std::ofstream(dir_ / "secret") << "SECRETBYTES\n";
  const fs::path out = dir_ / "printed";
  StartViewer("AGELIST_PRINTER=\"|cat >'" + out.string() + "'\"");
  fs::remove(Listed("a.txt"));
  fs::create_symlink(dir_ / "secret", Listed("a.txt"));
  ASSERT_TRUE(RowOneAfter(kF7, "     When printer is ready")) << term_->Text();
  ASSERT_TRUE(RowOneAfter(" ", " Unable to open file (DOS error 2). Press any key..."))
      << term_->Text();
  EXPECT_EQ(support::ReadFile(out).find("SECRETBYTES"), std::string::npos);
}

TEST_F(ViewerE2E, AnEmptyPrinterCommandIsNoPrinter) {
  File("a.txt", Lines(3));
  StartViewer("AGELIST_PRINTER='|'");
  ASSERT_TRUE(RowOneAfter(kF7, "     When printer is ready")) << term_->Text();
  ASSERT_TRUE(RowOneAfter(" ", " Unable to open printer (DOS error 152). Press any key..."))
      << term_->Text();
  ASSERT_TRUE(RowOneAfter(" ", "VIEWING - ")) << term_->Text();
  ASSERT_TRUE(RowOneAfter(std::string(kAltM) + kAltP,
                          " Unable to open file (DOS error 152). Press any key..."))
      << term_->Text();
  ASSERT_TRUE(RowOneAfter(" ", "VIEWING - ")) << term_->Text();
  EndWithF10();
}

TEST_F(ViewerE2E, NoMatchingFilesFoundFollowsFileIsEmptyOnRedirectedOutput) {
  File("e.txt", "");
  const fs::path out = dir_ / "out.txt";
  StartViewer("", "> '" + out.string() + "'", " File is empty. Press any key...");
  EXPECT_EQ(support::ReadFile(out).find("No matching files found"), std::string::npos)
      << "not before the message is taken";
  term_->Send(" ");
  ASSERT_TRUE(term_->WaitForText("Compare Date")) << term_->Text();
  term_->Send(kF10);
  EXPECT_EQ(term_->WaitExit(), 0);
  const std::string written = support::ReadFile(out);
  EXPECT_TRUE(written.ends_with("No matching files found\n")) << written;
  EXPECT_EQ(term_->Output().find("No matching files found"), std::string::npos)
      << "the line goes to the file, not over the screen";
}

}  // namespace

// The viewer in the long-name view on a real terminal: UTF-8 text drawn as
// its characters (a wide one over two cells), a byte that is not UTF-8 as
// its CP437 glyph, Col counting characters, and a search typed as the
// terminal sends it (UTF-8) found without regard to case.
TEST_F(ViewerE2E, TheLongNameViewReadsTheTextAsUtf8) {
  File("a.txt",
       "Gr\xC3\xBC\xC3\x9F"
       "e aus K\xC3\xB6ln\r\n\xE6\x97\xA5\xE6\x9C\xAC wide\r\nbad \xFE end\r\n");
  StartViewer("AGELIST_NAMES=long");
  // The frame may reach the terminal in more than one piece: wait for its
  // last text line.
  ASSERT_TRUE(term_->WaitUntil([&] {
    return term_->Row(2).starts_with("Grüße aus Köln ") &&
           term_->Row(4).starts_with("bad \u25A0 end ");
  })) << term_->Text();
  EXPECT_TRUE(term_->Row(3).starts_with("日本 wide ")) << term_->Text();
  EXPECT_EQ(term_->CellAt(3, 0).Ch, 0x65E5u);
  EXPECT_EQ(term_->CellAt(3, 1).Ch, static_cast<uint32_t>(-1)) << "the right half";
  EXPECT_EQ(term_->CellAt(3, 5).Ch, static_cast<uint32_t>('w'));
  EXPECT_TRUE(term_->Row(4).starts_with("bad \u25A0 end ")) << term_->Text();  // FEh: ■
  EXPECT_NE(term_->Row(0).find("Col 1 "), std::string::npos) << term_->Text();

  term_->Send(kRight);
  ASSERT_TRUE(term_->WaitUntil([&] { return term_->Row(0).find("Col 2 ") != std::string::npos; }))
      << term_->Text();
  ASSERT_TRUE(term_->WaitUntil([&] { return term_->Row(3).starts_with("本 wide "); }))
      << term_->Text();
  EXPECT_TRUE(term_->Row(2).starts_with("rüße aus Köln ")) << term_->Text();

  term_->Send(kF4);
  ASSERT_TRUE(term_->WaitForText("Search for:")) << term_->Text();
  term_->Send(
      "K\xC3\x96"
      "LN");  // KÖLN
  term_->Send(kEnter);
  ASSERT_TRUE(term_->WaitUntil([&] { return term_->CellAt(2, 0).Bg != term_->CellAt(3, 0).Bg; }))
      << "the match's line in its colour\n"
      << term_->Text();
  EXPECT_NE(term_->Row(0).find("Line 1 "), std::string::npos) << term_->Text();
  EXPECT_NE(term_->Row(0).find("Col 2 "), std::string::npos) << term_->Text();
  EndWithF10();
}
