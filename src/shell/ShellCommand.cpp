// Ctrl-D's shell: a free swap name in the current directory, the screen
// saved, the status line on row 25, the run through the swap engine, and
// the directory, cursor and screen put back. Swap names run 0-9, 00-99,
// 000-999 after "swap."; a name is taken when a file has it (a directory of
// that name is not seen, and the swap file then cannot be made there; in a
// spare directory it is, and the next name is taken). When
// the current directory cannot take the swap file (read-only, full, or that
// name held by a directory), it goes, under the first name free there, to
// the spare directories ($XDG_RUNTIME_DIR, $TMPDIR, /tmp) in turn; only when
// none can take it is the shell refused with the swap engine's error. The child is a separate
// process, so nothing it does changes the program's directory; the directory itself may be gone
// when it ends, which ends the program - after the terminal is given back, with a line that says
// why.
#include <cstdio>
#include <string>

#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "screen/ScreenStack.hpp"
#include "shell/Shell.hpp"
#include "shell/SwapEngine.hpp"

namespace {

constexpr uint8_t kStatusAttr = 0x0F;
constexpr uint8_t kFilesOnly = 0x2F;  // every attribute but the directory bit

bool NameTaken(const std::string& name, uint8_t attrs) {
  dos::SearchRec rec;
  dos::FindFirst(name, attrs, rec);
  const bool found = dos::DosError() == 0;
  dos::FindClose(rec);
  return found;
}

// The first free swap name after base ("C:\DIR\swap."), or "" when all are
// taken; a name held by a directory counts as taken only where attrs asks
// for directories too.
std::string FreeSwapName(const std::string& base, uint8_t attrs = kFilesOnly) {
  for (std::string number = "0"; !number.empty(); number = NextSwapNumber(number)) {
    if (!NameTaken(base + number, attrs)) {
      return base + number;
    }
  }
  return {};
}

// Runs the command with the swap file under swapName, else (when no swap
// file can be made there) in the first spare directory that takes it.
int RunSwapped(const std::string& command, bool interactive, const std::string& swapName) {
  int code = RunWithSwap(command, interactive, ShowSwapStatus, swapName);
  for (const std::string& dir : dos::SpareTempDirs()) {
    if (code != kNoSwapMedium) {
      break;
    }
    // A directory of a swap name (anyone may make one in /tmp) takes that
    // name here, so the next one is tried rather than the whole directory
    // given up.
    const std::string name =
        FreeSwapName(dir + (dir.back() == '\\' ? "" : "\\") + "swap.", dos::kAnyFile);
    if (!name.empty()) {
      code = RunWithSwap(command, interactive, ShowSwapStatus, name);
    }
  }
  return code;
}

std::string ErrorText(int code) {
  if (code == 0) {
    return {};
  }
  if (code == kNoSwapMedium) {
    return "Unable to allocate EMS or open swap file.";
  }
  return "DOS error " + std::to_string(code) + ".";
}

// The directory the program ran in has gone while the child ran: the
// program cannot go on where it was, so it ends with the DOS error.
[[noreturn]] void EndWithoutDirectory(const std::string& dir, int error) {
  scr::EndFullScreen();
  std::fprintf(stderr, "Cannot change back to %s after the shell: DOS error %d\n", dir.c_str(),
               error);
  dos::Halt(error);
}

}  // namespace

std::string NextSwapNumber(std::string_view number) {
  std::string n(number);
  for (std::size_t i = n.size(); i-- > 0;) {
    if (n[i] < '9') {
      ++n[i];
      return n;
    }
    n[i] = '0';
  }
  if (n.size() >= 3) {
    return {};
  }
  return "0" + n;
}

void ShowSwapStatus(int code, uint64_t kilobytes) {
  if (code != 1) {
    return;
  }
  scr::GotoAbs(1, scr::kRows);
  scr::ClrEol();
  const std::string text =
      std::string(SwapMedium.Expanded ? "Swapping to EMS " : "Swapping to disk ") +
      std::to_string(BytesToSwap) + " bytes... " + std::to_string(kilobytes) + "K available.";
  // Written in place rather than through the text stream, so it is never
  // taken for a message to repeat when the program ends.
  scr::WriteAt(text, scr::kRows, 1, scr::TextAttr);
  scr::GotoAbs(static_cast<int>(std::min<std::size_t>(text.size() + 1, scr::kCols)), scr::kRows);
}

void ShellToDos(std::string_view program, std::string_view arguments, std::string& errorText) {
  SetSwapOptions(true, false);
  errorText.clear();
  const std::string saved = dos::GetDir(0);
  (void)dos::DosError();
  std::string swapName;
  if (!saved.empty()) {
    const std::string base = saved + (saved.back() == '\\' ? "" : "\\") + "swap.";
    swapName = FreeSwapName(base);
    if (swapName.empty()) {
      errorText = "No Open Swap Names Exist";
      return;
    }
  }
  if (!PushScreen()) {
    return;  // reported already; no shell without the screen to come back to
  }
  const int col = scr::AbsX();
  const int row = scr::AbsY();
  scr::Window(1, 1, scr::kCols, scr::kRows);
  scr::TextAttr = kStatusAttr;
  scr::GotoAbs(1, scr::kRows);

  const std::string prog = TrimLeftWhite(program);
  const std::string command = TrimLeftWhite(prog + " " + std::string(arguments));
  const int code = RunSwapped(command, prog.empty(), swapName);
  errorText = ErrorText(code);

  if (!saved.empty()) {
    dos::ChDir(saved);
    if (const int error = dos::DosError(); error != 0) {
      EndWithoutDirectory(saved, error);
    }
  }
  scr::GotoAbs(col, row);
  PopScreen(true);
  dos::SetFileMode(dos::kModeShared);
}
