#include "http/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <utility>

namespace kb::http {

WorkerPool::WorkerPool(const char* name, int threads, std::size_t queue_limit, int key_cap, int key_limit)
    : key_cap_(std::max(1, key_cap)), key_limit_(std::max(0, key_limit)), cells_(queue_limit) {
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i].next = i + 1 < cells_.size() ? Index(i + 1) : kNone;
  free_cell_ = cells_.empty() ? kNone : 0;
  // Every waiting job and every running one may be another key's.
  callers_.resize(queue_limit + static_cast<std::size_t>(std::max(threads, 0)));
  for (std::size_t i = 0; i < callers_.size(); ++i) {
    callers_[i].ring_next = i + 1 < callers_.size() ? Index(i + 1) : kNone;
  }
  free_caller_ = callers_.empty() ? kNone : 0;
  // At most half full (and far less in practice), so that a probe ends within a few slots.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * callers_.size(), 2)), kNone);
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

std::size_t WorkerPool::Home(Key key) const {
  // Fibonacci hashing: account ids are small and consecutive, and the high bits of the product
  // spread them over the table.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

WorkerPool::Index WorkerPool::CallerOf(Key key) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = Home(key);
  for (; slots_[s] != kNone; s = (s + 1) & mask) {
    if (callers_[slots_[s]].key == key) return slots_[s];
  }
  // There is room: a caller exists only while one of its jobs waits or runs.
  const Index c = free_caller_;
  free_caller_ = callers_[c].ring_next;
  callers_[c] = Caller{};
  callers_[c].key = key;
  slots_[s] = c;
  return c;
}

void WorkerPool::Forget(Index caller) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = Home(callers_[caller].key);
  while (slots_[hole] != caller) hole = (hole + 1) & mask;
  // Linear probing without tombstones: the entries after the hole that may live in it move up.
  for (std::size_t s = (hole + 1) & mask; slots_[s] != kNone; s = (s + 1) & mask) {
    const std::size_t home = Home(callers_[slots_[s]].key);
    if (((s - home) & mask) >= ((s - hole) & mask)) {
      slots_[hole] = slots_[s];
      hole = s;
    }
  }
  slots_[hole] = kNone;
  callers_[caller].ring_next = free_caller_;
  free_caller_ = caller;
}

// A caller joins the ring just before the one whose turn is next: it takes its turn after every
// caller already waiting has taken one.
void WorkerPool::JoinRing(Index caller) {
  Caller& c = callers_[caller];
  if (turn_ == kNone) {
    c.ring_next = c.ring_prev = caller;
    turn_ = caller;
    return;
  }
  Caller& next = callers_[turn_];
  c.ring_next = turn_;
  c.ring_prev = next.ring_prev;
  callers_[next.ring_prev].ring_next = caller;
  next.ring_prev = caller;
}

void WorkerPool::LeaveRing(Index caller) {
  Caller& c = callers_[caller];
  if (c.ring_next == caller) {
    turn_ = kNone;
  } else {
    callers_[c.ring_prev].ring_next = c.ring_next;
    callers_[c.ring_next].ring_prev = c.ring_prev;
    if (turn_ == caller) turn_ = c.ring_next;
  }
  c.ring_next = c.ring_prev = kNone;
}

bool WorkerPool::TrySubmit(Key key, Job job) {
  bool startable = false;
  {
    std::lock_guard lock(mutex_);
    if (free_cell_ == kNone) return false;
    const Index cell = free_cell_;
    free_cell_ = cells_[cell].next;
    cells_[cell].job = std::move(job);
    cells_[cell].next = kNone;
    const Index caller = CallerOf(key);
    Caller& c = callers_[caller];
    if (c.waiting == 0) {
      c.first = cell;
      startable = !AtLimit(c);
      if (startable) JoinRing(caller);
    } else {
      cells_[c.last].next = cell;
      startable = c.ring_next != kNone;
    }
    c.last = cell;
    ++c.waiting;
    ++waiting_;
  }
  // A job of a key at its limit is started by the key's own worker that ends first.
  if (startable) ready_.notify_one();
  return true;
}

WorkerPool::Index WorkerPool::Take(Job& job) {
  // The next in turn that holds fewer than its cap; when every waiting caller is at its cap, the
  // next in turn all the same (a worker is never left idle). Only so many callers can be at the
  // cap at once (the workers / key_cap_), so the walk is short.
  Index chosen = turn_;
  for (Index c = turn_;;) {
    if (callers_[c].running < key_cap_) {
      chosen = c;
      break;
    }
    c = callers_[c].ring_next;
    if (c == turn_) break;
  }
  Caller& c = callers_[chosen];
  const Index cell = c.first;
  job = std::move(cells_[cell].job);
  c.first = cells_[cell].next;
  cells_[cell].next = free_cell_;
  free_cell_ = cell;
  --c.waiting;
  --waiting_;
  ++c.running;
  // The turn passes to the caller after this one, which leaves the ring when it has no job
  // waiting or has reached its limit.
  const Index after = c.ring_next;
  if (c.waiting == 0 || AtLimit(c)) {
    LeaveRing(chosen);
    if (turn_ != kNone) turn_ = after;
  } else {
    turn_ = after;
  }
  return chosen;
}

void WorkerPool::Run() {
  Index finished = kNone;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      if (finished != kNone) {
        Caller& c = callers_[finished];
        if (--c.running == 0 && c.waiting == 0) {
          Forget(finished);
        } else if (c.waiting > 0 && c.ring_next == kNone) {
          JoinRing(finished);  // it was at its limit: this worker takes its turn below
        }
      }
      // Jobs of keys at their limit wait for those keys' own workers, which end them all on stopping.
      ready_.wait(lock, [this] { return stopping_ || turn_ != kNone; });
      if (turn_ == kNone) return;
      finished = Take(job);
    }
    job.run(job.owner.get());
  }
}

}  // namespace kb::http
