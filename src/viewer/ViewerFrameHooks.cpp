// The hooks the viewer frame installs into the file browser: the status line
// drawn before every command (with Alt-M and Alt-U, which have no binding
// and are acted on here), the error message on row 1, and the prompts on
// row 1.
#include <string>

#include "platform/Screen.hpp"
#include "viewer/FileBrowser.hpp"
#include "viewer/ViewerFrame.hpp"

namespace viewer {

namespace {

constexpr uint16_t kAltM = ExtendedKey(0x32);
constexpr uint16_t kAltU = ExtendedKey(0x16);

// Drawing the block from inside the status hook can show the status again
// (the work indicator); the inner call leaves the status to the outer one.
bool InStatusHook = false;

struct StatusGuard {
  StatusGuard() { InStatusHook = true; }
  ~StatusGuard() { InStatusHook = false; }
  StatusGuard(const StatusGuard&) = delete;
  StatusGuard& operator=(const StatusGuard&) = delete;
};

// The DOS error number a warning carries (a DOS error plus 10000: the block
// output and the printing); 0 for every other code. The fatal errors show
// their message alone.
int DosErrorInWarning(uint16_t code) {
  constexpr int kLargestDosError = 999;
  if (code > kWarnBase && code <= kWarnBase + kLargestDosError) {
    return code - kWarnBase;
  }
  return 0;
}

}  // namespace

void MarkTopLine(FileBrowser& b) {
  if (b.BlockShown) {
    b.SetBlockMark(b.TopPos >= b.BlockEnd.Pos);
    return;
  }
  b.SetBlockMark(false);
  b.SetBlockMark(true);
}

void UnmarkBlock(FileBrowser& b) {
  if (!b.BlockShown) {
    return;
  }
  b.BlockShown = false;
  b.DrawContents();
  b.BlockBegin.Line = 0;
  b.BlockEnd.Line = 0;
}

void StatusHook(FileBrowser& b) {
  if (InStatusHook) {
    return;
  }
  StatusGuard guard;
  ShortenViewFileName();
  if (b.LastKey == kAltM) {
    MarkTopLine(b);
  } else if (b.LastKey == kAltU) {
    UnmarkBlock(b);
  }
  StatusFacts facts;
  facts.Name = ViewHostName.empty() ? std::string_view(ViewFileName) : std::string_view();
  facts.Working = b.WorkState != 0;
  facts.TopLine = b.TopLine;
  facts.ColumnOffset = b.ColumnOffset;
  facts.LastCommand = b.LastCommand;
  facts.LastLine = b.LastLine;
  const uint8_t attr = PairAttr(ViewerColors, kStatusPair);
  scr::WriteAt(StatusLine(facts), kStatusRow, 1, attr);
  if (const NameField field = StatusNameField(facts); !ViewHostName.empty() && field.Cells > 0) {
    // A name too long for its field keeps its end: the file's own name.
    std::string name = ViewHostName;
    if (scr::TextCells(name) > field.Cells) {
      std::size_t at = 0;
      while (at < name.size() &&
             scr::TextCells(std::string_view(name).substr(at)) > field.Cells - 1) {
        at += scr::NextGlyph(name, at).Bytes;
      }
      name = "\xE2\x80\xA6" + name.substr(at);
    }
    scr::WriteCharsAt(name, kStatusRow, field.Col, attr, scr::TextCells(name));
  }
}

void ErrorHook(uint8_t /*unitCode*/, uint16_t& errorCode, std::string_view message) {
  int dosError = DosErrorInWarning(errorCode);
  if (dosError == 0) {
    ShowViewerMessage(message);
    return;
  }
  ShowViewerMessage(std::string(message) + " (DOS error " + std::to_string(dosError) + ")");
}

bool PromptHook(uint16_t /*helpIndex*/, std::string_view prompt, bool flagA, bool flagB,
                uint8_t maxLength, std::string& value) {
  uint16_t options = (flagA ? kBoxUpperCase : 0) | (flagB ? kBoxReplaceFirst : 0);
  InputBox box(&ViewerColors, options);
  std::string shown = " " + std::string(prompt);
  int width = maxLength;
  if (static_cast<int>(shown.size()) + width > scr::kCols) {
    width = scr::kCols - 1 - static_cast<int>(shown.size());
  }
  scr::WriteAt(std::string(scr::kCols, ' '), kStatusRow, 1, PairAttr(ViewerColors, kStatusPair));
  return box.Run(kStatusRow, 1, shown, width, maxLength, value);
}

}  // namespace viewer
