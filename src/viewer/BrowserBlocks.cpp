// The marked block (every line whose start p has begin <= p < end), the ten
// position markers, writing the block to the printer port or a file, and
// opening another file. Block output goes in pieces of 1024 bytes, masked
// like the display in the 7-bit mode.
#include <algorithm>

#include "platform/Dos.hpp"
#include "viewer/FileBrowser.hpp"

namespace {

constexpr uint32_t kPiece = 1024;

}  // namespace

void FileBrowser::SetBlockMark(bool end) {
  if (!end) {
    BlockBegin = {TopPos, TopLine};
  } else {
    ResetScan();
    NextLine();
    BlockEnd = {Scan.Offset, TopLine + 1};
  }
  BlockShown = true;
  DrawContents();
}

void FileBrowser::BlockBeginCommand() {
  SetBlockMark(false);
}
void FileBrowser::BlockEndCommand() {
  SetBlockMark(true);
}

void FileBrowser::BlockEndBottom() {
  if (TopPos < LastByte) {
    ResetScan();
    int64_t steps = 0;
    for (int i = 0; i <= Bottom - Top; ++i) {
      if (Scan.Offset < LastByte) {
        NextLine();
        ++steps;
      }
    }
    BlockEnd = {Scan.Offset, TopLine + steps};
  } else {
    BlockEnd = {TopPos, TopLine};
  }
  BlockShown = true;
  DrawContents();
}

void FileBrowser::BlockToggle() {
  BlockShown = !BlockShown;
  DrawContents();
}

void FileBrowser::JumpBlockBegin() {
  if (BlockBegin.Line != 0) {
    SetTop(BlockBegin.Pos, BlockBegin.Line);
  }
}

void FileBrowser::JumpBlockEnd() {
  if (BlockEnd.Line != 0) {
    SetTop(BlockEnd.Pos, BlockEnd.Line);
  }
}

void FileBrowser::SetMarker(int n) {
  if (Markers[n].Pos == TopPos) {
    Markers[n] = {-1, -1};
  } else if (TopPos < LastByte) {
    Markers[n] = {TopPos, TopLine};
  }
  DrawContents();
}

void FileBrowser::JumpMarker(int n) {
  if (Markers[n].Pos != -1) {
    SetTop(Markers[n].Pos, Markers[n].Line);
  }
}

void FileBrowser::BlockWriteCommand() {
  WriteBlock(false);
}
void FileBrowser::BlockPrintCommand() {
  WriteBlock(true);
}

void FileBrowser::WriteBlock(bool toPrinter) {
  if (!BlockShown || BlockBegin.Pos >= BlockEnd.Pos) {
    return;
  }
  std::string name;
  if (toPrinter) {
    name = "LPT" + std::to_string(PrinterNumber);
  } else if (!ReadFileName(kHelpBlockFile, "File to write to: ", false, false, false, 79, name)) {
    return;
  }
  dos::File out;
  dos::Assign(out, name);
  dos::Rewrite(out, 1);
  if (const int err = dos::DosError(); err != 0) {
    Error(static_cast<uint16_t>(kWarnBase + err), "Unable to open file");
    return;
  }
  // The terminal the program draws on takes no raw bytes, and a target that
  // is the viewed file itself would feed on its own output.
  const bool screen = dos::IsConsole(out);
  const bool itself = !screen && dos::SameFile(out, Walk.File());
  if (screen || itself) {
    dos::Close(out);
    (void)dos::DosError();
    if (screen) {
      Error(kErrWriteToScreen, "Cannot write file to screen");
    } else {
      Error(static_cast<uint16_t>(kWarnBase + dos::kAccessDenied), "Unable to open file");
    }
    return;
  }
  bool failed = false;
  try {
    failed = !CopyBlock(out);
  } catch (...) {  // a read error or Esc: the target is closed all the same
    dos::Close(out);
    (void)dos::DosError();
    throw;
  }
  dos::Close(out);
  if (const int err = dos::DosError(); err != 0 && err != dos::kPrinterStopped && !failed) {
    Error(static_cast<uint16_t>(kWarnBase + err), "Error closing file");
  }
}

// Copies the block's bytes to an open file; false after a write failure (reported).
bool FileBrowser::CopyBlock(dos::File& out) {
  uint8_t piece[kPiece];
  const int64_t end = std::min(BlockEnd.Pos, LastByte + 1);
  for (int64_t pos = BlockBegin.Pos; pos < end;) {
    uint32_t n = 0;
    while (n < kPiece && pos < end) {
      const Span s = Walk.SpanAt(pos, true, true);
      if (s.Data == nullptr) {
        return true;
      }
      const int64_t take = std::min<int64_t>({kPiece - n, end - pos, s.Start + s.Length - pos});
      for (int64_t i = 0; i < take; ++i) {
        piece[n + i] = static_cast<uint8_t>(s.Data[pos - s.Start + i] & Mask);
      }
      n += static_cast<uint32_t>(take);
      pos += take;
    }
    uint32_t done = 0;
    dos::BlockWrite(out, piece, n, done);
    int err = dos::DosError();
    if (err == 0 && done < n) {
      err = dos::kDiskFull;
    }
    if (err == dos::kPrinterStopped) {
      return false;  // Esc while the printer took nothing: given up, nothing to report
    }
    if (err != 0) {
      Error(static_cast<uint16_t>(kWarnBase + err), "Error writing to file");
      return false;
    }
  }
  return true;
}

void FileBrowser::NewFileCommand() {
  std::string name;
  if (!ReadFileName(kHelpNewFile, "New file: ", false, false, false, 79, name)) {
    return;
  }
  Open(name);
  if (IsOpen() && IsShown()) {
    DrawContents();
  }
}
