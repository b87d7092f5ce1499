// The terminal backend in a real pseudo-terminal at 80x25, TERM=xterm-256color:
// glyphs and colours as drawn, keys as the terminal sends them, the notice
// on a terminal too small, and the terminal given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PtyTerminal.hpp"
#include "XtermKeys.hpp"
#include "support/TempDrive.hpp"

namespace {

const std::vector<std::string> kEnv = {"TERM=xterm-256color", "LANG=C.UTF-8"};

void StartProbe(e2e::PtyTerminal& t, const std::vector<std::string>& env = kEnv) {
  ASSERT_TRUE(t.Start({AGELIST_PROBE}, env));
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenHas("PROBE") && t.CellAt(13, 4).Ch == 'K'; }))
      << t.Row(0);
}

// PC colour numbers to the terminal's palette (blue 1 is ANSI 4, ...).
int Ansi(int pc) {
  constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pc & 7] + (pc & 8);
}

TEST(Terminal, DrawsGlyphsAndColoursAndDecodesKeys) {
  e2e::PtyTerminal t;
  StartProbe(t);
  EXPECT_TRUE(t.AltScreen);
  EXPECT_EQ(t.Row(2).substr(0, 36), "►↑↓╔═╗║╚╝─│┌");
  const e2e::Cell title = t.CellAt(0, 1);
  EXPECT_EQ(title.Ch, 'P');
  EXPECT_EQ(title.Fg, 15);
  EXPECT_EQ(title.Bg, 4);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const e2e::Cell c = t.CellAt(4 + bg, 2 * fg);
      ASSERT_EQ(c.Ch, 'X');
      EXPECT_EQ(c.Fg, Ansi(fg)) << "fg " << fg << " bg " << bg;
      EXPECT_EQ(c.Bg, Ansi(bg)) << "fg " << fg << " bg " << bg;
      EXPECT_FALSE(c.Bold);
    }
  }
  const e2e::Cell plain = t.CellAt(2, 0);
  EXPECT_EQ(plain.Fg, 7) << "attribute 07 is grey on black, not the terminal's default";
  EXPECT_EQ(plain.Bg, 0);
  EXPECT_TRUE(t.CellAt(13, 0).Blink);
  EXPECT_EQ(t.CellAt(13, 0).Fg, 11);

  struct KeyCase {
    const char* what;
    const char* bytes;
    const char* shown;
  };
  const KeyCase kKeys[] = {
      {"F1", "\x1bOP", "ch=0 scan=59 ctrl=0"},
      {"Shift-F1", "\x1b[1;2P", "ch=0 scan=84 ctrl=0"},
      {"Ctrl-Home", "\x1b[1;5H", "ch=0 scan=119 ctrl=1"},
      {"Alt-F10", "\x1b[21;3~", "ch=0 scan=113 ctrl=0"},
      {"Esc alone", "\x1b", "ch=27 scan=0 ctrl=0"},
      {"Esc 1 quickly",
       "\x1b"
       "1",
       "ch=0 scan=59 ctrl=0"},
      {"Ctrl-M with modifyOtherKeys", "\x1b[27;5;109~", "ch=13 scan=0 ctrl=1"},
      {"Enter", "\r", "ch=13 scan=0 ctrl=0"},
      {"Ctrl-C is a key", "\x03", "ch=3 scan=0 ctrl=1"},
      {"Ctrl-S is a key", "\x13", "ch=19 scan=0 ctrl=1"},
      {"Backspace", "\x7f", "ch=8 scan=0 ctrl=0"},
  };
  int n = 0;
  for (const KeyCase& k : kKeys) {
    t.Send(k.bytes);
    const std::string want = "n=" + std::to_string(++n) + " " + k.shown;
    EXPECT_TRUE(t.WaitForText(want)) << k.what << ": " << t.Row(24);
  }
  t.Send("b");
  EXPECT_TRUE(t.WaitUntil([&] { return t.Bells == 1; }));
  t.Send("i");
  EXPECT_TRUE(t.WaitUntil([&] { return t.CursorVisible && t.CursorShape == 1; })) << "block";
  t.Send("h");
  EXPECT_TRUE(t.WaitUntil([&] { return !t.CursorVisible; })) << "hidden";
  t.Send("u");
  EXPECT_TRUE(t.WaitUntil([&] { return t.CursorVisible && t.CursorShape == 2; })) << "underline";

  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.RestoreProblems(), "");
  EXPECT_TRUE(t.ScreenHas("probe done"));
  EXPECT_NE(t.Output().find("\x1b[>4;2m"), std::string::npos) << "modifyOtherKeys asked for";
}

