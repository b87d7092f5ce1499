// The viewer frame. Row 1 is the status line (and the place for messages
// and prompts), rows 2, 23 and 25 are double lines, row 24 names the main
// keys, and the file browser fills rows 3 to 22. Each entry to the viewer
// rebinds a few keys of the browser's key table, builds this frame, finds
// the file and runs the browser in passes until F10 or a fatal error; a pass
// that ends with F7 prints the file and browsing resumes at the same line.
#include "viewer/ViewerFrame.hpp"

#include <string>

#include "core/Settings.hpp"
#include "platform/Dos.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/ViewerHelp.hpp"
#include "viewer/ViewerPrint.hpp"

namespace viewer {

ViewedFileState ViewedFile;

namespace {

constexpr uint8_t kDoubleLine = 205;
constexpr std::size_t kBytesPerWindowRow = 480;
constexpr uint8_t kSearchMask = dos::kHidden | dos::kSysFile;

struct Binding {
  uint16_t Key;
  uint8_t Command;
};

// The viewer's changes to the browser's key table, applied in this order.
constexpr Binding kViewerBindings[] = {
    {key::kEsc, 0},
    {ExtendedKey(key::kF2), 0},
    {ExtendedKey(key::kF3), 0},
    {ExtendedKey(key::kF8), 0},
    {ExtendedKey(key::kF9), 0},
    {ExtendedKey(key::kCtrlHome), CmdFileTop},
    {ExtendedKey(key::kCtrlEnd), CmdFileEnd},
    {ExtendedKey(0x14), CmdJumpBlockBegin},  // Alt-T
    {ExtendedKey(0x30), CmdJumpBlockEnd},    // Alt-B
    {ExtendedKey(0x19), CmdBlockPrint},      // Alt-P
    {ExtendedKey(key::kF4), CmdSearch},
    {ExtendedKey(key::kF5), CmdSearchAgain},
    {ExtendedKey(key::kF6), CmdGotoLine},
    {ExtendedKey(key::kF7), CmdPrintFile},
    {ExtendedKey(key::kF10), CmdExitViewer},
};

void BindViewerKeys() {
  for (const Binding& b : kViewerBindings) {
    (void)BindBrowserKey(b.Key, b.Command);
  }
}

void DrawFrameRows() {
  const std::string line(scr::kCols, static_cast<char>(kDoubleLine));
  uint8_t separator = PairAttr(ViewerColors, kSeparatorPair);
  scr::WriteAt(line, 2, 1, separator);
  scr::WriteAt(line, 23, 1, separator);
  scr::WriteAt(line, 25, 1, separator);
  scr::WriteAt(KeyLine, 24, 1, PairAttr(ViewerColors, kKeyLinePair));
}

// The browser over rows 3 to H - 3 with nearly all free memory; ends the
// program when it cannot be had.
FileBrowser* CreateBrowser() {
  std::size_t reserve = static_cast<std::size_t>(scr::kRows - 5) * kBytesPerWindowRow;
  std::size_t avail = dos::MaxAvail();
  std::size_t size = avail > reserve ? avail - reserve : 0;
  FileBrowser* b = FileBrowser::Create(1, 3, scr::kCols, scr::kRows - 3, &ViewerColors, 0, size);
  if (b == nullptr) {
    scr::EndFullScreen();
    scr::WriteLine("Insufficient memory");
    dos::Halt(0);
  }
  return b;
}

void InstallHooks(FileBrowser& b) {
  b.SetStatusHook([](FileBrowser& browser) { StatusHook(browser); });
  b.SetPromptHook(
      [](uint16_t help, std::string_view prompt, bool a, bool bflag, uint8_t maxLen,
         std::string& value) { return PromptHook(help, prompt, a, bflag, maxLen, value); });
  b.SetErrorRoutine([](uint8_t unit, uint16_t& code, std::string_view message) {
    ErrorHook(unit, code, message);
  });
}

// One pass of the browser; true when browsing should go on.
bool RunPass(FileBrowser& b, uint16_t& result) {
  b.ProcessCommands();
  switch (b.LastCommand) {
    case CmdExitViewer:
      result = 0;
      return false;
    case CmdPrintFile:
      if (!PrintWholeFile(b)) {
        result = b.TakeError();
        return false;
      }
      return true;
    case CmdFailed:
      result = b.TakeError();
      return false;
    default:
      return true;
  }
}

}  // namespace

bool BrowseLoop(FileBrowser& b, std::string_view fileName) {
  b.Open(fileName);
  uint16_t result = b.TakeError();
  if (result == 0) {
    while (RunPass(b, result)) {
    }
  }
  b.Close();
  if (result == 0) {
    result = b.TakeError();
  }
  return result == 0;
}

void ShortenViewFileName() {
  ViewFileName = ShortenedName(ViewFileName);
}

void RunViewer(std::string_view name) {
  ViewFileName = std::string(name);
  BindViewerKeys();
  SetBrowserHelp([](uint8_t unit, CommandWindow* caller, uint16_t helpIndex) {
    HelpWindow(unit, caller, helpIndex);
  });
  FileBrowser* browser = CreateBrowser();
  browser->Utf8Text = LongNames;
  DrawFrameRows();
  InstallHooks(*browser);
  ViewDirectory = ViewDirectoryOf(name);
  dos::SearchRec rec;
  dos::FindFirst(name, kSearchMask, rec);
  if (dos::DosError() == 0) {
    ViewHostName.clear();
    if (LongNames) {
      const std::string_view host = dos::HostNames(ViewDirectory).Of(rec.Name);
      ViewHostName = ViewDirectory + (host.empty() ? rec.Name : std::string(host));
    }
    (void)BrowseLoop(*browser, ViewDirectory + rec.Name);
  }
  dos::FindClose(rec);
  bool shown = browser->IsShown();
  if (!shown) {
    scr::WriteOutputLine("No matching files found");
  }
  browser->Release();
  delete browser;
  if (shown) {
    SetNormalCursor();
  }
}

}  // namespace viewer
