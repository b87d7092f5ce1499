// LineWalker: the browser's reading of its file. It holds the open file, the
// page cache and the holes found in a sparse file, loads the scan cursor's
// buffer, and finds, steps over and counts line starts (a line ends at CR,
// CR LF or a lone LF, and a run of kLongLine bytes without one is cut at the
// multiples of kLongLine).
//
// It reads the display modes (the 7-bit mask, tab expansion) from the view
// it is given and asks its owner for everything else: reporting a failed
// read, showing "Working..." and looking for Esc before a read, the reads
// themselves being seen, and the line counts being dropped when the file is
// found shorter than at open.
#pragma once

#include <cstdint>

#include "platform/Dos.hpp"
#include "viewer/PageCache.hpp"

struct BrowserView;

// A run this long without a line end is cut into lines at the multiples of
// this length, so no single line makes drawing or stepping read without end.
inline constexpr int64_t kLongLine = int64_t{1} << 20;

// The scan cursor: where the browser is reading, and the loaded buffer.
struct ScanCursor {
  int64_t Offset = 0;            // current file offset
  const uint8_t* Ptr = nullptr;  // the loaded buffer; Ptr[0] is file offset Low
  int64_t Low = 0, High = 0;     // file range of the loaded buffer [Low, High)
  int64_t Page = -1;             // page of the loaded buffer
  uint8_t Current = 0;           // byte at Offset, masked
  int64_t Lines = 0;             // line counter of the multi-line walks
};

// What the walker asks of the one that owns it.
class WalkOwner {
 public:
  // A read failed with DOS error `code`. Returns only when no command is
  // there to abandon; the walker then reads nothing more until Reset.
  virtual void ReadFailed(int code) = 0;
  // Called before every read of the file; `stoppable` for the long reads
  // of a scan, where the user may stop the work (the call then throws).
  virtual void BeforeRead(bool stoppable) = 0;
  // Called after every read with the bytes read (a count's pieces read on
  // several threads at once, which pass through no buffer of the walker's,
  // are not shown).
  virtual void AfterRead(const uint8_t* buffer, uint32_t count) = 0;
  // The file was found shorter: the line counts known are wrong now.
  virtual void FileShrunk() = 0;

 protected:
  ~WalkOwner() = default;
};

class LineWalker {
 public:
  LineWalker(const BrowserView& view, WalkOwner& owner) : View(view), Owner(owner) {}
  LineWalker(const LineWalker&) = delete;
  LineWalker& operator=(const LineWalker&) = delete;

  // What the owner reads and moves.
  int64_t LastByte = -1;  // file size - 1
  ScanCursor Scan;
  int64_t BytesRead = 0;  // bytes read from the file since it was opened
  bool BulkWalk = false;  // line steps stream whole buffers (a long walk)

  // -- the file and the cache --
  // Takes the page buffers from at most `budget` bytes of the arena.
  [[nodiscard]] bool Allocate(std::size_t budget) { return Cache.Allocate(budget); }
  void Free() { Cache.Free(); }
  dos::File& File() { return Fd; }
  // Forgets all about the file before another is opened.
  void Reset();
  // Every page slot empty and the cursor on no buffer.
  void ResetPages();
  // The file changed: no page, hole or file position can be trusted.
  void Forget();
  // True once after a read found the file shorter than at open.
  bool TakeShrunk();
  bool HasStream() const { return Cache.HasStream(); }
  int PageCount() const { return Cache.PageCount(); }
  const PageSlot* Slots() const { return Cache.Slots(); }

  // -- reading --
  uint8_t ByteAt(int64_t offset);  // 0 beyond the end or after a failure
  // Reads [start, start + 256 KiB) into the stream buffer.
  void FillStream(int64_t start);
  // Bytes of the file from Start holding `offset`; bulk reads a whole stream
  // buffer (forward: from the offset's page on, else up to it) unless the
  // page is cached. Data is nullptr beyond the end or after a failure.
  struct Span {
    const uint8_t* Data = nullptr;
    int64_t Start = 0;
    int64_t Length = 0;
  };
  Span SpanAt(int64_t offset, bool bulk, bool forward);

  // -- lines --
  int64_t NextStart(int64_t from);  // the next line start after from, at most last byte + 1
  int64_t PrevStart(int64_t from);  // the line start before from, not below 0
  bool IsLineStart(int64_t p);
  // Offset of the last CR or LF in [low, end); low - 1 when there is none.
  int64_t LastEolBefore(int64_t end, int64_t low);
  // A cut of a long run is at m.
  bool SoftStartAt(int64_t m);
  // A cut falls at a line start in (pos, end], the bytes [pos, end) being
  // p[0, end - pos) and lastEol the last CR or LF before pos.
  bool SoftEndIn(const uint8_t* p, int64_t pos, int64_t end, int64_t lastEol);
  // NextStart stepped up to `count` times from `from` while the offset is
  // below the last byte; taken gets the number of steps.
  int64_t SkipLines(int64_t from, int64_t count, int64_t& taken);
  // Line starts in (from, to]. A long stretch of data without holes is
  // counted in pieces on several threads at once.
  int64_t CountStarts(int64_t from, int64_t to);
  // Columns of the line starting at `from` (tabs expanded when the view
  // says so), counted up to `limit`.
  int64_t LineColumns(int64_t from, int64_t limit);

  // -- holes of a sparse file --
  int64_t HoleEnd(int64_t pos);               // end of the hole holding pos; pos when none
  int64_t KnownHoleStart(int64_t pos) const;  // start of a hole found holding pos; -1 when none
  // Line ends at the cuts in (pos, end] when [pos, end) holds no CR or LF
  // and lastEol is the last one before pos.
  int64_t CutsIn(int64_t pos, int64_t end, int64_t lastEol) const;

 private:
  struct Stretch {
    int64_t Low = 0, High = 0;  // file range [Low, High)
  };

  void LoadAt(int64_t offset);
  void ReadPage(int slot, int64_t page);
  bool ReadRaw(int64_t pos, uint8_t* buf, uint32_t count, uint32_t& done);
  void Failed(int code);
  void Shrunk(int64_t newSize);
  int64_t WalkEnds(int64_t from, int64_t limit, int64_t count, int64_t& taken);
  bool CountInPieces(int64_t from, int64_t stop, int64_t& ends);
  void ForgetHoles();
  int64_t NthCut(int64_t pos, int64_t lastEol, int64_t k) const;

  const BrowserView& View;
  WalkOwner& Owner;
  PageCache Cache;
  dos::File Fd;
  int64_t FilePosition = -1;  // where the next read starts without a seek
  bool ReadBroken = false;    // a read failed while no command was there to abandon
  bool SizeChanged = false;   // the file was found shorter than at open
  static constexpr int kHoleSlots = 64;
  Stretch Holes[kHoleSlots];  // holes found (the most recent kHoleSlots)
  int HoleCount = 0, HoleNext = 0;
  Stretch Data;  // the stretch of data found last
};
