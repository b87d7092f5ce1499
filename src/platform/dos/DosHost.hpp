// What the DOS service files share below the platform line: the errno to
// DOS error table, host time to packed time, drive mapping and DOS path
// resolution through the name tables. Nothing above src/platform/ includes
// this header; callers there use Dos.hpp.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/Dos.hpp"

namespace dos::names {
struct Entry;
}  // namespace dos::names

namespace dos::host {

// DOS error number for an errno value; `writing` picks 101 over 100 for I/O.
int ErrnoToDos(int err, bool writing = false);
// Leaves the DOS error for errno pending (and returns it).
int FailErrno(int err, bool writing = false);

// How a directory search and a batch of erases judge the file system's
// speed: 0 by timing stats (the program), 1 always fast, 2 always slow
// (tests of either way of working).
extern int StatSpeed;

// Packed local date-time of a host time, clamped to 1980..2107.
uint32_t PackHostTime(time_t t);
// Host time (seconds since the epoch) of a packed local date-time.
time_t UnpackToHostTime(uint32_t packed);

// Host root of drive letter `drive` ('A'..'Z'); "" when the drive does not exist.
std::string DriveRoot(char drive);

// A DOS path resolved against the host: the host directory holding the last
// part, the last part's DOS name, and its host name ("" when it has none).
struct Resolved {
  int Error = 0;         // 0, or the DOS error (3 for a bad directory part)
  std::string HostDir;   // host path of the containing directory, no final "/"
  std::string DosName;   // last part, upper case ("" for a drive root)
  std::string HostName;  // host name of the last part; "" when absent
  bool IsRoot = false;   // the path is a drive root
};
// Splits a full DOS path (FExpand form) and resolves its directory part.
// The last part is looked up too (re-reading its directory once on a miss).
Resolved Resolve(std::string_view fullDosPath);
// Host path of a full DOS directory path; error 3 when a part is missing.
bool ResolveDir(std::string_view fullDosDir, std::string& hostDir, int& error);

// Host name of DOS name `dosName` in a host directory, re-reading it once on
// a miss; "" when the name is unknown or retired.
std::string LookUp(const std::string& hostDir, const std::string& dosName);

// Attribute byte of a stat result, for an entry named `hostName`.
uint8_t AttrOf(const struct ::stat& st, std::string_view hostName, bool readOnlyFs);

// A DOS wildcard pattern in its 11-character form, prepared once per search.
// A pattern no 8.3 pattern can express (a second dot, a part longer than 8
// or 3, a blank, a byte DOS names never hold: "*.tar.gz") is kept whole
// instead, to be matched against host names.
struct Pattern {
  char Cells[11] = {};
  bool All = false;   // every cell "?": matches any name
  bool Host = false;  // matched against host names, with Glob
  std::string Glob;   // the pattern as given ("*" any run, "?" one character)
};
Pattern PreparePattern(std::string_view pattern);
// The DOS name against a DOS pattern (a host pattern: the name given).
bool MatchPattern(const Pattern& p, std::string_view name);
// An entry with its DOS and host names: the host name for a host pattern.
bool MatchEntry(const Pattern& p, std::string_view dosName, std::string_view hostName);
// A name table's entry likewise; its DOS name is made only when the
// pattern reads it.
bool MatchEntry(const Pattern& p, const names::Entry& e);
// A host name against a host pattern, letters without regard to case.
bool MatchHostGlob(std::string_view glob, std::string_view name);

// ---- Shared by the file services ----
// The last part of a name exactly as the caller spelled it.
std::string_view Spelling(std::string_view name);
// Resolves a DOS file name (never a drive root or a name ending in "\");
// false with the error pending when its directory does not resolve.
// `r.HostName` is "" when the name itself is unknown.
bool ResolveName(std::string_view name, Resolved& r);
// True when DOS shows the file read-only (mode bits and the user's rights).
bool IsReadOnly(const struct ::stat& st);
// The host name a new DOS name r.DosName is created under in r.HostDir: a
// retired DOS name comes back only with its own host name, otherwise the
// program's spelling (lower case when all upper case), or the DOS name itself
// when the table holds that spelling under another DOS name. False (error 3)
// when the name is not a valid 8.3 name, (error 5) when both spellings are held.
bool NewHostName(const Resolved& r, std::string_view spelled, std::string& hostName);
// Enters a file the program made in its directory's table under `dos`.
void Enter(const std::string& hostDir, const std::string& hostName, const std::string& dos);

// ---- Identity (DosIdentity.cpp) ----
// The identity of a stat result; `link` when the name stat'ed is a
// symbolic link (st then its target's, or the link's own when broken).
FileId IdentityOf(const struct ::stat& st, bool link = false);
// True when `now` is the file `listed` stands for, a link where a link was
// listed and no link where none was (a directory: device and inode alone).
bool SameIdentity(const FileId& now, const FileId& listed, bool isDir);
// Stats entry `name` of an open directory the way a listing does: links
// followed, a broken link by the link itself; `link` tells whether the
// entry is a symbolic link. False with errno set when there is nothing by
// that name.
bool StatAsListed(int dirFd, const char* name, struct ::stat& st, bool& link);
// The identity kept for the resolved name: true, or false with error 2
// pending when its name was never handed out by a search.
bool ListedIdOf(const Resolved& r, FileId& id);
// Keeps `id` for host name hostName of hostDir, when its table is loaded.
void KeepId(const std::string& hostDir, std::string_view hostName, const FileId& id);
// Opens a host directory for the *at calls: a descriptor, or -1 with the DOS
// error pending (3 when it is gone).
int OpenDirFd(const std::string& hostDir);
// True when entry `name` of dirFd is still the listed file `want` (error 0);
// false with error 2 (or the error of the stat) pending otherwise.
bool StillListed(int dirFd, const char* name, const FileId& want);

// ---- Erase, rename and trash (DosErase.cpp, DosRename.cpp, DosTrash.cpp) ----
// Resolves the DOS name of an existing file: false with the error pending
// when its directory does not resolve or (2) the name is unknown; with
// `want`, also the identity kept for the name (false, 2, when it was never
// listed).
bool ResolveExisting(std::string_view name, Resolved& r, FileId* want);
// Stats entry r.HostName of dirFd (the entry itself, into st) and judges it
// as the erase does: false with the error pending when it is gone, when with
// `want` another file carries the name now (2), or when it is a directory,
// read-only, or a link to a read-only file (5).
bool CheckRemovable(int dirFd, const Resolved& r, const FileId* want, struct ::stat& st);
// The same judgement of entry `name` of dirFd (in hostDir), returned as the
// DOS error number (0: it may go) with nothing left pending, so that helper
// threads can judge files at once.
int RemovableError(int dirFd, const char* name, const std::string& hostDir, const FileId* want,
                   struct ::stat& st);
// Renames entry `from` of fromDir to `to` of toDir (AT_FDCWD for a path)
// without ever replacing anything: 0 or an errno (EEXIST when `to` is taken).
int MoveNoReplace(int fromDir, const char* from, int toDir, const char* to);

// ---- The program's own files (DosTemp.cpp) ----
// Creates entry `name` of an open directory for reading and writing, only
// when nothing by that name exists and never through a link: a descriptor,
// or -1 with errno set (EEXIST when the name is taken).
int CreateExclusive(int dirFd, const char* name, int mode);
// The start of a Rewrite of one of the program's own files: sets f's record
// size, refuses the printer (5), resolves f's DOS name into r and opens its
// directory: a descriptor, or -1 with the DOS error pending.
int OpenTempDir(File& f, uint32_t recSize, Resolved& r);
// Removes every registered temporary file that is still the file created;
// async-signal-safe, for the ending paths.
void RemoveTempFiles();
// Registers the file open on fd under host path `path` for removal on every
// way out (false when the table is full); ForgetTempFd takes it off again
// (once the file has been renamed into place, say).
bool RegisterTempFd(int fd, const char* path);
void ForgetTempFd(int fd);
// Removes the registered temporary file of a descriptor about to be closed
// and forgets it; false when the descriptor has none.
bool CloseTemp(int fd);
// Lets RewriteTemp use unnamed files (the default) or not, for tests of the
// named form.
void AllowUnnamedFiles(bool allowed);
bool UnnamedFilesAllowed();
// Forgets the copy BlockCopy was moving: the next call starts a new one
// (a new copy may get the same two descriptor numbers).
void ForgetCopyRun();
// Tells the file services that the file open on fd was just seen as `now`:
// a time SetFTime or CopyFTime gave it that `now` still shows needs no
// look at the close (nothing may write to fd in between).
void TimeSeen(int fd, const struct ::stat& now);
// The source of the copy open on tmpFd (CreateCopy) as it was when the copy
// began; false when tmpFd is no copy.
bool CopySource(int tmpFd, struct ::stat& source);

// ---- Shared by the tree walks ----
// A directory open for a walk; closed with the object.
struct OpenDir {
  int Fd = -1;
  int ReadOnlyFs = -1;  // -1 until asked
  OpenDir() = default;
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  ~OpenDir();
};
// Fills rec for entry hostName of d (a broken link as an empty file dated by
// the link), rec.Name from dosName; false when the entry has vanished.
bool Record(OpenDir& d, const char* hostName, std::string_view dosName, SearchRec& rec);
// True when entry `name` of d is a directory and no symbolic link (its
// d_type, or an lstat when the file system gives none).
bool IsRealDir(const OpenDir& d, const char* name, uint8_t type);

// Joins a host directory and a name.
std::string Join(const std::string& dir, std::string_view name);

// True when the last part of a DOS name is the printer device (PRN, LPT1).
bool IsPrinterName(std::string_view name);
// Opens the printer device for writing: a descriptor, or -1 with the DOS
// error pending (152 when no printer is set up or it cannot be started).
int OpenPrinter();
// Closes a printer descriptor; the DOS error (160) when the printer command
// failed, else 0.
int ClosePrinter(int fd);
// Ignores SIGPIPE and SIGXFSZ once, so a printer command that ends early and
// a file written past the file-size limit are write errors.
void IgnoreSigPipe();
// Writes to an open printer descriptor (non-blocking): waits while the
// printer takes nothing, giving up after the printer timeout with 152 (not
// ready) or when Esc is pressed in full screen with kPrinterStopped; the
// bytes written so far in done. 160 for a command that stopped reading.
int WritePrinter(int fd, const char* buf, std::size_t count, std::size_t& done);

// ---- The process at its start (DosProcess.cpp) ----
// A standard handle the program was started without (`2>&-`) is held by
// /dev/null opened the other way round (0 for writing, 1 and 2 for reading),
// so it stays unusable as the user meant while no file the program opens
// later can take its number and receive the text meant for it.
void HoldClosedStandardHandles();

// ---- The program ending by a signal (async-signal-safe, no allocation) ----
// Hangs up the process group of the child program Exec is waiting for, as a
// terminal closing does: SIGHUP to its own group when it made one (a shell
// with job control), else to the program's group when the program leads it
// (it holds only the program and what it started), else to the child alone;
// SIGCONT follows each, and both are sent again every 100 ms for up to a
// second while the child has not ended.
void HangUpChild();
// SIGTERM to the process group of every printer command still running.
void StopPrinterCommands();
// Waits up to 2 seconds for the printer commands signalled to end, then
// sends SIGKILL to the groups of those left.
void KillPrinterCommands();

}  // namespace dos::host
