// The MS-DOS services the program calls, re-created over Linux: drives and
// DOS paths over host paths, per-directory name tables giving every host
// entry a stable 8.3 name, find first / find next with DOS wildcards and
// attribute masks, packed date-times, record and text files, the printer
// device, the environment and command line, the memory arena, and program end.
//
// Every file or directory operation leaves a DOS error number pending
// (0 = success); DosError() returns it and clears it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// ---- Errors --------------------------------------------------------------

inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpen = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNotSameDevice = 17;  // a rename across drives
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kDiskFull = 101;  // write error
inline constexpr int kReadFault = 100;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kDeviceWriteFault = 160;
// Not a DOS number: a write to the printer (or its close) was given up
// because the user pressed Esc while the printer took nothing. Callers end
// the printing as if the user had answered N, and report nothing.
inline constexpr int kPrinterStopped = 0x7F00;

[[nodiscard]] int DosError();  // the pending error number; reading clears it
void SetDosError(int code);    // leaves a code pending (for the platform's own modules)

// ---- Attributes and search -----------------------------------------------

inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSysFile = 0x04;
inline constexpr uint8_t kVolumeId = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
inline constexpr uint8_t kAnyFile = 0x3F;

// DOS's search record. Fill is the work area kept between calls.
struct SearchRec {
  uint8_t Fill[21] = {};
  uint8_t Attr = 0;
  uint32_t Time = 0;   // packed date-time
  uint64_t Size = 0;   // bytes (wider than DOS's 32 bits: large host files)
  char Name[13] = {};  // "NAME.EXT", NUL-terminated
};

// Starts a search for a DOS path whose last part may hold wildcards, with an
// attribute mask (kAnyFile, 0x2F without directories, ...). Error 0 with the
// record filled; 18 when nothing matches; 3 when the path is bad; 5 when the
// directory may not be read.
void FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec& rec);
// FindFirst for the search that builds the list the user sees: every name it
// (and its FindNext) hands out keeps the identity of the file found now.
// Other searches keep a name's identity as it was (see ListedId).
void FindFirstListing(std::string_view pattern, uint8_t attrMask, SearchRec& rec);
// The next match of the same search: error 0, or 18 at the end.
void FindNext(SearchRec& rec);
// Releases a search abandoned before its end (harmless after the end).
void FindClose(SearchRec& rec);

// Attribute byte of a file or directory; error 2 or 3 when there is none.
uint8_t GetFileAttr(std::string_view path);

// Device and inode of a directory (links followed), for a tree walk that
// must never enter a directory already on its own path: true, or false with
// error 2 or 3 pending.
bool DirIdentity(std::string_view path, uint64_t& dev, uint64_t& ino);
// True when the path names a symbolic link on the host (error 0), false
// otherwise (error 2 or 3 when there is nothing by that name).
bool IsLink(std::string_view path);

// True when the 8.3 DOS name matches the DOS wildcard pattern.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ---- Helper threads --------------------------------------------------------

// Directory searches, large directory reads and tree walks share a few
// helper threads, started when first wanted. No helper thread may run while
// a child process is started: StopWorkers waits for their work in hand and
// joins them all (the next search or walk starts them again). Exec and the
// printer command call it themselves; whatever else starts a child calls it
// first. The program's own thread only.
void StopWorkers();

// ---- Tree walks ----------------------------------------------------------

// A whole tree walk (the /V check) below the DOS directory dosDir (ending
// in "\"), directory by directory: a
// directory's matching entries ("." and ".." of subdirectories included) are
// stat'ed and handed to accept before its subdirectories are entered, in the
// host's order; never through a symbolic link, never into a directory
// already on its own path, never into one whose DOS path would pass
// MaxPath characters (such a directory counts as holding a match, so that
// nothing is dropped unseen), and not at all when Descend is false.
struct TreeWalk {
  std::vector<std::string> Patterns;
  // Runs on helper threads, several at once: gets Attr, Time and Size (Name
  // is left empty) and must only read shared state.
  bool (*Accept)(const SearchRec&) = nullptr;
  bool (*Due)() = nullptr;                     // true when a progress line is wanted now
  void (*Show)(const std::string&) = nullptr;  // shows the DOS path of the directory entered
                                               // (both on the caller's thread only)
  std::size_t MaxPath = 255;
  bool Descend = true;
};
// True as soon as Accept does. Error 3 when dosDir itself cannot be read.
// Directories that are only walked get no DOS names unless a pattern needs
// them; the names they get later are the same either way.
bool ScanWalkTree(std::string_view dosDir, const TreeWalk& walk);

struct File;

