// A database that does the work and goes away before its answer arrives, through a relay that
// drops that one answer (or goes down right after passing it on). A COMMIT whose answer is lost,
// or a write on the main handle whose answer is lost, has an unknown outcome: it is never sent
// again, and its request answers 503 with the outcome-unknown message and notes "commit outcome
// unknown" on its log line. A statement of a transaction whose answer is lost stores nothing, and
// its request answers the plain 503. A send that fails once COMMIT was queued leaves the outcome
// unknown as well; one that fails before is plain. A COMMIT the database refuses is a plain
// failure. A write whose commit was answered is answered 200 from what its transaction read, even
// when the database is gone straight after the commit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "db_support.hpp"
#include "tcp_proxy.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::TestDatabase;
using json = nlohmann::ordered_json;

namespace {

// The data layer: a pool that reaches the test database through the relay.
class LostAnswer : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    database_ = std::make_unique<TestDatabase>(GetParam());
    database_->Db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one')");
    proxy_ = std::make_unique<kbtest::TcpProxy>(kbtest::DatabaseServerPort(GetParam()));
    auto config = database_->Config();
    config.port = std::to_string(proxy_->port());
    db_ = std::make_unique<kb::db::Database>(config);
    (void)kb::db::TakeUnavailable();
  }
  // Brands of that name, counted on a connection of the test's own.
  int64_t Brands(const std::string& name) {
    return database_->Db().Query("SELECT count(*) FROM brand WHERE nama = ?", {name}).row(0).Int(0);
  }
  bool Postgres() const { return GetParam() == Backend::Postgres; }

  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<kbtest::TcpProxy> proxy_;
  std::unique_ptr<kb::db::Database> db_;
};

