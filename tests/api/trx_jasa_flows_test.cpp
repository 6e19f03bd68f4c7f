// The service-order flows run directly on a transaction of each database: every write keeps each
// order's grand_total equal to the sum of its lines, and a refused write leaves nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auth/scope.hpp"
#include "db_support.hpp"
#include "flows/trx_jasa.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/trx_code.hpp"
#include "model/trx_jasa.hpp"

using kbtest::Backend;
using kbtest::TestDatabase;

namespace {

class TrxJasaFlows : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no " << kbtest::BackendName(GetParam()) << " server";
    database_ = std::make_unique<TestDatabase>(GetParam());
    db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
    jasa_ = db().Insert("INSERT INTO jasa (comp_id, nama) VALUES (1, 'Ganti LCD')", {});
    foreign_jasa_ = db().Insert("INSERT INTO jasa (comp_id, nama) VALUES (2, 'Ganti LCD')", {});
    produk_ = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (1, 'LCD')", {});
    foreign_produk_ = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (2, 'LCD')", {});
  }
  kb::db::Database& db() { return database_->Db(); }
  int64_t Count(const std::string& sql) { return db().Query(sql).row(0).Int(0); }

  static kb::model::TrxJasaDetailTables Line(double jasa_nominal, double harga_jual) {
    kb::model::TrxJasaDetailTables line;
    line.Jasa_Nominal = jasa_nominal;
    line.Harga_Jual_Total = harga_jual;
    line.Created_At = kb::utils::NowUtc();
    return line;
  }
  // Creates and commits an order of the company with lines of the given fees; gives its code.
  std::string CreateOrder(int64_t comp_id, std::vector<kb::model::TrxJasaDetailTables> lines) {
    kb::flows::NewTrxJasa in;
    in.order.Comp_Id = comp_id;
    in.order.Grand_Total = 1;  // the client's figure is replaced
    in.order.Kerusakan = "null";
    in.order.Created_At = kb::utils::NowUtc();
    in.lines = std::move(lines);
    auto tx = db().Begin();
    auto created = kb::flows::CreateTrxJasa(*tx, kb::auth::Scope::Company(comp_id), std::move(in));
    EXPECT_TRUE(created.ok()) << created.error;
    EXPECT_EQ(tx->Commit(), "");
    return created.ok() ? created.value->Get().Jasa_Trx_Code : "";
  }
  double Total(const std::string& code) {
    return db().Query("SELECT grand_total FROM trx_jasa WHERE jasa_trx_code = ?", {code}).row(0).Double(0);
  }
  // Every order's total is the sum of its lines.
  void ExpectTotalsAreSums() {
    auto set = db().Query(
        "SELECT o.jasa_trx_code, o.grand_total, (SELECT COALESCE(SUM(d.jasa_nominal + d.harga_jual_total), 0) "
        "FROM trx_jasa_detail d WHERE d.jasa_trx_code = o.jasa_trx_code) FROM trx_jasa o");
    for (size_t i = 0; i < set.rows(); ++i) {
      EXPECT_EQ(set.row(i).Double(1), set.row(i).Double(2)) << set.row(i).Text(0);
    }
  }
  int64_t LineId(const std::string& code, double jasa_nominal) {
    return db()
        .Query("SELECT id FROM trx_jasa_detail WHERE jasa_trx_code = ? AND jasa_nominal = ?", {code, jasa_nominal})
        .row(0)
        .Int(0);
  }

  std::unique_ptr<TestDatabase> database_;
  int64_t jasa_ = 0, foreign_jasa_ = 0, produk_ = 0, foreign_produk_ = 0;
};

