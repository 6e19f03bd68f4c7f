#include "http/server.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/settings.hpp"
#include "http/engine.hpp"
#include "http/limits.hpp"
#include "http/url.hpp"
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

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Engine& engine, WorkerPool& pool)
      : stream_(std::move(socket)), engine_(engine), pool_(pool) {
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

  void Start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadHeader(); });
  }

 private:
  // Between requests of a kept-alive connection: wait for the first bytes of the next one.
  void WaitForNext() {
    if (buffer_.size() > 0) return ReadHeader();
    stream_.expires_after(kKeepAliveIdle);
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->ReadHeader();
    });
  }

  void ReadHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(kMaxBodyBytes);
    stream_.expires_after(kHeaderReadTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  bool AnswerReadError(beast::error_code ec) {
    if (ec == bhttp::error::header_limit) {
      SendPlainAndClose(bhttp::status::request_header_fields_too_large, "431 Request Header Fields Too Large");
    } else if (ec == bhttp::error::body_limit) {
      SendPlainAndClose(bhttp::status::payload_too_large, "413 Request Entity Too Large");
    } else if (ec.category() == beast::error_code(bhttp::error::end_of_stream).category() && ec != bhttp::error::end_of_stream &&
               ec != bhttp::error::partial_message) {
      SendPlainAndClose(bhttp::status::bad_request, "400 Bad Request");
    } else {
      Close();
    }
    return true;
  }

  void OnHeader(beast::error_code ec) {
    if (ec) {
      AnswerReadError(ec);
      return;
    }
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
      if (ec) {
        self->AnswerReadError(ec);
        return;
      }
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
    request.method = std::string(req.method_string());
    std::string_view target = req.target();
    // An absolute-form target carries the scheme and host in front of the path.
    if (target.size() > 0 && target[0] != '/') {
      auto scheme = target.find("://");
      if (scheme != std::string_view::npos) {
        auto slash = target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
      }
    }
    auto question = target.find('?');
    std::string_view raw_path = target.substr(0, question);
    if (question != std::string_view::npos) request.raw_query = std::string(target.substr(question + 1));
    auto path = PercentDecode(raw_path, false);
    if (!path) return SendPlainAndClose(bhttp::status::bad_request, "400 Bad Request");
    request.path = std::move(*path);
    request.headers.reserve(16);
    for (const auto& field : req) {
      request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    }
    request.body = std::move(req.body());
    request.client_ip = client_ip_;

    // The worker starts the write itself: while a request is served the session has no operation
    // pending (the read has completed and its timer was reset on the strand), so nothing else
    // touches the stream, and the first send happens right here instead of after a hand-back to an
    // I/O thread. A stale read-timer handler can still run on the strand, but it only reads the
    // read state, which the write leaves alone. Completions run on the strand.
    auto job = [self = shared_from_this(), request = std::move(request)]() mutable {
      self->Write(self->engine_.Serve(std::move(request)));
    };
    if (!pool_.TrySubmit(std::move(job))) {
      Response busy;
      busy.status = 503;
      busy.headers.push_back({"Content-Type", "text/plain"});
      busy.body = "503 Service Unavailable";
      keep_alive_ = false;
      Write(std::move(busy));
    }
  }

  void Write(Response res) {
    auto msg = std::make_shared<bhttp::response<bhttp::string_body>>();
    msg->version(version_);
    msg->result(static_cast<unsigned>(res.status));
    for (auto& h : res.headers) {
      // A value never carries a line break into the answer's head.
      for (char& ch : h.value) {
        if (ch == '\r' || ch == '\n') ch = ' ';
      }
      msg->insert(h.name, h.value);
    }
    msg->body() = std::move(res.body);
    msg->keep_alive(keep_alive_);
    msg->prepare_payload();
    stream_.expires_after(kWriteTimeout);
    bhttp::async_write(stream_, *msg, [self = shared_from_this(), msg](beast::error_code ec, std::size_t) {
      if (ec || !self->keep_alive_) return self->Close();
      self->WaitForNext();
    });
  }

  void SendPlainAndClose(bhttp::status status, std::string_view text) {
    auto msg = std::make_shared<bhttp::response<bhttp::string_body>>(status, version_ ? version_ : 11);
    msg->set(bhttp::field::content_type, "text/plain; charset=utf-8");
    msg->set(bhttp::field::connection, "close");
    msg->body() = std::string(text);
    msg->prepare_payload();
    stream_.expires_after(kWriteTimeout);
    bhttp::async_write(stream_, *msg,
                       [self = shared_from_this(), msg](beast::error_code, std::size_t) { self->Close(); });
  }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  const Engine& engine_;
  WorkerPool& pool_;
  std::string client_ip_;
  bool keep_alive_ = true;
  unsigned version_ = 11;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& ioc, tcp::acceptor acceptor, const Engine& engine, WorkerPool& pool)
      : ioc_(ioc), acceptor_(std::move(acceptor)), engine_(engine), pool_(pool), retry_(ioc) {}

  void Accept() {
    acceptor_.async_accept(net::make_strand(ioc_), [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
      if (!ec) {
        beast::error_code ignored;
        s.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Session>(std::move(s), self->engine_, self->pool_)->Start();
        return self->Accept();
      }
      // Out of descriptors or similar: pause briefly instead of spinning.
      self->retry_.expires_after(std::chrono::milliseconds(50));
      self->retry_.async_wait([self](beast::error_code) { self->Accept(); });
    });
  }

 private:
  net::io_context& ioc_;
  tcp::acceptor acceptor_;
  const Engine& engine_;
  WorkerPool& pool_;
  net::steady_timer retry_;
};

}  // namespace

std::string ListenAndServe(const std::string& port, const Engine& engine) {
  auto number = common::ParsePortNumber(port);
  if (!number) return "listen tcp: address " + port + ": invalid port";

  net::io_context ioc(kIoThreads);
  tcp::acceptor acceptor(ioc);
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

  if (engine.Debug()) std::printf("[debug] Listening and serving HTTP on :%s\n", port.c_str());
  std::fflush(stdout);

  WorkerPool pool(kWorkerThreads, kWorkerQueueLimit);
  std::make_shared<Listener>(ioc, std::move(acceptor), engine, pool)->Accept();
  std::vector<std::thread> threads;
  for (int i = 1; i < kIoThreads; ++i) threads.emplace_back([&ioc] { ioc.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  return "server stopped";
}

}  // namespace kb::http
