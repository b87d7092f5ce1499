// The program the end-to-end tests run in a pseudo-terminal, linked against
// the platform only. Its screen:
//   row 1      " PROBE " in 0x1F
//   row 3      CP437 glyphs 10 18 19 C9 CD BB BA C8 BC C4 B3 DA from column 1, in 0x07
//   rows 5-12  'X' at column 1 + 2*fg, row 5 + bg, in attribute bg*16 + fg
//   row 14     "BLINK" in 0x8E
//   row 25     "n=N ch=C scan=S ctrl=K" for the last key, in 0x70
// Keys: q leaves orderly (exit 0); m writes a message and ends through
// dos::Halt(5); b rings the bell; i, u, h set the insert, underline and
// hidden cursor shapes; s runs a shell command outside the full screen; w
// writes "WORKING" on row 18, computes for 300 ms without a screen call,
// then writes "DONE".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Dos.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"

namespace {

void DrawProbe() {
  scr::TextAttr = 0x07;
  scr::ClrScr();
  scr::WriteAt(" PROBE ", 1, 1, 0x1F);
  scr::WriteAt("\x10\x18\x19\xC9\xCD\xBB\xBA\xC8\xBC\xC4\xB3\xDA", 3, 1, 0x07);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      scr::WriteAt("X", 5 + bg, 1 + 2 * fg, static_cast<uint8_t>(bg << 4 | fg));
    }
  }
  scr::WriteAt("BLINK", 14, 1, 0x8E);
}

void ShowKey(int n, int ch, int scan, bool ctrl) {
  char line[81];
  std::snprintf(line, sizeof line, "n=%d ch=%d scan=%d ctrl=%d", n, ch, scan, ctrl ? 1 : 0);
  scr::WriteAt(std::string(80, ' '), 25, 1, 0x70);
  scr::WriteAt(line, 25, 1, 0x70);
}

}  // namespace

int main(int argc, char** argv) {
  dos::SetCommandLine(argc, argv);
  scr::WriteLine("probe starting");
  scr::RequireFullScreen();
  DrawProbe();
  scr::SetCursorShape(6, 7);
  scr::GotoAbs(40, 20);
  for (int n = 1;; ++n) {
    const int ch = static_cast<uint8_t>(scr::ReadKey());
    const int scan = ch == 0 ? static_cast<uint8_t>(scr::ReadKey()) : 0;
    ShowKey(n, ch, scan, scr::KeyboardFlags() & key::kCtrlHeld);
    switch (ch) {
      case 'q':
        scr::ClrScr();
        scr::EndFullScreen();
        std::puts("probe done");
        return 0;
      case 'm':
        scr::GotoXY(1, 16);
        scr::WriteLine(
            "\x07"
            "Probe message \x10 before the end");
        dos::Halt(5);
      case 'b':
        scr::Beep();
        break;
      case 'w': {
        scr::GotoXY(1, 18);
        scr::WriteText("WORKING");
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) {
        }
        scr::WriteText(" DONE");
        break;
      }
      case 's':
        scr::SuspendForChild();
        // The child tells how many threads its parent has while it starts.
        if (std::system("printf 'IN-SHELL threads=%s\\n' \"$(ls /proc/$PPID/task | wc -l)\"; "
                        "sleep 0.1") != 0) {
          return 2;
        }
        scr::ResumeAfterChild();
        break;
      case 'i':
        scr::SetCursorShape(3, 7);
        break;
      case 'u':
        scr::SetCursorShape(6, 7);
        break;
      case 'h':
        scr::SetCursorShape(0x20, 0x20);
        break;
      default:
        break;
    }
  }
}
