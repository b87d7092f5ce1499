// A small stand-in for the program, to prove the scenario runner itself: it
// writes console lines, takes the full screen, shows its start directory,
// the files of the fixture (their names as characters), an environment value and the drive mapping,
// and reports each key it reads. F10 ends it with exit code 0 after clearing the screen; "q" writes
// a message and ends with exit code 3 from full screen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AgeList.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"

namespace {

void ShowKey(int count, uint16_t word, bool ctrl) {
  char line[81];
  std::snprintf(line, sizeof line, "key %d: %04X ctrl=%d", count, word, ctrl ? 1 : 0);
  scr::WriteAt(std::string(80, ' '), 25, 1, 0x70);
  scr::WriteAt(line, 25, 1, 0x70);
}

}  // namespace

int AgeListMain(int argc, char** argv) {
  scr::WriteLine("SelfTest 1.0");
  if (argc > 1 && std::string(argv[1]) == "/?") {
    scr::WriteLine("usage: selftest [/?]");
    return 0;
  }
  scr::RequireFullScreen();
  scr::TextAttr = 0x07;
  scr::ClrScr();
  scr::WriteAt(" SelfTest \x10 \x18\x19 \xC9\xCD\xBB ", 1, 1, 0x1F);
  const std::string cwd = std::filesystem::current_path().filename().string();
  scr::WriteAt("cwd: " + cwd, 3, 1, 0x0E);
  const char* drives = std::getenv("AGELIST_DRIVES");
  const std::string mapped = drives != nullptr ? drives : "";
  const std::string root = std::filesystem::current_path().string();
  scr::WriteAt(
      std::string("D mapped: ") + (mapped.find("D=/tmp/") != std::string::npos ? "yes" : "no"), 4,
      1, 0x0B);
  const char* value = std::getenv("SELFTEST_VALUE");
  scr::WriteAt(std::string("value: ") + (value != nullptr ? value : "-"), 5, 1, 0x03);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    names.push_back(e.path().filename().string() + " " +
                    (e.is_directory() ? "<DIR>" : std::to_string(e.file_size())));
  }
  std::sort(names.begin(), names.end());
  for (std::size_t i = 0; i < names.size() && i < 15; ++i) {
    scr::WriteCharsAt(names[i], 7 + static_cast<int>(i), 3, 0x03, 40);
  }
  for (int count = 1;; ++count) {
    const uint16_t word = scr::ReadKeyWord();
    ShowKey(count, word, scr::KeyboardFlags() & key::kCtrlHeld);
    if (word == key::kF10 << 8) {
      scr::ClrScr();
      scr::EndFullScreen();
      return 0;
    }
    if ((word & 0xFF) == 'q') {
      scr::GotoXY(1, 22);
      scr::WriteLine("bye from full screen");
      std::exit(3);
    }
  }
}
