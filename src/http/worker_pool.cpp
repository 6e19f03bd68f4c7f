#include "http/worker_pool.hpp"

#include <pthread.h>

#include <utility>

namespace kb::http {

WorkerPool::WorkerPool(const char* name, int threads, std::size_t queue_limit) : ring_(queue_limit) {
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { Run(); });
    pthread_setname_np(threads_.back().native_handle(), name);
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

bool WorkerPool::TrySubmit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (waiting_ >= ring_.size()) return false;
    ring_[(head_ + waiting_) % ring_.size()] = std::move(job);
    ++waiting_;
  }
  ready_.notify_one();
  return true;
}

void WorkerPool::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || waiting_ > 0; });
      if (waiting_ == 0) return;
      job = std::move(ring_[head_]);
      head_ = (head_ + 1) % ring_.size();
      --waiting_;
    }
    job.run(job.owner.get());
  }
}

}  // namespace kb::http
