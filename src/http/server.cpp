#include "http/server.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/settings.hpp"
#include "http/answer_body.hpp"
#include "http/engine.hpp"
#include "http/limits.hpp"
#include "http/request_head.hpp"
#include "http/worker_pool.hpp"

namespace kb::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::string LowerFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// A text answer, or a file sent in pieces (http/answer_body.hpp).
using Message = bhttp::response<AnswerBody>;

// The texts of the answers the server gives before a request reaches a route.
constexpr std::string_view kBodyTooLarge = "request body too large";
constexpr std::string_view kHeadTooLarge = "request headers too large";
constexpr std::string_view kMalformed = "malformed request";
constexpr std::string_view kBusy = "server busy";

// The worker pools, one per kind of work; a route's column in the route table picks one.
struct Workers {
  explicit Workers(int fast_threads)
      : fast("kb-work", fast_threads, kWorkerQueueLimit, CallerCap(fast_threads), kCallerConnections) {}
  WorkerPool fast;
  WorkerPool hash{"kb-hash", kHashWorkerThreads, kHashQueueLimit, CallerCap(kHashWorkerThreads)};
  WorkerPool outside{"kb-outside", kOutsideWorkerThreads, kOutsideQueueLimit, CallerCap(kOutsideWorkerThreads)};
  WorkerPool open_outside{"kb-open-outside", kOpenOutsideWorkerThreads, kOpenOutsideQueueLimit,
                          CallerCap(kOpenOutsideWorkerThreads)};
  WorkerPool spreadsheet{"kb-sheet", kSpreadsheetWorkerThreads, kSpreadsheetQueueLimit,
                         CallerCap(kSpreadsheetWorkerThreads)};
  WorkerPool& For(Pool pool) {
    switch (pool) {
      case Pool::kHash: return hash;
      case Pool::kOutside: return outside;
      case Pool::kOpenOutside: return open_outside;
      case Pool::kSpreadsheet: return spreadsheet;
      case Pool::kFast:
      case Pool::kInline: break;
    }
    return fast;
  }
};

class Session;

// Every open connection, for the stop: once it drains, answers close their connections and a
// connection waiting for its next request is closed. Touched when a connection opens or closes,
// never per request (the per-request check is the one atomic flag).
class Connections {
 public:
  void Add(Session* s) {
    std::lock_guard lock(mutex_);
    open_.insert(s);
  }
  void Remove(Session* s) {
    std::lock_guard lock(mutex_);
    open_.erase(s);
    if (open_.empty()) empty_.notify_all();
  }
  bool Draining() const { return draining_.load(); }
  // Marks the drain and tells every open connection (on its strand); gives up after `grace`, with
  // the number of connections still open then.
  std::size_t Drain(std::chrono::seconds grace);

 private:
  std::mutex mutex_;
  std::condition_variable empty_;
  std::unordered_set<Session*> open_;
  std::atomic<bool> draining_{false};
};

