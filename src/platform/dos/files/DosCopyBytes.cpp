// Moving the bytes of a copy: DOS reads a block and writes it; here the
// kernel moves them (copy_file_range) where the file systems allow it, and
// the caller's buffer carries them otherwise (read and write), one piece per
// call so that the caller can show its percentage after each; the kernel's
// pieces of a file without holes are sized by the time they take. Holes of a
// sparse source are skipped rather than written out, as cp does; a source
// without holes is copied without looking for them. A source whose size or
// time has changed by the end of its copy (written to, grown or cut short
// meanwhile) fails the copy with a read fault, so that no mix of two
// versions ever takes the source's name and time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {

namespace {

// Moves the bytes of one piece through the buffer: done bytes, or false
// with the error pending.
bool CopyThroughBuffer(int in, int out, void* buf, uint32_t count, uint64_t& done) {
  ssize_t n;
  do {
    n = read(in, buf, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    host::FailErrno(errno);
    return false;
  }
  size_t put = 0;
  while (put < static_cast<size_t>(n)) {
    ssize_t w = write(out, static_cast<char*>(buf) + put, static_cast<size_t>(n) - put);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      host::FailErrno(w < 0 ? errno : ENOSPC, true);
      return false;
    }
    put += static_cast<size_t>(w);
  }
  done = static_cast<uint64_t>(n);
  return true;
}

// Where the source's position stands: in data (pos is the position), at
// its end, or in a hole, which is then skipped (the destination is moved on,
// and at the end extended, by as much; done is the hole's length).
enum class Spot : uint8_t { kData, kHole, kEnd };

Spot Locate(int in, int out, off_t& pos, uint64_t& done) {
  pos = lseek(in, 0, SEEK_CUR);
  if (pos < 0) {
    return Spot::kData;  // the copy itself reports what is wrong
  }
  off_t data = lseek(in, pos, SEEK_DATA);  // a failed call leaves the position as it was
  if (data < 0 && errno == ENXIO) {
    struct stat st;
    if (fstat(in, &st) != 0 || st.st_size <= pos) {
      return Spot::kEnd;
    }
    data = st.st_size;  // a hole up to the end
    if (lseek(in, data, SEEK_SET) < 0 || lseek(out, data, SEEK_SET) < 0 ||
        ftruncate(out, data) != 0) {
      lseek(in, pos, SEEK_SET);
      return Spot::kData;
    }
    done = static_cast<uint64_t>(data - pos);
    return Spot::kHole;
  }
  if (data <= pos) {
    return Spot::kData;  // in data, or the file system cannot tell: every byte is copied
  }
  if (lseek(out, data - pos, SEEK_CUR) < 0) {
    lseek(in, pos, SEEK_SET);
    return Spot::kData;
  }
  done = static_cast<uint64_t>(data - pos);
  return Spot::kHole;
}

// The kernel moves the page cache best in whole, aligned 64 KiB runs: a
// piece is the buffer's size rounded up to them, ending on such a boundary.
size_t KernelPiece(off_t pos, uint32_t count) {
  constexpr off_t kRun = 64 * 1024;
  const off_t want = (static_cast<off_t>(count) + kRun - 1) / kRun * kRun;
  const off_t end = (pos + want) / kRun * kRun;
  return static_cast<size_t>(end > pos ? end - pos : want);
}

// The copy BlockCopy is moving: its two descriptors, the source's position,
// and, for a source without holes, its size, so that no piece needs a look
// for holes (End is -1 for a source that may have some).
struct CopyRun {
  int Src = -1;
  int Dst = -1;
  off_t Pos = 0;
  off_t End = -1;
  size_t Piece = 0;      // for a source without holes: the piece the kernel moves next, 0 until set
  bool EndSeen = false;  // EndStat is the source's status, taken by this BlockCopy at its end
  struct stat EndStat = {};
};
CopyRun run;

// A piece of a source without holes is sized by the time the kernel takes:
// it grows while a piece takes well under kPieceTime and shrinks when one
// takes longer, so the caller shows its percentage several times in every
// 40 ms however fast or slow the disks are, in as few calls as that allows.
constexpr double kPieceTime = 0.008;  // seconds
constexpr size_t kMinPiece = 64 * 1024;
constexpr size_t kMaxPiece = 32 * 1024 * 1024;

double Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The next piece after one of `moved` bytes (of `asked`) took `took` seconds.
size_t NextPiece(size_t asked, ssize_t moved, double took) {
  if (took > 2 * kPieceTime) {
    return std::max(kMinPiece, asked / 2);
  }
  if (took < kPieceTime / 2 && static_cast<size_t>(moved) == asked) {
    return std::min(kMaxPiece, asked * 2);
  }
  return asked;
}

void StartRun(int in, int out) {
  run = CopyRun{in, out, lseek(in, 0, SEEK_CUR), -1};
  // The source as its copy began (CreateCopy took it), else as it is now.
  struct stat st;
  if (run.Pos >= 0 && (host::CopySource(out, st) || fstat(in, &st) == 0) &&
      st.st_blocks * 512 >= st.st_size) {
    run.End = st.st_size;  // every byte is stored: no holes to look for
  }
}

// True when the source has grown past pos since its size was taken. The
// status it took is what the check for a changed source then looks at.
bool GrewSince(int in, off_t pos) {
  struct stat& st = run.EndStat;
  run.EndSeen = fstat(in, &st) == 0;
  if (!run.EndSeen || st.st_size <= pos) {
    return false;
  }
  run.End = st.st_size;
  return true;
}

// True when the source of the copy open on out still has the size and time
// it had when its copy began (a copy not made by CreateCopy has no record).
bool SourceUnchanged(int in, int out) {
  struct stat began;
  struct stat now;
  if (!host::CopySource(out, began)) {
    return true;
  }
  if (run.EndSeen && run.Src == in && run.Dst == out) {
    now = run.EndStat;  // taken at the end just found
  } else if (fstat(in, &now) != 0) {
    return false;
  }
  return now.st_size == began.st_size && now.st_mtim.tv_sec == began.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == began.st_mtim.tv_nsec;
}

// Moves the next piece; done is 0 at the end of the source.
void MovePiece(File& src, File& dst, void* buf, uint32_t count, uint64_t& done);

}  // namespace

