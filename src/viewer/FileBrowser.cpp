// The browser object: creation with its page buffers, opening and closing
// the file, and the command loop (its table of command codes is
// FileBrowserTable.cpp).
// A read error inside a command throws browser_internal::ReadAbort, which the
// loop (or GotoPosition) catches; the pending fatal error then ends the pass
// with CmdFailed.
#include "viewer/FileBrowser.hpp"

#include <algorithm>
#include <new>

#include "core/TextUtil.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowserInternal.hpp"

using browser_internal::ArmedReturn;
using browser_internal::ReadAbort;
using browser_internal::WorkStopped;

namespace {

constexpr uint8_t kBrowserUnit = 9;

}  // namespace

// ---- life cycle ---------------------------------------------------------------

FileBrowser* FileBrowser::Create(int left, int top, int right, int bottom, const ColorSet* colors,
                                 uint16_t options, std::size_t bufferSize) {
  FileBrowser* b = new (std::nothrow) FileBrowser();
  if (b == nullptr) {
    return nullptr;
  }
  if (!b->InitCommand(left, top, right, bottom, colors, options | kWinCommand, &BrowserProcessor,
                      kBrowserUnit) ||
      !b->Walk.Allocate(bufferSize)) {
    delete b;
    return nullptr;
  }
  b->WindowWidth = static_cast<uint8_t>(right - left + 1);
  return b;
}

FileBrowser::~FileBrowser() {
  FileBrowser::Release();
}

void FileBrowser::Release() {
  Walk.Free();
  Close();
  CommandWindow::Release();
}

void FileBrowser::ClearFileState() {
  Walk.Reset();
  TopPos = BottomPos = 0;
  MatchPos = -1;
  TopLine = LastLine = OtherLastLine = 0;
  ColumnOffset = 0;
  for (LinePos& m : Markers) {
    m = {-1, -1};
  }
  BlockBegin = BlockEnd = {0, 0};
  BlockShown = false;
  WorkState = 0;
  Mask = (Flags & kBrSevenBit) ? 0x7F : 0xFF;
  TextTopBeforeHex = -1;
}

void FileBrowser::Open(std::string_view name) {
  Close();
  ClearFileState();
  FileName = UpperCase(name);
  (void)dos::DosError();
  dos::Assign(Walk.File(), FileName);
  // A listed file is opened only while its name still names it (written to
  // since or not): a link or another file put in its place since the
  // listing is not shown for it.
  dos::ResetAsSeen(Walk.File(), 1);
  int err = dos::DosError();
  if (err != 0) {
    Error(static_cast<uint16_t>(err), "Unable to open file");
    return;
  }
  const uint64_t size = dos::FileSize(Walk.File());
  err = dos::DosError();
  if (err != 0 || size == 0) {
    dos::Close(Walk.File());
    (void)dos::DosError();
    if (err != 0) {
      Error(static_cast<uint16_t>(err), "Unable to open file");
    } else {
      Error(kErrFileEmpty, "File is empty");
    }
    return;
  }
  LastByte = static_cast<int64_t>(size) - 1;
  TopLine = 1;
  Walk.ResetPages();
  Flags |= kBrOpen;
}

void FileBrowser::Close() {
  if (IsOpen()) {
    dos::Close(Walk.File());
    (void)dos::DosError();
    Flags &= static_cast<uint16_t>(~kBrOpen);
  }
}

// ---- hooks --------------------------------------------------------------------

bool FileBrowser::ReadFileName(uint16_t helpIndex, std::string_view prompt, bool flag1, bool flag2,
                               bool flag3, uint8_t maxLen, std::string& name) {
  if (!OnFileName) {
    return false;
  }
  if (!OnFileName(helpIndex, prompt, flag1, flag2, flag3, maxLen, name) || name.empty()) {
    return false;
  }
  // Only the part after the last colon or backslash is searched for a dot: "C:\A.B\FILE" gets the
  // default extension although its directory has a dot, while "FILE." is left as it is.
  const std::size_t cut = name.find_last_of(":\\");
  const std::string_view last =
      std::string_view(name).substr(cut == std::string::npos ? 0 : cut + 1);
  if (!DefaultExtension.empty() && last.find('.') == std::string_view::npos) {
    name += DefaultExtension;
  }
  return true;
}

bool FileBrowser::ReadText(uint16_t helpIndex, std::string_view prompt, bool flagA, bool flagB,
                           uint8_t maxLen, std::string& text) {
  // Testing the hook first matters, because calling an empty std::function throws.
  return OnPrompt && OnPrompt(helpIndex, prompt, flagA, flagB, maxLen, text);
}

void FileBrowser::ShowStatus() {
  if (OnStatus && IsCurrent()) {
    OnStatus(*this);
  }
}

void FileBrowser::PageLoaded(const uint8_t* /*buffer*/, uint32_t /*count*/) {}

// ---- what the walker asks of the browser -----------------------------------------------

void FileBrowser::ReadFailed(int code) {
  Error(static_cast<uint16_t>(code), "Error reading file");
  if (ErrorReturns > 0) {
    throw ReadAbort{};
  }
}

void FileBrowser::BeforeRead(bool stoppable) {
  WorkIndicator(false);
  if (stoppable) {
    CheckStop();
  }
}

void FileBrowser::AfterRead(const uint8_t* buffer, uint32_t count) {
  PageLoaded(buffer, count);
}

