// Asking terminfo about a terminal type before the screen starts, apart from
// the rest of the backend: term.h defines macros (lines, columns, ...) that
// clash with ordinary names.
#include <curses.h>
#include <term.h>

#include "Terminal.hpp"

namespace scr {

bool CanAddressCursor(const char* term, int fd) {
  int err = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(term, fd, &err) != OK) {
    set_curterm(saved);
    return true;  // an unknown type is refused as such when the screen starts
  }
  TERMINAL* probe = cur_term;
  const char* cup = tigetstr("cup");
  const bool ok = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  set_curterm(saved);
  del_curterm(probe);
  return ok;
}

}  // namespace scr