// ---- Identity: the file the user saw ---------------------------------------

// Every entry a directory search hands out stands for one host file: the
// device, inode and exact modification time its stat gave then (links
// followed, as listed; a broken link by the link itself), and whether the
// name was a link. The platform keeps them in the name table's entries (13
// bytes of each: the inode's low half, the time in nanoseconds, a byte
// numbering the device and the inode's high half among the few a run
// meets, and a bit for the link; an identity that does not fit is kept
// aside), set each time the search that builds the list (FindFirstListing)
// hands the name out, by any other search only for a name that has none
// yet, when a file the program wrote is closed, and carried over by a
// rename. The *Listed calls below act on a DOS file name only while it still
// names that same file, checked on the open directory right before acting
// (fstatat, then unlinkat / renameat2 / a check of the opened descriptor);
// otherwise they change nothing and leave error 2: the file the user saw is
// no longer there. A directory stays the same while its device and inode do
// (its time moves with its contents).
struct FileId {
  uint64_t Ino = 0;
  int64_t Sec = 0;         // modification time: seconds
  uint32_t Nsec : 31 = 0;  // and nanoseconds
  // The name was a symbolic link, the rest its target's: a link put in
  // place of a listed file, or the file in place of a listed link, is
  // another entry even where the target is the same file.
  uint32_t Link : 1 = 0;
  uint32_t Dev = 0;  // device number; Dev and Ino both 0: not known
  bool Known() const { return Ino != 0 || Dev != 0; }
  bool operator==(const FileId&) const = default;
};
// The identity kept for a DOS file name: true (error 0), or false with error
// 2 when no search has handed that name out (3 for a bad directory part).
bool ListedId(std::string_view path, FileId& id);
// True (error 0) when the DOS name names the file `id` stands for now; false
// with error 2 when it names another file or nothing.
bool IsSameFile(std::string_view path, const FileId& id);
// Erase, of the listed file only (as Erase: 5 for a read-only file or a
// directory, a link removed and never its target).
void EraseListed(File& f);
// EraseListed of the file `name` (a DOS file name) in the DOS directory dir
// (ending in "\"), for erasing many files of one directory: consecutive
// calls for the same directory share one resolution of it and one open
// descriptor, on which each file is checked and unlinked. EndErasing lets
// go of them; the program's own thread only.
void EraseListedIn(std::string_view dir, std::string_view name);
// One file of a batch for EraseListedIn: its DOS file name, and the DOS
// error number it was left with (0: erased).
struct EraseItem {
  std::string_view Name;
  int Error = 0;
};
// EraseListedIn of every item's file in one call: the files are shared out
// among the calling thread and a few helper threads, each of which checks a
// file on the open directory and unlinks it right after, as one erase does;
// where a stat is slow (network storage), helpers check the next few files
// ahead while the calling thread unlinks each checked file in order.
// `tried` (when given) is called on the calling thread for each item in
// order, once its file has been acted on and its error is in the item (the
// name table already following), while the files after it go on. DosError is
// left 0, or the directory's error (also in every item) when it does not
// resolve.
void EraseListedIn(std::string_view dir, std::span<EraseItem> items,
                   const std::function<void(std::size_t)>& tried = nullptr);
void EndErasing();
// A read-only Reset of the listed file only (the identity is checked on the
// opened descriptor): error 2 when the name now names another file.
void ResetListed(File& f, uint32_t recSize);
// The same for an identity taken earlier with ListedId (a later read of the
// directory's list moves the kept identity along).
void ResetAsListed(File& f, uint32_t recSize, const FileId& id);
// The same, but the file may have been written since it was listed: only
// its device, inode and whether it is a link must match (the viewer, which
// shows a file that grows or is printed to).
void ResetSameFile(File& f, uint32_t recSize, const FileId& id);
// A read-only open of a file as the user saw it: a listed one through
// ResetSameFile with its listed identity, any other as ResetRead does.
void ResetAsSeen(File& f, uint32_t recSize);
// Rename, of the listed file only; the identity goes with the new name.
void RenameListed(File& f, std::string_view newName);
// The same, to exactly the host name given, in the file's own directory: no
// case change and no 8.3 form, any length the file system takes; never over
// an existing name, nor to a name another file spells in another case
// (error 5). An empty name, ".", "..", or one holding "/"
// or NUL is refused with error 3 and nothing changes. The name table learns
// the new name at once: f.Name becomes the file's DOS path under the 8.3
// name the table gives it.
void RenameListedToHost(File& f, std::string_view hostName);
// The longest host name, in bytes, that the file system of DOS directory
// dosDir ("D:\SUB\" or "D:\SUB") takes for an entry; 0 when that cannot be
// told (the directory does not resolve). Leaves error 0.
std::size_t HostNameMax(std::string_view dosDir);
// Instead of an erase: moves the listed file to the freedesktop.org trash
// (the home trash for a file on its file system, else the trash at the top
// of the file's own), with the same checks and refusals as EraseListed.
// When no trash can take it the file stays where it is, never erased, and
// the error is left (5 when there is no usable trash, or the move's error).
void TrashListed(File& f);