void FileBrowser::FileShrunk() {
  LastLine = 0;
  OtherLastLine = 0;
}

// The first unforced call only moves WorkState from 0 to 1; the second sets FFh and shows the
// status, and later calls return at once. Work that calls this just once therefore never changes
// the screen. A forced call shows it immediately. ExecuteCommand starts each command again at 0.
void FileBrowser::WorkIndicator(bool forced) {
  if (WorkState == 0xFF) {
    return;
  }
  if (WorkState == 1 || forced) {
    WorkState = 0xFF;
    ShowStatus();
    scr::Present();
  } else {
    WorkState = 1;
  }
}

int FileBrowser::BytesPerRow() const {
  return (WindowWidth <= 50 && LastByte < 0x7FFF8) ? 8 : 16;
}

int FileBrowser::OffsetDigits() const {
  // Rows of 8 bytes are used only for offsets below 7FFF8h, which fit in five hex digits.
  if (BytesPerRow() == 8) {
    return 5;
  }
  int digits = 1;
  // The first digit is counted before the loop, hence the shift at the start: a last byte of
  // FFFFFFh gives 6 digits, 1000000h gives 7. Without the max, the -1 of a browser with no file
  // would turn into a huge unsigned number and give 16.
  for (uint64_t rest = static_cast<uint64_t>(std::max<int64_t>(LastByte, 0)) >> 4; rest != 0;
       rest >>= 4) {
    ++digits;
  }
  return std::max(digits, 6);
}

int FileBrowser::RowWidth() const {
  // The 75 columns leave room for 8 offset digits; with 9 digits the row is 76 wide.
  return BytesPerRow() == 8 ? 40 : 75 + std::max(0, OffsetDigits() - 8);
}

// ---- the command loop -----------------------------------------------------------

void FileBrowser::BringUp() {
  if (IsShown()) {
    DrawContents();
  } else {
    Draw();
  }
}

void FileBrowser::ProcessCommands() {
  {
    // The inner block ends the armed return before the final ShowStatus, which runs outside the
    // try of RunCommandLoop.
    ArmedReturn armed(ErrorReturns);
    RunCommandLoop();
  }
  ShowStatus();
}

void FileBrowser::RunCommandLoop() {
  try {
    BringUp();
    for (;;) {
      WorkState = 0;
      ShowStatus();
      const uint16_t cmd = GetNextCommand();
      // A pending warning lets the loop go on. This test comes before the exit codes, so a fatal
      // error during an exit command still ends with CmdFailed.
      if (!ExecuteCommand(cmd) || (ErrorCode != 0 && !IsWarning(ErrorCode))) {
        LastCommand = CmdFailed;
        break;
      }
      if (cmd == CmdQuit || cmd >= CmdExitViewer) {
        break;
      }
    }
  } catch (const ReadAbort&) {
    // ExecuteCommand turns a ReadAbort from the command itself into false. This catch serves
    // BringUp, the status and key calls, and the redraw after a stopped command, which runs inside
    // a handler there.
    LastCommand = CmdFailed;
  }
}

bool FileBrowser::ExecuteCommand(uint16_t code) {
  ArmedReturn armed(ErrorReturns);
  WorkState = 0;
  const ViewState before = SaveView();
  try {
    {
      ArmedReturn stoppable(StopArmed);
      LastStopCheck = 0;
      if (IsOpen()) {
        Dispatch(code);
      }
    }
    AfterShrink(before.View.TopPos, before.View.ColumnOffset);
  } catch (const ReadAbort&) {
    return false;
  } catch (const WorkStopped&) {
    RestoreView(before);
    AfterShrink(before.View.TopPos, before.View.ColumnOffset);
    if (IsShown()) {
      DrawContents();
    }
  }
  return true;
}

FileBrowser::ViewState FileBrowser::SaveView() const {
  return ViewState{*this, TextTopBeforeHex};
}

void FileBrowser::RestoreView(const ViewState& v) {
  const uint16_t open = Flags & kBrOpen;  // the file stays open or closed as it is
  static_cast<BrowserView&>(*this) = v.View;
  Flags = static_cast<uint16_t>((v.View.Flags & ~kBrOpen) | open);
  TextTopBeforeHex = v.TextTopBeforeHex;
  ResetScan();
}

void FileBrowser::HelpCommand() {
  AskHelp(LastKey);
}

// After a command that found the file shorter than at open: an emptied file
// ends browsing; otherwise the command's work is dropped and the view goes
// back to where it was before the command, inside the new end. The file
// changed, so no cached page of it can be trusted.
void FileBrowser::AfterShrink(int64_t topBefore, int columnBefore) {
  if (!Walk.TakeShrunk()) {
    return;
  }
  if (LastByte < 0) {
    Error(kErrFileEmpty, "File is empty");
    return;
  }
  Error(kWarnBase + dos::kReadFault, "Error reading file");
  LastLine = OtherLastLine = 0;
  for (LinePos& m : Markers) {
    m = {-1, -1};
  }
  BlockBegin = BlockEnd = {0, 0};
  MatchPos = -1;
  Walk.Forget();
  // Line numbers are counted again from the start: the file changed.
  const int64_t keep = std::min(topBefore, LastByte);
  ColumnOffset = columnBefore;
  TopPos = 0;
  TopLine = 1;
  if (keep > 0) {
    GotoPosition(keep);
  }
  if (IsShown()) {
    DrawContents();
  }
}
