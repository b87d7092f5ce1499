// Terminal keys to PC keys: one pure function from a libtermkey key to the
// character, scan code and Ctrl-held state the DOS keyboard would give.
#pragma once

#include <termkey.h>

#include <string>
#include <string_view>

#include "ScreenBackend.hpp"

namespace scr {

// How the terminal numbers its shifted function keys. xterm and the
// terminals that follow it (tmux, screen, st, kitty, alacritty, the Linux
// console) send Shift-F1 as F13; rxvt sends it as F11, the same bytes as
// the plain F11, so under rxvt F11-F20 are Shift-F1 to Shift-F10.
enum class FKeyNumbering { Xterm, Rxvt };

// The numbering of the terminal type in TERM (rxvt for every rxvt* type).
FKeyNumbering NumberingFor(const char* term);

// rxvt's own key forms rewritten into the xterm forms libtermkey decodes:
// a final "^" (Ctrl), "$" (Shift) or "@" (Ctrl+Shift) after one number
// (ESC[7^ is Ctrl-Home) becomes ";5~", ";2~" or ";6~"; ESC Oa..Od
// (Ctrl-arrows) and ESC[a..d (Shift-arrows) become CSI 1;5 and CSI 1;2
// arrows. Every other byte passes unchanged. A trailing part that may still
// grow into such a form is kept until more bytes come or Flush takes it.
class RxvtForms {
 public:
  // The bytes ready for libtermkey, after what was kept before.
  std::string Feed(std::string_view bytes);
  // What was kept, unchanged (the wait for the rest of it ran out).
  std::string Flush();
  bool Holding() const { return !held_.empty(); }

 private:
  std::string held_;
};

// Translates one decoded terminal key. escPrefix: the key arrived as Esc and
// one more byte (libtermkey reports it as Alt), so that Esc followed quickly
// by a digit 1-9 or 0 is F1-F10. out.Typed is the character of a key typed
// without Ctrl or Alt (also when it has a DOS code), else 0. False for keys
// with no DOS code; out then holds only Typed.
[[nodiscard]] bool ToDosKey(const TermKeyKey& key, bool escPrefix, FKeyNumbering numbering,
                            DosKey& out);

// Takes keys from what libtermkey holds until one has a DOS code (with
// typedChars, also a typed character that has none: Ch and Scan 0, Typed
// set). force: a sequence cut short (a lone Esc) is taken as it stands.
// Returns TERMKEY_RES_KEY with the key, TERMKEY_RES_AGAIN when the bytes so
// far may begin a longer sequence, TERMKEY_RES_NONE when nothing is left.
TermKeyResult DecodeNext(TermKey* tk, bool force, FKeyNumbering numbering, DosKey& out,
                         bool typedChars = false);

}  // namespace scr
