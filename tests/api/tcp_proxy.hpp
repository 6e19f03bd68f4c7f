#pragma once
// A TCP relay on a loopback port in front of a database server, so that a test can take "the
// database" away from one server process and give it back (or cut its connections, as a restart
// does) without touching the database server that other tests share.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kbtest {

class TcpProxy {
 public:
  // Listens on a free loopback port and relays each connection to 127.0.0.1:target_port.
  explicit TcpProxy(int target_port);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  int port() const { return port_; }
  // While down, open connections are cut and new ones are closed as soon as they are accepted:
  // the server is reachable by TCP but never answers, as during a restart.
  void SetDown(bool down);
  // Cuts every open connection (the database server restarted); new ones are relayed again.
  void CutConnections();
  // The same with a reset instead of an orderly close (the database's host dropped the
  // connections): the server process's next write to one of them fails.
  void ResetConnections();
  // Relayed connections still open.
  int OpenConnections();
  // The next piece the server process sends that contains `marker` (a statement's text, such as
  // "COMMIT", or a bound value) is passed on; the database's answer to it is dropped and that
  // connection cut, as when the database goes away after doing the work and before answering.
  void LoseAnswerTo(std::string marker);
  // The same piece is passed on and so is its answer, and then the database goes down at once (as
  // SetDown(true)): nothing more of that connection reaches it.
  void GoDownAfterAnswerTo(std::string marker);
  // The same piece is passed on, and then the first `bytes` bytes of what the database sends
  // after it; then that connection is cut, as when the database goes away in the middle of a long
  // answer.
  void CutAnswerTo(std::string marker, size_t bytes);
  // How many times a marker was met.
  int Tripped() const { return tripped_; }
  // Round trips over all connections so far: the times the server process sent something after
  // the database had answered it (or first on a connection), however many pieces each took.
  int RoundTrips() const { return round_trips_; }

 private:
  struct Link;
  enum class Trap { None, LoseAnswer, GoDown, CutAnswer };
  void Arm(std::string marker, Trap trap);
  size_t CutAfter();
  // The trap that `piece` sets off, which is then disarmed.
  Trap Trips(std::string_view piece);
  // Goes down and cuts every link, from one of the links' own threads (no link is joined).
  void GoDownFromLink();
  void AcceptLoop();
  void Reap(bool cut);

  int target_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> down_{false};
  std::mutex trap_mutex_;
  std::string marker_;
  Trap trap_ = Trap::None;
  size_t cut_after_ = 0;  // CutAnswer's bytes
  std::atomic<int> tripped_{0};
  std::atomic<int> round_trips_{0};
  std::mutex mutex_;
  std::vector<std::shared_ptr<Link>> links_;
  std::thread acceptor_;
};

}  // namespace kbtest
