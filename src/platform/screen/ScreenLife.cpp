// The full-screen life cycle: choosing and starting the backend, showing
// VideoMemory when the program waits or every 40 ms of long work, handing the
// terminal to a child program, and giving it back on every way out (an
// explicit EndFullScreen, the program's exit hooks, normal exit).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CellChars.hpp"
#include "ScreenState.hpp"
#include "Terminal.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"

namespace scr {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTickInterval = std::chrono::milliseconds(40);
Clock::time_point lastShown;
bool exitHooked = false;

// What the cells show beside their bytes, or nullptr when none shows a
// character (the usual case, which then costs nothing).
const CellChar* ShownChars() {
  static CellChar shown[kCells];
  return ResolveChars(shown) ? shown : nullptr;
}

CursorView Cursor() {
  const ScreenState& s = State();
  return CursorView{s.CurCol, s.CurRow, s.CursorShape};
}

// Every way out of the program that does not pass EndFullScreen: the terminal
// is restored with async-signal-safe calls, then the exit message printed.
// A signal ends the program in the middle of its work: the lines kept then
// are a status ("Printing . . .", "Working..."), not a message for the user,
// and are not printed again.
void RestoreAtExit() {
  ScreenState& s = State();
  if (!s.FullScreen) {
    return;
  }
  s.FullScreen = false;
  s.Active->EmergencyRestore();
  s.Active = nullptr;
  if (!dos::EndingBySignal()) {
    LogReplay();
  }
}

// The cursor's row up to the cursor, trailing blanks dropped: what the
// program last wrote where a child program starts.
std::string CursorLine() {
  const ScreenState& s = State();
  std::string line;
  for (int c = 1; c < s.CurCol && c <= kCols; ++c) {
    line += static_cast<char>(VideoMemory[(s.CurRow - 1) * kCols * 2 + (c - 1) * 2]);
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == 0)) {
    line.pop_back();
  }
  return line;
}

}  // namespace

void SelectBackend(Backend* backend) {
  State().Selected = backend;
}

bool NoColourWanted() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

bool BeginFullScreen() {
  ScreenState& s = State();
  if (s.FullScreen) {
    return true;
  }
  ConsoleFinishLine();
  Backend* backend = s.Selected != nullptr ? s.Selected : &TheTerminal();
  if (!backend->Begin()) {
    return false;
  }
  if (!exitHooked) {
    exitHooked = true;
    dos::AddExitHook(RestoreAtExit);
    std::atexit(RestoreAtExit);
  }
  s.Active = backend;
  s.FullScreen = true;
  s.Suspended = false;
  s.HavePeek = false;  // keys come from this backend from now on
  s.HaveScan = false;
  s.Mono = !backend->HasColours();
  LogClear();
  Present();
  return true;
}

void RequireFullScreen() {
  if (!BeginFullScreen()) {
    std::fprintf(stderr, "AgeList needs a terminal for its screen: %s.\n", TerminalFailure());
    EndProgram(1);
  }
}

void EndProgram(int code) {
  dos::Halt(code);
}

void EndFullScreen() {
  ScreenState& s = State();
  if (!s.FullScreen) {
    return;
  }
  s.FullScreen = false;
  if (s.Suspended) {
    s.Active->Resume();
    s.Suspended = false;
  }
  s.Active->End();
  s.Active = nullptr;
  LogReplay();
}

void Present() {
  ScreenState& s = State();
  if (!s.FullScreen || s.Suspended) {
    return;
  }
  s.Active->Show(VideoMemory, ShownChars(), Cursor());
  lastShown = Clock::now();
}

void ShowIfChanged() {
  Present();
}

void Tick() {
  const ScreenState& s = State();
  if (!s.FullScreen || s.Suspended) {
    return;
  }
  const auto now = Clock::now();
  if (now - lastShown >= kTickInterval) {
    Present();
    return;
  }
  // Too soon: the backend shows this frame when the interval is up, unless the
  // program shows the screen before (work that writes nothing more is seen).
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(lastShown + kTickInterval - now);
  s.Active->ShowLater(VideoMemory, ShownChars(), Cursor(), static_cast<int>(wait.count()));
}

void Beep() {
  ScreenState& s = State();
  if (s.FullScreen && !s.Suspended) {
    s.Active->Beep();
  } else if (!s.FullScreen) {
    ConsoleWrite("\a");
  }
}

void SuspendForChild() {
  ScreenState& s = State();
  if (!s.FullScreen || s.Suspended) {
    return;
  }
  Present();
  s.Active->Suspend(CursorLine());
  s.Suspended = true;
}

void ResumeAfterChild() {
  ScreenState& s = State();
  if (!s.FullScreen || !s.Suspended) {
    return;
  }
  s.Active->Resume();
  s.Suspended = false;
  Present();
}

}  // namespace scr
