// Framed boxes drawn straight into video memory in one of four line styles
// of the PC character set (single, double across, double down, double).
#pragma once

#include <cstdint>

inline constexpr uint8_t kFrameSingle = 1;      // ┌ ┐ └ ┘ │ ─
inline constexpr uint8_t kFrameDoubleTop = 2;   // ╒ ╕ ╘ ╛ │ ═
inline constexpr uint8_t kFrameDoubleSide = 3;  // ╓ ╖ ╙ ╜ ║ ─
inline constexpr uint8_t kFrameDouble = 4;      // ╔ ╗ ╚ ╝ ║ ═

// Draws a frame with its top-left corner at screen column x, row y, an
// interior w columns wide and h rows high in all (both edges included), in
// style 1-4 and attribute attr; a box reaching past the screen's right or
// bottom edge is cut to end on it. With keepInside the text window becomes
// the interior (cleared when clearInside); otherwise the interior is cleared
// when clearInside and the window is left as it was. The attribute is always
// left as it was. A style outside 1-4 draws nothing.
void FrameBox(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t style, uint8_t attr,
              bool keepInside, bool clearInside);
