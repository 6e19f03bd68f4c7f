// The worker pool's turns between keys: the order jobs start in, the most workers one key holds
// while another waits, a key alone on every worker, and the one limit of all the queues. Each job
// notes its start and then waits until the test lets it end, so every step is decided by the test.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "http/worker_pool.hpp"

namespace kb::http {
namespace {

// The jobs of a test: each notes its name when it starts and ends when the test releases it.
class Jobs {
 public:
  WorkerPool::Job Make(std::string name) {
    auto job = std::make_shared<Job>(Job{this, std::move(name)});
    return {[](void* owner) {
              auto* j = static_cast<Job*>(owner);
              j->jobs->Run(j->name);
            },
            std::move(job)};
  }

  // Until n jobs have started; gives the names in the order they started.
  std::vector<std::string> WaitStarted(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_.size() >= n; });
    return started_;
  }
  // Until n jobs have ended.
  void WaitEnded(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ >= n; });
  }
  void Release(const std::string& name) {
    std::lock_guard lock(mutex_);
    released_.insert(name);
    changed_.notify_all();
  }
  // Every job, those to come included, ends as soon as it starts.
  void ReleaseAll() {
    std::lock_guard lock(mutex_);
    all_released_ = true;
    changed_.notify_all();
  }

 private:
  struct Job {
    Jobs* jobs;
    std::string name;
  };
  void Run(const std::string& name) {
    std::unique_lock lock(mutex_);
    started_.push_back(name);
    changed_.notify_all();
    changed_.wait(lock, [&] { return all_released_ || released_.count(name) > 0; });
    ++ended_;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::set<std::string> released_;
  bool all_released_ = false;
  std::size_t ended_ = 0;
};

// A pool with its jobs; at the end every job is released before the pool waits for its threads.
struct PoolWithJobs {
  PoolWithJobs(int threads, std::size_t queue_limit, int key_cap, int key_limit = 0) {
    pool.emplace("kb-test", threads, queue_limit, key_cap, key_limit);
  }
  ~PoolWithJobs() {
    jobs.ReleaseAll();
    pool.reset();
  }
  void Submit(WorkerPool::Key key, const std::string& name) { ASSERT_TRUE(pool->TrySubmit(key, jobs.Make(name))) << name; }

  Jobs jobs;
  std::optional<WorkerPool> pool;
};

constexpr WorkerPool::Key kA = 1, kB = 2, kC = 3, kHolder = 99;

TEST(WorkerPool, KeysTakeTurnsOneJobEach) {
  PoolWithJobs p(1, 16, 1);
  p.Submit(kHolder, "x");  // holds the only worker while the others queue
  p.jobs.WaitStarted(1);
  for (const char* name : {"a1", "a2", "a3"}) p.Submit(kA, name);
  for (const char* name : {"b1", "b2"}) p.Submit(kB, name);
  p.Submit(kC, "c1");
  p.jobs.ReleaseAll();
  // First come, first served would run a1 a2 a3 b1 b2 c1.
  EXPECT_EQ(p.jobs.WaitStarted(7), (std::vector<std::string>{"x", "a1", "b1", "c1", "a2", "b2", "a3"}));
}

TEST(WorkerPool, AKeyAtItsCapIsPassedOverWhileAnotherWaits) {
  PoolWithJobs p(4, 16, 2);
  for (const char* name : {"a1", "a2", "a3", "a4"}) p.Submit(kA, name);
  // Alone, A gets every worker, twice its cap.
  EXPECT_EQ(p.jobs.WaitStarted(4).size(), 4u);
  p.Submit(kA, "a5");
  p.Submit(kA, "a6");
  p.Submit(kB, "b1");

  // Each step frees one worker and names the job that takes it. A's turn comes first each time it
  // holds three and then two, and B's job goes all the same (taking turns alone would start a5).
  struct Step {
    const char* release;
    const char* submit;  // before the release, or nullptr
    const char* starts;
  } steps[] = {
      {"a1", nullptr, "b1"},  // A holds 3 of 4
      {"a2", "b2", "b2"},     // A holds 2, its cap; B 1
      {"a3", "b3", "a5"},     // A holds 1, B 2: both below or at the cap, A's turn
      {"a4", nullptr, "a6"},  // B at its cap with b3 waiting: A, below its own, goes first
      {"b1", nullptr, "b3"},
  };
  std::size_t started = 4;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.release);
    if (s.submit != nullptr) p.Submit(kB, s.submit);
    p.jobs.Release(s.release);
    EXPECT_EQ(p.jobs.WaitStarted(++started).back(), s.starts);
  }
}

