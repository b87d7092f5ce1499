// Copying the files: one message box for the whole run, the name of the
// file being copied and its percentage, and the first failure ends the run
// with the error line. Each file is written to a temporary beside its
// destination and takes the destination's name only when it is whole, so
// an error at any step (opening, sizing or reading the source, writing or
// closing the copy) leaves the old destination file as it was. Special
// files (devices, FIFOs, sockets) are refused by the open, so a copy never
// waits on one.
#include "ops/Copy.hpp"

#include <algorithm>
#include <string>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "ops/Marking.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/Templates.hpp"

void (*CopyProgressSeen)() = nullptr;

namespace {

constexpr uint32_t kMaxBuffer = 65520;

// The file name of an entry as the box shows it: the base without trailing
// blanks, ".", and the extension as it stands.
std::string ShownName(const DirEntry& e) {
  return BaseName(e) + "." + Pad(Extension(e), 3, false, ' ');
}

void ShowPercent(int col, int row, uint64_t copied, uint64_t size) {
  scr::GotoXY(col, row);
  scr::WriteText(Pad(std::to_string(CopyPercent(copied, size)), 3, true, ' ') + "%");
  if (CopyProgressSeen != nullptr) {
    CopyProgressSeen();
  }
}

// The open source and copy of one file, and its buffer; whatever is still
// open when it goes out of scope is closed, and an unfinished copy removed.
struct CopyJob {
  dos::File Source;
  dos::File Target;
  void* Buffer = nullptr;
  uint32_t BufferSize = 0;
  ~CopyJob() {
    if (Target.Handle >= 0) {
      dos::DiscardCopy(Target);
    }
    if (Source.Handle >= 0) {
      dos::Close(Source);
    }
    if (Buffer != nullptr) {
      dos::FreeMem(Buffer, BufferSize);
    }
    (void)dos::DosError();
  }
};

bool OpenSource(CopyJob& job, const std::string& source, const dos::FileId& id) {
  dos::Assign(job.Source, source);
  dos::ResetAsListed(job.Source, 1, id);  // only the file the list showed, opened for reading
  return dos::DosError() == 0;
}

// The copy buffer: min(65520, size, largest free block) bytes; an empty
// file needs none, but a file with bytes and no memory for them fails.
bool TakeBuffer(CopyJob& job, uint64_t size) {
  job.BufferSize = static_cast<uint32_t>(
      std::min<uint64_t>({kMaxBuffer, size, static_cast<uint64_t>(dos::MaxAvail())}));
  if (job.BufferSize == 0) {
    return size == 0;
  }
  job.Buffer = dos::GetMem(job.BufferSize);
  return job.Buffer != nullptr;
}

}  // namespace

int CopyPercent(uint64_t copied, uint64_t size) {
  if (size == 0) {
    return copied == 0 ? 0 : 100;
  }
  return static_cast<int>(
      std::min<uint64_t>(copied / size * 100 + copied % size * 100 / size, 100));
}

bool CopyOneFile(const std::string& source, const std::string& destDir, const dos::FileId& id) {
  const int col = scr::WhereX();
  const int row = scr::WhereY();
  CopyJob job;
  uint64_t size = 0;
  if (!OpenSource(job, source, id)) {
    return false;
  }
  dos::CreateCopy(job.Target, destDir, job.Source, &size);
  if (dos::DosError() != 0 || !TakeBuffer(job, size)) {
    return false;
  }
  ShowPercent(col, row, 0, size);
  uint64_t copied = 0;
  for (;;) {
    uint64_t done = 0;
    dos::BlockCopy(job.Source, job.Target, job.Buffer, job.BufferSize, done);
    if (dos::DosError() != 0) {
      return false;
    }
    if (done == 0) {
      break;
    }
    copied += done;
    ShowPercent(col, row, copied, size);
  }
  dos::CopyFTime(job.Source, job.Target);
  if (dos::DosError() != 0) {
    return false;
  }
  dos::Close(job.Source);
  if (dos::DosError() != 0) {
    return false;
  }
  dos::CommitCopy(job.Target);
  return dos::DosError() == 0;
}

Copier::Copier() {
  (void)WalkChosenFiles([this](ListNode* n) {
    const DirEntry& e = EntryOf(n);
    Source src{DosFileName(e), ShownName(e), false, {}};
    src.Listed = dos::ListedId(CurDir + src.Name, src.Id);
    (void)dos::DosError();
    Sources.push_back(std::move(src));
    return WalkStep::kNext;
  });
}

void Copier::Run(const DirectoryPicker pick) {
  if (!pick(CopyDest)) {
    return;
  }
  const HeldScreen list;
  if (list.Held() && CopyPrompt()) {
    CopyFiles(list);
  }
}

void Copier::CopyFiles(const HeldScreen& list) {
  list.ShowAgain();
  DrawTemplate(MessageBox, true);
  scr::TextAttr = 0x0F;
  scr::Window(16, 12, 65, 14);
  scr::ClrScr();
  bool failed = false;
  for (const Source& src : Sources) {
    scr::GotoXY(5, 2);
    scr::WriteText(src.Shown + " - ");
    scr::ClrEol();
    failed = !src.Listed || !CopyOneFile(CurDir + src.Name, CopyDest, src.Id);
    if (failed) {
      break;
    }
  }
  dos::EndCopying();
  if (failed) {
    scr::Window(1, 1, scr::kCols, scr::kRows);
    ShowErrorLine(kCopyError);
  }
}
