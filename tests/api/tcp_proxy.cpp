#include "tcp_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace kbtest {

struct TcpProxy::Link {
  TcpProxy* proxy = nullptr;
  int client = -1;
  int upstream = -1;
  std::atomic<int> pumps{2};
  std::atomic<Trap> armed{Trap::None};  // set off by a piece sent to the database
  std::atomic<bool> frozen{false};        // nothing more is passed to the database
  std::atomic<int64_t> answer_left{-1};   // CutAnswer: the bytes of the answer still passed on
  std::atomic<bool> answered{true};       // the database has sent something since the last piece to it
  std::thread to_upstream, to_client;

  bool Send(int to, const char* buf, ssize_t n) {
    ssize_t sent = 0;
    while (sent < n) {
      ssize_t m = ::send(to, buf + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
      if (m <= 0) return false;
      sent += m;
    }
    return true;
  }

  // Copies one direction until either side ends, then ends both.
  void Pump(int from, int to) {
    char buf[16384];
    for (;;) {
      ssize_t n = ::recv(from, buf, sizeof buf, 0);
      if (n <= 0) break;
      if (from == client) {
        if (frozen) break;
        if (answered.exchange(false)) ++proxy->round_trips_;
        Trap trap = proxy->Trips(std::string_view(buf, static_cast<size_t>(n)));
        if (trap == Trap::CutAnswer) {
          answer_left = static_cast<int64_t>(proxy->CutAfter());
        } else if (trap != Trap::None) {
          armed = trap;  // before the piece is passed on, so before its answer
        }
      } else {
        answered = true;  // before the piece is passed on, so before the server's next one
        if (int64_t left = answer_left.load(); left >= 0) {
          if (n >= left) {
            Send(to, buf, left);
            break;  // the rest of the answer is dropped and the link cut
          }
          answer_left = left - n;
        } else if (Trap trap = armed.exchange(Trap::None); trap != Trap::None) {
          if (trap == Trap::LoseAnswer) break;  // the answer is dropped and the link cut
          frozen = true;
          Send(to, buf, n);
          proxy->GoDownFromLink();
          break;
        }
      }
      if (!Send(to, buf, n)) break;
    }
    ::shutdown(from, SHUT_RDWR);
    ::shutdown(to, SHUT_RDWR);
    --pumps;
  }
  void Cut() {
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(upstream, SHUT_RDWR);
  }
  ~Link() {
    if (to_upstream.joinable()) to_upstream.join();
    if (to_client.joinable()) to_client.join();
    ::close(client);
    ::close(upstream);
  }
};

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

TcpProxy::TcpProxy(int target_port) : target_port_(target_port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    throw std::runtime_error("cannot listen for the proxy");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TcpProxy::~TcpProxy() {
  stop_ = true;
  acceptor_.join();
  ::close(listen_fd_);
  Reap(true);
}

void TcpProxy::AcceptLoop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (down_) {
      ::close(client);
      continue;
    }
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target = Loopback(target_port_);
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
      if (upstream >= 0) ::close(upstream);
      ::close(client);
      continue;
    }
    auto link = std::make_shared<Link>();
    link->proxy = this;
    link->client = client;
    link->upstream = upstream;
    std::lock_guard lock(mutex_);
    if (down_) continue;  // went down meanwhile: the link closes both ends
    Link* l = link.get();
    link->to_upstream = std::thread([l] { l->Pump(l->client, l->upstream); });
    link->to_client = std::thread([l] { l->Pump(l->upstream, l->client); });
    links_.push_back(std::move(link));
  }
}

// Joins and closes the links that have ended (with cut: all of them, ending them first).
void TcpProxy::Reap(bool cut) {
  std::vector<std::shared_ptr<Link>> done;
  {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Link>> kept;
    for (auto& link : links_) {
      if (cut) link->Cut();
      (cut || link->pumps == 0 ? done : kept).push_back(std::move(link));
    }
    links_.swap(kept);
  }
  done.clear();  // joins outside the lock
}

void TcpProxy::SetDown(bool down) {
  {
    std::lock_guard lock(mutex_);
    down_ = down;
  }
  if (down) Reap(true);
}

void TcpProxy::CutConnections() { Reap(true); }

void TcpProxy::ResetConnections() {
  {
    // A socket closed with a zero linger time sends a reset.
    const linger abort{1, 0};
    std::lock_guard lock(mutex_);
    for (auto& link : links_) ::setsockopt(link->client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  Reap(true);
}

void TcpProxy::Arm(std::string marker, Trap trap) {
  std::lock_guard lock(trap_mutex_);
  marker_ = std::move(marker);
  trap_ = trap;
}

void TcpProxy::LoseAnswerTo(std::string marker) { Arm(std::move(marker), Trap::LoseAnswer); }

void TcpProxy::GoDownAfterAnswerTo(std::string marker) { Arm(std::move(marker), Trap::GoDown); }

void TcpProxy::CutAnswerTo(std::string marker, size_t bytes) {
  std::lock_guard lock(trap_mutex_);
  marker_ = std::move(marker);
  trap_ = Trap::CutAnswer;
  cut_after_ = bytes;
}

size_t TcpProxy::CutAfter() {
  std::lock_guard lock(trap_mutex_);
  return cut_after_;
}

TcpProxy::Trap TcpProxy::Trips(std::string_view piece) {
  std::lock_guard lock(trap_mutex_);
  if (trap_ == Trap::None || piece.find(marker_) == std::string_view::npos) return Trap::None;
  ++tripped_;
  return std::exchange(trap_, Trap::None);
}

void TcpProxy::GoDownFromLink() {
  std::lock_guard lock(mutex_);
  down_ = true;
  for (auto& link : links_) link->Cut();
}

int TcpProxy::OpenConnections() {
  Reap(false);
  std::lock_guard lock(mutex_);
  return static_cast<int>(links_.size());
}

}  // namespace kbtest
