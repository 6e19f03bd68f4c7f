#pragma once
// Starts the real server executable in a temporary working folder and talks HTTP to it.
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kbtest {

struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  bool Has(const std::string& name) const { return headers.count(name) > 0; }
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string{} : it->second;
  }
};

// Files for a server's working folder: path relative to the folder, content.
using Files = std::vector<std::pair<std::string, std::string>>;

class ServerProcess {
 public:
  // Writes the given lines as .env (none when write_env is false) and the given files into the
  // working folder, and starts the server on a free port (MAIN_PORT is added unless the lines set
  // it), waiting until it accepts connections.
  explicit ServerProcess(std::vector<std::string> env_lines = {}, bool write_env = true,
                         std::vector<std::string> args = {}, const Files& files = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  const std::string& dir() const { return dir_; }
  int pid() const { return pid_; }  // -1 once it has ended
  bool running();
  void Signal(int signal);
  // Waits for the process to end and gives its exit status (or -1 on a time-out).
  int WaitExit(int timeout_ms = 60000);
  std::string Stdout() const;
  std::string Stderr() const;
  // The request log's line of the last request to this method and path ("POST", "/api/v1/brand/"),
  // waiting up to timeout_ms for it to be written; "" when there is none.
  std::string RequestLogLine(const std::string& method, const std::string& path, int timeout_ms = 3000) const;

  HttpResult Request(const std::string& method, const std::string& target, const std::string& body = "",
                     const std::map<std::string, std::string>& headers = {}) const {
    return RequestTo(port_, method, target, body, headers);
  }
  // One request on a new connection to a loopback port; throws when it cannot connect or the
  // answer has not come within the time given.
  static HttpResult RequestTo(int port, const std::string& method, const std::string& target,
                              const std::string& body = "", const std::map<std::string, std::string>& headers = {},
                              std::chrono::seconds timeout = std::chrono::seconds(30));
  // Sends raw bytes and reads until the server closes or answers.
  std::string Raw(const std::string& bytes, int timeout_ms = 5000) const;

 private:
  std::string dir_;
  int port_ = 0;
  int pid_ = -1;
  int exit_status_ = -1;
};

int FreePort();
// Writes a file (creating its folders).
void WriteFile(const std::string& path, const std::string& content);

// One part of a multipart/form-data body: a text field, or a file part when filename is set.
struct Part {
  std::string name;
  std::string value;
  std::string filename = {};
};
extern const std::string kMultipartType;  // the Content-Type that goes with Multipart()
std::string Multipart(const std::vector<Part>& parts);

}  // namespace kbtest
