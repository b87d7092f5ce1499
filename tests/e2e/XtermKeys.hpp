// Keys as the end-to-end tests type them into the pseudo-terminal: the bytes
// xterm sends (TERM=xterm-256color), and a few that only rxvt sends, for the
// tests that run the program under that terminal type. Written once here so
// that every e2e test types a key the same way.
#pragma once

namespace e2e::keys {

inline constexpr const char* kEnter = "\r";
inline constexpr const char* kCtrlA = "\x01";
inline constexpr const char* kCtrlD = "\x04";
inline constexpr const char* kCtrlN = "\x0e";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kDel = "\x1b[3~";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kCtrlHome = "\x1b[1;5H";
inline constexpr const char* kF1 = "\x1bOP";
inline constexpr const char* kF2 = "\x1bOQ";
inline constexpr const char* kShiftF1 = "\x1b[1;2P";
inline constexpr const char* kF4 = "\x1bOS";
inline constexpr const char* kF5 = "\x1b[15~";
inline constexpr const char* kF7 = "\x1b[18~";
inline constexpr const char* kF9 = "\x1b[20~";
inline constexpr const char* kF10 = "\x1b[21~";
inline constexpr const char* kAltF10 = "\x1b[21;3~";
inline constexpr const char* kAltM = "\x1bm";
inline constexpr const char* kAltP = "\x1bp";
// Ctrl-M as xterm sends it with modifyOtherKeys on: told apart from Enter.
inline constexpr const char* kCtrlMOtherKeys = "\x1b[27;5;109~";
// Alt-F10 from a terminal that sends Alt as a leading Esc.
inline constexpr const char* kEscF10 = "\x1b\x1b[21~";

// rxvt's own sequences.
inline constexpr const char* kRxvtCtrlHome = "\x1b[7^";
inline constexpr const char* kRxvtShiftF1 = "\x1b[23~";
inline constexpr const char* kRxvtShiftF3 = "\x1b[25~";

}  // namespace e2e::keys
