// The browser the viewer benchmarks time, opened on a file as the viewer
// opens it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Dos.hpp"
#include "viewer/FileBrowser.hpp"

namespace bench {

// A browser in the viewer's window, opened on dosName with its first page
// drawn.
inline FileBrowser* OpenBrowser(const std::string& dosName) {
  FileBrowser* b = FileBrowser::Create(1, 3, 80, 22, &ViewerColors, 0, dos::MaxAvail() - 20 * 480);
  if (b == nullptr) {
    std::fprintf(stderr, "no browser\n");
    std::exit(1);
  }
  b->Open(dosName);
  if (!b->IsOpen()) {
    std::fprintf(stderr, "cannot open %s\n", dosName.c_str());
    std::exit(1);
  }
  b->Draw();
  return b;
}

}  // namespace bench