// ---- Dates ---------------------------------------------------------------

struct DateTime {
  int Year = 1980, Month = 1, Day = 1, Hour = 0, Min = 0, Sec = 0;
};
DateTime UnpackTime(uint32_t packed);
uint32_t PackTime(const DateTime& dt);
void GetDate(int& year, int& month, int& day, int& dayOfWeek);

// ---- Drives and paths ----------------------------------------------------

// Full path of a DOS path: upper case, drive, colon, path from the root.
// "." and "" are the current directory. Error 15 for an unknown drive; a
// result longer than 255 characters is refused with error 3 and "", and so
// is a relative path when the working directory has no DOS form.
std::string FExpand(std::string_view path);
// Splits a path into directory (with final "\"), name and extension (with ".").
void FSplit(std::string_view path, std::string& dir, std::string& name, std::string& ext);
// Current directory of a drive (0 = current, 1 = A): "C:\DIR"; error 15 for
// an unknown drive, "" with error 3 when the working directory has no DOS form.
std::string GetDir(int drive);
void ChDir(std::string_view path);  // also selects its drive; error 3 if absent
int64_t DiskFree(int drive);        // bytes free; -1 for a bad drive (0 = current, 1 = A)
// Bytes free on the file system that holds the directory of the DOS file
// name `name` (a drive here may span several); -1 when it does not resolve.
int64_t DiskFreeFor(std::string_view name);
// The host path of the working directory, for messages: what getcwd gives,
// else what /proc/self/cwd names ("... (deleted)"), else $PWD.
std::string HostWorkingDir();
// The DOS form of an absolute host path typed where a DOS path is expected
// ("/var/log" -> "C:\VAR\LOG"): when the path names an existing host file
// or directory, its DOS path (the drive whose root holds it, then each
// part's DOS name); when only its directory part does (and that part is
// more than "/"), the directory's DOS path, "\" and the last part as given
// ("/var/log/*.LOG" -> "C:\VAR\LOG\*.LOG"). "" otherwise, or when a part
// has no DOS name.
std::string DosFormOfHostPath(std::string_view hostPath);
// Host path of a DOS path through the name tables; "" with an error pending
// when it does not resolve (for the few places that must speak to the host).
std::string HostPath(std::string_view dosPath);

// ---- Host names of listed entries ------------------------------------------

// The host names behind one DOS directory's 8.3 names, from its name table,
// for showing and comparing the names the host really has. Made for a
// directory once (resolving it), then each lookup is one probe of the
// table; the table is never read for it. Use it while nothing re-reads the
// directory (a page drawn, a sort).
class HostNames {
 public:
  explicit HostNames(std::string_view dosDir);  // "D:\SUB\" or "D:\SUB"
  // The host name of the DOS file name ("SITE-B~1.GZ"); "" when the table
  // does not know it (".", "..", a name never listed).
  std::string_view Of(std::string_view dosName) const;

 private:
  const void* table_ = nullptr;
};

// ---- Environment, command line, end --------------------------------------

std::string GetEnv(std::string_view name);  // empty if absent
void SetCommandLine(int argc, char** argv);
int ParamCount();
std::string ParamStr(int i);  // 0 is the program's name
// Functions run by Halt (and by a fatal signal) before the process ends, in
// reverse order of registration: the screen gives the terminal back here.
void AddExitHook(void (*hook)());
// True while the hooks run for a signal that ends the program, not for Halt.
bool EndingBySignal();
[[noreturn]] void Halt(int code);

// ---- Child programs --------------------------------------------------------

// The command interpreter: COMSPEC; on this platform SHELL, then /bin/sh,
// when it is unset or empty.
std::string CommandInterpreter();
// Runs a program (a path, or a name looked up on PATH) with these arguments
// and waits for its end, as DOS function 4B00h does. The child gets the
// standard handles, the current directory, default signal handling and the
// environment with AGELIST_LEVEL one above the program's own. Error 0 when
// it ran (how it ended is not looked at), 2 when there is no such program,
// 5 when it may not be run, 8 when no process can be made.
void Exec(std::string_view program, const std::vector<std::string>& args);
// Ctrl-Break and Ctrl-C ignored (on) or as before (off): SIGINT and SIGQUIT,
// while a child runs.
void IgnoreBreak(bool on);
// Bytes of memory the system has for a child program now (0 when unknown).
uint64_t SystemMemAvail();

