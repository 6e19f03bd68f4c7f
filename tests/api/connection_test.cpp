// The connection layer over real sockets: the answers the server gives before any route (a body or
// head above the limits, a malformed request) and many kept-alive connections served at once.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "http/limits.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::ServerProcess;
using json = nlohmann::ordered_json;

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// One raw answer split into its status, its head and its body.
struct RawAnswer {
  int status = 0;
  std::string head;  // lower-case, for searching header lines
  std::string body;
};

RawAnswer Split(const std::string& raw) {
  RawAnswer out;
  auto end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return out;
  out.status = std::stoi(raw.substr(9, 3));
  out.head = raw.substr(0, end);
  for (char& ch : out.head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  out.body = raw.substr(end + 4);
  return out;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string Envelope(int code, const std::string& message) {
  return R"({"meta":{"code":)" + std::to_string(code) + R"(,"status":"Error","message":")" + message +
         R"(","is_paginated":false},"pagination":null,"data":null})";
}

TEST(Connection, RefusedRequestsAnswerTheErrorEnvelope) {
  ServerProcess server({"ROUTER_MODE=release"});
  const std::string origin = "Origin: http://localhost:3001\r\n";
  const std::string too_long = std::to_string(12u * 1024 * 1024 + 1);
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* message;
    bool cross_origin;  // the head was read, so the cross-origin headers are set
  } cases[] = {
      {"declared body above the limit",
       "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\n" + origin + "Content-Length: " + too_long + "\r\n\r\n", 413,
       "request body too large", true},
      // A client that sends the body anyway still reads the answer.
      {"body above the limit, sent in full",
       "PUT /api/v1/brand/1 HTTP/1.1\r\nHost: x\r\n" + origin + "Content-Length: " + too_long + "\r\n\r\n" +
           std::string(12u * 1024 * 1024 + 1, 'x'),
       413, "request body too large", true},
      {"body above the limit behind Expect: 100-continue",
       "POST /api/v1/brand/ HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n" + origin + "Content-Length: " + too_long +
           "\r\n\r\n",
       413, "request body too large", true},
      {"chunk above the limit",
       "PUT /api/v1/brand/1 HTTP/1.1\r\nHost: x\r\n" + origin + "Transfer-Encoding: chunked\r\n\r\nC00001\r\nabc", 413,
       "request body too large", true},
      {"head above the limit", "GET /api/v1/ HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n",
       431, "request headers too large", false},
      {"header line without a colon", "GET /api/v1/ HTTP/1.1\r\nHost: x\r\nno colon\r\n\r\n", 400, "malformed request",
       false},
      {"broken percent escape in the path", "GET /api/v1/%zz HTTP/1.1\r\nHost: x\r\n" + origin + "\r\n", 400,
       "malformed request", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawAnswer answer = Split(server.Raw(c.bytes, 20000));
    EXPECT_EQ(answer.status, c.status) << answer.head;
    EXPECT_NE(answer.head.find("\r\ncontent-type: application/json; charset=utf-8"), std::string::npos) << answer.head;
    EXPECT_NE(answer.head.find("\r\nconnection: close"), std::string::npos) << answer.head;
    EXPECT_EQ(answer.head.find("100 continue"), std::string::npos) << answer.head;
    EXPECT_EQ(answer.head.find("\r\naccess-control-allow-origin: http://localhost:3001") != std::string::npos,
              c.cross_origin)
        << answer.head;
    EXPECT_EQ(answer.body, Envelope(c.status, c.message));
  }
  // The refusals reach the request log like every other answer.
  std::string log;
  for (int i = 0; i < 100 && log.find("| 431 |") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = server.Stdout();
  }
  EXPECT_NE(log.find("| 413 |"), std::string::npos) << log;
  EXPECT_NE(log.find("| 431 |"), std::string::npos) << log;
  EXPECT_EQ(server.Request("GET", "/api/v1/").status, 200);
}