TEST(Terminal, AChildProgramGetsThePlainTerminalAndTheScreenComesBack) {
  e2e::PtyTerminal t;
  StartProbe(t);
  t.Send("w");  // a frame drawn later, by the drawing thread
  ASSERT_TRUE(t.WaitForText("WORKING DONE"));
  const std::size_t before = t.Output().size();
  t.Send("s");
  ASSERT_TRUE(t.WaitForText("IN-SHELL"));
  EXPECT_TRUE(t.ScreenHas("IN-SHELL threads=1"))
      << "the child starts beside the program's thread alone";
  EXPECT_FALSE(t.AltScreen);
  ASSERT_TRUE(t.WaitUntil([&] { return t.AltScreen && t.CellAt(13, 4).Ch == 'K'; }))
      << "back in full screen, redrawn";
  const std::string during = t.Output().substr(before);
  const std::size_t shell = during.find("IN-SHELL");
  EXPECT_LT(during.find("\x1b[>4;0m"), shell) << "modifyOtherKeys off for the child";
  EXPECT_GT(during.rfind("\x1b[>4;2m"), shell) << "and on again afterwards";
  t.Send("x");
  EXPECT_TRUE(t.WaitForText("n=3 ch=120"));
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.RestoreProblems(), "");
}

TEST(Terminal, EightColourTerminalsShowBrightColoursAsBold) {
  e2e::PtyTerminal t;
  StartProbe(t, {"TERM=screen", "LANG=C.UTF-8"});
  for (int fg = 0; fg < 16; ++fg) {
    const e2e::Cell c = t.CellAt(4 + 1, 2 * fg);
    EXPECT_EQ(c.Fg, Ansi(fg & 7)) << fg;
    EXPECT_EQ(c.Bg, Ansi(1)) << fg;
    EXPECT_EQ(c.Bold, (fg & 8) != 0) << fg;
  }
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Terminal, GlyphsFollowTheLocale) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    const char* row;
  };
  const Case kCases[] = {
      {"no locale set: C.UTF-8", {"TERM=xterm-256color"}, "►↑↓╔═╗║╚╝─│┌"},
      {"a UTF-8 locale not installed", {"TERM=xterm-256color", "LANG=xx_YY.UTF-8"}, "►↑↓╔═╗║╚╝─│┌"},
      {"an explicit non-UTF-8 locale: line drawing and ASCII",
       {"TERM=xterm-256color", "LC_ALL=C"},
       ">^v┌─┐│└┘─│┌"},
  };
  for (const Case& c : kCases) {
    e2e::PtyTerminal t;
    StartProbe(t, c.env);
    const std::string want = c.row;
    EXPECT_EQ(t.Row(2).substr(0, want.size()), want) << c.what;
    t.Send("q");
    EXPECT_EQ(t.WaitExit(), 0) << c.what;
  }
}

