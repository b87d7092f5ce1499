// The line editor driven as the prompts drive it: keys queued, the editor
// called until Enter or F10, the field, position and bells compared. Keys are
// written as text, with <Name> for the special ones (support/Keys.hpp).
#include "ScreenTestUtil.hpp"
#include "platform/Keys.hpp"
#include "screen/LineEditor.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/Prompt.hpp"
#include "support/Keys.hpp"

namespace {

using screentest::Attr;
using screentest::Chars;

void Queue(const std::string& keys) {
  support::PushKeys(keys);
}

// The editor's state lives outside the fixture: a test sets the field through Start, queues keys,
// runs the prompt and then reads EditField, EditPos, ExitKind and ExitKey back. Insert mode and
// the arrow mode outlast a call, so SetUp gives each test the same starting point.
class LineEditorTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitCursorShapes();
    InitLineEditor();
    ArrowsLeaveField = false;  // as the list screen sets it
    // The set has no '*', which EditingKeys relies on for a character that is refused with a bell.
    AllowedChars = CharSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789. ");
  }
  // The length of text is the width of the field: "abc" gives three positions, and a shorter
  // result is padded with blanks to that width. EditOriginal is what Esc brings back, and also
  // Backspace when it returns to position 1.
  static void Start(const std::string& text) {
    EditField = text;
    EditOriginal = text;
    EditPos = 1;
  }
  // One prompt: calls the editor until Enter or F10 came back.
  static int Prompt(int x, int y, bool autoAccept = false) {
    int calls = 0;
    // The queued keys must include Enter or F10, unless autoAccept reports Enter for a full field;
    // nothing else ends the loop. ExitKey holds typed characters and special keys alike, so
    // ExitKind is checked too before a code is taken for F10.
    do {
      LineEditor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), autoAccept, true, true, 0, 7);
      ++calls;
    } while (ExitKey != key::kEnter && !(ExitKind == kExitFunction && ExitKey == key::kF10));
    return calls;
  }
};

TEST_F(LineEditorTest, EditingKeys) {
  struct Case {
    const char* Start;
    const char* Keys;
    const char* Field;
    // Counted from 1. Typing in the last position moves one past it (4 in "abc"), whereas Right
    // and Tab stop on the last position itself (6 in "abcdef").
    int Pos;
    int Bells;
  };
  // A character typed on position 1 clears the field even in insert mode. Tab moves five
  // positions: in "abcdefghij" it goes from 1 to 6, X replaces the f there, and the cursor ends on
  // 7.
  static const Case kCases[] = {
      {"abcdef", "X", "X     ", 2, 0},                 // first key clears the field
      {"abcdef", "<Right> X", "aXcdef", 3, 0},         // overwrite
      {"abcdef", "<Right> <Left> X", "X     ", 2, 0},  // back on position 1: clears again
      {"abcdef", "<Ins> <Right> X", "aXbcde", 3, 0},   // insert pushes the last one out
      {"abcdef", "<Ins> XY", "XY    ", 3, 0},
      {"abcdef", "XY <BS>", "X     ", 2, 0},
      {"abcdef", "XY <BS> <BS>", "abcdef", 1, 0},  // back onto position 1: the original
      {"abcdef", "<BS>", "bcdef ", 1, 0},          // on position 1: deletes the first
      {"abcdef", "<Right> <Right> <BS>", "acdef ", 2, 0},
      {"abcdef", "<Right> <Del>", "acdef ", 2, 0},
      {"abcdef", "<Right> <Right> <F5>", "      ", 1, 0},
      {"abcdef", "<Right> <Right> <F5> X", "X     ", 2, 0},
      {"abcdef", "<Right> <Right> <F6>", "ab    ", 3, 0},
      {"abcdefghij", "<Tab> X", "abcdeXghij", 7, 0},
      {"abcdef", "<Tab> <Tab>", "abcdef", 6, 0},  // Tab stops on the last position
      {"abcdef", "<Right> XY <Esc>", "abcdef", 1, 0},
      {"abcdef", "<Right> <Right> <Right> <Right> <Right> <Right> <Right>", "abcdef", 6, 0},
      {"abc", "ABCD", "ABC", 4, 1},                      // past the end: bell, no change
      {"abcdef", "<Right> *", "abcdef", 2, 1},           // not allowed: bell
      {"abcdef", "<Center> <Right> X", "aXcdef", 3, 1},  // unknown function key: bell
      {"abcdef", "<C-Left>", "abcdef", 1, 0},            // Ctrl-Left leaves: the prompt goes on
      {"", "X <BS> <Del> <F6>", "", 1, 1},               // an empty field takes nothing
  };
  for (const Case& c : kCases) {
    // Insert mode survives a prompt, so a case that pressed Ins must not decide how the next one
    // types.
    InitLineEditor();
    ArrowsLeaveField = false;
    Start(c.Start);
    // BeepCount keeps running across cases, so only the difference belongs to this one.
    const int bells = scr::BeepCount();
    Queue(std::string(c.Keys) + " <Enter>");
    Prompt(10, 5);
    EXPECT_EQ(EditField, c.Field) << c.Keys;
    EXPECT_EQ(EditPos, c.Pos) << c.Keys;
    EXPECT_EQ(scr::BeepCount() - bells, c.Bells) << c.Keys;
    EXPECT_EQ(Chars(5, 10, static_cast<int>(EditField.size())), EditField) << c.Keys;
    // A key left over would be read by the next case.
    EXPECT_EQ(scr::QueuedKeys(), 0);
  }
}

