// Linked into every unit-test program: the ending signals the tests raise
// start at their default action, whatever the shell that started the tests
// ignored (nohup ignores SIGHUP, a non-interactive shell's background job
// SIGINT and SIGQUIT). The program keeps a signal its starter ignored, so
// an inherited SIG_IGN would otherwise keep its exit hooks from ever
// running in the tests that send one.
#include <signal.h>

#include <initializer_list>

namespace {

const bool kSignalsAtDefault = [] {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM}) {
    signal(sig, SIG_DFL);
  }
  return true;
}();

}  // namespace