// One connection. Its stream (socket and timers) is not thread-safe, so one thread at a time owns
// it: the connection's strand, except while a worker holds a request. The strand hands a request
// over only with nothing outstanding on the stream (no read, no write, the timers off), and touches
// the stream no more until the worker hands it back; what may still be queued on the strand then is
// a timer handler cancelled a moment ago, which reads only its own copy of the stream's state, or
// the stop's OnDrain(), which touches the stream only while the session waits idle (see idle_). The
// worker serves the request, writes the answer straight to the socket when the socket takes all of
// it at once (the usual case), and starts the wait for the next request itself; the completion of
// that wait runs on the strand again. That saves waking an I/O thread for every answer. A longer
// answer, bytes of a next request already read, or a connection to close go back to the strand.
// An inline route (Pool::kInline) takes the same steps on the strand itself.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Engine& engine, Workers& workers, Connections& connections)
      : stream_(std::move(socket)),
        strand_(stream_.get_executor()),
        engine_(engine),
        workers_(workers),
        connections_(connections) {
    connections_.Add(this);
    beast::error_code ec;
    auto remote = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      auto address = remote.address();
      if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
      }
      client_ip_ = address.to_string();
    }
  }

  ~Session() { connections_.Remove(this); }

  const net::any_io_executor& Strand() const { return strand_; }

  void Start() {
    net::dispatch(strand_, [self = shared_from_this()] { self->WaitForNext(kHeaderReadTimeout); });
  }

  // On the strand, once the server drains: a connection waiting for a request that has sent none
  // is closed; one whose next request has begun to arrive is answered (and then closed). The wait
  // is cancelled rather than the socket closed: its read may have taken the first bytes already,
  // with its completion still queued, and then goes on with them.
  void OnDrain() {
    std::lock_guard lock(idle_mutex_);
    if (idle_ && NothingToRead()) {
      beast::error_code ignored;
      stream_.socket().cancel(ignored);
    }
  }

 private:
  // Before the first request and between requests of a kept-alive connection: wait for the first
  // bytes of the next one. Called by the strand or by the worker that owns the connection.
  void WaitForNext(std::chrono::seconds limit = kKeepAliveIdle) {
    if (buffer_.size() > 0) return ReadHeader();
    std::lock_guard lock(idle_mutex_);
    if (connections_.Draining() && NothingToRead()) {
      // The strand closes it (this may be a worker).
      net::post(strand_, [self = shared_from_this()] { self->Close(); });
      return;
    }
    idle_ = true;
    stream_.expires_after(limit);
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      {
        std::lock_guard lock(self->idle_mutex_);
        self->idle_ = false;
      }
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->ReadHeader();
    });
  }

  bool NothingToRead() {
    beast::error_code ec;
    return stream_.socket().available(ec) == 0 || ec;
  }

  void ReadHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(kMaxBodyBytes);
    stream_.expires_after(kHeaderReadTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  void AnswerReadError(beast::error_code ec) {
    // What was parsed of the head (all of it for a body above the limit, nothing for a head above
    // the limit) serves the request log and the cross-origin headers.
    Request partial;
    if (parser_) {
      FillRequest(parser_->get(), client_ip_, partial);
      version_ = parser_->get().version();
    }
    if (ec == bhttp::error::header_limit) {
      Refuse(std::move(partial), 431, kHeadTooLarge);
    } else if (ec == bhttp::error::body_limit) {
      Refuse(std::move(partial), 413, kBodyTooLarge);
    } else if (ec.category() == beast::error_code(bhttp::error::end_of_stream).category() && ec != bhttp::error::end_of_stream &&
               ec != bhttp::error::partial_message) {
      Refuse(std::move(partial), 400, kMalformed);
    } else {
      Close();
    }
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return AnswerReadError(ec);
    if (parser_->is_done()) return Dispatch();
    auto& req = parser_->get();
    if (beast::iequals(req[bhttp::field::expect], "100-continue")) {
      auto cont = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, req.version());
      stream_.expires_after(kWriteTimeout);
      bhttp::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code wec, std::size_t) {
        if (wec) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    stream_.expires_after(kBodyReadTimeout);
    bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->AnswerReadError(ec);
      self->Dispatch();
    });
  }

  void Dispatch() {
    stream_.expires_never();
    bhttp::request<bhttp::string_body> req = parser_->release();
    parser_.reset();
    keep_alive_ = req.keep_alive();
    version_ = req.version();

    Request request;
    if (!FillRequest(req, client_ip_, request)) return Refuse(std::move(request), 400, kMalformed);
    request.body = std::move(req.body());

    // Routing is cheap and done here, so that the route's pool can be chosen, and so is the caller
    // (the account of a verified token), whose queue in the pool the request waits in; a full pool
    // answers 503 whichever it is. The request waits in the session for the worker; the pool's
    // lock orders the hand-over (see the class comment for what the worker may then do).
    Engine::Target target = engine_.Find(request);
    serving_ = std::move(request);
    target_ = std::move(target);
    // A route whose handler never waits is answered here, on the strand, without waking a worker.
    if (target_.pool == Pool::kInline) return Serve();
    WorkerPool& pool = workers_.For(target_.pool);
    bool queued = pool.TrySubmit(target_.caller,
                                 {[](void* session) { static_cast<Session*>(session)->Serve(); }, shared_from_this()});
    if (!queued) Refuse(std::move(serving_), 503, kBusy);
  }

  // On a worker, which owns the connection until it hands it back, or on the strand for an inline
  // route (what it posts to the strand then runs after it returns).
  void Serve() {
    Response res = engine_.Serve(std::move(serving_), std::move(target_));
    // Whether the connection stays open is decided once the answer is made, not when the request
    // came: a stop that began while the handler ran (a workbook being built, a write waiting on a
    // lock) closes the connection after this answer, and the answer says so.
    if (connections_.Draining()) keep_alive_ = false;
    answer_.emplace(MakeMessage(std::move(res)));
    serializer_.emplace(*answer_);
    if (!WriteAtOnce()) {
      // The socket is gone: the strand closes it.
      net::post(strand_, [self = shared_from_this()] { self->Close(); });
    } else if (!serializer_->is_done()) {
      net::post(strand_, [self = shared_from_this()] { self->SendRest(); });
    } else {
      DropAnswer();
      if (!keep_alive_ || buffer_.size() > 0) {
        net::post(strand_, [self = shared_from_this()] { self->AfterAnswer(); });
      } else {
        WaitForNext();
      }
    }
  }

  // A written answer is not kept while the connection waits for the next request.
  void DropAnswer() {
    serializer_.reset();
    answer_.reset();
  }

  // One non-blocking write of as much of the answer as the socket takes; false on a failed socket.
  bool WriteAtOnce() {
    constexpr std::size_t kMaxPieces = 64;
    iovec pieces[kMaxPieces];
    std::size_t count = 0;
    bool fits = true;
    beast::error_code ec;
    serializer_->next(ec, [&](beast::error_code&, const auto& buffers) {
      for (auto b : beast::buffers_range_ref(buffers)) {
        if (count == kMaxPieces) {
          fits = false;
          break;
        }
        pieces[count++] = iovec{const_cast<void*>(b.data()), b.size()};
      }
    });
    if (ec) return false;
    if (!fits) return true;  // an answer of that many headers goes the strand's way
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = count;
    ssize_t n;
    do {
      n = ::sendmsg(stream_.socket().native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    serializer_->consume(static_cast<std::size_t>(n));
    return true;
  }

  // What the socket did not take at once, on the strand.
  void SendRest() {
    stream_.expires_after(kWriteTimeout);
    bhttp::async_write(stream_, *serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->DropAnswer();
      if (ec) return self->Close();
      self->AfterAnswer();
    });
  }

  void AfterAnswer() {
    if (!keep_alive_) return Close();
    WaitForNext();
  }

  // The answer as Beast writes it. Runs on a worker for served requests: it reads only the
  // request's version and keep-alive, which the strand set before handing the request over.
  Message MakeMessage(Response res) const {
    Message msg;
    msg.version(version_);
    msg.result(static_cast<unsigned>(res.status));
    for (auto& h : res.headers) {
      // A value never carries a line break into the answer's head.
      for (char& ch : h.value) {
        if (ch == '\r' || ch == '\n') ch = ' ';
      }
      msg.insert(h.name, h.value);
    }
    msg.body().text = std::move(res.body);
    msg.body().file = std::move(res.file);
    msg.keep_alive(keep_alive_);
    msg.prepare_payload();
    return msg;
  }

  void Send(std::shared_ptr<Message> msg) {
    stream_.expires_after(kWriteTimeout);
    bhttp::async_write(stream_, *msg, [self = shared_from_this(), msg](beast::error_code ec, std::size_t) {
      if (ec || !self->keep_alive_) return self->Close();
      self->WaitForNext();
    });
  }

  // An answer after which the connection closes, whatever the request asked for.
  void Refuse(Request request, int status, std::string_view message) {
    keep_alive_ = false;
    Send(std::make_shared<Message>(MakeMessage(engine_.Refuse(std::move(request), status, message))));
  }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  const net::any_io_executor strand_;  // the stream's strand, for workers to post to
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Request serving_;  // the request a worker is serving, and its route
  Engine::Target target_;
  std::optional<Message> answer_;  // the worker's answer, with its serializer, until written
  std::optional<bhttp::serializer<false, AnswerBody>> serializer_;
  const Engine& engine_;
  Workers& workers_;
  Connections& connections_;
  // Set while the stream waits for the first bytes of a request and nothing else touches it; the
  // lock orders a worker starting that wait against the stop's OnDrain().
  std::mutex idle_mutex_;
  bool idle_ = false;
  std::string client_ip_;
  bool keep_alive_ = true;
  unsigned version_ = 11;
};