// Writes the host path of a DOS directory to the file named by
// AGELIST_CD_FILE (plain bytes, nothing else): a regular file (or none yet,
// or a link) is replaced atomically, a FIFO or a character device is written
// in place, anything else is refused. "" when written or when unset, else
// the one-line message for standard error.
[[nodiscard]] std::string WriteCdFile(std::string_view dosDir);

// ---- Files -----------------------------------------------------------------

inline constexpr uint8_t kModeRead = 0;
inline constexpr uint8_t kModeReadWrite = 2;
inline constexpr uint8_t kModeShared = 0x42;
extern uint8_t FileMode;         // open mode for Reset: kModeRead, kModeReadWrite or kModeShared
void SetFileMode(uint8_t mode);  // FileMode := mode, for the opens that follow

// A record file (or the printer device "PRN", "Prn", "prn", "LPT1").
struct File {
  int Handle = -1;       // host descriptor, -1 when closed
  uint32_t RecSize = 1;  // record size in bytes
  bool IsPrinter = false;
  bool IsTemp = false;  // made by RewriteTemp: gone once closed
  char Name[256] = {};  // DOS name as assigned
};

void Assign(File& f, std::string_view name);
void Rewrite(File& f, uint32_t recSize);  // create or truncate, open read/write
void Reset(File& f, uint32_t recSize);    // open an existing file in FileMode
// Opens an existing file for reading only, whatever FileMode says: the front
// door for callers that only read (a read-only file opens too).
void ResetRead(File& f, uint32_t recSize);
// Rewrite for a copy of the open or assigned file src: when dst's DOS name is
// new in its directory, the host file takes src's host name (or, when that
// host name is taken there, the DOS name's own spelling).
void RewriteCopy(File& dst, const File& src, uint32_t recSize);
void BlockRead(File& f, void* buf, uint32_t count, uint32_t& done);  // records
void BlockWrite(File& f, const void* buf, uint32_t count, uint32_t& done);
void Seek(File& f, uint64_t record);
uint64_t FilePos(File& f);   // records
uint64_t FileSize(File& f);  // records
void Close(File& f);
void Erase(File& f);  // refuses a read-only file (5); a link is removed, never its target
void Rename(File& f, std::string_view newName);  // never replaces an existing file (5)
uint32_t GetFTime(File& f);                      // packed date-time of an open file
void SetFTime(File& f, uint32_t packed);         // survives the close
// Gives dst the exact host modification time of src (both open).
void CopyFTime(File& src, File& dst);

// What DOS's device information (IOCTL 4400h) tells of an open file: true
// when it is the console, the terminal the program runs in (its controlling
// terminal, or the terminal on standard input or output).
bool IsConsole(const File& f);
// True when two open files are one file (the same device and inode).
bool SameFile(const File& a, const File& b);
// The identity of an open file now (device, inode, exact modification
// time) and its size in bytes: false when it cannot be read.
bool OpenFileId(const File& f, FileId& id, uint64_t& bytes);
// The first stretch of data at or after byte `from` of an open file, as
// [start, end): the bytes before start (down to from) are a hole, which
// reads as zeros. At or past the last data start = end = the file size; a
// file system that keeps no holes gives [from, size). Moves the file
// position: seek before the next read.
void DataExtent(File& f, uint64_t from, uint64_t& start, uint64_t& end);

// A pass over the bytes [from, to) of an open file, read by up to `threads`
// threads at once: the program's own, reading into `buffer`, and helpers
// reading into buffers of their own. Piece k is [from + k * size,
// from + (k + 1) * size) cut at `to`; it is read with the `after` bytes that
// follow it (the caller knows the file has them; every buffer holds size +
// after bytes) and handed to scan(k, bytes, count), count being the piece's
// own bytes, on the thread that read it. scan runs on helper threads and
// must not throw: it may write only what belongs to piece k, and all it
// wrote is the caller's once the call returns. False when a read fails or
// comes up short (the file was cut meanwhile): some pieces were then never
// scanned, no DOS error is set, and the caller reads the file its usual
// way. The file position is not moved.
bool ReadPieces(File& f, uint64_t from, uint64_t to, uint32_t size, uint32_t after, uint8_t* buffer,
                int threads, const std::function<void(uint64_t, const uint8_t*, uint32_t)>& scan);

