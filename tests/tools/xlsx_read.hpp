#pragma once
// Opens a workbook's bytes with openpyxl (tests/tools/xlsx_dump.py, run by the system's Python,
// for which the Debian package installs it) and gives what it read, so that tests check the file
// as a spreadsheet program sees it, not as this server wrote it.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kbtest {

// One Python process for the whole test process, started at the first workbook: it reads a path a
// line and answers a line of JSON. Starting Python and openpyxl for every workbook cost a run more
// CPU than many of its cases. A reader that died is started again at the next workbook.
class WorkbookReader {
 public:
  ~WorkbookReader() { Stop(); }

  // The dump's JSON text of the file at `path`; empty when Python could not answer.
  std::string Read(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0 && !Start()) return "";
      std::string answer;
      if (Send(path + "\n") && ReceiveLine(answer)) return answer;
      Stop();
    }
    return "";
  }

 private:
  bool Start() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string script = std::string(KB_SOURCE_DIR) + "/tests/tools/xlsx_dump.py";
    std::string python = "/usr/bin/python3";
    std::string script_arg = script;
    char* argv[] = {python.data(), script_arg.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      pid_ = -1;
      return false;
    }
    fd_ = fds[0];
    buffer_.clear();
    return true;
  }

  void Stop() {
    if (fd_ >= 0) ::close(fd_);  // Python reads the end of its input and ends
    fd_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  bool Send(const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  bool ReceiveLine(std::string& line) {
    for (;;) {
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  std::mutex mutex_;
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string buffer_;
};

// {"sheets": [...], "active": name, "rows": [[text or null, ...], ...], "texts": bool,
//  "widths": {"A": width or null, ...}}; null when openpyxl cannot open the bytes.
inline nlohmann::ordered_json ReadWorkbook(const std::string& bytes) {
  static WorkbookReader reader;
  char path[] = "/tmp/kb-test-book-XXXXXX.xlsx";
  int fd = ::mkstemps(path, 5);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  ::close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string output = reader.Read(path);
  std::remove(path);
  auto parsed = nlohmann::ordered_json::parse(output, nullptr, false);
  return parsed.is_discarded() ? nlohmann::ordered_json(nullptr) : parsed;
}

}  // namespace kbtest