// One event loop per I/O thread. The threads share nothing of the loops: a shared loop had them
// waking each other and queueing on its lock for every request (most of the server's futex calls).
// Each accepted connection goes to the next loop in turn and stays on it.
class Loops {
 public:
  explicit Loops(int count) {
    for (int i = 0; i < count; ++i) {
      loops_.push_back(std::make_unique<net::io_context>(1));
      // A loop without a connection yet keeps running.
      guards_.emplace_back(net::make_work_guard(*loops_.back()));
    }
  }
  net::io_context& First() { return *loops_.front(); }
  net::io_context& Next() { return *loops_[next_++ % loops_.size()]; }  // on the acceptor's loop only
  std::size_t Size() const { return loops_.size(); }
  net::io_context& At(std::size_t i) { return *loops_[i]; }
  void StopAll() {
    for (auto& loop : loops_) loop->stop();
  }

 private:
  std::vector<std::unique_ptr<net::io_context>> loops_;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
  std::size_t next_ = 0;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(Loops& loops, tcp::acceptor acceptor, const Engine& engine, Workers& workers, Connections& connections)
      : loops_(loops),
        acceptor_(std::move(acceptor)),
        engine_(engine),
        workers_(workers),
        connections_(connections),
        retry_(loops.First()) {}

  void Accept() {
    acceptor_.async_accept(net::make_strand(loops_.Next()), [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
      // A connection accepted just before the stop is served like the others.
      if (!ec) self->Serve(std::move(s));
      if (!self->acceptor_.is_open()) return;  // stopped
      if (!ec) return self->Accept();
      // Out of descriptors or similar: pause briefly instead of spinning.
      self->retry_.expires_after(std::chrono::milliseconds(50));
      self->retry_.async_wait([self](beast::error_code) {
        if (self->acceptor_.is_open()) self->Accept();
      });
    });
  }

