#include "middlewares/line_writer.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace kb::middlewares {

namespace {

// How long the writer lets lines gather after the first one arrives: at most this late on an idle
// server, and under load one write() per this long instead of one per request.
constexpr auto kGather = std::chrono::milliseconds(2);

constexpr auto kFlushLimit = std::chrono::seconds(5);

}  // namespace

LineWriter::LineWriter(int fd) : fd_(fd) {
  struct stat st {};
  bool stream = ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  // A pipe keeps a write of at most PIPE_BUF bytes in one piece; a file or terminal keeps any.
  chunk_limit_ = stream ? PIPE_BUF : kMaxPending;
  pending_.reserve(4096);
  thread_ = std::thread([this] {
    // Named, or it would carry the name of whichever thread logged first (an I/O thread, say).
    pthread_setname_np(pthread_self(), "kb-log");
    Run();
  });
}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void LineWriter::Append(std::string_view line) {
  std::unique_lock lock(mutex_);
  if (pending_.size() >= kMaxPending) {
    written_.wait(lock, [this] { return pending_.size() < kMaxPending; });
  }
  // Nothing gathered and nothing being written: the line goes out now, from this thread, so that
  // on a quiet server a request's line is written before its answer, as readers of the log (and
  // the tests) expect. Lines that come while any write is under way gather for the writer.
  if (idle_ && pending_.empty() && !writing_ && !direct_) {
    direct_ = true;
    lock.unlock();
    WriteOut(line);
    lock.lock();
    direct_ = false;
    if (idle_ && !pending_.empty()) {
      idle_ = false;
      wake_.notify_one();
    }
    written_.notify_all();
    return;
  }
  pending_.append(line);
  // Only an idle writer needs waking: a busy one takes this line with its next batch.
  if (idle_) {
    idle_ = false;
    wake_.notify_one();
  }
}

void LineWriter::Flush() {
  std::unique_lock lock(mutex_);
  if (idle_ && !pending_.empty()) {
    idle_ = false;
    wake_.notify_one();
  }
  // Bounded, so that an output nobody reads cannot hold up the end of the process.
  written_.wait_for(lock, kFlushLimit, [this] { return pending_.empty() && !writing_ && !direct_; });
}

void LineWriter::Run() {
  std::string batch;
  batch.reserve(4096);
  std::unique_lock lock(mutex_);
  for (;;) {
    idle_ = true;
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    idle_ = false;
    if (pending_.empty()) return;  // stopping, and everything written
    if (!stopping_) {
      lock.unlock();
      std::this_thread::sleep_for(kGather);
      lock.lock();
    }
    // The two buffers trade places, so neither is allocated again once grown.
    batch.swap(pending_);
    writing_ = true;
    lock.unlock();
    WriteOut(batch);
    batch.clear();
    lock.lock();
    writing_ = false;
    written_.notify_all();
  }
}

void LineWriter::WriteOut(std::string_view text) const {
  std::size_t at = 0;
  while (at < text.size()) {
    // As many whole lines as one write may carry; a longer line goes alone.
    std::size_t end = text.size();
    if (end - at > chunk_limit_) {
      std::size_t cut = text.rfind('\n', at + chunk_limit_ - 1);
      end = cut != std::string_view::npos && cut >= at ? cut + 1 : text.find('\n', at) + 1;
      if (end == 0) end = text.size();
    }
    while (at < end) {
      ssize_t n = ::write(fd_, text.data() + at, end - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else {
        return;  // the output is gone; the lines are dropped, as a failed write did before
      }
    }
  }
}

LineWriter& StdoutLines() {
  // Never destroyed: threads still serving while the process exits may log a last line.
  static LineWriter* writer = [] {
    auto* made = new LineWriter(STDOUT_FILENO);
    std::atexit([] { StdoutLines().Flush(); });
    return made;
  }();
  return *writer;
}

}  // namespace kb::middlewares
