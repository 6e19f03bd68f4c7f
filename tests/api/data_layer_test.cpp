// The database layer on both databases: inserts with ids, reads into records, non-zero updates,
// soft deletes, transactions, error kinds, bound values, times and the pool under load.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "db/record.hpp"
#include "db_support.hpp"
#include "model/auth.hpp"
#include "model/list.hpp"

using kbtest::Backend;
using kbtest::TestDatabase;

namespace {

struct OutletRow {
  int64_t id = 0;
  std::optional<int64_t> comp_id;
  std::string outlet_name;
  std::string outlet_alamat;
  std::string outlet_phone;
  std::optional<kb::utils::Time> deleted_at;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.id);
    v("comp_id", s.comp_id);
    v("outlet_name", s.outlet_name);
    v("outlet_alamat", s.outlet_alamat);
    v("outlet_phone", s.outlet_phone);
    v("deleted_at", s.deleted_at);
  }
};

class DataLayer : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no " << kbtest::BackendName(GetParam()) << " server";
    database_ = std::make_unique<TestDatabase>(GetParam());
    db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
  }
  kb::db::Database& db() { return database_->Db(); }
  OutletRow ReadOutlet(int64_t id) {
    auto set = db().Query("SELECT " + kb::db::SelectList<OutletRow>() + " FROM outlet WHERE id = ?", {id});
    EXPECT_EQ(set.rows(), 1u);
    OutletRow row;
    if (!set.empty()) kb::db::ReadRecord(set.row(0), row);
    return row;
  }
  std::unique_ptr<TestDatabase> database_;
};

TEST_P(DataLayer, InsertNonZeroUpdateAndSoftDelete) {
  OutletRow in;
  in.comp_id = 1;
  in.outlet_name = "Pusat";
  in.outlet_alamat = "Jl. Merdeka";
  in.outlet_phone = "0812";
  int64_t id = kb::db::InsertRow(db(), "outlet", kb::db::AllColumns(in));
  int64_t second = kb::db::InsertRow(db(), "outlet", kb::db::AllColumns(in));
  EXPECT_GT(id, 0);
  EXPECT_EQ(second, id + 1);

  // Only the non-zero fields of the update record are written.
  OutletRow change;
  change.outlet_name = "Cabang";
  change.comp_id = 0;
  auto cols = kb::db::NonZeroColumns(change);
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(kb::db::UpdateRow(db(), "outlet", cols, "id = ?", {id}), 1);
  OutletRow after = ReadOutlet(id);
  EXPECT_EQ(after.outlet_name, "Cabang");
  EXPECT_EQ(after.outlet_alamat, "Jl. Merdeka");
  EXPECT_EQ(after.comp_id, 1);
  // An update that changes nothing still counts the matched row on both databases.
  EXPECT_EQ(kb::db::UpdateRow(db(), "outlet", cols, "id = ?", {id}), 1);
  EXPECT_EQ(kb::db::UpdateRow(db(), "outlet", cols, "id = ?", {int64_t{999}}), 0);

  EXPECT_EQ(kb::db::SoftDelete(db(), "outlet", id), 1);
  EXPECT_TRUE(ReadOutlet(id).deleted_at.has_value());
  EXPECT_EQ(kb::db::SoftDelete(db(), "outlet", id), 0);
}

TEST_P(DataLayer, ValuesAreBoundNeverSpliced) {
  const std::string nasty = "x'); DELETE FROM company; -- \\' \" ? `";
  int64_t id = db().Insert("INSERT INTO outlet (comp_id, outlet_name, outlet_alamat) VALUES (?, ?, ?)",
                           {1, nasty, "?"});
  OutletRow row = ReadOutlet(id);
  EXPECT_EQ(row.outlet_name, nasty);
  EXPECT_EQ(row.outlet_alamat, "?");
  EXPECT_EQ(db().Query("SELECT count(*) FROM company").row(0).Int(0), 2);
  auto found = db().Query("SELECT id FROM outlet WHERE outlet_name = ?", {nasty});
  EXPECT_EQ(found.rows(), 1u);
  // A value the column cannot take fails the statement instead of matching something.
  if (GetParam() == Backend::Postgres) {
    EXPECT_THROW(db().Query("SELECT id FROM outlet WHERE comp_id = ?", {"1 OR 1=1"}), kb::db::Error);
  }
}

