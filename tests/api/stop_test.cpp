// The server's stop: on SIGTERM it stops accepting, answers the requests it has (each saying that
// the connection closes, also one whose handler was running at the signal), closes its
// connections, writes out the request log and exits 0; a second signal ends it at once, leaving no
// temporary file of a workbook it was building.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// An open cash drawer and a product with 100 in stock, for sales; the product's id.
int64_t ShopForSales(kb::db::Database& db, int64_t comp, int64_t owner_id) {
  db.Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
          "total_saldo, keterangan) VALUES (?, ?, 0, 1000, 1000, 0, 1000, 'buka')",
          {comp, owner_id});
  int64_t product = db.Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Kabel')", {comp});
  db.Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, 100, 100)", {product});
  return product;
}

// A paid sale of one piece of the product, its note `mark` (to find it stored).
std::string Sale(const std::string& token, int64_t comp, int64_t product, const std::string& mark) {
  json sale = {{"comp_id", comp},
               {"is_lunas", 1},
               {"grand_total", 5000},
               {"grand_total_ppn", 5000},
               {"desc_keterangan", mark},
               {"produks", {{{"prd_id", product}, {"prd_name", "Kabel"}, {"qty", 1}, {"harga_jual_total", 5000}}}}};
  return Post("/api/v1/trx_jual/", token, sale.dump());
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

// The process's open descriptors on files in `dir` (a name removed shows as "<path> (deleted)").
int FilesOpenIn(int pid, const std::string& dir) {
  int n = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code gone;  // closed since it was listed
    n += std::filesystem::read_symlink(fd.path(), gone).string().starts_with(dir + "/");
  }
  return n;
}

// Waits (up to a minute) for `done`, polling.
template <class Done>
bool Await(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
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
  const int64_t product = ShopForSales(db, comp, owner.id);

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
    calls.push_back({true, mark, Sale(owner.token, comp, product, mark), ""});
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

// A request whose handler is still running when the stop begins gets an answer that says the
// connection closes (the server closes it right after): a 100,000-row workbook being built, and a
// sale waiting for its stock row, which a transaction of the test holds until the drain has begun.
// A second signal during the build ends the process with its workbook unfinished, and the
// server's temporary folder is left empty then as after a whole download.
TEST_P(Stop, AnAnswerMadeWhenTheStopBeganClosesItsConnection) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  const bool postgres = GetParam() == Backend::Postgres;
  struct Case {
    const char* name;
    bool workbook;  // otherwise a sale waiting on a stock lock
    bool cut;       // a second signal ends the process during the build
  };
  for (const Case& c : {Case{"workbook", true, false}, Case{"sale waiting on a stock lock", false, false},
                        Case{"workbook cut by a second signal", true, true}}) {
    SCOPED_TRACE(c.name);
    char tmp[] = "/tmp/kb-test-stop-XXXXXX";
    ASSERT_NE(::mkdtemp(tmp), nullptr);
    const std::string temp_dir = tmp;
    App app(GetParam(), {"SHUTDOWN_GRACE_SECONDS=600", "TMPDIR=" + temp_dir});
    App::Account owner = app.CreateAccount("owner@toko.id", 2);
    int64_t comp = app.CreateCompany("Toko A", owner.id);
    auto& db = app.db().Db();
    kb::utils::Owned<kb::db::Tx> lock;
    std::string request;
    if (c.workbook) {
      constexpr int kSales = 100000, kPerStatement = 5000;
      for (int first = 1; first <= kSales; first += kPerStatement) {
        std::string sql = "INSERT INTO trx_jual (trx_code, comp_id, grand_total, created_at) VALUES ";
        for (int i = first; i < first + kPerStatement; ++i) {
          char code[32];
          std::snprintf(code, sizeof code, "JLI-01032024-%08d", i);
          sql += std::string(i > first ? ", " : "") + "('" + code + "', " + std::to_string(comp) + ", " +
                 std::to_string(1000 + i) + ", '2024-03-01 03:00:00')";
        }
        db.Exec(sql);
      }
      request = "GET /api/v1/report/penjualan/omset?comp_id=" + std::to_string(comp) +
                "&start_date=2024-03-01 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + owner.token + "\r\n\r\n";
    } else {
      const int64_t product = ShopForSales(db, comp, owner.id);
      lock = db.Begin();
      lock->Query("SELECT jml FROM stok WHERE produk_id = ? FOR UPDATE", {product});
      request = Sale(owner.token, comp, product, "locked");
    }

    net::io_context ioc;
    tcp::endpoint server(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(app.server().port()));
    tcp::socket busy(ioc);
    busy.connect(server);
    net::write(busy, net::buffer(request));
    // Until the handler is at work: the workbook's files are open, or the sale waits for the row.
    const std::string waiting =
        postgres ? "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'"
                 : "SELECT count(*) FROM information_schema.processlist WHERE db = DATABASE() AND id <> CONNECTION_ID() "
                   "AND command = 'Query' AND info LIKE '%stok%FOR UPDATE'";
    ASSERT_TRUE(Await([&] {
      return c.workbook ? FilesOpenIn(app.server().pid(), temp_dir) > 0 : db.Query(waiting).row(0).Int(0) > 0;
    }));

    // A kept-alive connection with its answer read is closed by the drain, and only by it: its end
    // says that the drain has begun.
    tcp::socket idle(ioc);
    idle.connect(server);
    net::write(idle, net::buffer(std::string("GET /api/v1/ HTTP/1.1\r\nHost: x\r\n\r\n")));
    app.server().Signal(SIGTERM);
    boost::system::error_code ec;
    std::string idle_answer;
    net::read(idle, net::dynamic_buffer(idle_answer), ec);
    EXPECT_EQ(Parse(idle_answer).status, 200) << idle_answer;
    if (c.cut) app.server().Signal(SIGTERM);
    if (lock) {
      EXPECT_EQ(lock->Commit(), "");
    }

    std::string raw;
    net::read(busy, net::dynamic_buffer(raw), ec);
    EXPECT_EQ(app.server().WaitExit(), c.cut ? 143 : 0) << app.server().Stderr();
    if (!c.cut) {
      Answer a = Parse(raw);
      EXPECT_EQ(a.status, 200) << raw.substr(0, raw.find("\r\n\r\n"));
      EXPECT_TRUE(a.whole) << raw.substr(0, raw.find("\r\n\r\n"));
      EXPECT_TRUE(a.closes) << raw.substr(0, raw.find("\r\n\r\n"));
    }
    if (!c.workbook) {
      EXPECT_EQ(db.Query("SELECT count(*) FROM trx_jual WHERE desc_keterangan = 'locked'").row(0).Int(0), 1);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp_dir)) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    std::filesystem::remove_all(temp_dir);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Stop, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