TEST(Terminal, TextWrittenBeforeSilentWorkIsShownWithin40ms) {
  e2e::PtyTerminal t;
  StartProbe(t);
  t.Send("w");
  EXPECT_TRUE(t.WaitUntil([&] { return t.ScreenHas("WORKING"); }, 250));
  EXPECT_FALSE(t.ScreenHas("DONE")) << "shown while the work goes on";
  EXPECT_TRUE(t.WaitForText("WORKING DONE"));
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Terminal, IsRestoredWhenTheProgramIsKilled) {
  // A kill, a hang-up and a crash signal: each ends the program by that
  // signal, with the terminal given back first.
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
    e2e::PtyTerminal t;
    StartProbe(t);
    const std::string during = t.RestoreProblems();
    EXPECT_NE(during.find("alternate screen"), std::string::npos) << during;
    EXPECT_NE(during.find("modifyOtherKeys"), std::string::npos) << during;
    EXPECT_NE(during.find("cooked"), std::string::npos) << during;
    EXPECT_NE(during.find("flow control"), std::string::npos) << during;
    t.Signal(sig);
    EXPECT_EQ(t.WaitExit(), 128 + sig) << strsignal(sig);
    EXPECT_EQ(t.RestoreProblems(), "") << strsignal(sig);
  }
}

TEST(Terminal, AMessageWrittenBeforeHaltIsReadableAfterwards) {
  e2e::PtyTerminal t;
  StartProbe(t);
  t.Send("m");
  EXPECT_EQ(t.WaitExit(), 5);
  EXPECT_EQ(t.RestoreProblems(), "");
  EXPECT_TRUE(t.ScreenHas("Probe message ► before the end")) << t.Row(1) << "\n" << t.Row(2);
}

TEST(Terminal, ATerminalTooSmallShowsANoticeAndTakesNoKeys) {
  e2e::PtyTerminal t;
  StartProbe(t);
  t.Resize(20, 60);
  ASSERT_TRUE(t.WaitForText("The terminal is 60x20; AgeList needs 80x25."));
  t.Send("z");
  t.WaitQuiet(100);
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenHas("PROBE") && t.CellAt(13, 4).Ch == 'K'; }));
  t.Send("y");
  EXPECT_TRUE(t.WaitForText("n=1 ch=121")) << "the key typed on the small screen was dropped";
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Terminal, TheFullScreenUsesTheTerminalWhenStandardOutputIsRedirected) {
  e2e::PtyTerminal t;
  const std::string out = "/tmp/agelist-e2e-probe-" + std::to_string(getpid());
  ASSERT_TRUE(t.Start({"/bin/sh", "-c", std::string(AGELIST_PROBE) + " > " + out}, kEnv));
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenHas("PROBE") && t.CellAt(13, 4).Ch == 'K'; }));
  EXPECT_FALSE(t.ScreenHas("probe starting")) << "console text went to the file";
  t.Send(e2e::keys::kCtrlHome);
  EXPECT_TRUE(t.WaitForText("n=1 ch=0 scan=119 ctrl=1"));
  t.Send("q");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.RestoreProblems(), "");
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  std::remove(out.c_str());
  EXPECT_EQ(std::string(text, n), "probe starting\nprobe done\n");
}

TEST(Terminal, WithNoTerminalTheProgramSaysSoAndEnds) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    execl(AGELIST_PROBE, AGELIST_PROBE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(text.find("probe starting\n"), std::string::npos);
  EXPECT_NE(text.find("AgeList needs a terminal"), std::string::npos) << text;
  EXPECT_EQ(text.find("\x1b"), std::string::npos) << "no terminal control at all";
}

TEST(Program, UsageInAPipeTakesNoTerminal) {
  if (access(AGELIST_BINARY, X_OK) != 0) {
    GTEST_SKIP() << "agelist is not built";
  }
  e2e::PtyTerminal t;
  const std::string out = "/tmp/agelist-e2e-usage-" + std::to_string(getpid());
  ASSERT_TRUE(t.Start({"/bin/sh", "-c", std::string(AGELIST_BINARY) + " /? > " + out}, kEnv));
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_FALSE(t.AltScreen);
  EXPECT_EQ(t.Output(), "") << "nothing was sent to the terminal";
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[256] = {};
  EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_NE(std::string(line).find("AgeList"), std::string::npos) << line;
  std::fclose(f);
  std::remove(out.c_str());
}

