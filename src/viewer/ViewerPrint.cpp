// Printing a whole file as text on the printer device "prn": every page
// starts with a header carrying its number, holds at most 58 lines of the
// file and ends with a form feed; a form feed inside a line ends its page
// early. Lines end at CR, LF or CR LF, a byte 1Ah ends the file, and a line
// longer than 255 characters loses the rest.
#include "viewer/ViewerPrint.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Dos.hpp"

namespace {

constexpr int kLinesPerPage = 58;
constexpr std::size_t kMaxLine = 255;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kFormFeed = '\x0C';
constexpr char kEndOfFile = '\x1A';
constexpr std::size_t kReadChunk = 4096;

// Lines of a file read as text.
class LineReader {
 public:
  // Reads at most `limit` bytes: what the file held when printing began.
  LineReader(dos::File& f, uint64_t limit) : file_(f), left_(limit) {}

  // The next line without its end; false at the end of the file (or at a
  // byte 1Ah) and on a read error, which Error() then tells.
  bool Next(std::string& line) {
    line.clear();
    int c = Peek();
    if (c < 0) {
      return false;
    }
    while (c >= 0 && c != kCR && c != kLF) {
      if (line.size() < kMaxLine) {
        line.push_back(static_cast<char>(c));
      }
      ++pos_;
      c = Peek();
    }
    if (c == kCR) {
      ++pos_;
      if (Peek() == kLF) {
        ++pos_;
      }
    } else if (c == kLF) {
      ++pos_;
    }
    return error_ == 0;
  }

  int Error() const { return error_; }

 private:
  // The byte at the read position, or -1 at the end of the text.
  int Peek() {
    if (pos_ == end_ && !Fill()) {
      return -1;
    }
    char c = buf_[pos_];
    return c == kEndOfFile ? -1 : static_cast<unsigned char>(c);
  }

  bool Fill() {
    if (atEnd_ || left_ == 0) {
      return false;
    }
    uint32_t done = 0;
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kReadChunk, left_));
    dos::BlockRead(file_, buf_, want, done);
    error_ = dos::DosError();
    pos_ = 0;
    end_ = error_ == 0 ? done : 0;
    left_ -= end_;
    atEnd_ = end_ == 0;
    return !atEnd_;
  }

  dos::File& file_;
  char buf_[kReadChunk] = {};
  uint64_t left_;
  std::size_t pos_ = 0, end_ = 0;
  bool atEnd_ = false;
  int error_ = 0;
};

// The page layout on the printer; the first write error stops all output.
class PagePrinter {
 public:
  explicit PagePrinter(dos::TextFile& out) : out_(out) { Header(); }

  void Line(std::string_view text) {
    if (lineCounter_ == kLinesPerPage + 1) {
      NewPage();
    }
    std::size_t ff;
    while ((ff = text.find(kFormFeed)) != std::string_view::npos) {
      if (ff > 0) {
        Put(text.substr(0, ff));
        Put("\r\n");
      }
      NewPage();
      text.remove_prefix(ff + 1);
    }
    Put(text);
    Put("\r\n");
    ++lineCounter_;
  }

  void Finish() { Put(std::string_view(&kFormFeed, 1)); }
  int Error() const { return error_; }

 private:
  void Header() {
    Put(std::string(71, ' ') + "Page " + std::to_string(page_) + "\r\n");
    lineCounter_ = 1;
  }
  void NewPage() {
    Put(std::string_view(&kFormFeed, 1));
    ++page_;
    Header();
  }
  void Put(std::string_view s) {
    if (error_ != 0) {
      return;
    }
    dos::WriteText(out_, s);
    error_ = dos::DosError();
  }

  dos::TextFile& out_;
  int page_ = 1;
  int lineCounter_ = 1;
  int error_ = 0;
};

// Opens the file to print for reading, a listed one only while its name
// still names it; the DOS error number, 0 on success.
int OpenSource(dos::File& in, std::string_view name) {
  dos::Assign(in, name);
  dos::ResetAsSeen(in, 1);
  return dos::DosError();
}

// Copies the lines of in to the printer; the outcome of the first failure.
PrintOutcome CopyPages(dos::File& in, dos::TextFile& prn) {
  const uint64_t size = dos::FileSize(in);
  if (const int e = dos::DosError(); e != 0) {
    return {e, PrintStage::ReadFile};
  }
  LineReader reader(in, size);
  PagePrinter printer(prn);
  std::string line;
  while (printer.Error() == 0 && reader.Next(line)) {
    printer.Line(line);
  }
  if (reader.Error() != 0) {
    return {reader.Error(), PrintStage::ReadFile};
  }
  printer.Finish();
  if (printer.Error() != 0) {
    return {printer.Error(), PrintStage::WritePrinter};
  }
  return {};
}

}  // namespace

const char* PrintStageMessage(PrintStage stage) {
  switch (stage) {
    case PrintStage::OpenFile:
      return "Unable to open file";
    case PrintStage::ReadFile:
      return "Error reading file";
    case PrintStage::OpenPrinter:
      return "Unable to open printer";
    case PrintStage::WritePrinter:
      return "Error writing to printer";
    case PrintStage::Screen:
      return "Cannot write file to screen";
    case PrintStage::None:
      break;
  }
  return "";
}

PrintOutcome PrintTextFile(std::string_view name) {
  dos::File in;
  if (int e = OpenSource(in, name); e != 0) {
    return {e, PrintStage::OpenFile};
  }
  dos::TextFile prn;
  dos::AssignText(prn, "prn");
  dos::RewriteText(prn);
  if (int e = dos::DosError(); e != 0) {
    dos::Close(in);
    (void)dos::DosError();
    return {e, PrintStage::OpenPrinter};
  }
  // Never raw text over the screen, and never the file into itself.
  PrintOutcome result;
  if (dos::IsConsole(prn.F)) {
    result = {0, PrintStage::Screen};
  } else if (dos::SameFile(prn.F, in)) {
    result = {dos::kAccessDenied, PrintStage::OpenPrinter};
  }
  if (result.Stage != PrintStage::None) {
    dos::CloseText(prn);
    (void)dos::DosError();
    dos::Close(in);
    (void)dos::DosError();
    return result;
  }
  result = CopyPages(in, prn);
  dos::CloseText(prn);
  if (int e = dos::DosError(); e != 0 && result.Error == 0) {
    result = {e, PrintStage::WritePrinter};
  }
  dos::Close(in);
  (void)dos::DosError();
  return result;
}