TEST_P(DataLayer, TimesKeepTheirInstant) {
  kb::utils::Time t = kb::utils::TimeFromUnix(1797400000, 123456000);
  int64_t id = db().Insert("INSERT INTO outlet (comp_id, outlet_name, deleted_at) VALUES (1, 'x', ?)", {t});
  auto back = ReadOutlet(id).deleted_at;
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->unix_seconds, t.unix_seconds);
  EXPECT_EQ(back->nanos, t.nanos);
  // PostgreSQL answers in the session's zone (Asia/Jakarta), MySQL in UTC.
  EXPECT_EQ(back->offset_seconds, GetParam() == Backend::Postgres ? 7 * 3600 : 0);
}

TEST_P(DataLayer, ErrorKinds) {
  db().Exec("INSERT INTO login (email, nama) VALUES ('a@x.id', 'A')");
  try {
    db().Exec("INSERT INTO login (email, nama) VALUES ('a@x.id', 'B')");
    FAIL() << "duplicate accepted";
  } catch (const kb::db::Error& e) {
    EXPECT_EQ(e.kind(), kb::db::ErrorKind::Duplicate) << e.what();
  }
  try {
    db().Exec("INSERT INTO outlet (comp_id, outlet_name) VALUES (77, 'x')");
    FAIL() << "foreign key not enforced";
  } catch (const kb::db::Error& e) {
    EXPECT_EQ(e.kind(), kb::db::ErrorKind::ForeignKey) << e.what();
  }
  EXPECT_THROW(db().Query("SELECT nothing FROM nowhere"), kb::db::Error);
  // The pool survives failed statements.
  EXPECT_EQ(db().Query("SELECT count(*) FROM login").row(0).Int(0), 1);
}

// A refused statement's text names the database's code and message, so that a failure logged
// with it can be traced; a value marked Secret never appears in it, not even cut off.
TEST_P(DataLayer, ErrorTextsCarryTheCodeButNoSecret) {
  const bool mysql = GetParam() == Backend::MySql;
  db().Exec("CREATE TABLE probe (code varchar(255) UNIQUE, short_text varchar(4))");
  auto failure = [&](const std::string& sql, std::initializer_list<kb::db::Param> params) -> std::string {
    try {
      db().Exec(sql, params);
    } catch (const kb::db::Error& e) {
      return e.what();
    }
    ADD_FAILURE() << "accepted: " << sql;
    return "";
  };
  const std::string secret = "rahasia-" + std::string(100, 'r') + "-akhir";
  const std::string insert = "INSERT INTO probe (code) VALUES (?)";
  db().Exec(insert, {kb::db::Secret(secret)});
  db().Exec(insert, {"terbuka-0123"});
  struct Case {
    std::string what;
    std::string code;  // SQLSTATE or error number, as the text shows it
    std::string message;
  } cases[] = {
      {failure(insert, {kb::db::Secret(secret)}), mysql ? "Error 1062: " : "(SQLSTATE 23505)",
       mysql ? "Duplicate entry '***" : "ERROR: duplicate key value violates unique constraint"},
      {failure("INSERT INTO probe (short_text) VALUES (?)", {"too long"}), mysql ? "Error 1406: " : "(SQLSTATE 22001)",
       mysql ? "Data too long for column 'short_text'" : "ERROR: value too long for type character varying(4)"},
      // MySQL's syntax errors quote the statement near the fault, the value bound into it included.
      {failure("SELECT code FROM probe WHERE WHERE code = ?", {kb::db::Secret(secret)}),
       mysql ? "Error 1064: " : "(SQLSTATE 42601)", mysql ? "near 'WHERE code = '***" : "syntax error at or near"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.what.find(c.code), std::string::npos) << c.what;
    EXPECT_NE(c.what.find(c.message), std::string::npos) << c.what;
    EXPECT_EQ(c.what.find(secret.substr(0, 8)), std::string::npos) << c.what;
  }
  // Values not marked Secret stay readable.
  if (mysql) {
    EXPECT_NE(failure(insert, {"terbuka-0123"}).find("'terbuka-0123'"), std::string::npos);
  }
}

