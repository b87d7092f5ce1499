// The DOS side's helper threads: one small pool shared by the directory
// searches (stat'ing the coming entries ahead), the reading ahead of a large
// directory and the tree walk's crew. A task goes to a thread that is free
// now or to none: every user can do the work on its own thread as well, so a
// task never waits for a task still queued and the pool cannot deadlock.
// Threads start when first wanted and stay until StopWorkers, which waits for
// the running tasks and joins every thread; the next task starts them again.
//
// Rules: only the program's own thread hands out tasks that must finish
// before it goes on, and it alone calls StopWorkers; no helper thread runs
// while a child process is started (dos::StopWorkers comes first); a task
// keeps to its own state and what its owner shares with it under a lock.
#pragma once

#include <functional>

namespace pool {

// Runs task on a free helper thread, starting one while fewer than `limit`
// exist: true once the task is in a thread's hands; false (nothing run)
// when every thread is busy, a thread cannot be started or the pool is
// stopping.
bool TryRun(std::function<void()> task, unsigned limit);
inline bool TryRun(std::function<void()> task);
// Threads the pool starts at most for work that keeps the processors busy.
unsigned Limit();
// Threads it starts at most for work that mostly waits for the file system
// (stat'ing on a file system where each call is a round trip).
constexpr unsigned kWaitingLimit = 64;
// True while StopWorkers waits: a task that loops over work it may leave to
// its owner ends at its next step.
bool Stopping();

inline bool TryRun(std::function<void()> task) {
  return TryRun(std::move(task), Limit());
}

}  // namespace pool