  // On the acceptor's loop: no connection is accepted from now on; new ones are refused. The
  // connections the kernel has already made and queued (their clients may have sent a request)
  // are taken first: closing the socket would reset them unanswered.
  void Stop() {
    beast::error_code ec;
    acceptor_.non_blocking(true, ec);
    while (!ec) {
      tcp::socket s(acceptor_.accept(net::make_strand(loops_.Next()), ec));
      if (!ec) Serve(std::move(s));
    }
    acceptor_.close(ec);
    retry_.cancel();
  }

 private:
  void Serve(tcp::socket s) {
    beast::error_code ignored;
    s.set_option(tcp::no_delay(true), ignored);
    std::make_shared<Session>(std::move(s), engine_, workers_, connections_)->Start();
  }

  Loops& loops_;
  tcp::acceptor acceptor_;
  const Engine& engine_;
  Workers& workers_;
  Connections& connections_;
  net::steady_timer retry_;
};

// Called after the acceptor is closed, so every connection there will be is in the set (made on the
// acceptor's loop before its close ran there) and fully made.
std::size_t Connections::Drain(std::chrono::seconds grace) {
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(mutex_);
    draining_.store(true);
    for (Session* s : open_) {
      if (auto session = s->weak_from_this().lock()) open.push_back(std::move(session));
    }
  }
  // Outside the lock: the last reference to a session may be dropped here, and its end takes it.
  for (auto& session : open) net::post(session->Strand(), [session] { session->OnDrain(); });
  open.clear();
  std::unique_lock lock(mutex_);
  empty_.wait_for(lock, grace, [this] { return open_.empty(); });
  return open_.size();
}

}  // namespace

std::string ListenAndServe(const std::string& port, const Engine& engine, const ThreadCounts& counts,
                           const Shutdown* shutdown,
                           const std::function<void(const std::string& address)>& listening) {
  auto number = common::ParsePortNumber(port);
  if (!number) return "listen tcp: address " + port + ": invalid port";

  Connections connections;  // outlives the loops, whose end ends their sessions
  Loops loops(counts.io);
  tcp::acceptor acceptor(loops.First());
  beast::error_code ec;
  tcp::endpoint endpoint(tcp::v6(), *number);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) {
    acceptor.set_option(net::ip::v6_only(false), ec);
  } else {
    endpoint = tcp::endpoint(tcp::v4(), *number);
    acceptor.open(endpoint.protocol(), ec);
  }
  if (ec) return "listen tcp :" + port + ": socket: " + LowerFirst(ec.message());
  acceptor.set_option(net::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (ec) return "listen tcp :" + port + ": bind: " + LowerFirst(ec.message());
  acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return "listen tcp :" + port + ": listen: " + LowerFirst(ec.message());
  const tcp::endpoint bound = acceptor.local_endpoint(ec);
  const std::string host = ec ? std::string("?") : bound.address().to_string();
  const std::string address = (bound.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(*number);

  Workers workers(counts.workers);
  auto listener = std::make_shared<Listener>(loops, std::move(acceptor), engine, workers, connections);
  listener->Accept();
  // Named, so that tools (top -H, perf, bench/run) tell them from the workers.
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < loops.Size(); ++i) {
    threads.emplace_back([&loop = loops.At(i)] { loop.run(); });
    pthread_setname_np(threads.back().native_handle(), "kb-io");
  }
  // Said once every thread runs: a client that waits for the line finds the whole server there.
  if (engine.Debug()) std::printf("[debug] Listening and serving HTTP on :%s\n", port.c_str());
  if (listening) listening(address);
  std::fflush(stdout);

  if (shutdown) {
    shutdown->wait();
    // The acceptor closes first, on its loop: a connection made after that is refused, and every
    // one made before it is among those the drain tells.
    std::promise<void> closed;
    std::future<void> done_closing = closed.get_future();
    // The promise is kept one turn of the loop later, after an accept that completed before the
    // close and whose handler was already queued.
    net::post(loops.First(), [&] {
      listener->Stop();
      net::post(loops.First(), [&] { closed.set_value(); });
    });
    done_closing.wait();
    std::size_t left = connections.Drain(shutdown->grace);
    loops.StopAll();
    shutdown->done(left);
  }
  for (auto& t : threads) t.join();
  return "server stopped";
}

}  // namespace kb::http