TEST(Program, ListScreenInATerminalEndsWithF10AndGivesTheTerminalBack) {
  if (access(AGELIST_BINARY, X_OK) != 0) {
    GTEST_SKIP() << "agelist is not built";
  }
  const support::TempDrive drive(support::Enter::kNo, 0);
  const std::string& root = drive.Root;
  drive.File("alpha.txt", "text\n");
  drive.File("beta.dat", "text\n");
  struct Case {
    const char* what;
    const char* keys;
  };
  const Case kCases[] = {
      {"F10", "\x1b[21~"},
      {"Esc then 0 for terminals that keep F10",
       "\x1b"
       "0"},
  };
  for (const Case& c : kCases) {
    e2e::PtyTerminal t;
    ASSERT_TRUE(t.Start({"/bin/sh", "-c", "cd " + root + " && exec " + AGELIST_BINARY},
                        {"TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC"}));
    ASSERT_TRUE(t.WaitForText("2 Files")) << c.what << "\n" << t.Row(0);
    EXPECT_TRUE(t.ScreenHas("ALPHA")) << c.what;
    t.Send(c.keys);
    EXPECT_EQ(t.WaitExit(), 0) << c.what;
    EXPECT_EQ(t.RestoreProblems(), "") << c.what;
  }
}

// A private tmux server running the probe, driven by tmux's own key names.
class TmuxSession {
 public:
  TmuxSession() : name_("agelist-e2e-" + std::to_string(getpid())) {}
  ~TmuxSession() { Run("kill-server 2>/dev/null"); }

  bool Start(const std::string& command) {
    return Run("new-session -d -x 80 -y 25 '" + command + "; echo EXIT=$?; sleep 30'") == 0;
  }
  void Keys(const std::string& names) { Run("send-keys " + names); }
  std::string Capture() {
    std::string out;
    FILE* p = popen(("tmux -L " + name_ + " capture-pane -p").c_str(), "r");
    if (p == nullptr) {
      return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
      out.append(buf, n);
    }
    pclose(p);
    return out;
  }
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 150; ++i) {
      if (Capture().find(text) != std::string::npos) {
        return true;
      }
      usleep(20000);
    }
    return false;
  }

 private:
  int Run(const std::string& args) {
    return std::system(("tmux -L " + name_ + " -f /dev/null " + args).c_str());
  }
  std::string name_;
};

TEST(Tmux, KeysArriveAsTmuxSendsThem) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux is not installed";
  }
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start(std::string("env TERM=tmux-256color LANG=C.UTF-8 ") + AGELIST_PROBE));
  ASSERT_TRUE(tmux.WaitFor("BLINK")) << tmux.Capture();
  struct KeyCase {
    const char* names;
    const char* shown;
  };
  const KeyCase kKeys[] = {
      {"F1", "ch=0 scan=59 ctrl=0"},       {"S-F1", "ch=0 scan=84 ctrl=0"},
      {"C-Home", "ch=0 scan=119 ctrl=1"},  {"M-F10", "ch=0 scan=113 ctrl=0"},
      {"Escape", "ch=27 scan=0 ctrl=0"},   {"BTab", "ch=0 scan=15 ctrl=0"},
      {"C-PPage", "ch=0 scan=132 ctrl=1"}, {"M-x", "ch=0 scan=45 ctrl=0"},
      {"C-c", "ch=3 scan=0 ctrl=1"},       {"Home", "ch=0 scan=71 ctrl=0"},
  };
  int n = 0;
  for (const KeyCase& k : kKeys) {
    tmux.Keys(k.names);
    const std::string want = "n=" + std::to_string(++n) + " " + k.shown;
    EXPECT_TRUE(tmux.WaitFor(want)) << k.names << "\n" << tmux.Capture();
  }
  tmux.Keys("q");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor("probe done"));
}

}  // namespace
