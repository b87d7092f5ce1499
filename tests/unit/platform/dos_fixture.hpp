// A fresh host directory mapped as drive D: for the DOS service tests.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/Dos.hpp"

class DosFixture {
 public:
  DosFixture() {
    char tmpl[] = "/tmp/agelist-dos-XXXXXX";
    Root = mkdtemp(tmpl);
    setenv("AGELIST_DRIVES", ("D=" + Root).c_str(), 1);
    getcwd(saved_, sizeof saved_);
  }
  ~DosFixture() {
    chdir(saved_);
    chmodAll();
    nftw(Root.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  }
  // Creates a file (and its directories) with content and a modification time.
  void File(const std::string& rel, const std::string& content = "", time_t mtime = -1) const {
    MakeParents(rel);
    std::string p = Root + "/" + rel;
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!write(fd, content.data(), content.size());
      close(fd);
    }
    if (mtime != -1) {
      struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
      utimensat(AT_FDCWD, p.c_str(), ts, 0);
    }
  }
  void Dir(const std::string& rel) const { MakeParents(rel + "/x"); }
  std::string Host(const std::string& rel) const { return Root + "/" + rel; }
  bool Exists(const std::string& rel) const {
    struct stat st;
    return lstat(Host(rel).c_str(), &st) == 0;
  }
  std::string Read(const std::string& rel) const {
    std::string out;
    int fd = open(Host(rel).c_str(), O_RDONLY);
    char buf[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) {
      out.append(buf, static_cast<size_t>(n));
    }
    if (fd >= 0) {
      close(fd);
    }
    return out;
  }
  // DOS names listed by a search, in order.
  static std::vector<std::string> List(const std::string& pattern, uint8_t mask = dos::kAnyFile) {
    std::vector<std::string> out;
    dos::SearchRec rec;
    dos::FindFirst(pattern, mask, rec);
    while (dos::DosError() == 0) {
      out.push_back(rec.Name);
      dos::FindNext(rec);
    }
    return out;
  }

  std::string Root;

 private:
  void MakeParents(const std::string& rel) const {
    for (size_t pos = rel.find('/'); pos != std::string::npos; pos = rel.find('/', pos + 1)) {
      mkdir((Root + "/" + rel.substr(0, pos)).c_str(), 0755);
    }
  }
  void chmodAll() const {
    nftw(
        Root.c_str(),
        [](const char* p, const struct stat* sb, int type, struct FTW*) {
          if (type == FTW_D || type == FTW_DNR) {
            chmod(p, 0755);
          } else if (S_ISREG(sb->st_mode)) {
            chmod(p, 0644);
          }
          return 0;
        },
        16, FTW_PHYS);
  }
  static int Remove(const char* p, const struct stat*, int, struct FTW*) {
    remove(p);
    return 0;
  }
  char saved_[4096] = {};
};
