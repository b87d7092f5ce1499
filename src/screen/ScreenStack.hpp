// Whole-screen save and restore for every overlay, and the one-line error
// report. A save is a 4000-byte copy of video memory from the arena plus the
// text window, kept on a linked list, and the cells' characters (kept by the
// screen service beside it, outside the arena); the cursor, its shape and
// the text attribute are not saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/List.hpp"
#include "platform/Screen.hpp"

// One saved screen: the copy and the window corners, 0-based, column in the
// low byte and row in the high byte.
struct ScreenSave {
  uint8_t* Buffer;     // 4000 bytes from the arena
  uint16_t WindowMin;  // top-left corner
  uint16_t WindowMax;  // bottom-right corner
};

// The saved screens and the screen they are saved from.
struct ScreenStackState {
  ListNode* Head = nullptr;                  // oldest save
  ListNode* Tail = nullptr;                  // the top of the stack
  ListNode* Work = nullptr;                  // work reference of the list operations
  uint8_t* ScreenMemory = scr::VideoMemory;  // the text screen (video memory)
  bool ColorScreen = true;                   // false on a monochrome adapter
};
extern ScreenStackState ScreenStack;

// The members under their own names, for reading (and, in the writers the
// architecture page names, writing).
inline uint8_t*& ScreenMemory = ScreenStack.ScreenMemory;
inline bool& ColorScreen = ScreenStack.ColorScreen;

inline constexpr std::size_t kScreenSaveBytes = 4000;

// Reads the adapter type and empties the stack.
void InitScreenStack();
// Saves the screen and window on top of the stack: true, or false after a
// memory failure, reported with ShowErrorLine, saved nothing. A caller that
// gets false draws no overlay and skips its command, so the screen always
// shows the state the program is in.
[[nodiscard]] bool PushScreen();
// Restores the top save's screen and window; with discard also frees and
// removes it. Nothing when the stack is empty.
void PopScreen(bool discard = true);
// Rings the bell and shows text in light red on row 1, waits for a key and
// leaves that key unread, then restores the screen. Works without memory.
void ShowErrorLine(std::string_view text);
// The same for a UTF-8 text (a message naming a host name): its characters
// shown as the long-name view shows names, unshowable bytes as U+FFFD.
void ShowErrorLineChars(std::string_view text);
int ScreenStackDepth();  // saves on the stack

// One save held by an overlay from its first box to its end: pushed when
// made (not Held when PushScreen failed, which it has reported), shown
// again with ShowAgain (PopScreen without discarding, so it stays saved),
// and popped with discard when it goes. Overlays nested inside it push and
// pop their own saves.
class HeldScreen {
 public:
  HeldScreen() : held_(PushScreen()) {}
  ~HeldScreen() {
    if (held_) {
      PopScreen(true);
    }
  }
  HeldScreen(const HeldScreen&) = delete;
  HeldScreen& operator=(const HeldScreen&) = delete;
  bool Held() const { return held_; }
  void ShowAgain() const {
    if (held_) {
      PopScreen(false);
    }
  }

 private:
  bool held_;
};
