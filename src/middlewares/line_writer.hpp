#pragma once
// Whole lines to a file descriptor, written in batches by one thread of their own.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kb::middlewares {

// Append() writes the line itself when nothing else is being written or waiting (a quiet server:
// the line is out before the request's answer); otherwise it only copies the line into a buffer,
// and the writer thread writes whatever has gathered since its last write in one write() call.
// Under load many lines share one system call.
// A write holds whole lines only (at most PIPE_BUF bytes of them when the output is a pipe,
// which the kernel keeps in one piece), so other output of the process never lands inside a line
// (a single line longer than PIPE_BUF on a pipe is one write of its own, as it always was).
class LineWriter {
 public:
  explicit LineWriter(int fd);
  // Writes what is still buffered.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // `line` ends with '\n'. Waits only when the output has fallen kMaxPending bytes behind, so
  // memory stays bounded when nothing reads the output.
  void Append(std::string_view line);
  // Returns once everything appended before the call is written, or after 5 s of a blocked output.
  void Flush();

  static constexpr std::size_t kMaxPending = 1u << 20;

 private:
  void Run();
  void WriteOut(std::string_view text) const;

  const int fd_;
  std::size_t chunk_limit_;  // the most bytes of lines one write() carries
  std::mutex mutex_;
  std::condition_variable wake_;     // the writer: lines are waiting, or stop
  std::condition_variable written_;  // appenders and Flush(): a batch went out
  std::string pending_;
  bool writing_ = false;  // the writer holds a batch outside the lock
  bool direct_ = false;   // an appender writes its own line outside the lock
  bool idle_ = true;      // the writer waits for lines; only then does Append() wake it
  bool stopping_ = false;
  std::thread thread_;
};

// The request log's writer on standard output, made on first use and flushed when the process
// ends through exit() or a return from main().
LineWriter& StdoutLines();

}  // namespace kb::middlewares