TEST_F(LineEditorTest, KeysThatEndACall) {
  struct Case {
    const char* Keys;
    bool ArrowsLeave;
    // Keys that edit the field count as ordinary, F5 as well as x. Plain arrows leave only with
    // ArrowsLeave set and Ctrl-arrows only without it, so the two pairs swap roles.
    uint8_t Kind;
    uint8_t Key;
  };
  static const Case kCases[] = {
      {"<S-Tab>", false, kExitFunction, key::kShiftTab},
      {"<F10>", false, kExitFunction, key::kF10},
      {"<F1>", false, kExitFunction, key::kF1},
      {"<A-q>", false, kExitFunction, key::kAltQ},
      {"<C-F1>", false, kExitFunction, key::kCtrlF1},
      {"<A-1>", false, kExitFunction, key::kAlt1},
      {"<Home>", false, kExitLeave, key::kHome},
      {"<Up>", false, kExitLeave, key::kUp},
      {"<PgDn>", false, kExitLeave, key::kPgDn},
      {"<C-End>", false, kExitLeave, key::kCtrlEnd},
      {"<C-PgUp>", false, kExitLeave, key::kCtrlPgUp},
      {"<Enter>", false, kExitLeave, key::kEnter},
      {"<Left>", true, kExitLeave, key::kLeft},
      {"<C-Right>", false, kExitLeave, key::kCtrlRight},
      {"<C-Enter>", false, kExitControl, 10},
      {"<C-h>", false, kExitControl, 8},
      {"x", false, kExitOrdinary, 'x'},
      {"<F5>", false, kExitOrdinary, key::kF5},
      {"<Right> <C-Right> <C-Left> x", true, kExitOrdinary,
       'x'},  // Ctrl-arrows move when arrows leave
  };
  for (const Case& c : kCases) {
    InitLineEditor();
    ArrowsLeaveField = c.ArrowsLeave;
    Start("abcdef");
    Queue(c.Keys);
    int calls = 0;
    // Only the exit of the last key is compared. In the last case Right leaves first, the
    // Ctrl-arrows then move the cursor, and x must still come out as ordinary.
    while (scr::QueuedKeys() > 0) {
      LineEditor(10, 5, false, true, false, 0, 7);
      ++calls;
    }
    EXPECT_EQ(ExitKind, c.Kind) << c.Keys;
    EXPECT_EQ(ExitKey, c.Key) << c.Keys;
  }
}

TEST_F(LineEditorTest, CtrlFTogglesTheArrowMode) {
  Start("abcdef");
  Queue("<C-f>");
  LineEditor(10, 5, false, true, true, 0, 7);
  EXPECT_EQ(ExitKind, kExitControl);
  // Control keys are reported by their code, the letter's place in the alphabet: F is the sixth.
  EXPECT_EQ(ExitKey, 6);
  EXPECT_TRUE(ArrowsLeaveField);
}