// A small kept-alive client; every call writes one or more requests and reads as many answers.
class Client {
 public:
  explicit Client(int port) : stream_(ioc_) {
    stream_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  }
  bhttp::request<bhttp::string_body> Make(bhttp::verb method, const std::string& target, const std::string& token,
                                          const std::string& body = "") {
    bhttp::request<bhttp::string_body> req(method, target, 11);
    req.set(bhttp::field::host, "127.0.0.1");
    req.set(bhttp::field::authorization, "Bearer " + token);
    if (!body.empty()) req.set(bhttp::field::content_type, "application/json");
    req.body() = body;
    req.prepare_payload();
    return req;
  }
  // Sends the requests in one write (pipelined when more than one) and gives the answers' statuses.
  std::vector<int> Send(const std::vector<bhttp::request<bhttp::string_body>>& requests) {
    Write(requests);
    std::vector<int> statuses;
    for (size_t i = 0; i < requests.size(); ++i) statuses.push_back(Read());
    return statuses;
  }
  void Write(const std::vector<bhttp::request<bhttp::string_body>>& requests) {
    std::ostringstream out;
    for (const auto& req : requests) out << req;
    stream_.expires_after(std::chrono::seconds(60));
    net::write(stream_, net::buffer(out.str()));
  }
  // The status of the next answer.
  int Read() {
    bhttp::response<bhttp::string_body> res;
    bhttp::read(stream_, buffer_, res);
    return static_cast<int>(res.result_int());
  }
  int LocalPort() const { return stream_.socket().local_endpoint().port(); }
  // Sends and leaves without reading: the server's answer then meets a closed connection.
  void SendAndLeave(const bhttp::request<bhttp::string_body>& request) {
    Write({request});
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

 private:
  net::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

class Connections : public ::testing::TestWithParam<Backend> {};

// Answers come back from the workers while other connections read, write, pipeline and go away:
// no answer is lost or mixed up and the server keeps running (a race between a worker and a
// connection's own thread shows in the ThreadSanitizer run of this test).
TEST_P(Connections, ManyKeptAliveConnectionsAtOnce) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam());
  App::Account owner = app.CreateAccount("owner@toko.id", 2);
  int64_t comp = app.CreateCompany("Toko A", owner.id);
  ApiResult brand = app.Call("POST", "/api/v1/brand/", owner.token, {{"nama", "Awal"}, {"comp_id", comp}});
  ASSERT_EQ(brand.status, 200) << brand.body;
  const std::string item = "/api/v1/brand/" + std::to_string(brand.data()["id"].get<int64_t>());

  constexpr int kThreads = 8, kRounds = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        Client client(app.server().port());
        for (int i = 0; i < kRounds; ++i) {
          std::string name = "Brand " + std::to_string(t) + "-" + std::to_string(i);
          std::vector<bhttp::request<bhttp::string_body>> batch;
          batch.push_back(client.Make(bhttp::verb::put, item, owner.token, json{{"nama", name}}.dump()));
          if (i % 4 == 0) batch.push_back(client.Make(bhttp::verb::get, item, owner.token));
          if (i % 8 == 0) batch.push_back(client.Make(bhttp::verb::get, "/api/v1/", ""));
          for (int status : client.Send(std::move(batch))) {
            if (status != 200) ++wrong;
          }
          if (i % 10 == 0) {
            Client(app.server().port())
                .SendAndLeave(client.Make(bhttp::verb::put, item, owner.token, json{{"nama", name}}.dump()));
          }
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << "client " << t << ": " << e.what();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(app.server().running());
  ApiResult read = app.Call("GET", item, owner.token);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.data()["nama"].get<std::string>().rfind("Brand ", 0), 0u) << read.body;
}

