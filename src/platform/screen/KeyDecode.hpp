// Terminal keys to PC keys: one pure function from a libtermkey key to the
// character, scan code and Ctrl-held state the DOS keyboard would give.
#pragma once

#include <termkey.h>

#include "ScreenBackend.hpp"

namespace scr {

// Translates one decoded terminal key. escPrefix: the key arrived as Esc and
// one more byte (libtermkey reports it as Alt), so that Esc followed quickly
// by a digit 1-9 or 0 is F1-F10. False for keys with no DOS code (they are
// dropped).
[[nodiscard]] bool ToDosKey(const TermKeyKey& key, bool escPrefix, DosKey& out);

// Takes keys from what libtermkey holds until one has a DOS code. force: a
// sequence cut short (a lone Esc) is taken as it stands. Returns
// TERMKEY_RES_KEY with the key, TERMKEY_RES_AGAIN when the bytes so far may
// begin a longer sequence, TERMKEY_RES_NONE when nothing is left.
TermKeyResult DecodeNext(TermKey* tk, bool force, DosKey& out);

}  // namespace scr