TEST_P(DataLayer, TransactionsCommitOrUndo) {
  {
    auto tx = db().Begin();
    tx->Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", {"kept"});
    EXPECT_EQ(tx->Commit(), "");
    EXPECT_NE(tx->Commit(), "");  // a second commit is refused
    EXPECT_THROW(tx->Query("SELECT 1"), kb::db::Error);
  }
  {
    auto tx = db().Begin();
    tx->Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", {"undone"});
    tx->Rollback();
  }
  {
    auto tx = db().Begin();
    tx->Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", {"dropped"});
    // Leaving the scope without a commit rolls back.
  }
  auto names = db().Query("SELECT outlet_name FROM outlet ORDER BY id");
  ASSERT_EQ(names.rows(), 1u);
  EXPECT_EQ(names.row(0).Text(0), "kept");
}

// A deferred write goes out with the next statement or the COMMIT (at once on MySQL); one that
// fails fails the transaction with its own text: nothing after it runs, and nothing of the
// transaction is stored, the writes before it included.
TEST_P(DataLayer, DeferredWritesFailTheirTransactionWithTheirOwnText) {
  const std::string too_long(300, 'x');
  auto count = [&] { return db().Query("SELECT count(*) FROM outlet").row(0).Int(0); };
  {
    auto tx = db().Begin();
    const kb::db::Param first[] = {"first"};
    tx->Defer("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", first, "first failed");
    // The read sees the write that went out before it.
    EXPECT_EQ(tx->Query("SELECT count(*) FROM outlet").row(0).Int(0), 1);
    const kb::db::Param second[] = {"second"};
    tx->Defer("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", second, "second failed");
    EXPECT_EQ(tx->Commit(), "");
    EXPECT_FALSE(tx->Failed());
  }
  EXPECT_EQ(count(), 2);
  struct Case {
    const char* what;
    bool read_after;  // a statement follows the failing write before the COMMIT
  };
  for (const Case& c : {Case{"failure found by the COMMIT", false}, Case{"failure found by a read", true}}) {
    SCOPED_TRACE(c.what);
    auto tx = db().Begin();
    tx->Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", {"before"});
    const kb::db::Param good[] = {"deferred"};
    tx->Defer("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", good, "good failed");
    const kb::db::Param bad[] = {too_long};
    tx->Defer("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", bad, "Data gagal ditambahkan");
    const kb::db::Param after[] = {"after"};
    tx->Defer("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", after, "after failed");
    if (c.read_after) {
      EXPECT_THROW(tx->Query("SELECT count(*) FROM outlet"), kb::db::Error);
      ASSERT_TRUE(tx->Failed());
      EXPECT_EQ(tx->Failed()->text, "Data gagal ditambahkan");
      EXPECT_FALSE(tx->Failed()->cause.empty());
      EXPECT_THROW(tx->Query("SELECT 1"), kb::db::Error);
    }
    EXPECT_EQ(tx->Commit(), "Data gagal ditambahkan");
    ASSERT_TRUE(tx->Failed());
    EXPECT_EQ(tx->Failed()->text, "Data gagal ditambahkan");
    EXPECT_EQ(count(), 2);
  }
  {
    // A transaction that sends nothing commits and rolls back nothing.
    auto tx = db().Begin();
    EXPECT_EQ(tx->Commit(), "");
    auto undone = db().Begin();
    undone->Rollback();
    const kb::db::Param dropped[] = {"dropped"};
    auto left = db().Begin();
    left->Defer("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", dropped, "dropped failed");
    left->Rollback();
  }
  EXPECT_EQ(count(), 2);
  // The connections went back to the pool in a usable state.
  for (int i = 0; i < 3; ++i) {
    auto tx = db().Begin();
    tx->Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", {"again"});
    EXPECT_EQ(tx->Commit(), "");
  }
  EXPECT_EQ(count(), 5);
}

