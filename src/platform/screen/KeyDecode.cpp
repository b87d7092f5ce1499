// The key table. libtermkey has already parsed the terminal's bytes (legacy
// control bytes, SS3 and CSI sequences with modifiers, xterm's CSI 27;m;k~
// and the CSI k;m u form) into a key and modifiers; this file gives each the
// code the PC keyboard gives: Alt before Ctrl before Shift, as the BIOS does.
//
// Legacy bytes: 13 is Enter (Ctrl not held); 127 is Backspace (8 without
// Ctrl); 8 is Ctrl-H, 10 Ctrl-Enter (Ctrl-J) and 1-26 Ctrl+letter, all with
// Ctrl held. terminfo lists Shift-F1.. as kf13..kf63 (xterm's numbering),
// which libtermkey reports as F13..F63 without modifiers; they are folded
// back here. rxvt numbers them from F11 and marks modifiers with its own
// finals; those forms are rewritten before libtermkey sees them.
#include "KeyDecode.hpp"

#include "Cp437.hpp"

namespace scr {

namespace {

constexpr int kShift = TERMKEY_KEYMOD_SHIFT;
constexpr int kAlt = TERMKEY_KEYMOD_ALT;
constexpr int kCtrl = TERMKEY_KEYMOD_CTRL;

// A code in the table: a character (1-255), an extended key (kExt | scan),
// or 0 for none.
constexpr int kExt = 0x100;
constexpr int X(int scan) {
  return kExt | scan;
}

// Named keys with their codes plain, with Shift, with Ctrl and with Alt.
struct SymKey {
  TermKeySym Sym;
  int Plain, Shift, Ctrl, Alt;
};

constexpr SymKey kSymKeys[] = {
    {TERMKEY_SYM_BACKSPACE, 8, 8, 127, X(14)},
    {TERMKEY_SYM_DEL, 8, 8, 127, X(14)},  // 0x7F where terminfo says kbs=^H
    {TERMKEY_SYM_TAB, 9, X(15), X(148), X(165)},
    {TERMKEY_SYM_ENTER, 13, 13, 10, X(28)},
    {TERMKEY_SYM_ESCAPE, 27, 27, 27, X(1)},
    {TERMKEY_SYM_SPACE, 32, 32, 32, 32},
    {TERMKEY_SYM_HOME, X(71), X(71), X(119), X(151)},
    {TERMKEY_SYM_FIND, X(71), X(71), X(119), X(151)},  // ESC [1~ where khome differs
    {TERMKEY_SYM_END, X(79), X(79), X(117), X(159)},
    {TERMKEY_SYM_SELECT, X(79), X(79), X(117), X(159)},  // ESC [4~
    {TERMKEY_SYM_UP, X(72), X(72), X(141), X(152)},
    {TERMKEY_SYM_DOWN, X(80), X(80), X(145), X(160)},
    {TERMKEY_SYM_LEFT, X(75), X(75), X(115), X(155)},
    {TERMKEY_SYM_RIGHT, X(77), X(77), X(116), X(157)},
    {TERMKEY_SYM_PAGEUP, X(73), X(73), X(132), X(153)},
    {TERMKEY_SYM_PAGEDOWN, X(81), X(81), X(118), X(161)},
    {TERMKEY_SYM_INSERT, X(82), X(82), X(146), X(162)},
    {TERMKEY_SYM_DELETE, X(83), X(83), X(147), X(163)},
    {TERMKEY_SYM_BEGIN, X(76), X(76), X(143), 0},
    {TERMKEY_SYM_SUSPEND, 26, 26, 26, 0},  // Ctrl-Z where terminfo names it (linux)
    // The numeric keypad in keypad-transmit mode (ESC O p .. ESC O y, ESC O M, ...):
    // its characters, as the PC keyboard gives them with Num Lock on.
    {TERMKEY_SYM_KPENTER, 13, 13, 10, X(166)},
    {TERMKEY_SYM_KP0, '0', '0', 0, 0},
    {TERMKEY_SYM_KP1, '1', '1', 0, 0},
    {TERMKEY_SYM_KP2, '2', '2', 0, 0},
    {TERMKEY_SYM_KP3, '3', '3', 0, 0},
    {TERMKEY_SYM_KP4, '4', '4', 0, 0},
    {TERMKEY_SYM_KP5, '5', '5', 0, 0},
    {TERMKEY_SYM_KP6, '6', '6', 0, 0},
    {TERMKEY_SYM_KP7, '7', '7', 0, 0},
    {TERMKEY_SYM_KP8, '8', '8', 0, 0},
    {TERMKEY_SYM_KP9, '9', '9', 0, 0},
    {TERMKEY_SYM_KPPLUS, '+', '+', X(144), X(78)},
    {TERMKEY_SYM_KPMINUS, '-', '-', X(142), X(74)},
    {TERMKEY_SYM_KPMULT, '*', '*', X(150), X(55)},
    {TERMKEY_SYM_KPDIV, '/', '/', X(149), X(164)},
    {TERMKEY_SYM_KPPERIOD, '.', '.', 0, 0},
    {TERMKEY_SYM_KPCOMMA, ',', ',', 0, 0},
    {TERMKEY_SYM_KPEQUALS, '=', '=', 0, 0},
};

// Keys that are themselves control characters typed with Ctrl.
constexpr TermKeySym kCtrlSyms[] = {TERMKEY_SYM_SUSPEND};

// F1-F10 and F11-F12: the first scan code of each group, plain, Shift, Ctrl, Alt.
constexpr int kFKeyBase[4] = {59, 84, 94, 104};
constexpr int kF11Base[4] = {133, 135, 137, 139};

// Alt+letter follows the keyboard rows (Q..P 16-25, A..L 30-38, Z..M 44-50).
constexpr uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Characters with a code of their own under Alt or under Ctrl.
struct CharKey {
  char32_t Ch;
  int Code;
};

constexpr CharKey kAltChars[] = {
    {U'-', X(130)}, {U'=', X(131)}, {U'[', X(26)}, {U']', X(27)}, {U';', X(39)}, {U'\'', X(40)},
    {U'`', X(41)},  {U'\\', X(43)}, {U',', X(51)}, {U'.', X(52)}, {U'/', X(53)},
};

constexpr CharKey kCtrlChars[] = {
    {U'[', 27}, {U'\\', 28},  {U']', 29},   {U'^', 30}, {U'6', 30},  {U'_', 31},
    {U'-', 31}, {U'@', X(3)}, {U'2', X(3)}, {U' ', 32}, {U'?', 127},
};

int LookUp(const CharKey* table, int n, char32_t ch) {
  for (int i = 0; i < n; ++i) {
    if (table[i].Ch == ch) {
      return table[i].Code;
    }
  }
  return 0;
}

// The column of the table for the modifiers: 0 plain, 1 Shift, 2 Ctrl, 3 Alt.
int Column(int mods) {
  if (mods & kAlt) {
    return 3;
  }
  if (mods & kCtrl) {
    return 2;
  }
  return (mods & kShift) ? 1 : 0;
}

int FromSym(TermKeySym sym, int mods) {
  for (const SymKey& k : kSymKeys) {
    if (k.Sym == sym) {
      const int codes[4] = {k.Plain, k.Shift, k.Ctrl, k.Alt};
      return codes[Column(mods)];
    }
  }
  return 0;
}

int FromFunction(int n, int& mods, FKeyNumbering numbering) {
  if (numbering == FKeyNumbering::Rxvt && n >= 11 && n <= 20 && (mods & kShift) == 0) {
    // rxvt's Shift-F1..F10 (ESC[23~ ...); its Shift-F11/F12 come with Shift.
    mods |= kShift;
    n -= 10;
  } else if (n > 12) {
    // kf13..kf63: groups of twelve for Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
    constexpr int kGroupMods[6] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
    const int group = (n - 1) / 12;
    if (group >= 6) {
      return 0;
    }
    mods |= kGroupMods[group];
    n = (n - 1) % 12 + 1;
  }
  if (n < 1) {
    return 0;
  }
  if (n <= 10) {
    return X(kFKeyBase[Column(mods)] + n - 1);
  }
  return X(kF11Base[Column(mods)] + n - 11);
}

int FromAltChar(char32_t ch, int mods, bool escPrefix) {
  if (mods & kCtrl) {
    return 0;  // Ctrl+Alt+key has no BIOS code
  }
  if (ch >= U'A' && ch <= U'Z') {
    ch += U'a' - U'A';
  }
  if (ch >= U'a' && ch <= U'z') {
    return X(kAltLetter[ch - U'a']);
  }
  if (ch >= U'0' && ch <= U'9') {
    const int index = ch == U'0' ? 9 : static_cast<int>(ch - U'1');
    // Esc then a digit is F1-F10 for terminals that keep the F-keys.
    return X((escPrefix ? kFKeyBase[0] : 120) + index);
  }
  return LookUp(kAltChars, sizeof kAltChars / sizeof kAltChars[0], ch);
}

int FromChar(char32_t ch, int mods, bool escPrefix) {
  if (mods & kAlt) {
    return FromAltChar(ch, mods, escPrefix);
  }
  if (mods & kCtrl) {
    if (ch >= U'a' && ch <= U'z') {
      return static_cast<int>(ch - U'a' + 1);
    }
    if (ch >= U'A' && ch <= U'Z') {
      return static_cast<int>(ch - U'A' + 1);
    }
    return LookUp(kCtrlChars, sizeof kCtrlChars / sizeof kCtrlChars[0], ch);
  }
  if ((mods & kShift) && ch >= U'a' && ch <= U'z') {
    ch -= U'a' - U'A';  // the CSI u form sends the unshifted key and Shift
  }
  return cp437::FromUnicode(ch);
}

// rxvt's modifier finals and the xterm modifier parameter each stands for.
struct RxvtFinal {
  char Final;
  char Mod;
};
constexpr RxvtFinal kRxvtFinals[] = {{'^', '5'}, {'$', '2'}, {'@', '6'}};

constexpr char kEsc = '\x1b';

bool IsDigitByte(char c) {
  return c >= '0' && c <= '9';
}
bool IsArrowLetter(char c) {
  return c >= 'a' && c <= 'd';
}

enum class Form { None, Partial, Whole };

// Matches one rxvt form at s[i] (an ESC): its xterm form and length.
Form MatchRxvt(std::string_view s, std::size_t i, std::string& xterm, std::size_t& len) {
  const std::size_t n = s.size();
  if (i + 1 == n) {
    return Form::Partial;
  }
  if (s[i + 1] == 'O') {
    if (i + 2 == n) {
      return Form::Partial;
    }
    if (!IsArrowLetter(s[i + 2])) {
      return Form::None;
    }
    xterm = std::string("\x1b[1;5") + static_cast<char>(s[i + 2] - 'a' + 'A');
    len = 3;
    return Form::Whole;
  }
  if (s[i + 1] != '[') {
    return Form::None;
  }
  std::size_t j = i + 2;
  if (j == n) {
    return Form::Partial;
  }
  if (IsArrowLetter(s[j])) {
    xterm = std::string("\x1b[1;2") + static_cast<char>(s[j] - 'a' + 'A');
    len = 3;
    return Form::Whole;
  }
  while (j < n && IsDigitByte(s[j])) {
    ++j;
  }
  if (j == i + 2) {
    return Form::None;
  }
  if (j == n) {
    return Form::Partial;
  }
  for (const RxvtFinal& f : kRxvtFinals) {
    if (s[j] == f.Final) {
      xterm = std::string(s.substr(i, j - i)) + ';' + f.Mod + '~';
      len = j + 1 - i;
      return Form::Whole;
    }
  }
  return Form::None;
}

}  // namespace

FKeyNumbering NumberingFor(const char* term) {
  return term != nullptr && std::string_view(term).substr(0, 4) == "rxvt" ? FKeyNumbering::Rxvt
                                                                          : FKeyNumbering::Xterm;
}

std::string RxvtForms::Feed(std::string_view bytes) {
  const std::string s = held_ + std::string(bytes);
  held_.clear();
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::string xterm;
    std::size_t len = 0;
    const Form form = s[i] == kEsc ? MatchRxvt(s, i, xterm, len) : Form::None;
    if (form == Form::Partial) {
      held_ = s.substr(i);
      break;
    }
    if (form == Form::Whole) {
      out += xterm;
      i += len;
    } else {
      out += s[i];
      ++i;
    }
  }
  return out;
}

