// F7 as a user waits on it: the whole of a 100,000-entry list printed, in
// the two ways a printer is set up (AGELIST_PRINTER), each against a peer
// measured in the same run that writes the same bytes to the same place:
//
//  1. A printer file (appended to), against a plain loop that writes the
//     same lines with one write() each to a file opened the same way. Each
//     printed line is a step with its own result (a failed line is asked
//     about and printed again, never doubled), so one write per line is the
//     floor of any printing that can say which line failed: goal at most 2x
//     the loop's wall time. `cat LISTING >> FILE` (the same bytes in large
//     writes, no line of its own) is shown beside for scale.
//  2. A printer command, `|cat > FILE` (printing with no spooler, the output
//     kept in a file), to the end of the command, against the same loop
//     writing into a pipe to the same command started the same way
//     (`sh -c`): goal at most 2x. `cat LISTING | cat > FILE` is shown beside.
//
// Medians of five runs with their spread, CPU time of the program and of the
// commands it waited for; the printed bytes are checked against the loop's.
// Exit code 1 when a goal is missed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchList.hpp"
#include "BenchUtil.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "ops/PrintList.hpp"
#include "platform/Dos.hpp"
#include "platform/Headless.hpp"
#include "platform/Screen.hpp"
#include "screen/ScreenStack.hpp"

namespace {

constexpr int kEntries = 100000;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

void WriteLines(int fd, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    if (write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) {
      Fail("write");
    }
  }
}

// The plain loop into a file: opened as the printer file is, one write per
// line.
bench::Run PlainToFile(const std::string& path, const std::vector<std::string>& lines) {
  unlink(path.c_str());
  return bench::Measure([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      Fail("open");
    }
    WriteLines(fd, lines);
    close(fd);
  });
}

// The plain loop into a command: `sh -c command` reading a pipe, one write
// per line, to the command's end.
bench::Run PlainToCommand(const std::string& command, const std::vector<std::string>& lines) {
  return bench::MeasureWithChildren([&] {
    FILE* p = popen(command.c_str(), "w");
    if (p == nullptr) {
      Fail("popen");
    }
    WriteLines(fileno(p), lines);
    if (pclose(p) != 0) {
      Fail("the command");
    }
  });
}

bench::Run Print(const std::string& printer, const std::string& out) {
  setenv("AGELIST_PRINTER", printer.c_str(), 1);
  unlink(out.c_str());
  return bench::MeasureWithChildren([] { PrintList(); });
}

bench::Run Shell(const std::string& command, const std::string& out) {
  unlink(out.c_str());
  return bench::MeasureCommand(command);
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/agelist-printbench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    Fail("mkdtemp");
  }
  const std::string dir = tmpl;
  const std::string printed = dir + "/printed.txt";
  const std::string plain = dir + "/plain.txt";
  const std::string listing = dir + "/listing.txt";
  const std::string command = "cat > '" + printed + "'";
  dos::InitMemory();
  scr::UseHeadless();
  scr::SetKeyWaitHook([] {
    std::fputs("the print asked a question\n", stderr);
    std::exit(1);
  });
  if (!scr::BeginFullScreen()) {
    std::fputs("no headless screen\n", stderr);
    return 1;
  }
  InitScreenStack();
  CurDir = "C:\\BENCH\\";
  CurPattern = "*.*";
  bench::BuildList(kEntries);
  std::vector<std::string> lines{"Directory of C:\\BENCH\\*.*\r\n", "\r\n"};
  for (ListNode* n = ListHead; n != nullptr; n = n->Next) {
    lines.push_back(PrintLine(EntryOf(n)) + "\r\n");
  }
  PlainToFile(listing, lines);
  const std::size_t size = Bytes(listing).size();

  bench::Runs toFile, plainFile, catFile, toCommand, plainCommand, catCommand;
  bool same = true;
  for (int r = 0; r < bench::kRepeats; ++r) {
    toFile.Add(Print(printed, printed));
    same = same && Bytes(printed) == Bytes(listing);
    plainFile.Add(PlainToFile(plain, lines));
    catFile.Add(Shell("cat '" + listing + "' >> '" + plain + "'", plain));
    toCommand.Add(Print("|" + command, printed));
    same = same && Bytes(printed) == Bytes(listing);
    plainCommand.Add(PlainToCommand(command, lines));
    same = same && Bytes(printed) == Bytes(listing);
    catCommand.Add(Shell("cat '" + listing + "' | " + command, printed));
  }
  scr::EndFullScreen();
  for (const std::string& f : {printed, plain, listing}) {
    unlink(f.c_str());
  }
  rmdir(dir.c_str());
  std::printf("%d entries (%zu bytes), medians of %d runs [min-max], CPU = user + system\n",
              kEntries, size, bench::kRepeats);
  std::printf("printer file:\n");
  std::printf("  F7 print list:            %s\n", toFile.Text().c_str());
  std::printf("  one write() per line:     %s\n", plainFile.Text().c_str());
  std::printf("  cat LISTING >> FILE:      %s\n", catFile.Text().c_str());
  std::printf("printer command |cat > FILE (CPU with the command's):\n");
  std::printf("  F7 print list:            %s\n", toCommand.Text().c_str());
  std::printf("  one write() per line:     %s\n", plainCommand.Text().c_str());
  std::printf("  cat LISTING | cat > FILE: %s\n", catCommand.Text().c_str());
  bench::Goals goals;
  goals.Ratio("F7 to a file / one write per line (wall)", toFile, plainFile, 2.0);
  goals.Ratio("F7 to a command / one write per line (wall)", toCommand, plainCommand, 2.0);
  goals.Holds("printed bytes are the loop's", same);
  return goals.ExitCode();
}
