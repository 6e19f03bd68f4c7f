// The lists' totals come from per-company row counts that triggers keep (table row_counts). These
// tests hold the counts to the rows through every kind of write on both databases, show that a
// list takes its total from them only while no criteria but the company narrow it, and that
// migrate brings them to a database made before they existed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "app_fixture.hpp"
#include "model/row_counts.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::TestDatabase;

namespace {

using Counts = std::map<int64_t, int64_t>;  // company -> rows

// The columns without a default that a row of the table needs besides comp_id, for row i.
std::pair<std::string, std::string> Required(const std::string& table, int i) {
  std::string code = "'" + table + "-" + std::to_string(i) + "'";
  if (table == "trx_jual" || table == "trx_beli") return {", trx_code", ", " + code};
  if (table == "trx_jasa") {
    return {", jasa_trx_code, keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan",
            ", " + code + ", '', '', '', '', '', '', ''"};
  }
  return {"", ""};
}

class RowCounts : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
  }

  static Counts Rows(kb::db::Executor& ex, const std::string& table) {
    Counts out;
    auto set = ex.Query("SELECT comp_id, COUNT(*) FROM " + table + " WHERE comp_id IS NOT NULL GROUP BY comp_id");
    for (size_t i = 0; i < set.rows(); ++i) out[set.row(i).Int(0)] = set.row(i).Int(1);
    return out;
  }
  static Counts Kept(kb::db::Executor& ex, const std::string& table) {
    Counts out;
    auto set = ex.Query("SELECT comp_id, n FROM row_counts WHERE tbl = ? AND n <> 0", {table});
    for (size_t i = 0; i < set.rows(); ++i) out[set.row(i).Int(0)] = set.row(i).Int(1);
    return out;
  }
  static void Insert(kb::db::Executor& ex, const std::string& table, std::initializer_list<int64_t> companies,
                     int& serial) {
    std::string sql;
    for (int64_t comp : companies) {
      auto [columns, values] = Required(table, ++serial);
      if (sql.empty()) sql = "INSERT INTO " + table + " (comp_id" + columns + ") VALUES ";
      else sql += ", ";
      sql += "(" + std::to_string(comp) + values + ")";
    }
    ex.Exec(sql);
  }
  static void ExpectKept(kb::db::Executor& ex, const char* step) {
    for (const char* table : kb::model::kCountedTables) {
      EXPECT_EQ(Kept(ex, table), Rows(ex, table)) << table << " after " << step;
    }
  }
};

// Inserts of one row and of many, rows moved to another company, updates that leave the company,
// a row without a company (the debt tables allow it), deletes of one row and of many, and a
// rolled-back insert: after each step every counted table's counts equal a count of its rows.
TEST_P(RowCounts, CountsFollowEveryWrite) {
  TestDatabase db(GetParam());
  auto& ex = db.Db();
  int serial = 0;
  for (const char* table : kb::model::kCountedTables) {
    Insert(ex, table, {1, 1, 2}, serial);
    Insert(ex, table, {3}, serial);
    Insert(ex, table, {1}, serial);
  }
  ex.Exec("INSERT INTO trx_hutang (comp_id) VALUES (NULL)");
  ExpectKept(ex, "inserts");

  for (std::string table : kb::model::kCountedTables) {
    int64_t first = ex.Query("SELECT MIN(id) FROM " + table).row(0).Int(0);
    ex.Exec("UPDATE " + table + " SET comp_id = 4 WHERE id = ?", {first});
    ex.Exec("UPDATE " + table + " SET comp_id = comp_id");
  }
  ex.Exec("UPDATE trx_hutang SET comp_id = 2 WHERE comp_id IS NULL");
  ex.Exec("UPDATE trx_piutang SET comp_id = NULL WHERE comp_id = 3");
  ExpectKept(ex, "moves");

  for (std::string table : kb::model::kCountedTables) {
    ex.Exec("DELETE FROM " + table + " WHERE comp_id = 1");
    int64_t last = ex.Query("SELECT MAX(id) FROM " + table).row(0).Int(0);
    ex.Exec("DELETE FROM " + table + " WHERE id = ?", {last});
  }
  {
    auto tx = ex.Begin();
    Insert(*tx, "brand", {2, 2}, serial);
    tx->Rollback();
  }
  ExpectKept(ex, "deletes");
}

