#pragma once
// A small HTTP/1.1 server on a free loopback port that stands in for an outside service (a mail
// service, a token endpoint, a key set, an upload endpoint). Each connection is served on its own
// thread; every request is recorded, then answered by the handler. One request per connection
// (the answer closes it).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kbtest {

struct StubRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct StubResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool hang = false;  // never answer: the connection stays open until the stub is destroyed
};

class HttpStub {
 public:
  using Handler = std::function<StubResponse(const StubRequest&)>;

  explicit HttpStub(Handler handler = nullptr);
  ~HttpStub();
  HttpStub(const HttpStub&) = delete;
  HttpStub& operator=(const HttpStub&) = delete;

  void SetHandler(Handler handler);
  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string Url(std::string_view path = "") const;
  std::vector<StubRequest> Requests() const;
  void ClearRequests();

 private:
  void AcceptLoop();
  void Serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<StubRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Decodes an application/x-www-form-urlencoded body ("+" is a space).
std::map<std::string, std::string> DecodeForm(std::string_view body);

}  // namespace kbtest
