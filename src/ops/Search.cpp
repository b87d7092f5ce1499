// Searching the list: the text is looked for, exactly and case-sensitively
// (in the long-name view: in the host names, without regard to case), in
// each entry's search line from the entry after the bar to the end of the
// list. A row counter that follows the walk while it is on the page tells
// whether the bar can simply move or the page must be redrawn with the
// found entry on its top row.
#include "ops/Search.hpp"

#include <optional>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Screen.hpp"
#include "screen/LineEditor.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/PagedList.hpp"
#include "screen/Prompt.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"
#include "screen/TextField.hpp"

namespace {

constexpr int kFieldCol = 26;
constexpr int kFieldRow = 12;
constexpr int kFieldCells = 40;

// The entry after ListCurrent whose line holds text, or nullptr; row follows
// the walk while it is on the page and ends at 19 below it.
ListNode* FindFrom(const std::string& text, uint8_t& row) {
  if (text.empty()) {
    return nullptr;
  }
  // The long-name view looks in the names it shows (text is UTF-8 there),
  // letters of any case.
  std::optional<dos::HostNames> names;
  std::string folded;
  if (LongNames) {
    names.emplace(CurDir);
    folded = scr::FoldCase(text);
  }
  for (ListNode* n = ListCurrent->Next; n != nullptr; n = n->Next) {
    if (row <= kPageSize) {
      ++row;
    }
    const bool found =
        names ? scr::FoldCase(SearchLine(EntryOf(n), &*names)).find(folded) != std::string::npos
              : SearchLine(EntryOf(n)).find(text) != std::string::npos;
    if (found) {
      return n;
    }
  }
  return nullptr;
}

}  // namespace

std::string SearchLine(const DirEntry& e, const dos::HostNames* names) {
  std::string line;
  const std::string shown = names != nullptr ? ShownName(e, *names) : std::string();
  for (std::string_view field : {names != nullptr ? std::string_view(shown) : e.Name.View(),
                                 e.SizeText.View(), e.DateText.View(), e.TimeText.View()}) {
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
  if (LongNames) {
    // The long-name view edits UTF-8 text: any character the terminal types.
    std::string typed = HostSearchText;
    if (RunTextField(typed, kFieldCol, kFieldRow, kFieldCells, 0x70) == PromptEnd::kEnter) {
      SetHostSearchText(typed);
      FindNext(cursorRow);
    } else {
      PopScreen(true);
    }
    HideCursor();
    return;
  }
  StartPrompt(SearchText, CharRange(0, 128));
  if (RunPrompt(kFieldCol, kFieldRow) == PromptEnd::kEnter) {
    SetSearchText(EditField);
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
  const std::string text = LongNames ? HostSearchText : TrimTrailingBlanks(SearchText);
  ListNode* found = FindFrom(text, row);
  PopScreen(true);
  scr::TextAttr = kListAttr;
  if (found != nullptr) {
    MainPage(cursorRow).JumpTo(found, row);
  } else {
    HideCursor();
    if (LongNames) {
      ShowErrorLineChars(text + " Not Found!");
    } else {
      ShowErrorLine(text + " Not Found!");
    }
  }
  SetListWindow();
}
