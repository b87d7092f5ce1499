// Printing the list. The printer is the DOS device "Prn" opened as a text
// file; its I/O results are taken as codes, never as program stops. A step's
// bytes are written from where its last attempt stopped, so a retried line
// is neither doubled nor left half-written before its copy. Lines end in
// CR LF; there are no page breaks. A printer that takes nothing for its
// timeout fails the step like any other error (Y waits again); Esc pressed
// while the printer waits ends the printing as N does.
#include "ops/PrintList.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "screen/Prompt.hpp"

namespace {

bool Abort = false;  // the user answered N to an error question

// Writes one step's bytes, asking after each failure; the bytes already
// written are not written again.
void PrintStep(dos::TextFile& prn, const std::string& bytes) {
  std::size_t put = 0;
  while (!Abort) {
    uint32_t done = 0;
    dos::BlockWrite(prn.F, bytes.data() + put, static_cast<uint32_t>(bytes.size() - put), done);
    put += done;
    const int code = dos::DosError();
    if (code == 0) {
      return;
    }
    if (code == dos::kPrinterStopped) {
      Abort = true;
      return;
    }
    ReportPrintError(code, kPrintError);
  }
}

std::string Heading() {
  if (PatternList.empty()) {
    return "Directory of " + CurDir + CurPattern + "\r\n";
  }
  return "Directory of " + CurDir + "\r\n  Patterns   " + PatternList + "\r\n";
}

// Opens the device, asking after each failure; false when the user gave up.
bool OpenPrinter(dos::TextFile& prn) {
  for (;;) {
    dos::AssignText(prn, "Prn");
    (void)dos::DosError();
    dos::RewriteText(prn);
    int code = dos::DosError();
    // The program's own terminal is no printer: the lines would be written
    // over the screen, which nothing repairs.
    if (code == 0 && dos::IsConsole(prn.F)) {
      dos::CloseText(prn);
      (void)dos::DosError();
      code = dos::kAccessDenied;
    }
    if (code == 0) {
      return true;
    }
    ReportPrintError(code, kAssignError);
    if (Abort) {
      return false;
    }
  }
}

}  // namespace

std::string PrintLine(const DirEntry& e, const dos::HostNames* names) {
  std::string line;
  line.reserve(64);
  if (names != nullptr) {
    // The host name, at least as wide as the DOS name's field so that the
    // other fields of short names line up.
    line = ShowableText(ShownName(e, *names));
    line.append(static_cast<std::size_t>(std::max(0, 12 - scr::TextCells(line))), ' ');
  } else {
    line.append(e.Name.View());
  }
  for (const std::string_view field : {e.SizeText.View(), e.DateText.View(), e.TimeText.View()}) {
    line.append(5, ' ');
    line.append(field);
  }
  return line;
}

void ReportPrintError(int code, std::string_view text) {
  if (code == 0) {
    return;
  }
  scr::GotoXY(1, 1);
  scr::WriteText("\a");
  scr::WriteText("Error " + std::to_string(code) + ".  " + std::string(text) + "  Continue(Y/N)?");
  scr::ClrEol();
  if (ReadOneOf("YN") == 'N') {
    Abort = true;
  }
  TopRowText(kPrintingText);
}

void PrintList() {
  Abort = false;
  for (;;) {
    dos::TextFile prn;
    if (!OpenPrinter(prn)) {
      return;
    }
    PrintStep(prn, Heading());
    PrintStep(prn, "\r\n");
    std::optional<dos::HostNames> names;
    if (LongNames) {
      names.emplace(CurDir);
    }
    for (ListNode* n = ListHead; n != nullptr && !Abort; n = n->Next) {
      PrintStep(prn, PrintLine(EntryOf(n), names ? &*names : nullptr) + "\r\n");
    }
    dos::CloseText(prn);
    const int code = dos::DosError();
    if (Abort || code == 0 || code == dos::kPrinterStopped) {
      return;
    }
    // The printer took every line but failed at its end (a printer command
    // that ended with an error): Y prints the list again.
    ReportPrintError(code, kPrintError);
    if (Abort) {
      return;
    }
  }
}