TEST_F(LineEditorTest, FieldEndsAtColumnEighty) {
  Start("0123456789");
  // Only six of the ten positions fit in columns 75 to 80. A clears the field, A to E fill
  // positions 1 to 5, then F, G and H each overwrite position 6, which leaves H.
  Queue("ABCDEFGH <Enter>");
  Prompt(75, 5);
  EXPECT_EQ(EditField, "ABCDEH    ");  // the cursor stays on column 80
  EXPECT_EQ(Chars(5, 75, 6), "ABCDEH");
  EXPECT_EQ(Chars(6, 1, 10), std::string(10, ' '));  // nothing wrapped
  EXPECT_EQ(scr::AbsX(), 80);
}

TEST_F(LineEditorTest, AutoAcceptEndsWhenTheFieldIsFull) {
  Start("abc");
  Queue("XYZ");
  // One call per typed key; the third fills the field and reports Enter although none was queued.
  EXPECT_EQ(Prompt(10, 5, true), 3);
  EXPECT_EQ(ExitKind, kExitLeave);
  EXPECT_EQ(ExitKey, key::kEnter);
  EXPECT_EQ(EditField, "XYZ");
}

TEST_F(LineEditorTest, ColoursDuringAndAfterTheCall) {
  Start("abc");
  scr::TextAttr = 0x0E;
  uint8_t during = 0;
  // No key is queued, so the editor has to wait; the hook reads the field's colour at that moment
  // and then supplies the Enter that lets the prompt end.
  scr::SetKeyWaitHook([&] {
    during = Attr(5, 10);
    scr::PushKey(key::kEnter);
  });
  Prompt(10, 5);
  // The hook refers to a local of this test and must not outlive it.
  scr::SetKeyWaitHook(nullptr);
  // Background 7 in the high half and foreground 0 in the low half, from the last two arguments
  // Prompt passes.
  EXPECT_EQ(during, 0x70);
  EXPECT_EQ(Attr(5, 10), 0x0E);  // written again in the caller's attribute
  EXPECT_EQ(scr::TextAttr, 0x0E);
}

TEST_F(LineEditorTest, InsertModeAndItsCursorCarryOverToTheNextPrompt) {
  Start("abcdef");
  Queue("<Ins> <Enter>");
  Prompt(10, 5);
  EXPECT_TRUE(InsertMode);
  EXPECT_EQ(CursorShapes.CurrentStart, CursorShapes.InsertStart);
  EXPECT_EQ(scr::GetCursorShape(), (3 << 8) | 7);

  // InitLineEditor is not called again here, so X is inserted and pushes the f out instead of
  // replacing the b.
  Start("abcdef");
  Queue("<Right> X <Enter>");
  Prompt(10, 5);
  EXPECT_EQ(EditField, "aXbcde");
  // A second Ins switches back to overwriting. Only the cursor is compared, so the field is not
  // restarted.
  Queue("<Ins> <Enter>");
  Prompt(10, 5);
  EXPECT_EQ(scr::GetCursorShape(), (6 << 8) | 7);
}

TEST_F(LineEditorTest, PromptGoesRoundUntilEnterOrF10) {
  struct Case {
    const char* Keys;
    PromptEnd End;
    const char* Field;
  };
  // Keys that merely leave the editor must keep both text and position: after "ab" the cursor
  // waits on 3 through all five of them, and c lands there.
  static const Case kCases[] = {
      {"ab <Up> <F1> <S-Tab> <C-Enter> <C-Left> c <Enter>", PromptEnd::kEnter, "abc   "},
      {"ab <PgDn> <F10>", PromptEnd::kF10, "ab    "},
      {"<C-F1> <F10>", PromptEnd::kF10, "abcdef"},
  };
  for (const Case& c : kCases) {
    InitLineEditor();
    ArrowsLeaveField = false;
    StartPrompt("abcdef", CharSet("abc"));
    EXPECT_EQ(EditOriginal, "abcdef");
    Queue(c.Keys);
    EXPECT_EQ(RunPrompt(10, 5), c.End) << c.Keys;
    EXPECT_EQ(EditField, c.Field) << c.Keys;
    EXPECT_EQ(scr::QueuedKeys(), 0) << c.Keys;
  }
  // Both ends belong to the range: 126 - 33 + 1 = 94. The blank, 32, lies just below it.
  EXPECT_EQ(CharRange(33, 126).count(), 94u);
  EXPECT_FALSE(CharRange(33, 126).test(' '));
}

}  // namespace
