// Searching the list: the text is looked for, exactly and case-sensitively,
// in each entry's search line from the entry after the bar to the end of the
// list. A row counter that follows the walk while it is on the page tells
// whether the bar can simply move or the page must be redrawn with the
// found entry on its top row.
#include "ops/Search.hpp"

#include "core/EntryList.hpp"
#include "core/TextUtil.hpp"
#include "platform/Screen.hpp"
#include "screen/LineEditor.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/Prompt.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"

namespace {

constexpr int kFieldCol = 26;
constexpr int kFieldRow = 12;

// The entry after ListCurrent whose line holds text, or nullptr; row follows
// the walk while it is on the page and ends at 19 below it.
ListNode* FindFrom(const std::string& text, uint8_t& row) {
  if (text.empty()) {
    return nullptr;
  }
  for (ListNode* n = ListCurrent->Next; n != nullptr; n = n->Next) {
    if (row <= kPageSize) {
      ++row;
    }
    if (SearchLine(EntryOf(n)).find(text) != std::string::npos) {
      return n;
    }
  }
  return nullptr;
}

}  // namespace

std::string SearchLine(const DirEntry& e) {
  std::string line;
  for (std::string_view field :
       {e.Name.View(), e.SizeText.View(), e.DateText.View(), e.TimeText.View()}) {
    line += "    ";
    line += field;
  }
  return line;
}

void SearchPrompt(uint8_t& cursorRow) {
  if (!PushScreen()) {
    return;
  }
  scr::Window(1, 1, scr::kCols, scr::kRows);
  DrawTemplate(SearchBox, true);
  StartPrompt(SearchText, CharRange(0, 128));
  if (RunPrompt(kFieldCol, kFieldRow) == PromptEnd::kEnter) {
    SearchText = UpperCase(EditField);
    FindNext(cursorRow);
  } else {
    PopScreen(true);
  }
  HideCursor();
}

void FindNext(uint8_t& cursorRow) {
  uint8_t row = cursorRow;
  scr::TextAttr = 0x0F;
  scr::GotoXY(1, 25);
  scr::WriteText("Searching . . .");
  scr::ClrEol();
  scr::Tick();
  std::string text = TrimTrailingBlanks(SearchText);
  ListNode* found = FindFrom(text, row);
  PopScreen(true);
  scr::TextAttr = kListAttr;
  if (found != nullptr) {
    ListCurrent = found;
    if (row > kPageSize) {
      PageTop = found;
      SetListWindow();
      DrawPage();
      ListCurrent = PageTop;
      cursorRow = 1;
      ClearRowsFrom(LastRow + 1);
    } else {
      UnhighlightRow(cursorRow);
      cursorRow = row;
    }
  } else {
    HideCursor();
    ShowErrorLine(text + " Not Found!");
  }
  SetListWindow();
}
