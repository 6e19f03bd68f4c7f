// The database server itself going away under a running server and its clients. A database
// server of the test's own (started from the project's scripts in a temporary folder, so that
// stopping it disturbs no other test) is stopped and started again while clients keep creating
// brands, sales and cash top-ups and reading lists: while it is down every answer is 503, no answer
// waits past the server's time-outs, the same server serves every route again once the database is
// back, every write answered 200 is in the database, and every write answered as failed is not,
// unless its answer says that its outcome is unknown. And a statement held up by a lock until the
// database cancels it answers 503 and gives its connection back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "db_support.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::OwnDatabaseServer;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

// What the clients send.
enum class Op { CreateBrand, ListBrands, CreateSale, Companies, TopUp };
constexpr Op kOps[] = {Op::CreateBrand, Op::ListBrands, Op::CreateSale, Op::Companies, Op::TopUp};
const char* OpName(Op op) {
  switch (op) {
    case Op::CreateBrand: return "brand create";
    case Op::ListBrands: return "brand list";
    case Op::CreateSale: return "sale create";
    case Op::Companies: return "company list";
    case Op::TopUp: return "top-up";
  }
  return "";
}
bool Writes(Op op) { return op == Op::CreateBrand || op == Op::CreateSale || op == Op::TopUp; }

struct RestartOutcome {
  Op op;
  Clock::time_point start, end;
  int status = 0;  // 0: no answer (the client's own bound of 30 s passed, or the connection broke)
  std::string body;
  std::string mark;  // a write: the text of its own that it stores (brand name, sale or drawer note)
};

// What became of the writes, by their answers.
struct WriteCount {
  size_t writes = 0, answered_200 = 0, failed = 0, unknown = 0;
  size_t missing = 0;         // answered 200, not stored
  size_t failed_stored = 0;   // answered as failed, stored all the same
  size_t unknown_stored = 0;  // outcome unknown, and stored
};

// No answer may take longer than the time the server gives a new database connection (10 s),
// with room for a loaded machine.
constexpr auto kAnswerBound = std::chrono::seconds(15);

class DatabaseRestart : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    database_ = std::make_unique<OwnDatabaseServer>(GetParam());
    app_ = std::make_unique<App>(GetParam());
    owner_ = app_->CreateAccount("owner@toko.id");
    comp_ = app_->CreateCompany("Toko A", owner_.id);
    product_ = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Kabel')", {comp_});
    db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, ?, 100)", {product_, kStock});
    db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
              "total_saldo, keterangan) VALUES (?, ?, 0, 0, 0, 0, 0, 'buka')",
              {comp_, owner_.id});
  }
  void TearDown() override {
    app_.reset();  // drops the test's database while its server still runs
    database_.reset();
  }
  kb::db::Database& db() { return app_->db().Db(); }

  RestartOutcome Send(Op op, int client, int n) {
    RestartOutcome o{op, Clock::now(), {}, 0, {}, {}};
    if (Writes(op)) o.mark = std::string(OpName(op)) + " " + std::to_string(client) + "-" + std::to_string(n);
    try {
      ApiResult r;
      switch (op) {
        case Op::CreateBrand:
          r = app_->Call("POST", "/api/v1/brand/", owner_.token, {{"comp_id", comp_}, {"nama", o.mark}});
          break;
        case Op::ListBrands: r = app_->Call("GET", "/api/v1/brand/", owner_.token); break;
        case Op::CreateSale:
          r = app_->Call("POST", "/api/v1/trx_jual/", owner_.token,
                         {{"comp_id", comp_},
                          {"is_lunas", 1},
                          {"grand_total", 5000},
                          {"grand_total_ppn", 5000},
                          {"desc_keterangan", o.mark},
                          {"produks", {{{"prd_id", product_}, {"prd_name", "Kabel"}, {"qty", 1}, {"harga_jual_total", 5000}}}}});
          break;
        case Op::Companies: r = app_->Call("GET", "/api/v1/toko/", owner_.token); break;
        case Op::TopUp:
          r = app_->Call("POST", "/api/v1/toko/" + std::to_string(comp_) + "/saldo", owner_.token,
                         {{"saldo", kTopUp}, {"keterangan", o.mark}});
          break;
      }
      o.status = r.status;
      o.body = r.body;
    } catch (const std::exception& e) {
      o.body = e.what();
    }
    o.end = Clock::now();
    return o;
  }

  // The marks of the stored writes of each kind.
  std::set<std::string> Stored(const char* sql) {
    auto rows = db().Query(sql, {comp_});
    std::set<std::string> out;
    for (size_t i = 0; i < rows.rows(); ++i) out.emplace(rows.row(i).Text(0));
    return out;
  }

  static constexpr int64_t kStock = 1000000;
  static constexpr int kTopUp = 1000;
  std::unique_ptr<OwnDatabaseServer> database_;
  std::unique_ptr<App> app_;
  App::Account owner_;
  int64_t comp_ = 0, product_ = 0;
};