// A statement sent ahead (DeferQuery, DeferInsert) waits in its transaction, goes out with the next
// statement or the COMMIT (at once on MySQL) and is answered then, having seen the writes before
// it. One that fails fails its transaction with its own text: neither its answer nor those of the
// statements after it come, and nothing of the transaction is stored.
TEST_P(DataLayer, StatementsSentAheadAreAnsweredWithTheirRoundTrip) {
  const bool pipelined = GetParam() == Backend::Postgres;
  const std::string insert = "INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)";
  auto count = [&] { return db().Query("SELECT count(*) FROM outlet").row(0).Int(0); };
  {
    auto tx = db().Begin();
    const kb::db::Param name[] = {"ahead"};
    kb::db::Pending id = tx->DeferInsert(insert, name, "insert failed");
    kb::db::Pending seen = tx->DeferQuery("SELECT count(*) FROM outlet WHERE outlet_name = ?", name, "read failed");
    EXPECT_EQ(seen.answered(), !pipelined);
    if (pipelined) {
      EXPECT_THROW(seen.rows(), kb::db::Error);
    }
    EXPECT_EQ(tx->Query("SELECT 2").row(0).Int(0), 2);
    ASSERT_TRUE(id.answered() && seen.answered());
    ASSERT_EQ(seen.rows().rows(), 1u);
    EXPECT_EQ(seen.rows().row(0).Int(0), 1);
    const kb::db::Param by_id[] = {id.rows().insert_id};
    kb::db::Pending last = tx->DeferQuery("SELECT outlet_name FROM outlet WHERE id = ?", by_id, "read failed");
    EXPECT_EQ(tx->Commit(), "");
    ASSERT_TRUE(last.answered());
    ASSERT_EQ(last.rows().rows(), 1u);
    EXPECT_EQ(last.rows().row(0).Text(0), "ahead");
  }
  EXPECT_EQ(count(), 1);
  const std::string too_long(300, 'x');
  for (bool read_after : {false, true}) {
    SCOPED_TRACE(read_after ? "failure found by a read" : "failure found by the COMMIT");
    auto tx = db().Begin();
    const kb::db::Param good[] = {"good"}, bad[] = {too_long};
    tx->DeferInsert(insert, good, "good failed");
    kb::db::Pending refused = tx->DeferInsert(insert, bad, "Data gagal ditambahkan");
    kb::db::Pending after = tx->DeferQuery("SELECT count(*) FROM outlet", {}, "after failed");
    if (read_after) {
      EXPECT_THROW(tx->Query("SELECT 1"), kb::db::Error);
    }
    EXPECT_EQ(tx->Commit(), "Data gagal ditambahkan");
    ASSERT_TRUE(tx->Failed());
    EXPECT_FALSE(tx->Failed()->cause.empty());
    EXPECT_FALSE(refused.answered());
    EXPECT_FALSE(after.answered());
    EXPECT_THROW(after.rows(), kb::db::Error);
  }
  EXPECT_EQ(count(), 1);
  // On the main handle a statement sent ahead runs at once.
  kb::db::Pending now = db().DeferQuery("SELECT count(*) FROM outlet", {}, "read failed");
  ASSERT_TRUE(now.answered());
  EXPECT_EQ(now.rows().row(0).Int(0), 1);
}