TEST(WorkerPool, NoWorkerIdlesWhileAJobWaits) {
  PoolWithJobs p(4, 16, 2);
  for (const char* name : {"a1", "a2", "b1", "b2"}) p.Submit(name[0] == 'a' ? kA : kB, name);
  p.jobs.WaitStarted(4);
  for (const char* name : {"a3", "a4"}) p.Submit(kA, name);
  // A holds its cap of 2 and only A waits: B's ending jobs hand their workers to A.
  p.jobs.Release("b1");
  EXPECT_EQ(p.jobs.WaitStarted(5).back(), "a3");
  p.jobs.Release("b2");
  EXPECT_EQ(p.jobs.WaitStarted(6).back(), "a4");
}

// A key never holds more than its limit, alone too: its next job waits for one of its own to end
// while a free worker stays free for another key, whose job then starts at once. Jobs still waiting
// at the limit when the pool stops are run all the same.
TEST(WorkerPool, AKeyHoldsAtMostItsLimitEvenAlone) {
  PoolWithJobs p(3, 16, 3, 2);
  for (const char* name : {"a1", "a2", "a3", "a4"}) p.Submit(kA, name);
  p.jobs.WaitStarted(2);
  p.Submit(kB, "b1");
  // Without the limit the third worker would have started a3 before b1 came.
  ASSERT_EQ(p.jobs.WaitStarted(3), (std::vector<std::string>{"a1", "a2", "b1"}));
  p.jobs.Release("b1");
  p.jobs.WaitEnded(1);
  p.Submit(kB, "b2");
  ASSERT_EQ(p.jobs.WaitStarted(4).back(), "b2");
  p.jobs.Release("a1");
  EXPECT_EQ(p.jobs.WaitStarted(5).back(), "a3");
  // a4 waits at A's limit while the pool stops; it runs before the pool's threads end.
  p.jobs.ReleaseAll();
  p.pool.reset();
  EXPECT_EQ(p.jobs.WaitStarted(6).back(), "a4");
}

TEST(WorkerPool, TheLimitIsOfAllQueuesTogether) {
  PoolWithJobs p(1, 3, 1);
  p.Submit(kHolder, "x");
  p.jobs.WaitStarted(1);
  p.Submit(kA, "a1");
  p.Submit(kB, "b1");
  p.Submit(kC, "c1");
  // Full: a key of its own or an old one, the job is refused and never runs.
  EXPECT_FALSE(p.pool->TrySubmit(4, p.jobs.Make("d1")));
  EXPECT_FALSE(p.pool->TrySubmit(kA, p.jobs.Make("a2")));
  p.jobs.Release("x");
  p.jobs.Release("a1");
  EXPECT_EQ(p.jobs.WaitStarted(3).back(), "b1");
  // Two waited and left: there is room for two again.
  p.Submit(4, "d2");
  p.Submit(kA, "a3");
  EXPECT_FALSE(p.pool->TrySubmit(kB, p.jobs.Make("b2")));
  p.jobs.ReleaseAll();
  p.jobs.WaitEnded(6);
  EXPECT_EQ(p.jobs.WaitStarted(6), (std::vector<std::string>{"x", "a1", "b1", "c1", "d2", "a3"}));
}

// Keys come and go while jobs run: callers are dropped when their last job ends and made again
// when the key comes back, among others that share places in the table that finds them. One
// worker, and a model of the turns beside it: each job that starts is the one the model names.
TEST(WorkerPool, KeysThatComeAndGoKeepTheirTurns) {
  constexpr std::size_t kLimit = 16;
  PoolWithJobs p(1, kLimit, 1);
  std::mt19937_64 random(7);
  std::vector<WorkerPool::Key> keys(24);  // anywhere in the range, so that some share a place
  for (auto& key : keys) key = random() | 1;

  std::deque<WorkerPool::Key> turns;  // the keys with jobs waiting, the next in turn first
  std::map<WorkerPool::Key, std::deque<std::string>> waiting;
  std::size_t queued = 0, started = 0;
  std::optional<std::string> running;
  // Starts the job the model takes next; false when the pool started another.
  auto start_next = [&] {
    if (turns.empty()) return true;
    const WorkerPool::Key key = turns.front();
    turns.pop_front();
    running = waiting[key].front();
    waiting[key].pop_front();
    --queued;
    if (!waiting[key].empty()) turns.push_back(key);
    const std::string pool_started = p.jobs.WaitStarted(++started).back();
    EXPECT_EQ(pool_started, *running);
    return pool_started == *running;
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    if (random() % 2 == 0 && running) {
      p.jobs.Release(*running);
      running.reset();
      if (!start_next()) return;
    } else {
      const WorkerPool::Key key = keys[random() % keys.size()];
      const std::string name = std::to_string(step);
      const bool room = queued < kLimit;
      ASSERT_EQ(p.pool->TrySubmit(key, p.jobs.Make(name)), room);
      if (!room) continue;
      if (waiting[key].empty()) turns.push_back(key);
      waiting[key].push_back(name);
      ++queued;
      if (!running && !start_next()) return;
    }
  }
}

}  // namespace
}  // namespace kb::http