// Through the API: the total of an unnarrowed list (also narrowed to one of the caller's
// companies) is the kept count, and any other criterion counts the rows. Skewing the kept count
// shows which of the two a total came from.
TEST_P(RowCounts, ListTotalsUseTheCountsOnlyWhenNothingElseNarrows) {
  App app(GetParam());
  auto owner = app.CreateAccount("owner@kb.id");
  auto other = app.CreateAccount("other@kb.id");
  int64_t a = app.CreateCompany("Toko A", owner.id);
  int64_t b = app.CreateCompany("Toko B", owner.id);
  int64_t c = app.CreateCompany("Toko C", other.id);
  auto& ex = app.db().Db();
  auto brands = [&](int64_t comp, int n, const std::string& name) {
    for (int i = 0; i < n; ++i) ex.Exec("INSERT INTO brand (comp_id, nama) VALUES (?, ?)", {comp, name + std::to_string(i)});
  };
  brands(a, 7, "Samsung ");
  brands(b, 4, "Oppo ");
  brands(c, 5, "Samsung ");
  for (int i = 1; i <= 3; ++i) {
    ex.Exec("INSERT INTO trx_jual (trx_code, comp_id) VALUES (?, ?)", {"JLI-" + std::to_string(i), i == 3 ? b : a});
  }

  auto total = [&](const std::string& path) {
    ApiResult r = app.Call("GET", path, owner.token);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json["pagination"]["total_data"];
  };
  const std::string sa = std::to_string(a), sb = std::to_string(b), sc = std::to_string(c);
  EXPECT_EQ(total("/api/v1/brand/"), 11);
  EXPECT_EQ(total("/api/v1/brand/?limit=2&page=3"), 11);
  EXPECT_EQ(total("/api/v1/brand/?comp_id=" + sa), 7);
  EXPECT_EQ(total("/api/v1/brand/?comp_id=" + sc), 0);
  EXPECT_EQ(total("/api/v1/brand/?search=samsung"), 7);
  EXPECT_EQ(total("/api/v1/trx_jual/"), 3);
  EXPECT_EQ(total("/api/v1/trx_jual/?comp_id=" + sb), 1);

  ex.Exec("UPDATE row_counts SET n = n + 100 WHERE comp_id = ? AND tbl IN ('brand', 'trx_jual')", {a});
  EXPECT_EQ(total("/api/v1/brand/"), 111);
  EXPECT_EQ(total("/api/v1/brand/?comp_id=" + sa), 107);
  EXPECT_EQ(total("/api/v1/brand/?comp_id=" + sb), 4);
  EXPECT_EQ(total("/api/v1/trx_jual/"), 103);
  // Narrowed by anything else, the rows are counted.
  EXPECT_EQ(total("/api/v1/brand/?search=samsung"), 7);
  EXPECT_EQ(total("/api/v1/brand/?comp_id=" + sa + "&outlet_id=0"), 7);
  EXPECT_EQ(total("/api/v1/trx_jual/?search=jli-1"), 1);
  ex.Exec("UPDATE row_counts SET n = n - 100 WHERE comp_id = ? AND tbl IN ('brand', 'trx_jual')", {a});

  // Writes through the API keep the counts.
  ApiResult created = app.Call("POST", "/api/v1/brand/", owner.token, {{"nama", "Vivo"}, {"comp_id", b}});
  ASSERT_EQ(created.status, 200) << created.body;
  int64_t first = ex.Query("SELECT MIN(id) FROM brand WHERE comp_id = ?", {a}).row(0).Int(0);
  ASSERT_EQ(app.Call("DELETE", "/api/v1/brand/" + std::to_string(first), owner.token).status, 200);
  EXPECT_EQ(total("/api/v1/brand/"), 11);
  EXPECT_EQ(total("/api/v1/brand/?comp_id=" + sb), 5);
}

// A database made before the counts existed: migrate adds row_counts and the triggers, counts the
// rows already there, and a second run leaves them.
TEST_P(RowCounts, MigrateAddsTheCountsToAnOlderDatabase) {
  TestDatabase db(GetParam());
  auto& ex = db.Db();
  int serial = 0;
  for (const char* table : kb::model::kCountedTables) Insert(ex, table, {1, 2, 2}, serial);
  for (std::string table : kb::model::kCountedTables) {
    for (const char* suffix : {"_rows_added", "_rows_removed", "_rows_moved"}) {
      ex.Exec(GetParam() == Backend::Postgres ? "DROP TRIGGER " + table + suffix + " ON " + table
                                              : "DROP TRIGGER " + table + suffix);
    }
  }
  ex.Exec("DROP TABLE row_counts");
  if (GetParam() == Backend::Postgres) {
    ex.Exec("DROP FUNCTION row_counts_added(), row_counts_removed(), row_counts_moved()");
  }
  Insert(ex, "brand", {3}, serial);

  for (int run = 0; run < 2; ++run) {
    kbtest::ServerProcess process(db.EnvLines(), true, {"migrate"});
    ASSERT_EQ(process.WaitExit(120000), 0) << process.Stderr();
    ExpectKept(ex, "migrate");
  }
  Insert(ex, "brand", {3, 1}, serial);
  ex.Exec("DELETE FROM trx_jual WHERE comp_id = 2");
  ExpectKept(ex, "writes after migrate");
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, RowCounts, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
