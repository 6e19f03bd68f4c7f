// Payments of payables and receivables: the settlement of a debt (the payment flow run directly on
// a transaction, and through the routes), its refusals, the paid-off mark of the sale or purchase
// bearing the debt's code, the reads, updates and deletes that leave the debt as it is, the lists
// and their keys, and concurrent payments of one debt.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "refusal_walk.hpp"
#include "tcp_proxy.hpp"
#include "auth/caller_record.hpp"
#include "auth/scope.hpp"
#include "flows/payments.hpp"
#include "model/payments.hpp"
#include "utils/time.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;
using kb::model::HutangPayment;
using kb::model::PiutangPayment;

namespace {

class Payments : public kbtest::CompanyTest {
 protected:
  Payments() { setup_.owner_email = "owner@a.id"; }
  void Prepare() override {
    rival_ = app_->CreateAccount("rival@b.id");
    a_ = comp_;
    b_ = app_->CreateCompany("Toko B", rival_.id);
  }
  double Num(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Double(0);
  }
  int64_t Int(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Int(0);
  }

  // A sale or purchase document bearing the code, unpaid.
  int64_t Document(const char* table, const std::string& code, int64_t comp) {
    return db().Insert(std::string("INSERT INTO ") + table + " (trx_code, comp_id, is_lunas, created_at) VALUES (?, ?, 0, ?)",
                       {code, comp, kb::utils::NowUtc()});
  }
  // A debt of the kind's table with its amounts.
  template <class K>
  int64_t Debt(const std::string& code, int64_t comp, double nominal, double paid, double sisa) {
    const char* table = std::is_same_v<K, HutangPayment> ? "trx_hutang" : "trx_piutang";
    return db().Insert(std::string("INSERT INTO ") + table +
                           " (trx_code, nominal, jmlh_terbayar, sisa, comp_id, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                       {code, nominal, paid, sisa, comp, kb::utils::NowUtc()});
  }
  template <class K>
  static const char* DebtTable() {
    return std::is_same_v<K, HutangPayment> ? "trx_hutang" : "trx_piutang";
  }
  template <class K>
  std::pair<double, double> Amounts(int64_t debt) {
    auto row = db().Query(std::string("SELECT jmlh_terbayar, sisa FROM ") + DebtTable<K>() + " WHERE id = ?", {debt});
    return {row.row(0).Double(0), row.row(0).Double(1)};
  }
  int64_t IsLunas(const char* table, int64_t id) {
    return Int(std::string("SELECT is_lunas FROM ") + table + " WHERE id = ?", {id});
  }

  kb::auth::Caller OwnerCaller() const { return kb::auth::Caller{owner_.id, 2, {{a_, 1}}}; }

  // Runs the payment flow on a transaction of its own: committed when it succeeds, rolled back
  // otherwise. Gives "" or the failure text.
  template <class K>
  std::string Pay(int64_t debt, double amount, int64_t comp = 0, int64_t outlet = 0) {
    kb::model::PaymentTables<K> p;
    p.Comp_Id = comp != 0 ? comp : a_;
    if (outlet != 0) p.Outlet_Id = outlet;
    p.Debt_Id = debt;
    p.Nominal_Bayar = amount;
    p.Notes = "cicilan";
    p.Created_By = owner_.id;
    p.Created_At = kb::utils::NowUtc();
    auto tx = db().Begin();
    auto stored = kb::flows::CreatePayment<K>(*tx, kb::auth::Scope::Of(OwnerCaller()), p);
    if (!stored.ok()) {
      tx->Rollback();
      return stored.error;
    }
    std::string committed = tx->Commit();
    if (committed.empty()) {
      EXPECT_GT(stored.value->Get().Id, 0);
    }
    return committed;
  }

  template <class K>
  void SettlementRoad(const char* doc_table, const std::string& code) {
    SCOPED_TRACE(code);
    const int64_t doc = Document(doc_table, code, a_);
    const int64_t debt = Debt<K>(code, a_, 100000, 0, 100000);
    EXPECT_EQ(Pay<K>(debt, 40000), "");
    EXPECT_EQ(Amounts<K>(debt), (std::pair<double, double>{40000, 60000}));
    EXPECT_EQ(IsLunas(doc_table, doc), 0);
    EXPECT_EQ(Pay<K>(debt, 60000), "");
    EXPECT_EQ(Amounts<K>(debt), (std::pair<double, double>{100000, 0}));
    EXPECT_EQ(IsLunas(doc_table, doc), 1);
    EXPECT_EQ(Pay<K>(debt, 1), "Sudah lunas");
    EXPECT_EQ(Int(std::string("SELECT count(*) FROM ") + K::kTable + " WHERE " + K::kDebtKey + " = ?", {debt}), 2);
  }

  App::Account rival_;
  int64_t a_ = 0, b_ = 0;  // the owner's company and the rival's
};

// 40000 then 60000 close a debt of 100000 and mark the document bearing its code; a third payment
// is refused. Payables of a purchase and receivables of a sale.
TEST_P(Payments, PaymentsCloseTheDebtAndMarkItsDocument) {
  SettlementRoad<HutangPayment>("trx_beli", "BLI-01012026-00000001");
  SettlementRoad<PiutangPayment>("trx_jual", "JLI-01012026-00000001");
}

// The mark rules of the two kinds: a payable holding both codes marks only the sale, a receivable
// marks both documents.
TEST_P(Payments, MarkRulesOfTheTwoKinds) {
  const std::string code = "JLI-BLI-1";
  const int64_t sale = Document("trx_jual", code, a_);
  const int64_t purchase = Document("trx_beli", code, a_);
  EXPECT_EQ(Pay<HutangPayment>(Debt<HutangPayment>(code, a_, 10, 0, 10), 10), "");
  EXPECT_EQ(IsLunas("trx_jual", sale), 1);
  EXPECT_EQ(IsLunas("trx_beli", purchase), 0);
  db().Exec("UPDATE trx_jual SET is_lunas = 0");
  EXPECT_EQ(Pay<PiutangPayment>(Debt<PiutangPayment>(code, a_, 10, 0, 10), 10), "");
  EXPECT_EQ(IsLunas("trx_jual", sale), 1);
  EXPECT_EQ(IsLunas("trx_beli", purchase), 1);
  // A code of neither kind marks nothing and closes the debt.
  const int64_t plain = Debt<HutangPayment>("HUT-01012026-00000001", a_, 5, 0, 5);
  EXPECT_EQ(Pay<HutangPayment>(plain, 5), "");
  EXPECT_EQ(Amounts<HutangPayment>(plain).second, 0);
}

// The refusal table of a payment's creation, walked in its order, on the flow and through the
// route: each refusal answers its entry's text (and status) and leaves no payment and the debt as
// it was; a case that says what else it does wrong meets later entries too.
TEST_P(Payments, RefusedPaymentsStoreNothing) {
  using kb::flows::PaymentStep;
  const int64_t open = Debt<HutangPayment>("HUT-1", a_, 100, 0, 100);
  const int64_t over_total = Debt<HutangPayment>("HUT-2", a_, 100, 0, 200);  // sisa above nominal
  const int64_t closed = Debt<HutangPayment>("HUT-3", a_, 100, 100, 0);
  const int64_t foreign = Debt<HutangPayment>("HUT-4", b_, 100, 0, 100);
  // A sale's receivable whose sale was deleted: the final payment fails at the mark.
  const int64_t orphan = Debt<PiutangPayment>("JLI-01012026-00000009", a_, 100, 40, 60);
  const int64_t foreign_outlet = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'B')", {b_});
  struct Case {
    PaymentStep step;
    const char* what;
    bool receivable;
    int64_t debt;
    double amount;
    int64_t comp = 0;
    int64_t outlet = 0;
  } cases[] = {
      {PaymentStep::kNominalBayar, "zero", false, open, 0},
      {PaymentStep::kNominalBayar, "negative", false, open, -50},
      {PaymentStep::kNominalBayar, "zero for an unknown debt of another company", false, 999999, 0, b_},
      {PaymentStep::kNoDebt, "an unknown debt", false, 999999, 10},
      {PaymentStep::kNoDebt, "another company's debt", false, foreign, 10},
      {PaymentStep::kNoDebt, "another company's debt named as its own", false, foreign, 10, b_},
      {PaymentStep::kNoDebt, "the own debt under another company", false, open, 10, b_},
      {PaymentStep::kSudahLunas, "a paid-off debt", false, closed, 1},
      {PaymentStep::kSudahLunas, "a paid-off debt, beyond its total, at another company's outlet", false, closed, 150,
       0, foreign_outlet},
      {PaymentStep::kMelebihiSisa, "above the remaining amount and the total", false, open, 150},
      {PaymentStep::kMelebihiSisa, "just above the remaining amount", false, open, 100.006},
      {PaymentStep::kMelebihiSisa, "above the remaining amount, at another company's outlet", false, open, 150, 0,
       foreign_outlet},
      {PaymentStep::kMelebihiTotal, "above the total, not the remaining amount", false, over_total, 150},
      {PaymentStep::kMelebihiTotal, "above the total, at another company's outlet", false, over_total, 150, 0,
       foreign_outlet},
      {PaymentStep::kOutlet, "another company's outlet", false, open, 10, 0, foreign_outlet},
      {PaymentStep::kOutlet, "the final payment of a deleted sale at another company's outlet", true, orphan, 60, 0,
       foreign_outlet},
      {PaymentStep::kNoDocument, "the final payment of a deleted sale", true, orphan, 60},
  };
  kbtest::ExpectWalksTheTable(kb::flows::kPaymentRefusals, std::span<const Case>(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto& entry = kb::flows::kPaymentRefusals[c.step];
    std::string error = c.receivable ? Pay<PiutangPayment>(c.debt, c.amount, c.comp, c.outlet)
                                     : Pay<HutangPayment>(c.debt, c.amount, c.comp, c.outlet);
    EXPECT_EQ(error, entry.Text());
    json body = {{"comp_id", c.comp != 0 ? c.comp : a_},
                 {c.receivable ? "piutang_id" : "hutang_id", c.debt},
                 {"nominal_bayar", c.amount}};
    if (c.outlet != 0) body["outlet_id"] = c.outlet;
    ApiResult r = app_->Call("POST", c.receivable ? "/api/v1/py_piutang/" : "/api/v1/py_hutang/", owner_.token, body);
    EXPECT_EQ(r.status, entry.status) << r.body;
    EXPECT_EQ(r.message(), entry.Text());
  }
  EXPECT_EQ(Int("SELECT count(*) FROM payment_hutang") + Int("SELECT count(*) FROM payment_piutang"), 0);
  EXPECT_EQ(Amounts<HutangPayment>(open), (std::pair<double, double>{0, 100}));
  EXPECT_EQ(Amounts<HutangPayment>(over_total), (std::pair<double, double>{0, 200}));
  EXPECT_EQ(Amounts<HutangPayment>(foreign), (std::pair<double, double>{0, 100}));
  EXPECT_EQ(Amounts<PiutangPayment>(orphan), (std::pair<double, double>{40, 60}));
  // Within the tolerance the payment passes and closes the debt.
  EXPECT_EQ(Pay<HutangPayment>(open, 100.004), "");
  EXPECT_EQ(Amounts<HutangPayment>(open).second, 0);
}

// The writes of a paying-off payment go out with the COMMIT; one that fails there answers its own
// text and stores nothing, as does a missing document, whose refusal comes after the writes
// before the mark. Each write is made to fail by a column it overfills or a check of the test's.
TEST_P(Payments, AFailingWriteAnswersItsOwnTextAndStoresNothing) {
  const std::string long_notes(300, 'x');  // the column holds 255
  struct Kind {
    const char* path;
    const char* debt_key;
    const char* debt_table;
    const char* document_table;
    const char* prefix;
  } kinds[] = {{"/api/v1/py_piutang/", "piutang_id", "trx_piutang", "trx_jual", "JLI"},
               {"/api/v1/py_hutang/", "hutang_id", "trx_hutang", "trx_beli", "BLI"}};
  struct Case {
    const char* what;
    bool document;        // the document bearing the debt's code exists
    bool long_notes;      // the payment's insert fails
    const char* checked;  // a table given a check that the write into it fails: "debt" or "document"
    const char* message;
  } cases[] = {
      {"the payment's insert", true, true, nullptr, "Data gagal ditambahkan"},
      {"the settlement of the debt", true, false, "debt", "Data gagal diupdate"},
      {"the paid-off mark", true, false, "document", "Data gagal diupdate"},
      {"a missing document", false, false, nullptr, "Data tidak ditemukan"},
      {"a missing document after a failing insert", false, true, nullptr, "Data gagal ditambahkan"},
  };
  int serial = 0;
  for (const Kind& k : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(k.path) + ": " + c.what);
      const std::string code = std::string(k.prefix) + "-01012026-" + std::to_string(++serial);
      const int64_t document = c.document ? Document(k.document_table, code, a_) : 0;
      const int64_t debt = db().Insert(std::string("INSERT INTO ") + k.debt_table +
                                           " (trx_code, nominal, jmlh_terbayar, sisa, comp_id, created_at) "
                                           "VALUES (?, 100, 0, 100, ?, ?)",
                                       {code, a_, kb::utils::NowUtc()});
      std::string check_table;
      if (c.checked != nullptr) {
        const bool on_debt = std::string(c.checked) == "debt";
        check_table = on_debt ? k.debt_table : k.document_table;
        db().Exec("ALTER TABLE " + check_table + " ADD CONSTRAINT kb_test_refuses CHECK (" +
                  (on_debt ? "sisa > 0" : "is_lunas = 0") + ")");
      }
      ApiResult r = app_->Call("POST", k.path, owner_.token,
                               {{"comp_id", a_},
                                {k.debt_key, debt},
                                {"nominal_bayar", 100},
                                {"notes", c.long_notes ? long_notes : std::string("lunas")}});
      if (!check_table.empty()) {
        db().Exec("ALTER TABLE " + check_table + " DROP CONSTRAINT kb_test_refuses");
      }
      EXPECT_EQ(r.status, 400) << r.body;
      EXPECT_EQ(r.message(), c.message) << r.body;
      EXPECT_EQ(Int(std::string("SELECT count(*) FROM payment_") + (k.debt_table == std::string("trx_hutang") ? "hutang" : "piutang")),
                0);
      auto amounts = db().Query(std::string("SELECT jmlh_terbayar, sisa FROM ") + k.debt_table + " WHERE id = ?", {debt});
      EXPECT_EQ(amounts.row(0).Double(0), 0);
      EXPECT_EQ(amounts.row(0).Double(1), 100);
      if (document != 0) {
        EXPECT_EQ(IsLunas(k.document_table, document), 0);
      }
    }
  }
}