namespace host {

void ForgetCopyRun() {
  run = CopyRun{};
}

}  // namespace host

void BlockCopy(File& src, File& dst, void* buf, uint32_t count, uint64_t& done) {
  done = 0;
  if (src.Handle < 0 || dst.Handle < 0) {
    SetDosError(kFileNotOpen);
    return;
  }
  SetDosError(0);
  if (count == 0) {
    return;
  }
  run.EndSeen = false;
  MovePiece(src, dst, buf, count, done);
  const int error = DosError();  // reading the error clears it
  SetDosError(error == 0 && done == 0 && !SourceUnchanged(src.Handle, dst.Handle) ? kReadFault
                                                                                  : error);
}

namespace {

void MovePiece(File& src, File& dst, void* buf, uint32_t count, uint64_t& done) {
  if (run.Src != src.Handle || run.Dst != dst.Handle) {
    StartRun(src.Handle, dst.Handle);
  }
  off_t pos = run.Pos;
  if (run.End >= 0) {
    if (pos >= run.End && !GrewSince(src.Handle, pos)) {
      return;  // the end of a file without holes
    }
  } else {
    const Spot spot = Locate(src.Handle, dst.Handle, pos, done);
    run.Pos = pos + static_cast<off_t>(done);
    if (spot != Spot::kData) {
      return;
    }
  }
  const bool timed = run.End >= 0;
  if (timed && run.Piece == 0) {
    run.Piece = KernelPiece(pos, count);
  }
  const size_t piece = timed ? run.Piece : KernelPiece(pos, count);
  for (;;) {
    const double start = timed ? Seconds() : 0;
    const ssize_t n = copy_file_range(src.Handle, nullptr, dst.Handle, nullptr, piece, 0);
    if (n > 0) {
      done = static_cast<uint64_t>(n);
      run.Pos = pos + n;
      if (timed) {
        run.Piece = NextPiece(piece, n, Seconds() - start);
      }
      return;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == ETXTBSY) {
      break;  // the end, or no kernel copy between these files: the buffer decides
    }
    host::FailErrno(errno, true);
    return;
  }
  if (CopyThroughBuffer(src.Handle, dst.Handle, buf, count, done)) {
    run.Pos = pos + static_cast<off_t>(done);
  }
}

}  // namespace

}  // namespace dos