TEST_P(LostAnswer, OnlyACommittingStatementLeavesItsOutcomeUnknownAndNoneIsSentTwice) {
  const std::string insert = "INSERT INTO brand (comp_id, nama) VALUES (1, ?)";
  const std::string read = "SELECT count(*) FROM brand WHERE nama = ? AND id > 0";
  struct Case {
    const char* name;
    std::string brand;   // written by the case
    std::string marker;  // the relay drops the answer to the piece that carries it
    std::function<void(const std::string& brand)> run;  // fails as the case says
    bool unavailable;     // the failure is noted for a 503
    bool outcome_unknown;
    int64_t stored;       // brands of that name afterwards
  };
  const Case cases[] = {
      {"the commit of a transaction", "committed", "COMMIT",
       [&](const std::string& brand) {
         auto tx = db_->Begin();
         tx->Insert(insert, {brand});
         EXPECT_NE(tx->Commit(), "");
         EXPECT_TRUE(tx->CommitOutcomeUnknown());
       },
       true, true, 1},  // the database committed, then its answer was lost
      {"a statement inside a transaction", "lost in a transaction", "lost in a transaction",
       [&](const std::string& brand) {
         auto tx = db_->Begin();
         tx->Query("SELECT 1");  // the transaction has begun
         try {
           tx->Insert(insert, {brand});
           ADD_FAILURE() << "no error";
         } catch (const kb::db::Error& e) {
           EXPECT_TRUE(e.unavailable()) << e.what();
           EXPECT_FALSE(e.outcome_unknown()) << e.what();
         }
         tx->Rollback();
         EXPECT_FALSE(tx->CommitOutcomeUnknown());
       },
       true, false, 0},  // the connection went before the commit: the database rolled back
      // On PostgreSQL BEGIN goes out with the first statement: while no answer of the transaction
      // has come, nothing of it exists, so a lost connection is replaced and both are sent again,
      // as a dead pooled connection is at BEGIN. On MySQL BEGIN went alone, so the insert is lost.
      {"the first statement of a transaction", "first in a transaction", "first in a transaction",
       [&](const std::string& brand) {
         auto tx = db_->Begin();
         try {
           tx->Insert(insert, {brand});
           EXPECT_TRUE(Postgres()) << "no error";
         } catch (const kb::db::Error& e) {
           EXPECT_FALSE(Postgres()) << e.what();
           EXPECT_TRUE(e.unavailable()) << e.what();
         }
         if (Postgres()) {
           EXPECT_EQ(tx->Commit(), "");
         } else {
           tx->Rollback();
         }
       },
       !Postgres(), false, Postgres() ? 1 : 0},
      // An insert sent ahead goes out with the COMMIT on PostgreSQL: the answer lost is the
      // COMMIT's, and the insert's own never comes. On MySQL it went alone, at once, and was lost
      // as a statement inside a transaction is.
      {"an insert sent ahead", "sent ahead", "sent ahead",
       [&](const std::string& brand) {
         auto tx = db_->Begin();
         tx->Query("SELECT 1");  // the transaction has begun
         const kb::db::Param name[] = {brand};
         kb::db::Pending id = tx->DeferInsert(insert, name, "Data gagal ditambahkan");
         EXPECT_NE(tx->Commit(), "");
         EXPECT_EQ(tx->CommitOutcomeUnknown(), Postgres());
         EXPECT_FALSE(id.answered());
       },
       true, Postgres(), Postgres() ? 1 : 0},
      {"a write on the main handle", "lost on the main handle", "lost on the main handle",
       [&](const std::string& brand) {
         try {
           db_->Insert(insert, {brand});
           ADD_FAILURE() << "no error";
         } catch (const kb::db::Error& e) {
           EXPECT_TRUE(e.outcome_unknown()) << e.what();
         }
       },
       true, true, 1},  // stored once, not again by a retry
      {"a read on the main handle", "read", "id > 0",
       [&](const std::string& brand) {
         db_->Insert(insert, {brand});
         EXPECT_EQ(db_->Query(read, {brand}).row(0).Int(0), 1);  // run again on a new connection
       },
       false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int tripped = proxy_->Tripped();
    proxy_->LoseAnswerTo(c.marker);
    c.run(c.brand);
    EXPECT_EQ(proxy_->Tripped(), tripped + 1);
    auto noted = kb::db::TakeUnavailable();
    EXPECT_EQ(noted.has_value(), c.unavailable);
    if (noted) {
      EXPECT_EQ(noted->outcome_unknown, c.outcome_unknown) << noted->cause;
    }
    EXPECT_EQ(Brands(c.brand), c.stored);
  }

  // A pooled connection the server has ended is replaced before a write is sent on it.
  db_->Insert(insert, {"before the restart"});
  proxy_->CutConnections();
  EXPECT_EQ(db_->Exec("UPDATE brand SET nama = ? WHERE nama = ?", {"after the restart", "before the restart"}), 1);
  EXPECT_FALSE(kb::db::TakeUnavailable().has_value());
  EXPECT_EQ(Brands("after the restart"), 1);
}

// A COMMIT the database answers with a refusal stored nothing, whatever the refusal: it is a plain
// failure. PostgreSQL checks deferred constraints at the commit, and answers the COMMIT of a
// transaction that had failed with ROLLBACK; MySQL has neither.
TEST_P(LostAnswer, ACommitTheDatabaseRefusesIsAPlainFailure) {
  if (!Postgres()) GTEST_SKIP() << "no refusal at the commit on MySQL";
  database_->Db().Exec("CREATE TABLE deferred_check (v INT UNIQUE DEFERRABLE INITIALLY DEFERRED)");
  struct Case {
    const char* name;
    std::function<void(kb::db::Tx&)> steps;
    const char* error;  // in the commit's error text
  } cases[] = {
      {"a deferred constraint",
       [](kb::db::Tx& tx) {
         tx.Exec("INSERT INTO deferred_check (v) VALUES (1)");
         tx.Exec("INSERT INTO deferred_check (v) VALUES (1)");
       },
       "23505"},
      {"a transaction that had failed",
       [](kb::db::Tx& tx) {
         tx.Exec("INSERT INTO deferred_check (v) VALUES (2)");
         EXPECT_THROW(tx.Query("SELECT 1 / (SELECT count(*) - 1 FROM deferred_check)"), kb::db::Error);
       },
       "ROLLBACK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tx = db_->Begin();
    c.steps(*tx);
    std::string error = tx->Commit();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(tx->CommitOutcomeUnknown());
    EXPECT_FALSE(kb::db::TakeUnavailable().has_value());
  }
  EXPECT_EQ(database_->Db().Query("SELECT count(*) FROM deferred_check").row(0).Int(0), 0);
  // The connection is fine for the next transaction.
  auto tx = db_->Begin();
  tx->Exec("INSERT INTO deferred_check (v) VALUES (3)");
  EXPECT_EQ(tx->Commit(), "");
}

// A connection that the database's host drops while the transaction has writes waiting: the
// failure is found while sending, and what had been handed to the client library by then decides.
// libpq sends what it holds once 8 KiB or more wait behind a finished message; after a reset the
// first such send is taken as done and the next one finds the connection closed and fails. With
// one long write, that is the pipeline's last send, after COMMIT: libpq may have put COMMIT on the
// wire and the database commits on COMMIT itself, so the outcome is unknown. With two, it is the
// second write's, before COMMIT was queued: nothing was committed. MySQL sends each write when it
// is made, so there the write fails and COMMIT is never sent. A COMMIT sent alone on a dropped
// connection has an unknown outcome on both.
TEST_P(LostAnswer, ACommitThatMayHaveLeftBeforeTheSendFailedHasAnUnknownOutcome) {
  database_->Db().Exec("CREATE TABLE long_note (v TEXT)");
  const std::string insert = "INSERT INTO long_note (v) VALUES (?)";
  const std::string long_value(20000, 'x');
  struct Case {
    const char* name;
    int long_writes;  // deferred after the reset; none: one short write answered before it
    bool unknown_on_postgres;
    bool unknown_on_mysql;
  } cases[] = {
      {"one long write, then COMMIT", 1, true, false},
      {"two long writes, then COMMIT", 2, false, false},
      {"COMMIT alone", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statements are prepared on the pooled connection first: nothing is sent until the pipeline.
    auto prime = db_->Begin();
    prime->Defer(insert, std::vector<kb::db::Param>{"prime"}, "gagal");
    ASSERT_EQ(prime->Commit(), "");
    (void)kb::db::TakeUnavailable();

    auto tx = db_->Begin();
    if (c.long_writes == 0) tx->Exec(insert, {"short"});
    proxy_->ResetConnections();
    for (int i = 0; i < c.long_writes; ++i) tx->Defer(insert, std::vector<kb::db::Param>{long_value}, "gagal");
    EXPECT_NE(tx->Commit(), "");
    const bool unknown = Postgres() ? c.unknown_on_postgres : c.unknown_on_mysql;
    EXPECT_EQ(tx->CommitOutcomeUnknown(), unknown);
    auto noted = kb::db::TakeUnavailable();
    ASSERT_TRUE(noted.has_value());
    EXPECT_EQ(noted->outcome_unknown, unknown) << noted->cause;
    EXPECT_EQ(database_->Db().Query("SELECT count(*) FROM long_note WHERE v <> 'prime'").row(0).Int(0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, LostAnswer, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

// Through the server: a running server whose database is reached through the relay.
class CommitOutcome : public kbtest::CompanyTest {
 protected:
  CommitOutcome() { setup_.relay = true; }
  void Prepare() override {
    db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
              "total_saldo, keterangan) VALUES (?, ?, 0, 1000, 1000, 0, 1000, 'buka')",
              {comp_, owner_.id});
    product_ = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Kabel')", {comp_});
    db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, 100, 100)", {product_});
  }

  // The writes, each marked by a text of its own that the database stores.
  struct Write {
    const char* name;
    const char* path;
    std::function<json(const std::string& mark)> body;
    const char* stored;  // counts the rows carrying the mark
    // The mark goes out with the transaction's first statement: on PostgreSQL BEGIN rides with it,
    // and a connection lost before the transaction's first answer is replaced and both sent again.
    bool first = false;
    // The mark goes out with the COMMIT: on PostgreSQL a sale's header is inserted in the COMMIT's
    // pipeline, so the answer lost with it is the COMMIT's.
    bool with_commit = false;
  };
  std::vector<Write> Writes() const {
    return {
        {"top-up", "/api/v1/toko/{comp}/saldo",
         [](const std::string& mark) { return json{{"saldo", 500}, {"keterangan", mark}}; },
         "SELECT count(*) FROM kas_laci WHERE keterangan = ?"},
        {"sale", "/api/v1/trx_jual/",
         [this](const std::string& mark) {
           return json{{"comp_id", comp_},
                       {"is_lunas", 1},
                       {"grand_total", 5000},
                       {"grand_total_ppn", 5000},
                       {"desc_keterangan", mark},
                       {"produks", {{{"prd_id", product_}, {"prd_name", "Kabel"}, {"qty", 1}, {"harga_jual_total", 5000}}}}};
         },
         "SELECT count(*) FROM trx_jual WHERE desc_keterangan = ?", false, true},
        {"brand", "/api/v1/brand/", [this](const std::string& mark) { return json{{"comp_id", comp_}, {"nama", mark}}; },
         "SELECT count(*) FROM brand WHERE nama = ?", true},
    };
  }
  std::string Path(const char* path) const {
    std::string out = path;
    if (auto at = out.find("{comp}"); at != std::string::npos) out.replace(at, 6, std::to_string(comp_));
    return out;
  }
  // The log line of the request to the path that was written after `seen` such lines.
  std::string NewLogLine(const std::string& path, size_t seen) {
    for (int i = 0; i < 150; ++i) {
      std::vector<std::string> lines = LogLines(path);
      if (lines.size() > seen) return lines.back();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
  std::vector<std::string> LogLines(const std::string& path) {
    const std::string needle = "| POST \"" + path + "\"";
    std::vector<std::string> out;
    std::istringstream lines(app_->server().Stdout());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[kiravbooks] ", 0) == 0 && line.find(needle) != std::string::npos) out.push_back(line);
    }
    return out;
  }

  int64_t product_ = 0;
};

TEST_P(CommitOutcome, ALostCommitAnswerSaysTheOutcomeIsUnknownAndALostStatementStoresNothing) {
  struct Mode {
    const char* name;
    bool commit;  // the COMMIT's answer is lost, else that of the statement that writes the mark
    const std::string* body;
    int64_t stored;
  } modes[] = {{"commit", true, &kbtest::kWriteOutcomeUnknown, 1}, {"statement", false, &kbtest::kDatabaseUnavailable, 0}};
  for (const Write& w : Writes()) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(std::string(w.name) + ", lost answer of the " + m.name);
      const std::string mark = std::string("lost ") + m.name + " of " + w.name;
      const std::string path = Path(w.path);
      const size_t seen = LogLines(path).size();
      relay_->LoseAnswerTo(m.commit ? "COMMIT" : mark);
      ApiResult r = app_->Call("POST", path, owner_.token, w.body(mark));
      const std::string line = NewLogLine(path, seen);
      const bool postgres = GetParam() == Backend::Postgres;
      const Mode& lost = w.with_commit && postgres ? modes[0] : m;
      if (!m.commit && w.first && postgres) {
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(Count(w.stored, {mark}), 1);
      } else {
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.body, *lost.body);
        EXPECT_NE(line.find("| 503 |"), std::string::npos) << line;
        EXPECT_EQ(line.find("cause: commit outcome unknown: ") != std::string::npos, lost.commit) << line;
        EXPECT_EQ(Count(w.stored, {mark}), lost.stored);
      }

      // The pool has replaced the cut connection: the same write goes through.
      ApiResult again = app_->Call("POST", path, owner_.token, w.body(mark + " again"));
      EXPECT_EQ(again.status, 200) << again.body;
      EXPECT_EQ(Count(w.stored, {mark + " again"}), 1);
    }
  }
}

// The answer of a write is what its transaction read before the commit: the database going away
// straight after answering the COMMIT leaves the write answered 200, as stored.
TEST_P(CommitOutcome, AWriteIsAnsweredFromItsTransactionWhenTheDatabaseGoesAwayAfterTheCommit) {
  struct Case {
    const char* name;
    std::function<ApiResult()> call;
    std::function<void(const ApiResult&)> check;
  } cases[] = {
      {"top-up",
       [&] {
         return app_->Call("POST", Path("/api/v1/toko/{comp}/saldo"), owner_.token,
                           {{"saldo", 250}, {"keterangan", "setor"}});
       },
       [](const ApiResult& r) {
         EXPECT_EQ(r.data()["saldo_awal"], 1000);
         EXPECT_EQ(r.data()["total_saldo"], 1250);
         EXPECT_EQ(r.data()["keterangan"], "setor");
       }},
      {"company update",
       [&] {
         return app_->Call("PUT", Path("/api/v1/toko/{comp}"), owner_.token,
                           {{"comp_name", "Toko B"}, {"comp_alamat", "Jalan"}, {"comp_email", "b@toko.id"}});
       },
       [](const ApiResult& r) {
         EXPECT_EQ(r.data()["comp_name"], "Toko B");
         EXPECT_EQ(r.data()["total_saldo"], 1250);
       }},
      {"payment",
       [&] {
         const int64_t debt = db().Insert(
             "INSERT INTO trx_piutang (trx_code, nominal, jmlh_terbayar, sisa, comp_id) VALUES ('PIU-1', 300, 0, 300, ?)",
             {comp_});
         return app_->Call("POST", "/api/v1/py_piutang/", owner_.token,
                           {{"comp_id", comp_}, {"piutang_id", debt}, {"nominal_bayar", 300}, {"notes", "lunas"}});
       },
       [&](const ApiResult& r) {
         // The new id came back in the round trip of the COMMIT, not from a read after it.
         EXPECT_EQ(r.data()["id"], db().Query("SELECT id FROM payment_piutang WHERE notes = 'lunas'").row(0).Int(0));
         EXPECT_EQ(r.data()["nominal_bayar"], 300);
       }},
      {"registration",
       [&] {
         return app_->CallRaw("POST", "/api/v1/auth/register", "",
                              kbtest::Multipart({{"email", "budi@toko.id"},
                                                 {"password", "rahasia1"},
                                                 {"nama", "Budi"},
                                                 {"no_hp", "081234567"}}),
                              kbtest::kMultipartType);
       },
       [](const ApiResult& r) {
         EXPECT_EQ(r.data()["login"]["email"], "budi@toko.id");
         EXPECT_FALSE(r.data()["company_user"].is_null());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    relay_->GoDownAfterAnswerTo("COMMIT");
    const int tripped = relay_->Tripped();
    ApiResult r = c.call();
    EXPECT_EQ(relay_->Tripped(), tripped + 1);
    ASSERT_EQ(r.status, 200) << r.body;
    c.check(r);
    relay_->SetDown(false);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, CommitOutcome, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