TEST_P(DataLayer, RowLocksSerialiseConcurrentChanges) {
  db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
            "total_saldo, keterangan) VALUES (1, 1, 0, 0, 0, 0, 0, 'start')");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&] {
      try {
        auto tx = db().Begin();
        tx->Query("SELECT id FROM company WHERE id = 1 FOR UPDATE");
        double balance = tx->Query("SELECT saldo_akhir FROM kas_laci WHERE comp_id = 1").row(0).Double(0);
        tx->Exec("UPDATE kas_laci SET saldo_akhir = ? WHERE comp_id = 1", {balance + 5});
        if (!tx->Commit().empty()) failures++;
      } catch (const std::exception&) {
        failures++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(db().Query("SELECT saldo_akhir FROM kas_laci").row(0).Double(0), 100.0);
}

TEST_P(DataLayer, PoolServesMoreCallersThanConnections) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 80; ++i) {
    threads.emplace_back([&, i] {
      try {
        auto set = db().Query("SELECT ?", {i});
        if (set.row(0).Int(0) == i) ok++;
      } catch (const std::exception&) {
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 80);
}

// A caller's threads hold at most its limit of connections at once (here one): the rest wait for
// it and not for the pool, another caller's reads are answered beside them, and a thread that holds
// its caller's one connection already takes a second (a read beside its transaction) without waiting.
TEST_P(DataLayer, ACallerHoldsAtMostItsLimitOfConnections) {
  constexpr int kLimit = 1, kThreads = kLimit + 2;
  constexpr uint64_t kBusy = 7, kOther = 8;
  db().LimitPerCaller(kLimit);
  kbtest::TableLock lock(*database_, "brand");
  std::atomic<int> read{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      kb::db::CallerOnThread caller(kBusy);
      try {
        db().Query("SELECT count(*) FROM brand");
        ++read;
      } catch (const std::exception&) {
      }
    });
  }
  ASSERT_GE(lock.WaitForWaiting(kLimit), kLimit);
  std::thread other([&] {
    kb::db::CallerOnThread caller(kOther);
    auto tx = db().Begin();
    // Past its caller's limit, a thread's second connection would wait for its own first.
    EXPECT_EQ(db().Query("SELECT 1").row(0).Int(0), 1);
    tx->Rollback();
  });
  other.join();
  EXPECT_EQ(lock.Waiting(), kLimit);
  EXPECT_EQ(read.load(), 0);
  lock.Release();
  for (auto& t : threads) t.join();
  EXPECT_EQ(read.load(), kThreads);
}

// One pooled connection, one statement text after the other. Past kMaxPreparedStatements the least
// recently used statement is released and prepared again when it comes back, also inside a
// transaction; a transaction that sends more new texts at once than that keeps each until it has
// been sent; a text longer than kMaxPreparedLength leaves nothing prepared.
TEST_P(DataLayer, APooledConnectionKeepsABoundedSetOfPreparedStatements) {
  const int64_t most = static_cast<int64_t>(kb::db::kMaxPreparedStatements);
  auto read = [](int64_t k) { return "SELECT ? + " + std::to_string(k); };
  for (int64_t k = 0; k < most + 50; ++k) ASSERT_EQ(db().Query(read(k), {1}).row(0).Int(0), k + 1);
  EXPECT_LE(kbtest::PreparedOn(db()).count, most);
  EXPECT_EQ(db().Query(read(0), {1}).row(0).Int(0), 1);

  // Each insert a text of its own (comp_id k - k + 1), all sent with the COMMIT.
  auto tx = db().Begin();
  EXPECT_EQ(tx->Query(read(1), {1}).row(0).Int(0), 2);
  for (int64_t k = 0; k < most + 10; ++k) {
    const std::string insert = "INSERT INTO outlet (comp_id, outlet_name) VALUES (" + std::to_string(k) + " - " +
                               std::to_string(k) + " + 1, ?)";
    tx->Defer(insert, std::vector<kb::db::Param>{"many " + std::to_string(k)}, "gagal");
  }
  ASSERT_EQ(tx->Commit(), "");
  EXPECT_EQ(db().Query("SELECT count(*) FROM outlet WHERE comp_id = 1 AND outlet_name LIKE 'many %'").row(0).Int(0),
            most + 10);
  EXPECT_EQ(db().Query(read(most), {1}).row(0).Int(0), most + 1);
  EXPECT_LE(kbtest::PreparedOn(db()).count, most);

  const std::string long_read = "SELECT ? + 7" + std::string(kb::db::kMaxPreparedLength, ' ');
  for (int i = 0; i < 2; ++i) EXPECT_EQ(db().Query(long_read, {i}).row(0).Int(0), i + 7);
  EXPECT_EQ(kbtest::PreparedOn(db()).too_long, 0);
}

