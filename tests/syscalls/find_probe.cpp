// Lists a DOS pattern through find first / find next and prints how many
// entries were listed: the probe the system-call count test runs.
#include <cstdio>
#include <cstdlib>

#include "platform/Dos.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: find_probe PATTERN [MASK]\n", stderr);
    return 2;
  }
  uint8_t mask = argc > 2 ? static_cast<uint8_t>(std::strtoul(argv[2], nullptr, 0)) : dos::kAnyFile;
  dos::SearchRec rec;
  int listed = 0;
  dos::FindFirst(argv[1], mask, rec);
  while (dos::DosError() == 0) {
    ++listed;
    dos::FindNext(rec);
  }
  std::printf("%d\n", listed);
  return 0;
}
