// The server's stop: on SIGTERM it stops accepting, answers the requests it has, closes its
// connections, writes out the request log and exits 0; a second signal ends it at once.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "auth/password.hpp"
#include "db/database.hpp"

using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

std::string Post(const std::string& path, const std::string& token, const std::string& body) {
  std::string head = "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A whole answer: its status, whether it closes the connection, and a body of the length it gives.
struct Answer {
  int status = 0;
  bool closes = false;
  bool whole = false;
};

Answer Parse(const std::string& raw) {
  Answer out;
  auto end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return out;
  out.status = std::stoi(raw.substr(9, 3));
  std::string head = raw.substr(0, end);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  out.closes = head.find("\r\nconnection: close") != std::string::npos;
  auto at = head.find("\r\ncontent-length: ");
  if (at != std::string::npos) {
    out.whole = raw.size() - end - 4 == std::stoul(head.substr(at + 18));
  }
  return out;
}

bool Refused(int port) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
  return ec == net::error::connection_refused;
}

int CountLines(const std::string& log, const std::string& needle) {
  int n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) n += line.find(needle) != std::string::npos;
  return n;
}

class Stop : public ::testing::TestWithParam<Backend> {};

// Ten sales and ten sign-ins (each a full bcrypt check, so most wait for the hashing pool) are written
// before the signal. Forty more sales come on connections made while the server is paused (SIGSTOP),
// so that at SIGTERM the kernel still holds them, made but not yet accepted. Each request gets a
// whole answer, each sale answered 200 is stored, the connections are closed by the server after
// their answers, a connection after the stop began is refused, every request has its log line, and
// the process exits 0. The grace is long: this is about what the drain answers, not its limit.
TEST_P(Stop, RequestsInFlightAtSigtermAreAnsweredAndTheProcessExitsZero) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam(), {"SHUTDOWN_GRACE_SECONDS=120"});
  App::Account owner = app.CreateAccount("owner@toko.id", 2);
  // Another account signs in: a sign-in ends the account's earlier session, which the sales use.
  App::Account cashier = app.CreateAccount("kasir@toko.id", 2);
  auto hash = kb::auth::HashPassword("rahasia1");
  ASSERT_TRUE(hash.ok());
  auto& db = app.db().Db();
  db.Exec("UPDATE login SET password = ? WHERE id = ?", {*hash.value, cashier.id});
  int64_t comp = app.CreateCompany("Toko A", owner.id);
  app.AddMember(cashier.id, comp, 1);
  db.Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
          "total_saldo, keterangan) VALUES (?, ?, 0, 1000, 1000, 0, 1000, 'buka')",
          {comp, owner.id});
  int64_t product = db.Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Kabel')", {comp});
  db.Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, 100, 100)", {product});

  constexpr int kEach = 10;
  constexpr int kLate = 40;
  struct Call {
    bool sale;
    std::string mark;  // a sale's note, to find it stored
    std::string bytes;
    std::string answer;
  };
  std::vector<Call> calls;
  auto add_sale = [&](const std::string& mark) {
    json sale = {{"comp_id", comp},
                 {"is_lunas", 1},
                 {"grand_total", 5000},
                 {"grand_total_ppn", 5000},
                 {"desc_keterangan", mark},
                 {"produks", {{{"prd_id", product}, {"prd_name", "Kabel"}, {"qty", 1}, {"harga_jual_total", 5000}}}}};
    calls.push_back({true, mark, Post("/api/v1/trx_jual/", owner.token, sale.dump()), ""});
  };
  for (int i = 0; i < kEach; ++i) {
    add_sale("drain-" + std::to_string(i));
    json sign_in = {{"no_hp", "kasir@toko.id"}, {"password", "rahasia1"}};
    calls.push_back({false, "", Post("/api/v1/auth/login", "", sign_in.dump()), ""});
  }
  const std::size_t early = calls.size();
  for (int i = 0; i < kLate; ++i) add_sale("late-" + std::to_string(i));

  net::io_context ioc;
  tcp::endpoint server(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(app.server().port()));
  // Every socket is made before any client thread starts (the threads read the vector).
  std::vector<std::unique_ptr<tcp::socket>> sockets;
  for (size_t i = 0; i < calls.size(); ++i) sockets.push_back(std::make_unique<tcp::socket>(ioc));
  for (size_t i = 0; i < early; ++i) sockets[i]->connect(server);
  // Kept-alive requests: each read ends only when the server closes the connection.
  std::atomic<bool> go{false};
  std::atomic<int> sent{0}, closing{0};
  std::vector<std::thread> clients;
  auto read_answer = [&](size_t i) {
    boost::system::error_code ec;
    std::string answer;
    net::read(*sockets[i], net::dynamic_buffer(answer), ec);
    if (Parse(answer).closes) ++closing;
    calls[i].answer = std::move(answer);
  };
  for (size_t i = 0; i < early; ++i) {
    clients.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      boost::system::error_code ec;
      net::write(*sockets[i], net::buffer(calls[i].bytes), ec);
      ++sent;
      read_answer(i);
    });
  }
  go = true;
  while (sent.load() < static_cast<int>(early)) std::this_thread::yield();
  app.server().Signal(SIGSTOP);
  for (size_t i = early; i < calls.size(); ++i) {
    sockets[i]->connect(server);
    net::write(*sockets[i], net::buffer(calls[i].bytes));
    clients.emplace_back([&, i] { read_answer(i); });
  }
  app.server().Signal(SIGTERM);
  app.server().Signal(SIGCONT);

  // An answer that closes its connection was given while draining, after the listening socket
  // closed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (closing.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(closing.load(), 0) << "no answer was given while the server drained";
  EXPECT_TRUE(Refused(app.server().port())) << "a connection after the stop began was accepted";
  for (auto& t : clients) t.join();

  EXPECT_EQ(app.server().WaitExit(), 0) << app.server().Stderr();
  for (const Call& c : calls) {
    Answer a = Parse(c.answer);
    ASSERT_TRUE(a.whole) << (c.sale ? c.mark : "sign-in") << " answered: '" << c.answer << "'";
    EXPECT_EQ(a.status, 200) << c.answer;
    if (c.sale && a.status == 200) {
      EXPECT_EQ(db.Query("SELECT count(*) FROM trx_jual WHERE desc_keterangan = ?", {c.mark}).row(0).Int(0), 1)
          << c.mark;
    }
  }
  std::string log = app.server().Stdout();
  EXPECT_EQ(CountLines(log, "| POST \"/api/v1/trx_jual/\""), kEach + kLate) << log;
  EXPECT_EQ(CountLines(log, "| POST \"/api/v1/auth/login\""), kEach) << log;
}

