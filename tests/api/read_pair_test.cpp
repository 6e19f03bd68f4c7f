// Database::QueryWithRead on both databases: two reads in one PostgreSQL pipeline (MySQL runs the
// first alone), a failure of either statement, and a connection lost on the way, with the
// connection left usable or replaced. The pool reaches the database through a relay that the test
// can cut.
#include <gtest/gtest.h>

#include <cstdlib>

#include "db_support.hpp"
#include "tcp_proxy.hpp"

using kbtest::Backend;
using kbtest::TestDatabase;
using kb::db::SpeculativeRead;

namespace {

SpeculativeRead Read(std::string sql, std::vector<kb::db::Param> params = {}) {
  auto read = SpeculativeRead::Of(std::move(sql), std::move(params));
  if (!read) throw std::logic_error("not a speculative read");
  return *read;
}

class ReadPair : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    database_ = std::make_unique<TestDatabase>(GetParam());
    database_->Db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one')");
    database_->Db().Exec("INSERT INTO brand (id, comp_id, nama) VALUES (7, 1, 'Merk'), (8, 1, 'Lain')");
    proxy_ = std::make_unique<kbtest::TcpProxy>(kbtest::DatabaseServerPort(GetParam()));
    auto config = database_->Config();
    config.port = std::to_string(proxy_->port());
    db_ = std::make_unique<kb::db::Database>(config);
    session_ = Session();
  }
  // The database's id of the pool's one connection (the pool hands its idle connections back
  // last-in first-out, and these tests use one at a time).
  int64_t Session() {
    auto set = db_->Query(GetParam() == Backend::Postgres ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()");
    return set.empty() ? 0 : set.row(0).Int(0);
  }
  bool Pipelines() const { return GetParam() == Backend::Postgres; }
  // The next statement runs on the same connection: it was left clean, not replaced.
  void ExpectUsable() {
    auto set = db_->Query("SELECT nama FROM brand WHERE id = ?", {8});
    ASSERT_EQ(set.rows(), 1u);
    EXPECT_EQ(set.row(0).Text(0), "Lain");
    EXPECT_EQ(Session(), session_);
  }

  const SpeculativeRead first_ = Read("SELECT id, nama FROM brand WHERE id = ?", {7});
  const SpeculativeRead second_ = Read("SELECT nama FROM brand WHERE comp_id = ? ORDER BY id", {1});
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<kbtest::TcpProxy> proxy_;
  std::unique_ptr<kb::db::Database> db_;
  int64_t session_ = 0;
};

TEST_P(ReadPair, BothSetsInOneRoundTripWhereTheDatabaseAllows) {
  for (int i = 0; i < 3; ++i) {  // prepared on the first pass, reused after
    auto both = db_->QueryWithRead(first_, second_);
    ASSERT_EQ(both.first.rows(), 1u);
    EXPECT_EQ(both.first.row(0).Int(0), 7);
    EXPECT_EQ(both.first.row(0).Text(1), "Merk");
    if (!Pipelines()) {
      EXPECT_FALSE(both.second.has_value());
      continue;
    }
    ASSERT_TRUE(both.second.has_value());
    ASSERT_EQ(both.second->rows(), 2u);
    EXPECT_EQ(both.second->row(0).Text(0), "Merk");
    EXPECT_EQ(both.second->row(1).Text(0), "Lain");
    ExpectUsable();
  }
  // An empty second set is a set, not a failure.
  auto none = db_->QueryWithRead(first_, Read("SELECT nama FROM brand WHERE comp_id = ?", {99}));
  EXPECT_EQ(none.second.has_value(), Pipelines());
  if (none.second) {
    EXPECT_TRUE(none.second->empty());
  }
}

// A refused second statement, whether when it is prepared or when it runs, costs only its own
// set; a refused first one throws its own error, not a connection failure, and drops the second.
TEST_P(ReadPair, AFailingStatementLeavesTheConnectionUsable) {
  const SpeculativeRead unknown_column = Read("SELECT no_such_column FROM brand WHERE id = ?", {7});
  const SpeculativeRead bad_value = Read("SELECT CAST(? AS INTEGER) FROM brand WHERE id = 7", {"abc"});

  for (const SpeculativeRead* failing : {&unknown_column, &bad_value}) {
    SCOPED_TRACE(failing->sql());
    auto both = db_->QueryWithRead(first_, *failing);
    ASSERT_EQ(both.first.rows(), 1u);
    EXPECT_EQ(both.first.row(0).Text(1), "Merk");
    EXPECT_FALSE(both.second.has_value());
    ExpectUsable();
  }

  // MySQL turns a bad number into 0; only the unknown column is refused by both.
  std::vector<const SpeculativeRead*> refused_first = {&unknown_column};
  if (Pipelines()) refused_first.push_back(&bad_value);
  for (const SpeculativeRead* failing : refused_first) {
    SCOPED_TRACE(failing->sql());
    try {
      db_->QueryWithRead(*failing, second_);
      ADD_FAILURE() << "no error";
    } catch (const kb::db::Error& e) {
      EXPECT_FALSE(e.unavailable()) << e.what();
    }
    ExpectUsable();
    auto again = db_->QueryWithRead(first_, second_);
    EXPECT_EQ(again.first.rows(), 1u);
    EXPECT_EQ(again.second.has_value(), Pipelines());
  }
  (void)kb::db::TakeUnavailable();
}

// A connection cut while idle is found broken when the pair is sent, and the pair runs again on a
// new one; a database that cannot be reached throws an unavailable error (a 503 for the request),
// and the pool recovers once it is back.
TEST_P(ReadPair, ALostConnectionIsReplacedOrReportedUnavailable) {
  ASSERT_EQ(db_->QueryWithRead(first_, second_).first.rows(), 1u);
  proxy_->CutConnections();
  auto after_cut = db_->QueryWithRead(first_, second_);
  ASSERT_EQ(after_cut.first.rows(), 1u);
  EXPECT_EQ(after_cut.second.has_value(), Pipelines());
  EXPECT_FALSE(kb::db::TakeUnavailable().has_value());  // the retry made it good

  proxy_->SetDown(true);
  try {
    db_->QueryWithRead(first_, second_);
    ADD_FAILURE() << "no error";
  } catch (const kb::db::Error& e) {
    EXPECT_TRUE(e.unavailable()) << e.what();
  }
  EXPECT_TRUE(kb::db::TakeUnavailable().has_value());

  proxy_->SetDown(false);
  auto back = db_->QueryWithRead(first_, second_);
  EXPECT_EQ(back.first.rows(), 1u);
  EXPECT_EQ(back.second.has_value(), Pipelines());
  EXPECT_NE(Session(), session_);  // a new connection
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, ReadPair, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
