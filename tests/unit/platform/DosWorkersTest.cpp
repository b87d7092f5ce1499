// The helper thread pool: busy threads refuse more work, stopping waits for
// the work in hand, searches go on after a stop, and a child process starts
// with no helper thread beside the program's own.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DosFixture.hpp"
#include "Workers.hpp"

namespace {

int Threads() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = readdir(d)) {
    n += e->d_name[0] != '.' ? 1 : 0;
  }
  closedir(d);
  return n;
}

TEST(Workers, BusyPoolRefusesAndStopWaitsForTheWorkInHand) {
  dos::StopWorkers();
  const int base = Threads();
  std::mutex lock;
  std::condition_variable wake;
  bool release = false;
  unsigned started = 0;
  std::atomic<unsigned> finished{0};
  auto task = [&] {
    std::unique_lock<std::mutex> g(lock);
    ++started;
    wake.notify_all();
    wake.wait(g, [&] { return release; });
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++finished;
  };
  for (unsigned i = 0; i < pool::Limit(); ++i) {
    ASSERT_TRUE(pool::TryRun(task)) << i;
  }
  {
    std::unique_lock<std::mutex> g(lock);
    wake.wait(g, [&] { return started == pool::Limit(); });
  }
  EXPECT_FALSE(pool::TryRun([] {}));  // every thread is busy
  EXPECT_EQ(Threads(), base + static_cast<int>(pool::Limit()));
  {
    std::lock_guard<std::mutex> g(lock);
    release = true;
  }
  wake.notify_all();
  dos::StopWorkers();
  EXPECT_EQ(finished.load(), pool::Limit());
  EXPECT_EQ(Threads(), base);
  EXPECT_FALSE(pool::Stopping());
  std::atomic<bool> ran{false};  // the pool starts again when next wanted
  ASSERT_TRUE(pool::TryRun([&] { ran = true; }));
  dos::StopWorkers();
  EXPECT_TRUE(ran.load());
}

TEST(Workers, SearchGoesOnAfterAStop) {
  DosFixture fx;
  for (int i = 0; i < 6000; ++i) {
    fx.File("big/f" + std::to_string(i) + ".dat");
  }
  const std::vector<std::string> all = DosFixture::List("D:\\BIG\\*.*", 0x2F);
  ASSERT_EQ(all.size(), 6000u);
  std::vector<std::string> got;
  dos::SearchRec rec;
  dos::FindFirst("D:\\BIG\\*.*", 0x2F, rec);
  for (int i = 0; dos::DosError() == 0; ++i) {
    got.push_back(rec.Name);
    if (i == 10) {
      dos::StopWorkers();  // helpers may be stat'ing the chunks ahead
    }
    dos::FindNext(rec);
  }
  EXPECT_EQ(got, all);
}

TEST(Workers, PrinterCommandStartsWithNoHelperThread) {
  DosFixture fx;
  dos::StopWorkers();
  const int base = Threads();
  for (int i = 0; i < 6000; ++i) {
    fx.File("big/f" + std::to_string(i) + ".dat");
  }
  dos::SearchRec rec;
  dos::FindFirst("D:\\BIG\\*.*", 0x2F, rec);  // left open, its helpers started
  ASSERT_EQ(dos::DosError(), 0);
  ASSERT_GT(Threads(), base);
  const std::string out = fx.Host("threads.txt");
  setenv("AGELIST_PRINTER",
         ("|ls /proc/$PPID/task | wc -l > '" + out + "'; cat >/dev/null").c_str(), 1);
  dos::TextFile t;
  dos::AssignText(t, "PRN");
  dos::RewriteText(t);
  ASSERT_EQ(dos::DosError(), 0);
  dos::WriteLn(t, "x");
  dos::CloseText(t);
  EXPECT_EQ(dos::DosError(), 0);
  unsetenv("AGELIST_PRINTER");
  EXPECT_EQ(std::stoi(fx.Read("threads.txt")), base);
  int n = 1;
  while (dos::FindNext(rec), dos::DosError() == 0) {
    ++n;
  }
  EXPECT_EQ(n, 6000);
}

}  // namespace
