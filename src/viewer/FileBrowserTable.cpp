// The browser's command table: which command code runs which of the
// browser's commands. The ten marker codes of each kind are one range
// each; a code the table does not know does nothing.
#include "viewer/FileBrowser.hpp"

namespace {

// Turns a command code into a call on the browser. Dispatch first takes out the two ranges of
// marker codes, whose handlers need a number, and then searches a constant table that pairs each
// other code with a member function to run on this object.
struct CommandEntry {
  uint16_t Code;
  void (FileBrowser::*Run)();
};

}  // namespace

void FileBrowser::Dispatch(uint16_t code) {
  // Built once and shared by all browsers, since an entry names a member function and no object. A
  // handler must take no arguments to fit here, which is why the marker codes are handled apart.
  static const CommandEntry kCommands[] = {
      {CmdFirstColumn, &FileBrowser::FirstColumn},
      {CmdLineEnd, &FileBrowser::LineEndCommand},
      {CmdColumnLeft, &FileBrowser::ColumnLeft},
      {CmdColumnRight, &FileBrowser::ColumnRight},
      {CmdLineUp, &FileBrowser::LineUp},
      {CmdLineDown, &FileBrowser::LineDown},
      {CmdTenLeft, &FileBrowser::TenLeft},
      {CmdTenRight, &FileBrowser::TenRight},
      {CmdPageUp, &FileBrowser::PageUp},
      {CmdPageDown, &FileBrowser::PageDown},
      {CmdFileTop, &FileBrowser::FileTop},
      {CmdFileEnd, &FileBrowser::FileEnd},
      {CmdHelp, &FileBrowser::HelpCommand},
      {CmdBlockBegin, &FileBrowser::BlockBeginCommand},
      {CmdBlockEnd, &FileBrowser::BlockEndCommand},
      {CmdBlockEndBottom, &FileBrowser::BlockEndBottom},
      {CmdBlockToggle, &FileBrowser::BlockToggle},
      {CmdBlockWrite, &FileBrowser::BlockWriteCommand},
      {CmdBlockPrint, &FileBrowser::BlockPrintCommand},
      {CmdJumpBlockBegin, &FileBrowser::JumpBlockBegin},
      {CmdJumpBlockEnd, &FileBrowser::JumpBlockEnd},
      {CmdGotoLine, &FileBrowser::GotoLineCommand},
      {CmdSearch, &FileBrowser::SearchCommand},
      {CmdSearchAgain, &FileBrowser::SearchAgainCommand},
      {CmdHexToggle, &FileBrowser::HexToggle},
      {CmdTabToggle, &FileBrowser::TabToggle},
      {CmdHighBitToggle, &FileBrowser::ToggleHighBit},
      {CmdNewFile, &FileBrowser::NewFileCommand},
  };
  // The distance from the range's first code is the marker number, 0 to 9: CmdSetMarker + 3 calls
  // SetMarker(3), while CmdSetMarker + 10 is already outside.
  if (code >= CmdSetMarker && code < CmdSetMarker + 10) {
    SetMarker(code - CmdSetMarker);
    return;
  }
  if (code >= CmdJumpMarker && code < CmdJumpMarker + 10) {
    JumpMarker(code - CmdJumpMarker);
    return;
  }
  for (const CommandEntry& e : kCommands) {
    if (e.Code == code) {
      (this->*e.Run)();
      return;
    }
  }
}
