#pragma once
// A fixed set of threads that run handlers, fed through a bounded queue.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kb::http {

class WorkerPool {
 public:
  // run(owner.get()) on a worker; owner keeps its object alive until then. A plain function and a
  // shared pointer, so that queueing a job allocates nothing.
  struct Job {
    void (*run)(void* owner) = nullptr;
    std::shared_ptr<void> owner;
  };

  // `name` names the threads (at most 15 bytes), so that tools (top -H, perf) tell the pools apart.
  WorkerPool(const char* name, int threads, std::size_t queue_limit);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when the queue is full; the job is then not run.
  bool TrySubmit(Job job);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Job> ring_;  // the queue: queue_limit slots, `waiting_` of them from `head_` on
  std::size_t head_ = 0;
  std::size_t waiting_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kb::http