// Waits until the server has read every byte this machine's loopback holds for it on the connection
// from client_port: its side of the connection (in /proc/net/tcp or tcp6, local port server_port)
// has nothing left in its receive queue. Gives false when that is not so within ten seconds.
bool ServerHasRead(int server_port, int client_port) {
  char local[8], remote[8];
  std::snprintf(local, sizeof local, ":%04X", server_port);
  std::snprintf(remote, sizeof remote, ":%04X", client_port);
  for (int i = 0; i < 1000; ++i) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      std::ifstream in(table);
      std::string line;
      std::getline(in, line);  // the heading
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, mine, theirs, state, queues;
        fields >> slot >> mine >> theirs >> state >> queues;
        if (!mine.ends_with(local) || !theirs.ends_with(remote)) continue;
        const auto colon = queues.find(':');
        if (colon != std::string::npos && std::stoul(queues.substr(colon + 1), nullptr, 16) == 0) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Two accounts of a company each: a's brand, whose reads wait while the test locks the brand
// table, and b's company, whose read touches no brand.
struct TwoAccounts {
  explicit TwoAccounts(App& app) {
    a = app.CreateAccount("a@toko.id", 2);
    const int64_t comp_a = app.CreateCompany("Toko A", a.id);
    ApiResult brand = app.Call("POST", "/api/v1/brand/", a.token, {{"nama", "Awal"}, {"comp_id", comp_a}});
    EXPECT_EQ(brand.status, 200) << brand.body;
    if (brand.status != 200) return;
    burst_path = "/api/v1/brand/" + std::to_string(brand.data()["id"].get<int64_t>());
    b = app.CreateAccount("b@toko.id", 2);
    other_path = "/api/v1/toko/" + std::to_string(app.CreateCompany("Toko B", b.id));
    ready = app.Call("GET", other_path, b.token).status == 200;
  }
  App::Account a, b;
  std::string burst_path, other_path;
  bool ready = false;
};

// One account's burst holds every worker with reads that wait on a lock (as many workers as the
// account may hold connections) and queues nineteen times as many behind them; another account's
// read, sent meanwhile, waits for one worker to free, not for the burst's queue: the pool takes
// turns between accounts. The request log gives the order the requests ended in. First come,
// first served, the other read would end after at least the 152 queued ones; taking turns, it
// starts after about one, and the burst's reads that end while it is served (a few milliseconds on
// the other workers) stay far below that.
TEST_P(Connections, AnotherAccountIsServedAheadOfABurstsQueue) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam(), {"WORKER_THREADS=" + std::to_string(kb::http::kCallerConnections)});
  TwoAccounts two(app);
  ASSERT_TRUE(two.ready);
  const App::Account &a = two.a, &b = two.b;
  const std::string &burst_path = two.burst_path, &other_path = two.other_path;

  kbtest::TableLock lock(app.db(), "brand");
  // The burst's reads hold every worker, and as many as its account's connections wait on the lock.
  constexpr int kWorkers = kb::http::kCallerConnections, kBurst = 20 * kWorkers;
  std::vector<std::unique_ptr<Client>> burst;
  for (int i = 0; i < kBurst; ++i) {
    burst.push_back(std::make_unique<Client>(app.server().port()));
    burst.back()->Write({burst.back()->Make(bhttp::verb::get, burst_path, a.token)});
  }
  ASSERT_GE(lock.WaitForWaiting(kb::http::kCallerConnections), kb::http::kCallerConnections);
  Client other(app.server().port());
  other.Write({other.Make(bhttp::verb::get, other_path, b.token)});
  // The other read must be waiting in the pool before the burst's reads go on: the server has read it.
  ASSERT_TRUE(ServerHasRead(app.server().port(), other.LocalPort()));
  lock.Release();
  EXPECT_EQ(other.Read(), 200);
  for (auto& client : burst) EXPECT_EQ(client->Read(), 200);

  // The burst's reads that ended before the other account's, by the request log.
  const std::string burst_line = "| GET \"" + burst_path + "\"", other_line = "| GET \"" + other_path + "\"";
  std::string log;
  for (int i = 0; i < 150 && Occurrences(log, burst_line) < std::size_t{kBurst}; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = app.server().Stdout();
  }
  ASSERT_EQ(Occurrences(log, burst_line), std::size_t{kBurst}) << log;
  const std::size_t other_at = log.rfind(other_line);
  ASSERT_NE(other_at, std::string::npos) << log;
  EXPECT_LT(Occurrences(log.substr(0, other_at), burst_line), std::size_t{kBurst - kWorkers}) << log;
}

// One account's reads that wait on a lock hold at most kCallerConnections workers and database
// connections, whether the server runs its own count of workers or twice kCallerConnections;
// another account's read, sent meanwhile, has a worker and a connection of its own and is answered
// while the lock is still held. Afterwards every read of the burst is answered.
void BurstBesideAnotherAccount(Backend backend, int workers) {
  SCOPED_TRACE(workers);
  App app(backend, {"WORKER_THREADS=" + std::to_string(workers)});
  TwoAccounts two(app);
  ASSERT_TRUE(two.ready);
  const App::Account &a = two.a, &b = two.b;
  const std::string &burst_path = two.burst_path, &other_path = two.other_path;

  kbtest::TableLock lock(app.db(), "brand");
  constexpr int kHeld = kb::http::kCallerConnections;
  ASSERT_LT(kHeld, workers) << "a worker must be left for the other account";
  std::vector<std::unique_ptr<Client>> burst;
  for (int i = 0; i < kHeld + 2; ++i) {
    burst.push_back(std::make_unique<Client>(app.server().port()));
    burst.back()->Write({burst.back()->Make(bhttp::verb::get, burst_path, a.token)});
  }
  ASSERT_GE(lock.WaitForWaiting(kHeld), kHeld);
  Client other(app.server().port());
  other.Write({other.Make(bhttp::verb::get, other_path, b.token)});
  EXPECT_EQ(other.Read(), 200);
  // Two of the burst's reads were waiting for a worker of their account's all along.
  EXPECT_EQ(lock.Waiting(), kHeld);
  lock.Release();
  for (auto& client : burst) EXPECT_EQ(client->Read(), 200);
}

TEST_P(Connections, OneAccountHoldsAtMostItsConnectionsAndAnotherIsServedBesideIt) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  BurstBesideAnotherAccount(GetParam(), kb::http::kWorkerThreads);
  BurstBesideAnotherAccount(GetParam(), 2 * kb::http::kCallerConnections);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Connections, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
