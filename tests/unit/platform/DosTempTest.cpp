// The program's own work files: never opened over what already holds the
// name (a file, a link to one, a dangling link), gone once closed, and
// removed on the ways out a process can take (Halt, an ending signal) while
// the name is still theirs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "DosHost.hpp"
#include "platform/Dos.hpp"
#include "unit/platform/DosFixture.hpp"

namespace {

std::set<std::string> HostNames(const DosFixture& fx) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(fx.Root)) {
    out.insert(e.path().filename().string());
  }
  return out;
}

struct AllowUnnamed {
  explicit AllowUnnamed(bool on) { dos::host::AllowUnnamedFiles(on); }
  ~AllowUnnamed() { dos::host::AllowUnnamedFiles(true); }
};

TEST(DosTemp, AWorkFileNeverOpensWhatHoldsItsName) {
  struct Case {
    const char* What;
    void (*Setup)(const DosFixture&);
  };
  const Case kCases[] = {
      {"free name", [](const DosFixture&) {}},
      {"a user's file", [](const DosFixture& fx) { fx.File("sowrk.$$$", "mine"); }},
      {"a link to a user's file",
       [](const DosFixture& fx) { symlink("victim.txt", fx.Host("sowrk.$$$").c_str()); }},
      {"a dangling link",
       [](const DosFixture& fx) { symlink("made.txt", fx.Host("sowrk.$$$").c_str()); }},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.What) + (unnamed ? ", unnamed" : ", named"));
      AllowUnnamed allow(unnamed);
      DosFixture fx;
      fx.File("victim.txt", "victim");
      c.Setup(fx);
      (void)DosFixture::List("D:\\*.*");
      const std::set<std::string> before = HostNames(fx);
      const bool taken = before.count("sowrk.$$$") != 0;
      dos::File f;
      dos::Assign(f, "D:\\SOWRK.$$$");
      dos::RewriteTemp(f, 1);
      const int error = dos::DosError();
      // Unnamed, nothing can collide; named, a taken name is refused.
      EXPECT_EQ(error, !unnamed && taken ? dos::kAccessDenied : 0);
      if (error == 0) {
        uint32_t done = 0;
        dos::BlockWrite(f, "records", 7, done);
        EXPECT_EQ(done, 7u);
        EXPECT_EQ(HostNames(fx).count("sowrk.$$$") != 0, taken || !unnamed);
        dos::Close(f);
      }
      EXPECT_EQ(fx.Read("victim.txt"), "victim");
      EXPECT_FALSE(fx.Exists("made.txt"));
      EXPECT_EQ(HostNames(fx), before) << "nothing added, nothing removed";
      if (std::string(c.What) == "a user's file") {
        EXPECT_EQ(fx.Read("sowrk.$$$"), "mine");
      }
    }
  }
}

// Runs body in a child process; returns its wait status.
int InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(DosTemp, NamedWorkFilesAreRemovedOnEveryWayOutWhileTheNameIsTheirs) {
  struct Case {
    const char* What;
    int Signal;       // 0: Halt
    bool Replaced;    // the user put a file of their own under the name meanwhile
    bool Registered;  // a file the caller registered, not one RewriteTemp made
  };
  const Case kCases[] = {
      {"SIGTERM", SIGTERM, false, false},
      {"SIGINT", SIGINT, false, false},
      {"SIGUSR1", SIGUSR1, false, false},
      {"SIGALRM", SIGALRM, false, false},
      {"Halt", 0, false, false},
      {"registered, SIGHUP", SIGHUP, false, true},
      {"replaced, SIGTERM", SIGTERM, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    DosFixture fx;
    (void)DosFixture::List("D:\\*.*");
    const DosFixture* shared = &fx;
    const int status = InChild([&] {
      dos::SetCommandLine(0, nullptr);
      dos::host::AllowUnnamedFiles(false);
      dos::File f;
      dos::Assign(f, "D:\\SOWRK.$$$");
      if (c.Registered) {
        dos::Rewrite(f, 1);
        if (!dos::RegisterTemp(f)) {
          _exit(3);
        }
      } else {
        dos::RewriteTemp(f, 1);
      }
      if (dos::DosError() != 0) {
        _exit(2);
      }
      if (c.Replaced) {
        unlink(shared->Host("sowrk.$$$").c_str());
        shared->File("sowrk.$$$", "mine");
      }
      if (c.Signal == 0) {
        dos::Halt(0);
      }
      raise(c.Signal);
      _exit(4);
    });
    if (c.Signal == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << status;
    }
    EXPECT_EQ(fx.Exists("sowrk.$$$"), c.Replaced);
    if (c.Replaced) {
      EXPECT_EQ(fx.Read("sowrk.$$$"), "mine");
    }
  }
}

}  // namespace