std::string RxvtForms::Flush() {
  std::string out;
  out.swap(held_);
  return out;
}

namespace {

// The character of a key typed as text: a code point with no Ctrl or Alt,
// not a control character, and not the replacement libtermkey gives for
// bytes that are not UTF-8.
char32_t TypedChar(const TermKeyKey& key) {
  if (key.type != TERMKEY_TYPE_UNICODE || (key.modifiers & (kCtrl | kAlt)) != 0) {
    return 0;
  }
  const char32_t cp = static_cast<char32_t>(key.code.codepoint);
  const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
  return control || cp == 0xFFFD || cp > 0x10FFFF ? 0 : cp;
}

}  // namespace

bool ToDosKey(const TermKeyKey& key, bool escPrefix, FKeyNumbering numbering, DosKey& out) {
  int code = 0;
  int mods = key.modifiers;
  out = DosKey{};
  out.Typed = TypedChar(key);
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      code = FromChar(key.code.codepoint, mods, escPrefix);
      break;
    case TERMKEY_TYPE_FUNCTION:
      code = FromFunction(key.code.number, mods, numbering);
      break;
    case TERMKEY_TYPE_KEYSYM:
      code = FromSym(key.code.sym, mods);
      break;
    default:
      break;
  }
  if (code == 0) {
    return false;
  }
  bool ctrl = (mods & kCtrl) != 0;
  for (TermKeySym sym : kCtrlSyms) {
    ctrl = ctrl || (key.type == TERMKEY_TYPE_KEYSYM && key.code.sym == sym);
  }
  const char32_t typed = out.Typed;
  out = (code & kExt) ? DosKey{0, static_cast<uint8_t>(code & 0xFF), ctrl, typed}
                      : DosKey{static_cast<uint8_t>(code), 0, ctrl, typed};
  return true;
}

TermKeyResult DecodeNext(TermKey* tk, bool force, FKeyNumbering numbering, DosKey& out,
                         bool typedChars) {
  for (;;) {
    const std::size_t before = termkey_get_buffer_size(tk) - termkey_get_buffer_remaining(tk);
    TermKeyKey key;
    const TermKeyResult r = force ? termkey_getkey_force(tk, &key) : termkey_getkey(tk, &key);
    if (r != TERMKEY_RES_KEY) {
      return r;
    }
    // Esc and one byte is the only two-byte form of an Alt key; CSI forms are longer.
    const std::size_t after = termkey_get_buffer_size(tk) - termkey_get_buffer_remaining(tk);
    const bool escPrefix = before - after == 2 && (key.modifiers & TERMKEY_KEYMOD_ALT) != 0;
    if (ToDosKey(key, escPrefix, numbering, out) || (typedChars && out.Typed != 0)) {
      return TERMKEY_RES_KEY;
    }
  }
}

}  // namespace scr