TEST_P(DatabaseRestart, OnlyAnswers503WhileDownAndLosesNoAnsweredWrite) {
  constexpr int kClients = 8;
  std::atomic<bool> stop{false};
  std::vector<std::vector<RestartOutcome>> outcomes(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      for (int n = 0; !stop; ++n) outcomes[i].push_back(Send(kOps[(i + n) % std::size(kOps)], i, n));
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto stopping = Clock::now();
  ASSERT_TRUE(database_->Stop());
  const auto down = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const auto starting = Clock::now();
  ASSERT_TRUE(database_->Start());
  const auto up = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  for (auto& t : clients) t.join();

  std::map<int, int> during;  // answers of the requests sent and answered while it was down
  size_t requests = 0;
  for (const auto& list : outcomes) {
    for (const auto& o : list) {
      ++requests;
      const std::string what = std::string(OpName(o.op)) + ": " + std::to_string(o.status) + " " + o.body;
      EXPECT_TRUE(o.status == 200 || o.status == 503) << what;
      if (o.status == 503 && !(Writes(o.op) && o.body == kbtest::kWriteOutcomeUnknown)) {
        EXPECT_EQ(o.body, kbtest::kDatabaseUnavailable) << what;
      }
      EXPECT_LT(o.end - o.start, kAnswerBound) << what;
      if (o.start >= down && o.end <= starting) {
        ++during[o.status];
        EXPECT_EQ(o.status, 503) << what;
      }
      // Back on the first request: the pool replaces its dead connections by itself.
      if (o.start >= up) {
        EXPECT_EQ(o.status, 200) << what;
      }
    }
  }
  EXPECT_GT(during[503], 0) << "no request was sent while the database was down";

  // Every route of the mix works again, without restarting the server.
  for (Op op : kOps) {
    RestartOutcome o = Send(op, kClients, 0);
    EXPECT_EQ(o.status, 200) << OpName(op) << ": " << o.body;
  }

  // Both directions: every write answered 200 is stored, and every write answered as failed is
  // not, unless its answer says that the outcome is unknown. A sale is stored whole or not at all,
  // and the top-ups add up.
  const std::set<std::string> brands = Stored("SELECT nama FROM brand WHERE comp_id = ?");
  const std::set<std::string> sales = Stored("SELECT desc_keterangan FROM trx_jual WHERE comp_id = ?");
  const std::set<std::string> top_ups = Stored("SELECT keterangan FROM kas_laci WHERE comp_id = ?");
  WriteCount count;
  for (const auto& list : outcomes) {
    for (const auto& o : list) {
      if (!Writes(o.op)) continue;
      const std::set<std::string>& table = o.op == Op::CreateBrand ? brands : o.op == Op::CreateSale ? sales : top_ups;
      const bool stored = table.count(o.mark) > 0;
      ++count.writes;
      if (o.status == 200) {
        ++count.answered_200;
        count.missing += !stored;
        EXPECT_TRUE(stored) << OpName(o.op) << " answered 200 and not stored: " << o.mark;
      } else if (o.status == 503 && o.body == kbtest::kWriteOutcomeUnknown) {
        ++count.unknown;
        count.unknown_stored += stored;
      } else {
        ++count.failed;
        count.failed_stored += stored;
        EXPECT_FALSE(stored) << OpName(o.op) << " answered " << o.status << " and stored: " << o.mark << " " << o.body;
      }
    }
  }
  const int64_t sold = db().Query("SELECT COALESCE(SUM(qty), 0) FROM trx_jual_detail WHERE produk_id = ?", {product_})
                           .row(0)
                           .Int(0);
  EXPECT_EQ(db().Query("SELECT jml FROM stok WHERE produk_id = ?", {product_}).row(0).Int(0), kStock - sold);
  // The sale of the check above is among them.
  EXPECT_EQ(sold, static_cast<int64_t>(sales.size()));
  const int64_t balance = db().Query("SELECT total_saldo FROM kas_laci WHERE comp_id = ? ORDER BY created_at DESC, "
                                     "id DESC LIMIT 1",
                                     {comp_})
                              .row(0)
                              .Int(0);
  EXPECT_EQ(balance, static_cast<int64_t>(top_ups.size() - 1) * kTopUp);  // less the opening row

  std::string answers;
  for (auto [status, count] : during) answers += " " + std::to_string(count) + " x " + std::to_string(status);
  std::printf("[restart] %s: %d clients, %zu requests, outage %.1f s (stop %.1f s, down %.1f s, start %.1f s), "
              "answers while down:%s, writes: %zu, answered 200: %zu (missing: %zu), answered failed: %zu (stored: "
              "%zu), outcome unknown: %zu (stored: %zu)\n",
              kbtest::BackendName(GetParam()).c_str(), kClients, requests,
              std::chrono::duration<double>(up - stopping).count(), std::chrono::duration<double>(down - stopping).count(),
              std::chrono::duration<double>(starting - down).count(), std::chrono::duration<double>(up - starting).count(),
              answers.c_str(), count.writes, count.answered_200, count.missing, count.failed, count.failed_stored,
              count.unknown, count.unknown_stored);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, DatabaseRestart, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

// A statement that waits on a lock held by another session until the database cancels it (after
// the server's 30 s statement bound): one read and one write, both blocked by the same lock.
class StatementBound : public kbtest::CompanyTest {
 protected:
  bool Postgres() const { return GetParam() == Backend::Postgres; }
  // The server's connections to the test database that are running a statement or hold a
  // transaction open, other than the given sessions of the test's own.
  int64_t BusyServerConnections(const std::vector<int64_t>& own) {
    std::string sql = Postgres() ? "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                   "state <> 'idle' AND pid <> pg_backend_pid()"
                                 : "SELECT count(*) FROM information_schema.processlist p WHERE p.db = DATABASE() AND "
                                   "p.id <> CONNECTION_ID() AND (p.command <> 'Sleep' OR EXISTS (SELECT 1 FROM "
                                   "information_schema.innodb_trx t WHERE t.trx_mysql_thread_id = p.id))";
    for (int64_t id : own) sql += std::string(Postgres() ? " AND pid <> " : " AND p.id <> ") + std::to_string(id);
    return db().Query(sql).row(0).Int(0);
  }
  kbtest::HttpResult Send(const std::string& method, const std::string& target, const json& body = nullptr) {
    std::map<std::string, std::string> headers{{"Authorization", "Bearer " + owner_.token}};
    if (!body.is_null()) headers["Content-Type"] = "application/json";
    return kbtest::ServerProcess::RequestTo(app_->server().port(), method, target, body.is_null() ? "" : body.dump(),
                                            headers, std::chrono::seconds(50));
  }
};

TEST_P(StatementBound, AStatementHeldPastTheBoundAnswers503AndFreesItsConnection) {
  // The lock holder is a session of its own, so that nothing else of the test runs on it.
  kb::db::Database locker(app_->db().Config());
  kb::utils::Owned<kb::db::Tx> tx;
  int64_t locker_id = 0;
  if (Postgres()) {
    tx = locker.Begin();
    locker_id = tx->Query("SELECT pg_backend_pid()").row(0).Int(0);
    tx->Exec("LOCK TABLE brand IN ACCESS EXCLUSIVE MODE");
  } else {
    locker_id = locker.Query("SELECT CONNECTION_ID()").row(0).Int(0);
    locker.Exec("LOCK TABLES brand WRITE");
  }

  const json brand = {{"comp_id", comp_}, {"nama", "Oppo"}};
  struct Held {
    kbtest::HttpResult answer;
    std::chrono::duration<double> took{};
  };
  Held read, write;
  auto timed = [](Held& h, auto&& call) {
    const auto start = Clock::now();
    h.answer = call();
    h.took = Clock::now() - start;
  };
  std::thread reader([&] { timed(read, [&] { return Send("GET", "/api/v1/brand/"); }); });
  std::thread writer([&] { timed(write, [&] { return Send("POST", "/api/v1/brand/", brand); }); });
  reader.join();
  writer.join();
  for (const Held* h : {&read, &write}) {
    EXPECT_EQ(h->answer.status, 503) << h->answer.body;
    EXPECT_EQ(h->answer.body, kbtest::kDatabaseUnavailable);
    EXPECT_GE(h->took.count(), 29.0);
    EXPECT_LT(h->took.count(), 40.0);
  }
  EXPECT_NE(app_->server().RequestLogLine("POST", "/api/v1/brand/").find("database unavailable"), std::string::npos);
  // Both connections went back to the pool with no statement running and no transaction open.
  EXPECT_EQ(BusyServerConnections({locker_id}), 0);

  if (Postgres()) {
    tx->Rollback();
  } else {
    locker.Exec("UNLOCK TABLES");
  }
  const auto start = Clock::now();
  kbtest::HttpResult created = Send("POST", "/api/v1/brand/", brand);
  EXPECT_EQ(created.status, 200) << created.body;
  kbtest::HttpResult listed = Send("GET", "/api/v1/brand/");
  EXPECT_EQ(listed.status, 200) << listed.body;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(db().Query("SELECT count(*) FROM brand WHERE comp_id = ?", {comp_}).row(0).Int(0), 1);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, StatementBound, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
