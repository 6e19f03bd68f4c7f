/*
 * Listens on a loopback port, reads a request from each accepted connection, records it and sends
 * back what the handler returns. The acceptor thread gives every connection it keeps a worker
 * thread running Serve. These threads and the test share the handler, the recorded requests and
 * the open descriptors under mutex_. Destruction depends on its order: stop accepting, shut down
 * open connections, join the workers, then close the listening socket. DecodeForm stands apart and
 * turns a form body into a map.
 */
#include "http_stub.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace kbtest {
namespace {

std::string Lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
// already hung up into an error return; without it SIGPIPE could end the whole test process.
void SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Reads %2F as 2 * 16 + 15 = 47, a slash. A percent sign without two hex digits after it is kept
// as it stands.
std::string FormUnescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// A pair without "=" gets an empty value, and a repeated key keeps its last one: "a=1&b&a=2" gives
// a as 2 and b as empty.
std::map<std::string, std::string> DecodeForm(std::string_view body) {
  std::map<std::string, std::string> out;
  while (!body.empty()) {
    const size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    const size_t eq = pair.find('=');
    out[FormUnescape(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : FormUnescape(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return out;
}

HttpStub::HttpStub(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("stub: socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname reads the choice back below for Url.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    // A constructor that throws gets no destructor call, so the socket has to be closed before
    // this.
    throw std::runtime_error("stub: bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, because the thread uses listen_fd_ at once.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpStub::~HttpStub() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Once the acceptor is joined, neither open_fds_ nor workers_ can grow, so the steps below reach
  // every connection.
  acceptor_.join();
  {
    // The shutdown wakes workers blocked in recv, including hanging answers. The lock must be
    // released before the joins, since a worker takes it on its way out.
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : workers_) t.join();
  ::close(listen_fd_);
}

void HttpStub::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::string HttpStub::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<StubRequest> HttpStub::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void HttpStub::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void HttpStub::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 100 ms limit makes the loop look at stopping_ again even when no client connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again under the lock, so a connection accepted while the stub is being destroyed is
    // closed instead of getting a worker.
    if (stopping_) {
      ::close(fd);
      break;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpStub::Serve(int fd) {
  std::string data;
  char buf[65536];
  size_t header_end = std::string::npos;
  StubRequest req;
  size_t content_length = 0;
  bool chunked = false;
  // Headers.
  while (header_end == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    header_end = data.find("\r\n\r\n");
  }
  bool complete = false;
  if (header_end != std::string::npos) {
    std::string_view head(data.data(), header_end);
    size_t line_end = head.find("\r\n");
    std::string_view first = head.substr(0, line_end);
    size_t sp1 = first.find(' ');
    size_t sp2 = first.find(' ', sp1 + 1);
    req.method = std::string(first.substr(0, sp1));
    // For "GET /certs HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 on give
    // "/certs".
    req.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t next = head.find("\r\n", pos);
      if (next == std::string_view::npos) next = head.size();
      std::string_view line = head.substr(pos, next - pos);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string value(line.substr(colon + 1));
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // Names are stored in lower case because HTTP header names ignore case and the lookups
        // below use lower case. A repeated header keeps its last value.
        req.headers[Lower(std::string(line.substr(0, colon)))] = value;
      }
      pos = next + 2;
    }
    if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
      content_length = std::stoul(it->second);
    }
    if (auto it = req.headers.find("transfer-encoding"); it != req.headers.end()) {
      chunked = Lower(it->second).find("chunked") != std::string::npos;
    }
    std::string body = data.substr(header_end + 4);
    // A client that sent Expect may hold its body back until it gets this interim answer, so it
    // must go out before the reads below.
    if (req.headers.count("expect") > 0) SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    if (chunked) {
      // Read until the last chunk, then decode.
      while (body.find("\r\n0\r\n\r\n") == std::string::npos && body.rfind("0\r\n\r\n", 0) != 0) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        body.append(buf, static_cast<size_t>(n));
      }
      std::string decoded;
      size_t at = 0;
      // Each chunk is a hex size, a line break, the data and another line break. For
      // "5\r\nhello\r\n0\r\n\r\n" eol is 1, the data starts at 3, and the next size line is at 1 +
      // 2 + 5 + 2 = 10.
      while (at < body.size()) {
        size_t eol = body.find("\r\n", at);
        if (eol == std::string::npos) break;
        size_t size = std::stoul(body.substr(at, eol - at), nullptr, 16);
        if (size == 0) break;
        decoded += body.substr(eol + 2, size);
        at = eol + 2 + size + 2;
      }
      req.body = decoded;
      complete = true;
    } else {
      while (body.size() < content_length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        body.append(buf, static_cast<size_t>(n));
      }
      // A body cut short is neither recorded nor answered. Without a Content-Length the limit is
      // 0, so the request is complete with an empty body.
      complete = body.size() >= content_length;
      req.body = body.substr(0, content_length);
    }
  }
  if (complete) {
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the handler runs, so a client that has its answer will find its request in
      // Requests().
      requests_.push_back(req);
      // Copied so that it runs outside the lock: a slow handler does not hold up other
      // connections, and one that calls Requests() does not deadlock.
      handler = handler_;
    }
    StubResponse res = handler ? handler(req) : StubResponse{};
    if (res.hang) {
      // Wait until the client gives up or the stub is destroyed (shutdown ends the recv).
      while (::recv(fd, buf, sizeof buf, 0) > 0) {
      }
    } else {
      std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
      if (!res.content_type.empty()) out += "Content-Type: " + res.content_type + "\r\n";
      for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
      out += "Content-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n\r\n";
      out += res.body;
      SendAll(fd, out);
    }
  }
  {
    // Removed from the list before the close. Otherwise the destructor could shut down a
    // descriptor number that the system had already given to something else.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = open_fds_.begin(); it != open_fds_.end(); ++it) {
      if (*it == fd) {
        open_fds_.erase(it);
        break;
      }
    }
  }
  ::close(fd);
}

}  // namespace kbtest