// A copy of the open file src into DOS directory dstDir, under src's own
// host name: the destination's DOS names are never looked at, so only a
// file of exactly that host name is ever replaced. It is written to a
// temporary file in that directory (created exclusively, never through a
// link, with the attributes of a new file), which takes the name only at
// CommitCopy; until then the old file of that name is untouched, and the
// temporary never outlives the program. Error 5 when that name is a
// directory, a special file, a read-only file or src itself (a hard link of
// it), 3 when dstDir does not resolve, or the create's own error. *size,
// when asked, gets src's size as the copy begins.
void CreateCopy(File& tmp, std::string_view dstDir, const File& src, uint64_t* size = nullptr);
// Moves up to count bytes from src's position to dst's (the kernel copies
// where it can, through buf otherwise; a hole in src is skipped, not
// written). done is the bytes moved: 0 at src's end. A read error leaves
// 100 (or the host's error) pending, a write error 101 and its kin; at the
// end, a copy of CreateCopy's whose source has changed size or time since
// the copy began leaves 100 pending too. CopyFTime gives such a copy the
// time its source had as the copy began (the one that end found unchanged).
void BlockCopy(File& src, File& dst, void* buf, uint32_t count, uint64_t& done);
// Closes the copy and gives it its name, replacing the old file of that
// name (a link there is replaced itself, never its target). On any error the
// temporary is removed and the old file stays.
void CommitCopy(File& tmp);
// Closes and removes a copy that is not to take its name.
void DiscardCopy(File& tmp);
// Ends a run of copies: the destination directory CreateCopy keeps open for
// the copies into it is closed (the next copy opens its own again).
void EndCopying();

// ---- The program's own temporary files -------------------------------------

// Creates a work file for the program's own use, in the directory of f's
// DOS name, for reading and writing: an unnamed file where the file system
// has them (nothing can collide with it, nothing is left behind), otherwise
// the name itself, created exclusively, never through a link, and registered
// for removal. Error 5 when the name is taken (by a file or a link: nothing
// is opened or changed), else the create error. Close removes it.
void RewriteTemp(File& f, uint32_t recSize);
// Registers the host file of open file f for removal on every way out (Halt
// and every signal that ends the process), while its name still names that
// file; false when the table (8 files) is full. UnregisterTemp takes it off
// again (Close does too for RewriteTemp's files). Both are async-signal-safe:
// a fixed table, no allocation, no lock.
bool RegisterTemp(const File& f);
void UnregisterTemp(const File& f);
// The named form, for a file that must be seen under its name while it
// exists (the swap file): the name itself, created exclusively (error 5 when
// anything has it), never through a link, readable and writable by the user
// alone, not inherited by a child program, entered in its directory's table
// and registered for removal. Close removes it - only while its name still
// names the file made.
void RewriteNamedTemp(File& f, uint32_t recSize);
// Where a temporary file that must have a name goes when the current
// directory cannot take it: the DOS forms of $XDG_RUNTIME_DIR, $TMPDIR and
// /tmp, in that order, each an existing directory given as an absolute
// path, each once.
std::vector<std::string> SpareTempDirs();

// A text file, or the printer device.
struct TextFile {
  File F;
  char Buf[1024] = {};  // read-ahead for ReadLn
  uint32_t BufPos = 0, BufEnd = 0;
};
void AssignText(TextFile& t, std::string_view name);
void RewriteText(TextFile& t);  // for writing (the printer appends, or pipes)
void ResetText(TextFile& t);    // for reading
void WriteText(TextFile& t, std::string_view text);
void WriteLn(TextFile& t, std::string_view text);  // text then CR LF
std::string ReadLn(TextFile& t);                   // one line without its end
bool Eof(TextFile& t);
void CloseText(TextFile& t);

// ---- Memory ----------------------------------------------------------------

// The arena: one reservation of AGELIST_MEMORY bytes (default 256 MiB).
// Every block is 64-byte aligned. A request larger than MaxAvail() yields
// nullptr and changes nothing.
void InitMemory();
[[nodiscard]] void* GetMem(std::size_t size);
void FreeMem(void* p, std::size_t size);
std::size_t MaxAvail();  // the largest free block
std::size_t MemAvail();  // all free bytes
// The arena's used part: its start and the bytes up to the end of the
// highest block ever handed out and not given back, for writing the image
// out and reading it back in place (the bookkeeping lives elsewhere).
void ArenaUsed(char*& base, std::size_t& bytes);
// Gives the used part's pages back to the system; they read as zeros until
// the image is read back. The blocks stay allocated.
void ArenaDiscard();

}  // namespace dos
