// F7 in the viewer: the browser's file is closed while the user readies the
// printer and the file prints, and opened again afterwards with the same
// line at the top. Esc while a printer that takes nothing waits ends the
// printing with no message.
#include <cstdint>
#include <string>

#include "platform/Dos.hpp"
#include "platform/Keys.hpp"
#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/ViewerFrame.hpp"
#include "viewer/ViewerPrint.hpp"

namespace {

constexpr std::string_view kReadyPrompt =
    "     When printer is ready, press <Space Bar> to PRINT or <Esc> to ABORT...     ";
constexpr std::string_view kPrintingLine =
    "                                  Printing...                                   ";
static_assert(kReadyPrompt.size() == 80 && kPrintingLine.size() == 80);

// Waits for Space or Enter (true) or Esc (false); other keys are ignored.
bool PrinterReady() {
  for (;;) {
    char c = scr::ReadKey();
    if (c == 0) {
      (void)scr::ReadKey();  // the scan code of an extended key
    } else if (c == ' ' || c == key::kEnter) {
      return true;
    } else if (c == key::kEsc) {
      return false;
    }
  }
}

}  // namespace

bool PrintWholeFile(FileBrowser& b) {
  std::string name = b.FileName;
  int64_t top = b.TopPos;
  b.Close();
  uint8_t attr = PairAttr(ViewerColors, viewer::kStatusPair);
  scr::WriteAt(kReadyPrompt, viewer::kStatusRow, 1, attr);
  if (PrinterReady()) {
    scr::WriteAt(kPrintingLine, viewer::kStatusRow, 1, attr);
    scr::Present();
    PrintOutcome outcome = PrintTextFile(name);
    if (outcome.Error == dos::kPrinterStopped) {
      // Esc while the printer waited: the printing ends, as at the prompt.
    } else if (outcome.Stage == PrintStage::Screen) {
      b.Error(kErrWriteToScreen, PrintStageMessage(outcome.Stage));
    } else if (outcome.Error != 0) {
      b.Error(static_cast<uint16_t>(kWarnBase + outcome.Error), PrintStageMessage(outcome.Stage));
    }
  }
  b.Open(name);
  if (b.PendingError() != 0) {
    return false;
  }
  b.GotoPosition(top);
  return true;
}
