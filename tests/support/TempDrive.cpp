/*
 * Builds and removes a throwaway directory tree that tests reach as a DOS drive. The constructor
 * records the current directory and AGELIST_DRIVES before it changes either, and the destructor
 * puts both back before it deletes the tree. The members that create files make the missing
 * parents first and set the time last, because filling a file changes its modification time. Most
 * failures while filling the tree are ignored, so a test sees them only through its own checks.
 */
#include "support/TempDrive.hpp"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/Dos.hpp"

namespace support {
namespace {

std::string MakeFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so the template must
  // be a writable string and afterwards holds the real path.
  std::string tmpl = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/agelist-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  return tmpl;
}

// Makes just the parts that end at a slash: "a/b/c.txt" gives "a" and then "a/b". The result of
// mkdir is ignored because a parent often exists already.
void MakeParents(const std::string& root, const std::string& rel) {
  for (size_t pos = rel.find('/'); pos != std::string::npos; pos = rel.find('/', pos + 1)) {
    mkdir((root + "/" + rel.substr(0, pos)).c_str(), 0755);
  }
}

time_t ParseWhen(const std::string& when) {
  // Starting from zero keeps the seconds at 0, as the format does not set them.
  std::tm tm{};
  strptime(when.c_str(), "%Y-%m-%d %H:%M", &tm);
  return timegm(&tm);
}

void SetTime(const std::string& path, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

TempDrive::TempDrive(Enter enter, char letter) : Root(MakeFolder()), letter_(letter) {
  char cwd[4096];
  savedCwd_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  const char* drives = std::getenv("AGELIST_DRIVES");
  // Unset and empty are told apart here, so that the destructor can remove the variable instead of
  // leaving it empty.
  hadDrives_ = drives != nullptr;
  savedDrives_ = hadDrives_ ? drives : "";
  if (letter != 0) {
    setenv("AGELIST_DRIVES", (std::string(1, letter) + "=" + Root).c_str(), 1);
  }
  if (enter == Enter::kYes && chdir(Root.c_str()) != 0) {
    throw std::runtime_error("cannot enter " + Root);
  }
}

TempDrive::~TempDrive() {
  (void)!chdir(savedCwd_.c_str());
  if (hadDrives_) {
    setenv("AGELIST_DRIVES", savedDrives_.c_str(), 1);
  } else {
    unsetenv("AGELIST_DRIVES");
  }
  // Give back what a test took away, then remove the tree, links unfollowed.
  nftw(
      Root.c_str(),
      [](const char* p, const struct stat* sb, int type, struct FTW*) {
        // FTW_DNR is a directory that could not be read. It gets its mode back too, so that the
        // second walk can open and empty it.
        if (type == FTW_D || type == FTW_DNR) {
          chmod(p, 0755);
        } else if (S_ISREG(sb->st_mode)) {
          chmod(p, 0644);
        }
        return 0;
      },
      16, FTW_PHYS);
  // FTW_DEPTH visits the contents before their directory, which remove needs as it deletes only
  // empty directories. The comma expression returns 0, so one failed removal does not stop the
  // walk.
  nftw(
      Root.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return remove(p), 0; }, 16,
      FTW_DEPTH | FTW_PHYS);
}

void TempDrive::File(const std::string& rel, const std::string& content, time_t mtime) const {
  MakeParents(Root, rel);
  const std::string p = Host(rel);
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!write(fd, content.data(), content.size());
    close(fd);
  }
  if (mtime != -1) {
    SetTime(p, mtime);
  }
}

void TempDrive::File(const std::string& rel, unsigned long long size,
                     const std::string& when) const {
  MakeParents(Root, rel);
  const std::string p = Host(rel);
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!ftruncate(fd, static_cast<off_t>(size));
    close(fd);
  }
  SetTime(p, ParseWhen(when));
}

void TempDrive::Dir(const std::string& rel, const std::string& when) const {
  // The added "/x" turns rel itself into a parent: "a/b/x" makes "a" and "a/b", but no "x".
  MakeParents(Root, rel + "/x");
  if (!when.empty()) {
    SetTime(Host(rel), ParseWhen(when));
  }
}

void TempDrive::Link(const std::string& rel, const std::string& target) const {
  MakeParents(Root, rel);
  (void)!symlink(target.c_str(), Host(rel).c_str());
}

void TempDrive::Date(const std::string& rel, const std::string& when) const {
  SetTime(Host(rel), ParseWhen(when));
}

bool TempDrive::Exists(const std::string& rel) const {
  struct stat st;
  return lstat(Host(rel).c_str(), &st) == 0;
}

std::string TempDrive::Read(const std::string& rel) const {
  return ReadFile(Host(rel));
}

std::string ReadFile(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY);
  char buf[4096];
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<size_t>(n));
  }
  if (fd >= 0) {
    close(fd);
  }
  return out;
}

std::vector<std::string> TempDrive::List(const std::string& pattern, uint8_t mask) {
  std::vector<std::string> out;
  dos::SearchRec rec;
  dos::FindFirst(pattern, mask, rec);
  // DosError is read after FindFirst and again after each FindNext, so a search that fails at once
  // gives an empty vector.
  while (dos::DosError() == 0) {
    out.push_back(rec.Name);
    dos::FindNext(rec);
  }
  return out;
}

void StartArena() {
  // The static initializer runs on the first call only; the comma expression gives it a value to
  // store.
  static const bool started = (dos::InitMemory(), true);
  (void)started;
}

}  // namespace support
