// Slow routes run on their own worker pool: while more sign-ins than there are fast workers hash
// their passwords, the quick reads are still answered at once instead of queueing behind them.
// Routes that never wait are answered on the I/O threads, so they are answered even while every
// worker waits for the database.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "auth/password.hpp"
#include "db/database.hpp"
#include "http/limits.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

class SlowRoutes : public ::testing::TestWithParam<Backend> {};

TEST_P(SlowRoutes, SignInsInFlightDoNotHoldUpTheQuickReads) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam());
  App::Account owner = app.CreateAccount("owner@toko.id", 2);
  auto hash = kb::auth::HashPassword("rahasia1");
  ASSERT_TRUE(hash.ok());
  app.db().Db().Exec("UPDATE login SET password = ? WHERE id = ?", {*hash.value, owner.id});
  int64_t comp = app.CreateCompany("Toko A", owner.id);
  ApiResult brand = app.Call("POST", "/api/v1/brand/", owner.token, {{"nama", "Awal"}, {"comp_id", comp}});
  ASSERT_EQ(brand.status, 200) << brand.body;
  const std::string item = "/api/v1/brand/" + std::to_string(brand.data()["id"].get<int64_t>());

  // Three times the fast pool's eight workers: on one shared pool the reads below would wait for
  // at least 17 of them. Each is a wrong password, so each runs one full bcrypt check.
  constexpr int kSignIns = 24;
  const std::string body = json{{"no_hp", "owner@toko.id"}, {"password", "salah"}}.dump();
  const std::string sign_in = "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                              "Content-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  net::io_context ioc;
  tcp::endpoint server(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(app.server().port()));
  std::vector<std::unique_ptr<tcp::socket>> sockets;
  for (int i = 0; i < kSignIns; ++i) {
    sockets.push_back(std::make_unique<tcp::socket>(ioc));
    sockets.back()->connect(server);
  }

  // Each sign-in is sent and read to its end on its own thread. The threads exist before any
  // sign-in goes out, so the time it takes to start them (long under a sanitizer) does not fall
  // between the sign-ins and the reads below; the reads go out once every sign-in is sent.
  std::atomic<bool> go{false};
  std::atomic<int> sent{0}, answered{0}, refused{0};
  std::vector<std::thread> readers;
  for (auto& socket : sockets) {
    readers.emplace_back([&, s = socket.get()] {
      while (!go.load()) std::this_thread::yield();
      boost::system::error_code ec;
      net::write(*s, net::buffer(sign_in), ec);
      ++sent;
      std::string answer;
      net::read(*s, net::dynamic_buffer(answer), ec);  // until the server closes
      if (answer.rfind("HTTP/1.1 400 ", 0) != 0 || answer.find("password is incorrect") == std::string::npos) {
        ++refused;
      }
      ++answered;
    });
  }

  go = true;
  while (sent.load() < kSignIns) std::this_thread::yield();

  struct Read {
    const char* name;
    std::string path;
    std::string token;
  };
  for (const Read& r : {Read{"greeting", "/api/v1/", ""}, Read{"brand", item, owner.token}}) {
    ApiResult read = app.Call("GET", r.path, r.token);
    const int done = answered.load();
    EXPECT_EQ(read.status, 200) << r.name << ": " << read.body;
    // Answered while most of the sign-ins still wait for the hashing pool.
    EXPECT_LT(done, kSignIns / 2) << r.name << " answered after " << done << " of " << kSignIns << " sign-ins";
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(answered.load(), kSignIns);
  EXPECT_EQ(refused.load(), 0) << "sign-ins that did not answer 400 \"password is incorrect\"";
}

TEST_P(SlowRoutes, WithEveryWorkerWaitingTheRoutesThatNeverWaitAreStillAnswered) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam());
  App::Account owner = app.CreateAccount("owner@toko.id", 2);
  int64_t comp = app.CreateCompany("Toko A", owner.id);
  ApiResult brand = app.Call("POST", "/api/v1/brand/", owner.token, {{"nama", "Awal"}, {"comp_id", comp}});
  ASSERT_EQ(brand.status, 200) << brand.body;
  const std::string item = "/api/v1/brand/" + std::to_string(brand.data()["id"].get<int64_t>());

  // The brand table is locked by a session of the test's own, so every read of a brand waits.
  kbtest::TableLock lock(app.db(), "brand");

  // More reads than there are fast workers: each worker holds one, the rest queue.
  constexpr int kReads = kb::http::kWorkerThreads + 4;
  std::atomic<int> answered{0}, ok{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReads; ++i) {
    readers.emplace_back([&] {
      try {
        auto r = kbtest::ServerProcess::RequestTo(app.server().port(), "GET", item, "",
                                                  {{"Authorization", "Bearer " + owner.token}}, std::chrono::seconds(60));
        if (r.status == 200) ++ok;
      } catch (const std::exception&) {
      }
      ++answered;
    });
  }
  // Until every worker waits for the lock (a worker holds at most one of the account's connections).
  EXPECT_GE(lock.WaitForWaiting(kb::http::kCallerConnections), kb::http::kCallerConnections);

  struct Case {
    const char* path;
    int status;
  };
  for (const Case& c : {Case{"/api/v1/", 200}, Case{"/api/v1/no_such_route", 404}, Case{"/api/v1/brand", 301}}) {
    kbtest::HttpResult r = app.server().Request("GET", c.path);
    EXPECT_EQ(r.status, c.status) << c.path << ": " << r.body;
    EXPECT_EQ(answered.load(), 0) << c.path << " was answered only after a waiting read";
  }

  lock.Release();
  for (auto& t : readers) t.join();
  EXPECT_EQ(ok.load(), kReads);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, SlowRoutes, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
