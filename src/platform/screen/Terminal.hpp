// The real terminal as a screen backend: ncursesw draws VideoMemory on the
// controlling terminal (/dev/tty), libtermkey decodes the keys.
#pragma once

#include "ScreenBackend.hpp"

namespace scr {

// The one terminal backend of the process.
Backend& TheTerminal();
// Why its last Begin failed, as a phrase ("" when it did not fail).
const char* TerminalFailure();

}  // namespace scr