// Fractional payments whose exact float sum leaves a remainder close the debt: the remaining
// amount within 0.005 of zero is stored as 0.
TEST_P(Payments, FractionalPaymentsCloseTheDebt) {
  struct Case {
    double nominal;
    std::vector<double> payments;
  } cases[] = {
      {100, {33.33, 33.33, 33.33, 0.01}},  // exactly: 5e-15 stays open
      {0.3, {0.1, 0.1, 0.1}},              // exactly: the last 0.1 is above 0.09999999999999998
  };
  for (const auto& c : cases) {
    const int64_t debt = Debt<PiutangPayment>("PIU-" + std::to_string(c.nominal), a_, c.nominal, 0, c.nominal);
    for (double p : c.payments) EXPECT_EQ(Pay<PiutangPayment>(debt, p), "") << c.nominal << " " << p;
    auto [paid, sisa] = Amounts<PiutangPayment>(debt);
    EXPECT_EQ(sisa, 0) << c.nominal;
    EXPECT_NEAR(paid, c.nominal, 1e-9);
    EXPECT_EQ(Pay<PiutangPayment>(debt, 0.01), "Sudah lunas");
  }
}

// The routes: create (JSON and form), read with the debt, update and delete leaving the debt as it
// is, an update of a payment of a paid-off debt marking its document again, path ids.
TEST_P(Payments, RoutesReadUpdateAndDeleteWithoutTouchingTheDebt) {
  const std::string code = "BLI-01012026-00000002";
  const int64_t purchase = Document("trx_beli", code, a_);
  const int64_t debt = Debt<HutangPayment>(code, a_, 100000, 0, 100000);
  const std::string D = std::to_string(debt);

  ApiResult first = app_->Call("POST", "/api/v1/py_hutang/", owner_.token,
                               {{"comp_id", a_}, {"hutang_id", debt}, {"nominal_bayar", 40000},
                                {"tgl", "2026-03-05T23:30:00+07:00"}, {"notes", "pertama"}, {"id", 777},
                                {"created_by", 999}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.message(), "Data berhasil ditambahkan");
  EXPECT_NE(first.data()["id"], 777);
  EXPECT_EQ(first.data()["created_by"], owner_.id);
  const std::string P = std::to_string(first.data()["id"].get<int64_t>());

  // A form gives the day as year-month-day: midnight in the server's time zone.
  ApiResult second = app_->CallRaw("POST", "/api/v1/py_hutang/", owner_.token,
                                   "comp_id=" + std::to_string(a_) + "&hutang_id=" + D +
                                       "&nominal_bayar=60000&tgl=2026-03-06&notes=kedua",
                                   "application/x-www-form-urlencoded");
  ASSERT_EQ(second.status, 200) << second.body;
  std::tm local{};
  local.tm_year = 126;
  local.tm_mon = 2;
  local.tm_mday = 6;
  local.tm_isdst = -1;
  const int64_t midnight = std::mktime(&local);
  auto stored_tgl = db().Query("SELECT tgl FROM payment_hutang WHERE id = ?", {second.data()["id"].get<int64_t>()})
                        .row(0).Time(0);
  ASSERT_TRUE(stored_tgl);
  EXPECT_EQ(stored_tgl->unix_seconds, midnight);
  EXPECT_EQ(Amounts<HutangPayment>(debt), (std::pair<double, double>{100000, 0}));
  EXPECT_EQ(IsLunas("trx_beli", purchase), 1);
  EXPECT_EQ(app_->Call("POST", "/api/v1/py_hutang/", owner_.token,
                       {{"comp_id", a_}, {"hutang_id", debt}, {"nominal_bayar", 1}})
                .message(),
            "Sudah lunas");

  ApiResult got = app_->Call("GET", "/api/v1/py_hutang/" + P, owner_.token);
  ASSERT_EQ(got.status, 200) << got.body;
  EXPECT_EQ(got.data()["payment_hutang"]["notes"], "pertama");
  EXPECT_EQ(got.data()["trx_hutang"]["id"], debt);
  EXPECT_EQ(got.data()["trx_hutang"]["sisa"], 0);

  // The update changes the payment only; the payable's cuts tgl to its date (midnight UTC), and
  // the paid-off debt's purchase is marked again.
  db().Exec("UPDATE trx_beli SET is_lunas = 0 WHERE id = ?", {purchase});
  ApiResult updated = app_->Call("PUT", "/api/v1/py_hutang/" + P, owner_.token,
                                 {{"nominal_bayar", 45000}, {"notes", "koreksi"}, {"tgl", "2026-03-05T23:30:00+07:00"}});
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.message(), "Data berhasil diupdate");
  EXPECT_EQ(updated.data()["nominal_bayar"], 45000);
  EXPECT_EQ(updated.data()["tgl"], "2026-03-05T00:00:00Z");
  EXPECT_EQ(Amounts<HutangPayment>(debt), (std::pair<double, double>{100000, 0}));
  EXPECT_EQ(IsLunas("trx_beli", purchase), 1);

  struct Refusal {
    const char* method;
    std::string path;
    json body;
    const char* message;
  } refusals[] = {
      {"GET", "/api/v1/py_hutang/abc", nullptr, "strconv.Atoi: parsing \"abc\": invalid syntax"},
      {"PUT", "/api/v1/py_hutang/12x", {{"notes", "x"}}, "strconv.Atoi: parsing \"12x\": invalid syntax"},
      {"DELETE", "/api/v1/py_piutang/99999999999999999999", nullptr,
       "strconv.Atoi: parsing \"99999999999999999999\": value out of range"},
      {"GET", "/api/v1/py_hutang/0", nullptr, "Data tidak ditemukan"},
      {"PUT", "/api/v1/py_hutang/" + P, {{"nominal_bayar", "banyak"}}, "Invalid format"},
      {"PUT", "/api/v1/py_hutang/" + P, {{"nominal_bayar", -5}}, "Nominal bayar tidak valid"},
      {"PUT", "/api/v1/py_hutang/" + P, {{"hutang_id", 999999}}, "Data tidak ditemukan"},
  };
  for (const auto& r : refusals) {
    ApiResult res = app_->Call(r.method, r.path, owner_.token, r.body);
    EXPECT_EQ(res.status, 400) << r.path;
    EXPECT_EQ(res.message(), r.message) << r.path << " " << res.body;
  }
  // The receivable update answers the reader's own text for a body it cannot read.
  const int64_t receivable = Debt<PiutangPayment>("PIU-9", a_, 50, 0, 50);
  ASSERT_EQ(Pay<PiutangPayment>(receivable, 10), "");
  const int64_t rp = Int("SELECT max(id) FROM payment_piutang");
  ApiResult bad = app_->Call("PUT", "/api/v1/py_piutang/" + std::to_string(rp), owner_.token, {{"nominal_bayar", "x"}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.message(), "Invalid format");
  EXPECT_NE(bad.message().find("nominal_bayar"), std::string::npos) << bad.body;
  // The receivable update writes tgl as given and an explicit outlet_id 0.
  db().Exec("UPDATE payment_piutang SET outlet_id = 4 WHERE id = ?", {rp});
  ApiResult piu = app_->Call("PUT", "/api/v1/py_piutang/" + std::to_string(rp), owner_.token,
                             {{"tgl", "2026-03-05T23:30:00+07:00"}, {"outlet_id", 0}});
  ASSERT_EQ(piu.status, 200) << piu.body;
  EXPECT_EQ(Int("SELECT outlet_id FROM payment_piutang WHERE id = ?", {rp}), 0);
  EXPECT_EQ(db().Query("SELECT tgl FROM payment_piutang WHERE id = ?", {rp}).row(0).Time(0)->unix_seconds,
            kb::utils::ParseRfc3339("2026-03-05T23:30:00+07:00")->unix_seconds);

  ApiResult removed = app_->Call("DELETE", "/api/v1/py_hutang/" + P, owner_.token);
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(removed.message(), "Data berhasil dihapus");
  EXPECT_TRUE(removed.data().is_null());
  EXPECT_EQ(Amounts<HutangPayment>(debt), (std::pair<double, double>{100000, 0}));
  EXPECT_EQ(app_->Call("DELETE", "/api/v1/py_hutang/" + P, owner_.token).message(), "Data tidak ditemukan");
  // A payment whose debt is gone reads as not found.
  db().Exec("DELETE FROM trx_hutang WHERE id = ?", {debt});
  const std::string rest = std::to_string(second.data()["id"].get<int64_t>());
  EXPECT_EQ(app_->Call("GET", "/api/v1/py_hutang/" + rest, owner_.token).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("PUT", "/api/v1/py_hutang/" + rest, owner_.token, {{"notes", "x"}}).message(),
            "Data tidak ditemukan");
}

// The lists: scoped to the caller's companies whatever the criteria say, their keys, a total that
// counts the same rows, limit 0 as one page of everything, the receivables' order.
TEST_P(Payments, ListsKeysAndScope) {
  const int64_t debt_a = Debt<HutangPayment>("HUT-A", a_, 1000, 0, 1000);
  const int64_t debt_b = Debt<HutangPayment>("HUT-B", b_, 1000, 0, 1000);
  // A tgl filter given as year-month-day means that day's midnight in the server's time zone.
  const kb::utils::Time day = *kb::utils::ParseLocalDay("2026-03-05");
  const kb::utils::Time later = *kb::utils::ParseRfc3339("2026-03-06T10:00:00Z");
  auto payment = [&](const char* table, const char* debt_key, int64_t comp, int64_t debt, const char* notes,
                     const kb::utils::Time& tgl, double amount) {
    db().Insert(std::string("INSERT INTO ") + table + " (comp_id, " + debt_key +
                    ", notes, tgl, nominal_bayar, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                {comp, debt, std::string(notes), tgl, amount, kb::utils::NowUtc()});
  };
  payment("payment_hutang", "hutang_id", a_, debt_a, "Transfer BCA", day, 10);
  payment("payment_hutang", "hutang_id", a_, debt_a, "tunai", later, 20);
  payment("payment_hutang", "hutang_id", b_, debt_b, "transfer rival", day, 30);
  payment("payment_piutang", "piutang_id", a_, 1, "Kas", day, 5);
  payment("payment_piutang", "piutang_id", a_, 1, "tunai", day, 7);
  payment("payment_piutang", "piutang_id", b_, 2, "tunai", day, 9);

  struct Case {
    std::string query;
    std::vector<double> amounts;  // in answer order; empty with a message: the failure
    const char* failure = nullptr;
  } cases[] = {
      {"py_hutang/", {10, 20}},
      {"py_hutang/?comp_id=" + std::to_string(b_), {}},
      {"py_hutang/?search=TRANSFER", {10}},
      {"py_hutang/?hutang_id=" + std::to_string(debt_b), {}},
      // A part of the search text that names tgl acts as that key: a date, or a failed list.
      {"py_hutang/?search=a,tgl:2026-03-05", {10}},
      {"py_hutang/?search=tgl", {}, "Data gagal diambil"},
      {"py_hutang/?search=a,tgl:%27%3B%20DROP%20TABLE%20x", {}, "Data gagal diambil"},
      {"py_hutang/?search=x,tgl:2026-02-30", {}, "Data gagal diambil"},
      {"py_hutang/?comp_id=abc", {}, "Data gagal diambil"},
      {"py_hutang/?limit=1&page=2", {20}},
      {"py_hutang/?limit=0", {10, 20}},
      {"py_piutang/", {5, 7}},
      {"py_piutang/?search=tunai", {7}},
      {"py_piutang/?search=,order:nominal_bayar,direction:DESC", {7, 5}},
      {"py_piutang/?search=,order:nominal_bayar;drop,direction:desc", {5, 7}},
  };
  for (const auto& c : cases) {
    ApiResult r = app_->Call("GET", "/api/v1/" + c.query, owner_.token);
    if (c.failure != nullptr) {
      EXPECT_EQ(r.status, 400) << c.query;
      EXPECT_EQ(r.message(), c.failure) << c.query;
      EXPECT_TRUE(r.json["pagination"].is_array()) << c.query;
      continue;
    }
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    std::vector<double> amounts;
    for (const auto& row : r.data()) amounts.push_back(row["nominal_bayar"].get<double>());
    EXPECT_EQ(amounts, c.amounts) << c.query << " " << r.body;
    if (c.query.find("limit") == std::string::npos) {
      EXPECT_EQ(r.json["pagination"]["total_data"], c.amounts.size()) << c.query;
    }
  }
  EXPECT_EQ(app_->Call("GET", "/api/v1/py_hutang/?limit=1&page=2", owner_.token).json["pagination"]["total_data"], 2);
}

// Twenty concurrent payments of one debt: never more paid than its nominal, never a remaining
// amount below 0, the stored payments add up to the paid amount, and the last one marks the sale.
TEST_P(Payments, ConcurrentPaymentsOfOneDebt) {
  const std::string code = "JLI-01012026-00000003";
  const int64_t sale = Document("trx_jual", code, a_);
  const int64_t debt = Debt<PiutangPayment>(code, a_, 100000, 0, 100000);
  // Twenty payments of the amount at once; gives how many were stored, the others answering
  // `refusal`.
  auto round = [&](double amount, const char* refusal) {
    constexpr int kThreads = 20;
    std::vector<std::string> messages(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        messages[i] = app_->Call("POST", "/api/v1/py_piutang/", owner_.token,
                                 {{"comp_id", a_}, {"piutang_id", debt}, {"nominal_bayar", amount}})
                          .message();
      });
    }
    for (auto& t : threads) t.join();
    int stored = 0;
    for (const auto& m : messages) {
      if (m == "Data berhasil ditambahkan") {
        ++stored;
      } else {
        EXPECT_EQ(m, refusal);
      }
    }
    return stored;
  };
  EXPECT_EQ(round(7000, "Nominal melebihi sisa"), 14);
  auto [paid, sisa] = Amounts<PiutangPayment>(debt);
  EXPECT_EQ(paid, 98000);
  EXPECT_EQ(sisa, 2000);
  EXPECT_EQ(Num("SELECT sum(nominal_bayar) FROM payment_piutang WHERE piutang_id = ?", {debt}), paid);
  EXPECT_EQ(IsLunas("trx_jual", sale), 0);

  // The rest, again twenty at once: exactly one closes the debt.
  EXPECT_EQ(round(2000, "Sudah lunas"), 1);
  EXPECT_EQ(Amounts<PiutangPayment>(debt), (std::pair<double, double>{100000, 0}));
  EXPECT_EQ(Num("SELECT sum(nominal_bayar) FROM payment_piutang WHERE piutang_id = ?", {debt}), 100000);
  EXPECT_EQ(IsLunas("trx_jual", sale), 1);
}

