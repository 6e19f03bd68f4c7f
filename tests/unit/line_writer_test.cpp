#include "middlewares/line_writer.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kb::middlewares {
namespace {

// A pipe whose read end is drained by a thread of its own, as a process reading the server's
// output would; the pipe also holds each write of at most PIPE_BUF bytes in one piece only.
class Drained {
 public:
  Drained() {
    EXPECT_EQ(::pipe(fds_), 0);
    reader_ = std::thread([this] {
      char buf[8192];
      for (;;) {
        ssize_t n = ::read(fds_[0], buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard lock(mutex_);
        text_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~Drained() {
    Finish();
    ::close(fds_[0]);
  }
  int fd() const { return fds_[1]; }
  // Closes the write end and returns everything written to the pipe.
  std::string Finish() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
    if (reader_.joinable()) reader_.join();
    return Text();
  }
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Waits for `wanted` to appear, at most `limit`.
  bool Shows(const std::string& wanted, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (Text().find(wanted) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  int fds_[2] = {-1, -1};
  std::thread reader_;
  std::mutex mutex_;
  std::string text_;
};

std::string Line(int thread, int n, std::size_t width) {
  std::string line = "t" + std::to_string(thread) + " n" + std::to_string(n) + " ";
  line.append(width, static_cast<char>('a' + (thread + n) % 26));
  return line + "\n";
}

// A line is written without a flush and without further lines pushing it out.
TEST(LineWriter, LoneLineGoesOutWhileTheWriterIsIdle) {
  Drained out;
  LineWriter writer(out.fd());
  writer.Append("first\n");
  EXPECT_TRUE(out.Shows("first\n", std::chrono::seconds(2))) << out.Text();
  writer.Append("second\n");
  EXPECT_TRUE(out.Shows("first\nsecond\n", std::chrono::seconds(2))) << out.Text();
}

// Flush() and the destructor return only when every line appended before is written.
TEST(LineWriter, FlushAndDestructionWriteEverythingAppended) {
  Drained out;
  {
    LineWriter writer(out.fd());
    writer.Append("a\n");
    writer.Flush();
    EXPECT_TRUE(out.Shows("a\n", std::chrono::seconds(2)));
    // Lines longer than PIPE_BUF among them come out whole too.
    for (int i = 0; i < 1000; ++i) writer.Append(Line(0, i, i % 100 == 0 ? PIPE_BUF + 300 : 10));
  }
  std::string expected = "a\n";
  for (int i = 0; i < 1000; ++i) expected += Line(0, i, i % 100 == 0 ? PIPE_BUF + 300 : 10);
  EXPECT_EQ(out.Finish(), expected);
}

// Lines of the standard-output writer reach the output when the process ends through exit(),
// however recently they were appended.
TEST(LineWriter, StandardOutputIsFlushedAtExit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    for (int i = 0; i < 300; ++i) StdoutLines().Append(Line(1, i, 30));
    std::exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += Line(1, i, 30);
  EXPECT_EQ(text, expected);
}

// Many threads append lines of several sizes (enough of them for batches far above PIPE_BUF)
// while another thread writes lines of its own straight to the same pipe: every line arrives
// whole, once, and each thread's lines in the order it appended them.
TEST(LineWriter, ConcurrentLinesStayWholeBesideOtherWriters) {
  constexpr int kThreads = 6;
  constexpr int kLines = 400;
  const std::size_t widths[] = {20, 150, 700, PIPE_BUF - 100};
  Drained out;
  std::atomic<bool> done{false};
  int direct_lines = 0;
  {
    LineWriter writer(out.fd());
    std::thread direct([&] {
      while (!done.load()) {
        std::string line = Line(99, direct_lines++, 200);
        ASSERT_EQ(::write(out.fd(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
      }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) writer.Append(Line(t, i, widths[(t + i) % 4]));
      });
    }
    for (auto& th : threads) th.join();
    writer.Flush();
    done = true;
    direct.join();
  }
  std::istringstream lines(out.Finish());
  std::map<int, int> next;
  int total = 0;
  for (std::string line; std::getline(lines, line);) {
    int t = -1, n = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "t%d n%d ", &t, &n), 2) << line.substr(0, 80);
    std::size_t width = t == 99 ? 200 : widths[(t + n) % 4];
    ASSERT_EQ(line + "\n", Line(t, n, width)) << "line of thread " << t << " broken";
    EXPECT_EQ(next[t]++, n) << "thread " << t;
    ++total;
  }
  EXPECT_EQ(total, kThreads * kLines + direct_lines);
}

}  // namespace
}  // namespace kb::middlewares
