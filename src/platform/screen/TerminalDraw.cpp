// PC cells on a curses screen. The PC's colour numbers run black, blue,
// green, cyan, red, magenta, brown, grey; the terminal's run black, red,
// green, yellow, blue, magenta, cyan, white, hence the reordering table.
// Pair numbers are chosen so that pair 0 is grey on black, attribute 0x07.
#include "TerminalDraw.hpp"

#include <curses.h>

#include "Cp437.hpp"

namespace scr {

namespace {

constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairOf(int fg, int bg, ColourMode mode) {
  if (mode == ColourMode::Colour16) {
    return static_cast<short>((fg ^ 7) | bg << 4);
  }
  return static_cast<short>(((fg & 7) ^ 7) | bg << 3);
}

// Line-drawing letters of the terminal's alternate set (acsc) for 0xB0-0xDF.
constexpr char kBoxAcs[49] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl00000";

// Other CP437 bytes that have a line-drawing glyph.
struct AcsGlyph {
  uint8_t Ch;
  char Acs;
};
constexpr AcsGlyph kOtherAcs[] = {
    {0x04, '`'}, {0x07, '~'}, {0x10, '+'}, {0x11, ','}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'},
    {0x1B, ','}, {0x1E, '-'}, {0x1F, '.'}, {0x9C, '}'}, {0xE3, '{'}, {0xF1, 'g'}, {0xF2, 'z'},
    {0xF3, 'y'}, {0xF8, 'f'}, {0xF9, '~'}, {0xFA, '~'}, {0xFE, '~'},
};

// ASCII look-alikes for every byte, used when no line-drawing glyph fits.
constexpr char kAsciiLook[257] =
    " oo*****oOo**dd*><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>###||||++||+++++"
    "+++++-+||++==|=++++++++++++#####"
    "aBGpSsmtFTOd8fen=+><||/=o..Vn2# ";

chtype Fallback(uint8_t ch) {
  if (ch >= 0xB0 && ch <= 0xDF) {
    return NCURSES_ACS(kBoxAcs[ch - 0xB0]);
  }
  for (const AcsGlyph& g : kOtherAcs) {
    if (g.Ch == ch) {
      return NCURSES_ACS(g.Acs);
    }
  }
  return static_cast<unsigned char>(kAsciiLook[ch]);
}

}  // namespace

ColourMode SetUpColours() {
  if (!has_colors() || start_color() == ERR) {
    return ColourMode::Mono;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  ColourMode mode = ColourMode::Mono;
  int fgCount = 0;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    mode = ColourMode::Colour16;
    fgCount = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    mode = ColourMode::Colour8Bold;
    fgCount = 8;
  } else {
    return ColourMode::Mono;
  }
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < fgCount; ++fg) {
      const short pair = PairOf(fg, bg, mode);
      if (pair != 0) {
        init_pair(pair, static_cast<short>(kPcToCurses[fg & 7] + (fg & 8)), kPcToCurses[bg]);
      }
    }
  }
  return mode;
}

namespace {

// The curses attribute and colour pair of a PC attribute byte; true when the
// cell shows blank whatever it holds.
bool LookOf(uint8_t attr, ColourMode mode, attr_t& at, short& pair) {
  bool blank = false;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  at = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (mode == ColourMode::Mono) {
    // As a monochrome adapter shows it: black on black is blank, background 7
    // is reverse video, foreground 1 on black is underlined, bright is bold.
    if ((attr & 0x77) == 0) {
      blank = true;
      at = A_NORMAL;
    } else if (bg == 7) {
      at |= A_REVERSE;
    } else if (bg == 0 && (fg & 7) == 1) {
      at |= A_UNDERLINE;
    }
    if ((fg & 8) && (attr & 0x77) != 0) {
      at |= A_BOLD;
    }
  } else {
    pair = PairOf(fg, bg, mode);
    if (mode == ColourMode::Colour8Bold && (fg & 8)) {
      at |= A_BOLD;
    }
  }
  return blank;
}

// The code points of a UTF-8 glyph, as many as a curses cell holds.
int WideChars(const char* text, int len, wchar_t* out, int room) {
  int n = 0;
  for (int i = 0; i < len && n < room;) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? b0 & 0x07 : extra == 2 ? b0 & 0x0F : extra == 1 ? b0 & 0x1F : b0;
    for (++i; extra > 0 && i < len; --extra, ++i) {
      cp = cp << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    out[n++] = static_cast<wchar_t>(cp);
  }
  return n;
}

}  // namespace

void DrawCharCell(int row, int col, const char* text, int len, int cells, uint8_t attr,
                  ColourMode mode, bool utf8) {
  attr_t at = A_NORMAL;
  short pair = 0;
  const bool blank = LookOf(attr, mode, at, pair);
  if (!utf8 || blank) {
    for (int c = 0; c < cells; ++c) {
      mvaddch(row, col + c, static_cast<chtype>(blank ? ' ' : '?') | at | COLOR_PAIR(pair));
    }
    return;
  }
  wchar_t glyph[CCHARW_MAX + 1] = {};
  WideChars(text, len, glyph, CCHARW_MAX);
  cchar_t cell;
  setcchar(&cell, glyph, at, pair, nullptr);
  mvadd_wch(row, col, &cell);
}

void DrawCell(int row, int col, uint8_t ch, uint8_t attr, ColourMode mode, bool utf8) {
  attr_t at = A_NORMAL;
  short pair = 0;
  if (LookOf(attr, mode, at, pair)) {
    ch = ' ';
  }
  if (utf8) {
    const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::kToUnicode[ch]), 0};
    cchar_t cell;
    setcchar(&cell, glyph, at, pair, nullptr);
    mvadd_wch(row, col, &cell);  // ERR at the bottom-right cell, which is drawn all the same
  } else {
    mvaddch(row, col, Fallback(ch) | at | COLOR_PAIR(pair));
  }
}

}  // namespace scr