// A payment that waits for its document, locked by another transaction, waits before it takes the
// list-count row of its company's payments (which the insert of a payment, or the move of one to
// another company, takes): meanwhile another payment of the company goes through. Had the insert
// or the move come before the document's lock, that payment would wait on the list-count row. The
// waiting payment either pays off a sale's receivable, or is moved onto the paid-off receivable of
// another company's sale, which marks the sale again.
TEST_P(Payments, ConcurrentPaymentWaitingForItsDocumentHoldsNoListCount) {
  app_->AddMember(owner_.id, b_, 1);
  // Transactions of this database waiting for a lock.
  const std::string waiting =
      GetParam() == Backend::Postgres
          ? "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'"
          : "SELECT count(*) FROM information_schema.INNODB_TRX t JOIN information_schema.PROCESSLIST p "
            "ON p.ID = t.trx_mysql_thread_id WHERE t.trx_state = 'LOCK WAIT' AND p.DB = DATABASE()";
  // Waits until `done` holds, for at most 30 s. InnoDB refreshes its transaction list only when it
  // has not been read for 100 ms, so the list is read less often than that.
  auto await = [](const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return done();
  };
  auto pay = [&](int64_t comp, int64_t debt, double amount) {
    return app_->Call("POST", "/api/v1/py_piutang/", owner_.token,
                      {{"comp_id", comp}, {"piutang_id", debt}, {"nominal_bayar", amount}});
  };
  struct Case {
    const char* what;
    int64_t comp;  // of the sale, and of the payment that goes through meanwhile
    bool move;     // the waiting payment is moved onto the sale's receivable, else it pays it off
  } cases[] = {{"a payment paying off its debt", a_, false}, {"a payment moved to another company", b_, true}};
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string n = std::to_string(++serial);
    const int64_t sale = Document("trx_jual", "JLI-01012026-0000000" + n, c.comp);
    const int64_t receivable =
        Debt<PiutangPayment>("JLI-01012026-0000000" + n, c.comp, 100, c.move ? 100 : 0, c.move ? 0 : 100);
    const int64_t other = Debt<PiutangPayment>("PIU-01012026-0000000" + n, c.comp, 100, 0, 100);
    int64_t moved = 0;
    if (c.move) {
      ASSERT_EQ(Pay<PiutangPayment>(Debt<PiutangPayment>("PIU-01012026-1000000" + n, a_, 100, 0, 100), 10), "");
      moved = Int("SELECT max(id) FROM payment_piutang");
    }
    auto holder = db().Begin();
    holder->Query("SELECT id FROM trx_jual WHERE id = ? FOR UPDATE", {sale});
    ApiResult waited, passed;
    std::atomic<bool> passed_done{false};
    std::thread first([&] {
      waited = c.move ? app_->Call("PUT", "/api/v1/py_piutang/" + std::to_string(moved), owner_.token,
                                   {{"comp_id", b_}, {"piutang_id", receivable}})
                      : pay(c.comp, receivable, 100);
    });
    EXPECT_TRUE(await([&] { return Int(waiting) >= 1; }));
    std::thread second([&] {
      passed = pay(c.comp, other, 40);
      passed_done = true;
    });
    // Either the second payment ends, or it waits on a lock too.
    await([&] { return passed_done || Int(waiting) >= 2; });
    EXPECT_TRUE(passed_done);
    holder->Rollback();
    first.join();
    second.join();
    EXPECT_EQ(passed.status, 200) << passed.body;
    EXPECT_EQ(waited.status, 200) << waited.body;
    EXPECT_EQ(IsLunas("trx_jual", sale), 1);
    EXPECT_EQ(Amounts<PiutangPayment>(other), (std::pair<double, double>{40, 60}));
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Payments, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

// The round trips of a payment through the server, counted by a relay in front of the database.
class PaymentRoundTrips : public kbtest::CompanyTest {
 protected:
  PaymentRoundTrips() {
    setup_.env = {"DB_DEBUG_MODE=true"};
    setup_.relay = true;
  }
  void Prepare() override {
    outlet_ = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {comp_});
  }

  int64_t outlet_ = 0;
};

