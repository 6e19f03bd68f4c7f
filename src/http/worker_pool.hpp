#pragma once
// A fixed set of threads that run handlers, fed through bounded queues, one per caller.
//
// Each job comes with a key (the account that sent the request, or kAnonymous). The jobs of one
// key wait in that key's own queue, first come first served; the keys with jobs waiting take turns
// (round robin), one job a turn, so a key with one job waiting has it started within one turn of
// each other key however many jobs the others queue. While another key has a job waiting, a key
// that already holds `key_cap` workers is passed over: a burst of slow jobs of one key leaves the
// other keys the rest of the workers. Besides, a key never holds more than `key_limit` workers,
// even alone: past it, its jobs wait for one of its own to end, and the workers beyond it stay
// free for the other keys (the fast pool's: a caller's requests hold only so many database
// connections, and a worker past them would only wait for one). Below that no worker is kept
// idle: a key alone gets every worker up to its limit, and when every key with jobs waiting is at
// its cap the next in turn goes on anyway.
//
// The queues together hold at most `queue_limit` jobs, as one queue did. Everything is allocated
// when the pool is made; submitting and taking a job allocate nothing and take the one lock.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

  // Whose a job is. Every caller without a key of its own shares kAnonymous.
  using Key = std::uint64_t;
  static constexpr Key kAnonymous = 0;

  // `name` names the threads (at most 15 bytes), so that tools (top -H, perf) tell the pools apart.
  // `key_cap` (at least 1) is the most workers a key holds while another key has a job waiting;
  // `key_limit` the most it ever holds (0: as many as there are).
  WorkerPool(const char* name, int threads, std::size_t queue_limit, int key_cap, int key_limit = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when the queues hold queue_limit jobs; the job is then not run.
  bool TrySubmit(Key key, Job job);

 private:
  using Index = std::uint32_t;
  static constexpr Index kNone = UINT32_MAX;

  // A waiting job, in its key's queue, or a free cell.
  struct Cell {
    Job job;
    Index next = kNone;
  };
  // A key with jobs waiting or running. While it has jobs waiting and holds fewer workers than its
  // limit it is in the ring of turns; at the limit it waits outside, and the worker of its own that
  // ends first puts it back.
  struct Caller {
    Key key = kAnonymous;
    Index first = kNone, last = kNone;  // its queue (cells), oldest first
    std::size_t waiting = 0;
    int running = 0;
    Index ring_next = kNone, ring_prev = kNone;  // the ring of turns; the next free caller when free
  };

  void Run();
  // The caller of the key, found or made.
  Index CallerOf(Key key);
  // Drops a caller that has no job left.
  void Forget(Index caller);
  // Takes the job that runs next, and gives its caller.
  Index Take(Job& job);
  void JoinRing(Index caller);
  void LeaveRing(Index caller);
  std::size_t Home(Key key) const;
  bool AtLimit(const Caller& c) const { return key_limit_ > 0 && c.running >= key_limit_; }

  const int key_cap_;
  const int key_limit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Cell> cells_;      // queue_limit cells, the free ones chained from free_cell_
  Index free_cell_ = kNone;
  std::size_t waiting_ = 0;      // jobs waiting, in all queues
  std::vector<Caller> callers_;  // room for a caller per waiting and per running job
  Index free_caller_ = kNone;
  std::vector<Index> slots_;     // the callers by key: open addressing, linear probing
  Index turn_ = kNone;           // the caller whose turn is next, in the ring; none: no job can start
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kb::http