TEST_P(TrxJasaFlows, EveryWriteKeepsTheTotalTheSumOfTheLines) {
  const auto scope = kb::auth::Scope::Company(1);
  const std::string a = CreateOrder(1, {Line(50000, 0), Line(0, 150000)});
  const std::string b = CreateOrder(1, {});
  EXPECT_EQ(Total(a), 200000);
  EXPECT_EQ(Total(b), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa_detail WHERE deleted_at IS NULL"), 2);

  // Each step in its own committed transaction; after each one every total is its lines' sum.
  auto step = [&](const char* what, auto&& write) {
    SCOPED_TRACE(what);
    auto tx = db().Begin();
    kb::Status st = write(*tx);
    ASSERT_TRUE(st.ok()) << st.error;
    ASSERT_EQ(tx->Commit(), "");
    ExpectTotalsAreSums();
  };
  step("add", [&](kb::db::Tx& tx) {
    auto line = Line(20000, 30000);
    line.Jasa_Trx_Code = a;
    line.Jasa_Id = jasa_;
    line.Prd_Id = produk_;
    auto added = kb::flows::AddTrxJasaDetail(tx, scope, line);
    if (added.ok()) {
      EXPECT_EQ(added.value->Comp_Id, 1);  // the order's company
    }
    return added.ok() ? kb::OkStatus() : kb::Fail(added.error);
  });
  EXPECT_EQ(Total(a), 250000);
  db().Exec("UPDATE trx_jasa SET status_jasa = 1");

  step("change", [&](kb::db::Tx& tx) {
    kb::model::InputTrxJasaDetail change;
    change.Jasa_Nominal = 70000;
    auto changed = kb::flows::ChangeTrxJasaDetail(tx, scope, a, LineId(a, 50000), change);
    return changed.ok() ? kb::OkStatus() : kb::Fail(changed.error);
  });
  EXPECT_EQ(Total(a), 270000);
  EXPECT_EQ(db().Query("SELECT status_jasa FROM trx_jasa WHERE jasa_trx_code = ?", {a}).row(0).Int(0), 3);
  EXPECT_EQ(db().Query("SELECT status_jasa FROM trx_jasa WHERE jasa_trx_code = ?", {b}).row(0).Int(0), 1);

  step("move", [&](kb::db::Tx& tx) {
    kb::model::InputTrxJasaDetail change;
    change.Jasa_Trx_Code = b;
    auto moved = kb::flows::ChangeTrxJasaDetail(tx, scope, a, LineId(a, 70000), change);
    return moved.ok() ? kb::OkStatus() : kb::Fail(moved.error);
  });
  EXPECT_EQ(Total(a), 200000);
  EXPECT_EQ(Total(b), 70000);

  step("delete", [&](kb::db::Tx& tx) { return kb::flows::DeleteTrxJasaDetail(tx, scope, b, LineId(b, 70000)); });
  EXPECT_EQ(Total(b), 0);
}

TEST_P(TrxJasaFlows, RefusedWritesLeaveNothing) {
  const auto scope = kb::auth::Scope::Company(1);
  const std::string a = CreateOrder(1, {Line(50000, 0)});
  const std::string other = CreateOrder(2, {Line(10, 0)});
  const std::string snapshot_sql =
      "SELECT (SELECT count(*) FROM trx_jasa) * 1000 + (SELECT count(*) FROM trx_jasa_detail) * 10 + "
      "(SELECT count(*) FROM trx_jasa WHERE status_jasa = 3)";
  const int64_t before = Count(snapshot_sql);
  const std::string sums_before = std::string(db().Query("SELECT SUM(grand_total) FROM trx_jasa").row(0).Text(0));
  const int64_t line_a = LineId(a, 50000), line_other = LineId(other, 10);

  auto create = [&](auto&& edit) {
    return [&, edit](kb::db::Tx& tx) {
      kb::flows::NewTrxJasa in;
      in.order.Comp_Id = 1;
      in.order.Kerusakan = "null";
      in.lines = {Line(1000, 0)};
      edit(in);
      auto r = kb::flows::CreateTrxJasa(tx, scope, std::move(in));
      return r.ok() ? kb::OkStatus() : kb::Fail(r.error);
    };
  };
  auto change = [&](std::string code, int64_t id, auto&& edit) {
    return [&, code, id, edit](kb::db::Tx& tx) {
      kb::model::InputTrxJasaDetail in;
      in.Jasa_Nominal = 5;
      edit(in);
      auto r = kb::flows::ChangeTrxJasaDetail(tx, scope, code, id, in);
      return r.ok() ? kb::OkStatus() : kb::Fail(r.error);
    };
  };
  auto add = [&](auto&& edit) {
    return [&, edit](kb::db::Tx& tx) {
      auto line = Line(1000, 0);
      line.Jasa_Trx_Code = a;
      edit(line);
      auto r = kb::flows::AddTrxJasaDetail(tx, scope, line);
      return r.ok() ? kb::OkStatus() : kb::Fail(r.error);
    };
  };
  auto none = [](auto&) {};
  struct Case {
    const char* what;
    std::function<kb::Status(kb::db::Tx&)> write;
    const char* message;
  } cases[] = {
      {"order of a company outside the scope", create([](auto& in) { in.order.Comp_Id = 2; }), kb::auth::kNotAuthorized},
      {"order with a negative price", create([](auto& in) { in.lines[0].Harga_Beli_Total = -1; }), "Harga tidak valid"},
      {"order with a negative payment", create([](auto& in) { in.order.Terbayar = -0.5; }), "Nominal tidak valid"},
      {"order with another company's service", create([&](auto& in) { in.lines[0].Jasa_Id = foreign_jasa_; }),
       kb::model::kNotFound},
      {"order with another company's product", create([&](auto& in) { in.lines[0].Prd_Id = foreign_produk_; }),
       kb::model::kNotFound},
      {"line for another company's order", add([&](auto& l) { l.Jasa_Trx_Code = other; }), kb::model::kNotFound},
      {"line for no order", add([](auto& l) { l.Jasa_Trx_Code = "JSA-01012024-99999999"; }), kb::model::kNotFound},
      {"line of another company", add([](auto& l) { l.Comp_Id = 2; }), kb::model::kNotFound},
      {"line with another company's product", add([&](auto& l) { l.Prd_Id = foreign_produk_; }), kb::model::kNotFound},
      {"line with a negative fee", add([](auto& l) { l.Jasa_Nominal = -10; }), "Harga tidak valid"},
      {"change of another order's line", change(a, line_other, none), kb::model::kNotFound},
      {"change of a line of another company's order", change(other, line_other, none), kb::model::kNotFound},
      {"change with nothing to write", change(a, line_a, [](auto& in) { in.Jasa_Nominal = 0; }),
       kb::model::kUpdateFailed},
      {"move to another company's order", change(a, line_a, [&](auto& in) { in.Jasa_Trx_Code = other; }),
       kb::model::kNotFound},
      {"change to another company's service", change(a, line_a, [&](auto& in) { in.Jasa_Id = foreign_jasa_; }),
       kb::model::kNotFound},
      {"delete of another order's line",
       [&](kb::db::Tx& tx) { return kb::flows::DeleteTrxJasaDetail(tx, scope, a, line_other); }, kb::model::kNotFound},
      {"delete of another company's order",
       [&](kb::db::Tx& tx) { return kb::flows::DeleteTrxJasa(tx, scope, other); }, kb::model::kNotFound},
      {"update renaming the order",
       [&](kb::db::Tx& tx) {
         kb::model::UpdateTrxJasa in;
         in.Jasa_Trx_Code = "JSA-01012024-77777777";
         auto r = kb::flows::UpdateTrxJasa(tx, scope, a, in);
         return r.ok() ? kb::OkStatus() : kb::Fail(r.error);
       },
       kb::model::kNotFound},
  };
  // No refusal takes a counter of the code sequence, also where the code goes out with the check.
  auto next_code = [&] {
    return kb::model::PreviewCode(db(), kb::model::CodeKind::Jasa, kb::model::kCodeOffsetHours).value.value_or("");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string code = next_code();
    auto tx = db().Begin();
    kb::Status st = c.write(*tx);
    EXPECT_EQ(st.error, c.message);
    tx->Rollback();
    EXPECT_EQ(Count(snapshot_sql), before);
    EXPECT_EQ(db().Query("SELECT SUM(grand_total) FROM trx_jasa").row(0).Text(0), sums_before);
    EXPECT_EQ(next_code(), code);
  }
}

TEST_P(TrxJasaFlows, DeleteTakesExactlyTheOrderAndItsLines) {
  const std::string a = CreateOrder(1, {Line(1, 0), Line(2, 0)});
  const std::string b = CreateOrder(1, {Line(3, 0)});
  auto tx = db().Begin();
  ASSERT_TRUE(kb::flows::DeleteTrxJasa(*tx, kb::auth::Scope::Company(1), a).ok());
  ASSERT_EQ(tx->Commit(), "");
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa"), 1);
  EXPECT_EQ(db().Query("SELECT jasa_trx_code FROM trx_jasa").row(0).Text(0), b);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa_detail"), 1);
  EXPECT_EQ(Total(b), 3);
}

// A sum that cannot be read fails the write; it never sets the total to 0.
TEST_P(TrxJasaFlows, AFailedSumReadIsAFailure) {
  const std::string a = CreateOrder(1, {Line(100, 0)});
  db().Exec("ALTER TABLE trx_jasa_detail RENAME TO trx_jasa_detail_away");
  auto tx = db().Begin();
  auto order = kb::model::RowLocks::ServiceOrder(*tx, a, kb::auth::Scope::Company(1));
  ASSERT_TRUE(order.ok()) << order.error;
  auto total = kb::model::RecomputeTrxJasaTotalTx(*order.value);
  EXPECT_FALSE(total.ok());
  EXPECT_EQ(total.error, kb::model::kListFailed);
  // MariaDB commits what ran before the failed statement; PostgreSQL does not commit a failed
  // transaction, and its commit says so.
  const std::string committed = tx->Commit();
  EXPECT_EQ(committed.empty(), GetParam() == Backend::MySql) << committed;
  EXPECT_EQ(Total(a), 100);
}

// Two transactions moving lines between the same two orders in opposite directions take the
// orders' locks in one order, so every move finishes (a deadlock would fail one of them).
TEST_P(TrxJasaFlows, OppositeMovesBetweenTwoOrdersAllFinish) {
  const std::string a = CreateOrder(1, {Line(1, 0)});
  const std::string b = CreateOrder(1, {Line(2, 0)});
  const int64_t from_a = LineId(a, 1), from_b = LineId(b, 2);
  constexpr int kRounds = 15;
  auto mover = [&](int64_t line, std::string there, std::string back, int& failed) {
    for (int i = 0; i < kRounds * 2; ++i) {
      const std::string& from = i % 2 == 0 ? there : back;
      kb::model::InputTrxJasaDetail change;
      change.Jasa_Trx_Code = i % 2 == 0 ? back : there;
      auto tx = db().Begin();
      auto moved = kb::flows::ChangeTrxJasaDetail(*tx, kb::auth::Scope::Company(1), from, line, change);
      if (!moved.ok() || !tx->Commit().empty()) ++failed;
    }
  };
  int failed_a = 0, failed_b = 0;
  std::thread one(mover, from_a, a, b, std::ref(failed_a));
  std::thread two(mover, from_b, b, a, std::ref(failed_b));
  one.join();
  two.join();
  EXPECT_EQ(failed_a, 0);
  EXPECT_EQ(failed_b, 0);
  // Each line made an even number of moves: both are home again.
  EXPECT_EQ(LineId(a, 1), from_a);
  EXPECT_EQ(LineId(b, 2), from_b);
  ExpectTotalsAreSums();
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, TrxJasaFlows, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