TEST_P(DataLayer, LoginSessions) {
  db().Exec("INSERT INTO login (id, email, nama) VALUES (7, 'u@x.id', 'U')");
  auto first = kb::model::CreateAuth(db(), 7);
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.value->AuthUUID.size(), 36u);
  auto second = kb::model::CreateAuth(db(), 7);
  ASSERT_TRUE(second.ok()) << second.error;
  // A new sign-in ends the earlier session.
  EXPECT_EQ(db().Query("SELECT count(*) FROM login_auths WHERE user_id = 7").row(0).Int(0), 1);
  kb::auth::AuthDetails old{first.value->AuthUUID, 7};
  kb::auth::AuthDetails live{second.value->AuthUUID, 7};
  EXPECT_EQ(kb::model::FetchAuth(db(), old).error, "record not found");
  EXPECT_TRUE(kb::model::FetchAuth(db(), live).ok());

  auto refreshed = kb::model::CreateRefreshAuth(db(), 7);
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(db().Query("SELECT count(*) FROM login_auths WHERE user_id = 7").row(0).Int(0), 2);
  EXPECT_TRUE(kb::model::DeleteAuth(db(), live).ok());
  EXPECT_EQ(kb::model::DeleteAuth(db(), live).error, "record not found");

  // Concurrent sign-ins of one account still leave one session.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { kb::model::CreateAuth(db(), 7); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(db().Query("SELECT count(*) FROM login_auths WHERE user_id = 7").row(0).Int(0), 1);
}

// A streaming read hands over every row once and in order, whatever its size against the chunk:
// none, one, a chunk exactly, one past it, several. A reader that stops or throws ends the read
// there, and the connection it left with rows unread is never handed out again: the statements
// after it on the pool answer right. Inside a transaction the read sees the transaction's rows.
TEST_P(DataLayer, StreamingReadsHandOverEveryRowAndLeaveNoHalfReadConnection) {
  const size_t chunk = kb::db::kReadChunkRows;
  const size_t total = 2 * chunk + 500;
  std::string insert = "INSERT INTO outlet (comp_id, outlet_name) VALUES ";
  auto name = [](size_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "o%05zu", i);
    return std::string(text);
  };
  for (size_t i = 1; i <= total; ++i) insert += (i > 1 ? ", (1, '" : "(1, '") + name(i) + "')";
  db().Exec(insert);
  const std::string read = "SELECT outlet_name, comp_id FROM outlet WHERE comp_id = ? ORDER BY outlet_name LIMIT ?";
  auto count = [&] { return db().Query("SELECT count(*) FROM outlet WHERE comp_id = ?", {1}).row(0).Int(0); };

  for (size_t limit : {size_t{0}, size_t{1}, chunk, chunk + 1, total}) {
    std::vector<std::string> names;
    db().QueryEach(read, {1, limit}, [&](const kb::db::Row& row) {
      names.emplace_back(row.Text(0));
      EXPECT_EQ(row.Int(1), 1);
      return true;
    });
    ASSERT_EQ(names.size(), limit);
    size_t wrong = 0;
    for (size_t i = 0; i < limit; ++i) wrong += names[i] != name(i + 1);
    EXPECT_EQ(wrong, 0u) << "limit " << limit;
  }

  struct Stop {
    const char* how;
    size_t at;  // the row the reader stops at
    bool throws;
  } stops[] = {
      {"false in the first chunk", 10, false},
      {"false in the second chunk", chunk + 10, false},
      {"a throw in the second chunk", chunk + 10, true},
      {"false at the last row", total, false},
  };
  for (const Stop& stop : stops) {
    size_t seen = 0;
    auto reader = [&](const kb::db::Row&) {
      if (++seen < stop.at) return true;
      if (stop.throws) throw std::runtime_error("the reader failed");
      return false;
    };
    if (stop.throws) {
      EXPECT_THROW(db().QueryEach(read, {1, total}, reader), std::runtime_error) << stop.how;
    } else {
      EXPECT_NO_THROW(db().QueryEach(read, {1, total}, reader)) << stop.how;
    }
    EXPECT_EQ(seen, stop.at) << stop.how;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(count(), static_cast<int64_t>(total)) << stop.how;
  }

  // A refused read throws before any row, and leaves the pool as it was.
  size_t refused_rows = 0;
  EXPECT_THROW(db().QueryEach("SELECT no_such_column FROM outlet WHERE comp_id = ?", {1},
                              [&](const kb::db::Row&) { return ++refused_rows > 0; }),
               kb::db::Error);
  EXPECT_EQ(refused_rows, 0u);
  EXPECT_EQ(count(), static_cast<int64_t>(total));

  auto tx = db().Begin();
  tx->Exec("INSERT INTO outlet (comp_id, outlet_name) VALUES (2, 'dalam transaksi')");
  std::vector<std::string> in_tx;
  tx->QueryEach("SELECT outlet_name FROM outlet WHERE comp_id = ?", {2}, [&](const kb::db::Row& row) {
    in_tx.emplace_back(row.Text(0));
    return true;
  });
  EXPECT_EQ(in_tx, std::vector<std::string>{"dalam transaksi"});
  EXPECT_EQ(tx->Commit(), "");
  EXPECT_EQ(db().Query("SELECT count(*) FROM outlet WHERE comp_id = ?", {2}).row(0).Int(0), 1);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, DataLayer, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace

