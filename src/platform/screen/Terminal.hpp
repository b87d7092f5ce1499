// The real terminal as a screen backend: ncursesw draws VideoMemory on the
// controlling terminal (/dev/tty), libtermkey decodes the keys.
#pragma once

#include "ScreenBackend.hpp"

namespace scr {

// The one terminal backend of the process.
Backend& TheTerminal();
// Why its last Begin failed, as a phrase ("" when it did not fail).
const char* TerminalFailure();
// False when terminal type `term` is known and cannot place the cursor
// anywhere (TERM=dumb): a screen of fixed cells cannot be drawn on it
// (TermCaps.cpp).
bool CanAddressCursor(const char* term, int fd);

}  // namespace scr