// A request whose body never comes holds the drain: until the grace passes (exit 0), or until a
// second signal ends the process at once (143, as for SIGTERM).
TEST_P(Stop, AStuckRequestHoldsTheStopUntilTheGraceOrASecondSignal) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  struct Case {
    const char* name;
    const char* grace;
    bool second_signal;
    int exit_status;
  };
  for (const Case& c : {Case{"grace passes", "1", false, 0}, Case{"second signal", "600", true, 143}}) {
    SCOPED_TRACE(c.name);
    App app(GetParam(), {std::string("SHUTDOWN_GRACE_SECONDS=") + c.grace});
    net::io_context ioc;
    tcp::socket stuck(ioc);
    stuck.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(app.server().port())));
    net::write(stuck, net::buffer(Post("/api/v1/auth/login", "", std::string(100, ' ')).substr(0, 120)));
    // The request has begun to arrive once a plain request after it is answered.
    EXPECT_EQ(app.Call("GET", "/api/v1/").status, 200);

    app.server().Signal(SIGTERM);
    while (!Refused(app.server().port()) && app.server().running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(app.server().running()) << "ended before the grace";
    if (c.second_signal) app.server().Signal(SIGTERM);
    EXPECT_EQ(app.server().WaitExit(30000), c.exit_status);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Stop, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