namespace {

struct NameRow {
  int64_t id = 0;
  std::string outlet_name;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.id);
    v("outlet_name", s.outlet_name);
  }
};

class ListMachinery : public ::testing::TestWithParam<Backend> {};

TEST_P(ListMachinery, CountsWithTheListsOwnConditionsAndPages) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  TestDatabase database(GetParam());
  auto& db = database.Db();
  db.Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
  for (int i = 1; i <= 25; ++i) {
    db.Exec("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, ?)", {"Kopi " + std::to_string(i)});
  }
  db.Exec("INSERT INTO outlet (comp_id, outlet_name) VALUES (2, 'Kopi other company')");

  kb::model::ListQuery q;
  q.from = "outlet";
  q.columns = "id, outlet_name";
  q.Where("deleted_at IS NULL");
  q.Where("comp_id = ?", int64_t{1});
  q.Where("lower(outlet_name) LIKE ?", "%kopi%");
  q.order = "id DESC";

  struct Case {
    int64_t limit, page;
    size_t rows;
    std::string first;
  } cases[] = {{10, 1, 10, "Kopi 25"}, {10, 3, 5, "Kopi 5"}, {10, 4, 0, ""}, {0, 1, 25, "Kopi 25"},
               {-1, 9, 25, "Kopi 25"}, {INT64_MAX, INT64_MAX, 0, ""}};
  for (const auto& c : cases) {
    auto page = kb::model::RunList<NameRow>(db, q, {c.limit, c.page});
    ASSERT_TRUE(page.ok()) << page.error;
    EXPECT_EQ(page.value->total, 25) << c.limit << "/" << c.page;
    EXPECT_EQ(page.value->rows.size(), c.rows) << c.limit << "/" << c.page;
    if (!c.first.empty() && !page.value->rows.empty()) {
      EXPECT_EQ(page.value->rows[0].outlet_name, c.first);
    }
  }

  kb::model::ListQuery broken = q;
  broken.from = "no_such_table";
  EXPECT_EQ(kb::model::RunList<NameRow>(db, broken, {}).error, "Data gagal diambil");
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, ListMachinery, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