// On PostgreSQL a payment costs the session check and two round trips: BEGIN with the one
// statement that locks the debt and the documents bearing its code, then the settlement, the
// paid-off mark, the payment and the COMMIT in one pipeline. MySQL, which has no pipeline,
// sends the statements one by one, and locks the document bearing the code in a statement of its
// own. On both, each statement has its name, in that order.
TEST_P(PaymentRoundTrips, TheSessionCheckAndTwoMore) {
  struct Case {
    const char* name;
    const char* path;
    const char* debt_table;
    const char* debt_key;
    const char* document_table;  // bearing the debt's code
    double nominal;
    double amount;
  } cases[] = {
      {"a receivable paid off", "/api/v1/py_piutang/", "trx_piutang", "piutang_id", "trx_jual", 5000, 5000},
      {"a receivable paid in part", "/api/v1/py_piutang/", "trx_piutang", "piutang_id", "trx_jual", 5000, 2000},
      {"a payable paid off", "/api/v1/py_hutang/", "trx_hutang", "hutang_id", "trx_beli", 5000, 5000},
  };
  const bool mysql = GetParam() == Backend::MySql;
  auto names = [&](const Case& c) {
    const std::string debt = c.debt_table, document = c.document_table;
    const std::string payment = debt == "trx_hutang" ? "payment_hutang" : "payment_piutang";
    std::vector<std::string> out{mysql ? "START" : "BEGIN", debt + ".lock"};
    if (mysql) out.push_back(document + ".lock");
    out.push_back(debt + ".settle");
    if (c.amount == c.nominal) out.push_back(document + ".paid_off");
    out.insert(out.end(), {payment + ".insert", "COMMIT"});
    return out;
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first payment of each kind prepares its statements on the connection; the second counts.
    for (int run = 0; run < 2; ++run) {
      const std::string code = std::string(c.document_table == std::string("trx_jual") ? "JLI" : "BLI") +
                               "-01012026-" + std::to_string(++serial);
      const int64_t document =
          db().Insert(std::string("INSERT INTO ") + c.document_table +
                          " (trx_code, comp_id, is_lunas, created_at) VALUES (?, ?, 0, ?)",
                      {code, comp_, kb::utils::NowUtc()});
      const int64_t debt = db().Insert(std::string("INSERT INTO ") + c.debt_table +
                                           " (trx_code, nominal, jmlh_terbayar, sisa, comp_id, created_at) "
                                           "VALUES (?, ?, 0, ?, ?, ?)",
                                       {code, c.nominal, c.nominal, comp_, kb::utils::NowUtc()});
      const size_t log_from = app_->server().Stdout().size();
      const int trips_before = relay_->RoundTrips();
      ApiResult r = app_->Call("POST", c.path, owner_.token,
                               {{"comp_id", comp_}, {"outlet_id", outlet_}, {c.debt_key, debt}, {"nominal_bayar", c.amount}});
      const int trips = relay_->RoundTrips() - trips_before;
      ASSERT_EQ(r.status, 200) << r.body;
      EXPECT_EQ(r.data()[c.debt_key], debt);
      EXPECT_EQ(r.data()["id"], db().Query(std::string("SELECT max(id) FROM payment_") +
                                          (c.debt_table == std::string("trx_hutang") ? "hutang" : "piutang"))
                                    .row(0).Int(0));
      const int64_t lunas = c.amount == c.nominal ? 1 : 0;
      EXPECT_EQ(db().Query(std::string("SELECT is_lunas FROM ") + c.document_table + " WHERE id = ?", {document})
                    .row(0).Int(0),
                lunas);
      const std::string log = app_->server().Stdout().substr(log_from);
      EXPECT_EQ(kbtest::StatementNames(log), names(c)) << log;
      if (run == 1 && GetParam() == Backend::Postgres) {
        EXPECT_EQ(trips, 3) << log;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, PaymentRoundTrips, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
