// The helper thread pool (see Workers.hpp) and dos::StopWorkers.
#include "Workers.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Dos.hpp"

namespace pool {
namespace {

struct Pool {
  std::mutex Lock;  // guards everything below
  std::condition_variable Wake;
  std::deque<std::function<void()>> Tasks;  // handed over, not yet taken
  std::vector<std::thread> Threads;
  unsigned Free = 0;  // threads waiting for a task
  std::atomic<bool> Stop{false};
};

Pool& ThePool() {
  static auto* p = new Pool();  // never destroyed: idle threads may wait in it at exit
  return *p;
}

void Loop(Pool& p) {
  std::unique_lock<std::mutex> g(p.Lock);
  for (;;) {
    ++p.Free;
    p.Wake.wait(g, [&] { return !p.Tasks.empty() || p.Stop.load(); });
    --p.Free;
    if (p.Tasks.empty()) {
      return;  // stopping, and every task handed over has been taken
    }
    std::function<void()> task = std::move(p.Tasks.front());
    p.Tasks.pop_front();
    g.unlock();
    task();
    task = nullptr;  // whatever it holds goes before the thread waits again
    g.lock();
  }
}

}  // namespace

unsigned Limit() {
  static const unsigned limit = std::clamp(std::thread::hardware_concurrency(), 3u, 7u) - 1;
  return limit;
}

bool Stopping() {
  return ThePool().Stop.load(std::memory_order_relaxed);
}

bool TryRun(std::function<void()> task, unsigned limit) {
  Pool& p = ThePool();
  std::lock_guard<std::mutex> g(p.Lock);
  if (p.Stop.load()) {
    return false;
  }
  if (p.Tasks.size() < p.Free) {
    p.Tasks.push_back(std::move(task));
    p.Wake.notify_one();
    return true;
  }
  if (p.Threads.size() >= limit) {
    return false;
  }
  try {
    p.Threads.emplace_back(Loop, std::ref(p));
  } catch (const std::system_error&) {
    return false;  // out of threads: the owner does the work itself
  }
  p.Tasks.push_back(std::move(task));
  return true;
}

}  // namespace pool

namespace dos {

void StopWorkers() {
  pool::Pool& p = pool::ThePool();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(p.Lock);
    p.Stop.store(true);
    threads.swap(p.Threads);
  }
  p.Wake.notify_all();
  for (std::thread& t : threads) {
    t.join();
  }
  std::lock_guard<std::mutex> g(p.Lock);
  p.Stop.store(false);
}

}  // namespace dos
