// Sale and purchase creation on both databases. The flows run straight on a transaction
// (DocumentFlows): stock, average cost, cash drawer, debts, codes, and every refusal leaving
// nothing behind. The routes run over HTTP (TrxCreate): the answers, form bodies, and concurrent
// creations (stock exact, drawer ledger exact, codes unique and increasing, no deadlock).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "db_support.hpp"
#include "refusal_walk.hpp"
#include "tcp_proxy.hpp"
#include "auth/scope.hpp"
#include "flows/trx_beli.hpp"
#include "flows/trx_jual.hpp"
#include "model/server.hpp"
#include "model/trx_code.hpp"
#include "utils/time.hpp"
#include "utils/unique_code.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::TestDatabase;
using json = nlohmann::ordered_json;

namespace {

constexpr int64_t kUser = 7;

struct SaleLine {
  int64_t produk;
  int64_t qty;
  double harga = 1000;
};
struct BuyLine {
  int64_t produk;
  int64_t stok_dipakai;
  double harga;
  int64_t qty = 1;
};

kb::flows::InputTrxJual Sale(int64_t comp, const std::vector<SaleLine>& lines, int64_t is_lunas = 1) {
  kb::flows::InputTrxJual in;
  in.Header.Comp_Id = comp;
  in.Header.Is_Lunas = is_lunas;
  in.Header.Customer_Id = 31;
  in.Header.Customer_Nama = "Sari";
  for (const auto& l : lines) {
    kb::flows::ProdukArrayJual line;
    line.Row.Produk_Id = l.produk;
    line.Row.Produk_Name = "Barang " + std::to_string(l.produk);
    line.Row.Qty = l.qty;
    line.Row.Harga_Jual_Total = l.harga;
    line.Row.Harga_Beli_Total = 800;
    in.Produks.push_back(line);
  }
  return in;
}

kb::flows::InputTrxBeli Purchase(int64_t comp, const std::vector<BuyLine>& lines) {
  kb::flows::InputTrxBeli in;
  in.Header.Comp_Id = comp;
  in.Header.No_Invoice = "INV7";
  for (const auto& l : lines) {
    kb::flows::ProdukArray line;
    line.Row.Produk_Id = l.produk;
    line.Row.Produk_Name = "Barang " + std::to_string(l.produk);
    line.Row.Qty = l.qty;
    line.Row.Stok_Dipakai = l.stok_dipakai;
    line.Row.Harga_Beli = l.harga;
    in.Produks.push_back(line);
  }
  return in;
}

int64_t CounterOf(const std::string& code, const char* prefix) {
  return kb::utils::CodeCounter(code, prefix).value_or(-1);
}

// Milliseconds since the epoch: the debt tables keep milliseconds only.
int64_t Millis(const std::optional<kb::utils::Time>& t) {
  return t ? t->unix_seconds * 1000 + t->nanos / 1000000 : -1;
}

class DocumentFlows : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no " << kbtest::BackendName(GetParam()) << " server";
    database_ = std::make_unique<TestDatabase>(GetParam());
    db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
  }
  kb::db::Database& db() { return database_->Db(); }
  int64_t Count(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Int(0);
  }
  int64_t Product(int64_t comp, int64_t jml, double hpp) {
    const int64_t id = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Barang')", {comp});
    db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, ?, ?)", {id, jml, hpp});
    return id;
  }
  std::pair<int64_t, double> Stock(int64_t produk) {
    auto set = db().Query("SELECT jml, hpp FROM stok WHERE produk_id = ?", {produk});
    return {set.row(0).Int(0), set.row(0).Double(1)};
  }
  // The drawer's opening row, a minute ago.
  void Drawer(int64_t comp, double saldo) {
    auto earlier = kb::utils::NowUtc();
    earlier.unix_seconds -= 60;
    db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
              "total_saldo, keterangan, created_at) VALUES (?, 1, 0, ?, ?, 0, ?, 'awal', ?)",
              {comp, saldo, saldo, saldo, earlier});
  }
  // Runs one creation on its own transaction: committed when it succeeds, rolled back otherwise.
  template <class Create>
  auto Commit(Create&& create) {
    auto tx = db().Begin();
    auto result = create(*tx);
    if (result.ok()) {
      // A deferred write that failed fails the COMMIT with its own text, as a route answers it.
      if (std::string error = tx->Commit(); !error.empty()) {
        if constexpr (requires { result.value.reset(); }) result.value.reset();
        result.error = error;
      }
    } else {
      tx->Rollback();
    }
    return result;
  }
  // A creation committed on its own transaction, and the header its insert gave back.
  template <class Header, class Create>
  kb::Result<Header> Created(Create&& create) {
    auto made = Commit(create);
    if (!made.ok()) return kb::Fail<Header>(made.error);
    return kb::Ok(made.value->Get());
  }
  kb::Result<kb::model::TrxJualTables> Sell(const kb::flows::InputTrxJual& in,
                                            const kb::auth::Scope& scope = kb::auth::Scope::Company(1)) {
    auto checked = kb::flows::CheckTrxJual(in);
    if (!checked.ok()) return kb::Fail<kb::model::TrxJualTables>(checked.error);
    return Created<kb::model::TrxJualTables>(
        [&](kb::db::Tx& tx) { return kb::flows::CreateTrxJual(tx, scope, *checked.value, kUser); });
  }
  kb::Result<kb::model::TrxBeliTables> Buy(const kb::flows::InputTrxBeli& in,
                                           const kb::auth::Scope& scope = kb::auth::Scope::Company(1)) {
    auto checked = kb::flows::CheckTrxBeli(in);
    if (!checked.ok()) return kb::Fail<kb::model::TrxBeliTables>(checked.error);
    return Created<kb::model::TrxBeliTables>(
        [&](kb::db::Tx& tx) { return kb::flows::CreateTrxBeli(tx, scope, *checked.value, kUser); });
  }
  std::unique_ptr<TestDatabase> database_;
};

// A sale and a purchase answer their header as inserted, with its new id: the stored row holds
// what the answer says, and every stamp of the header is the document's one stamp (a purchase's
// updated_at too, whose column would default to the insert's own time).
// A sale answers its header as inserted (no update stamp), a purchase as stored (the update stamp
// its column's default gave); both with the stored code and creation stamp.
TEST_P(DocumentFlows, SaleAnswersItsHeaderAsInsertedAPurchaseAsStored) {
  const int64_t p = Product(1, 10, 100);
  struct Stamps {
    int64_t id;
    std::string code;
    kb::utils::Time created;
    std::optional<kb::utils::Time> updated;
  };
  auto sold = Sell(Sale(1, {{p, 1}}));
  ASSERT_TRUE(sold.ok()) << sold.error;
  auto bought = Buy(Purchase(1, {{p, 1, 100}}));
  ASSERT_TRUE(bought.ok()) << bought.error;
  ASSERT_TRUE(bought.value->Created_At.has_value());
  struct Case {
    const char* table;
    Stamps answer;
    bool as_stored;  // the answer carries the update stamp the database gave the row
  } cases[] = {
      {"trx_jual", {sold.value->Id, sold.value->Trx_Code, sold.value->Created_At, sold.value->Updated_At}, false},
      {"trx_beli", {bought.value->Id, bought.value->Trx_Code, *bought.value->Created_At, bought.value->Updated_At}, true},
  };
  // The columns keep microseconds.
  auto micros = [](const kb::utils::Time& t) { return t.unix_seconds * 1000000 + t.nanos / 1000; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    auto stored = db().Query(std::string("SELECT trx_code, created_at, updated_at FROM ") + c.table + " WHERE id = ?",
                             {c.answer.id});
    ASSERT_EQ(stored.rows(), 1u);
    EXPECT_EQ(stored.row(0).Text(0), c.answer.code);
    const auto created = stored.row(0).Time(1);
    ASSERT_TRUE(created.has_value());
    EXPECT_LE(std::abs(micros(*created) - micros(c.answer.created)), 1);
    if (c.as_stored) {
      ASSERT_TRUE(c.answer.updated.has_value());
      ASSERT_TRUE(stored.row(0).Time(2).has_value());
      EXPECT_EQ(micros(*c.answer.updated), micros(*stored.row(0).Time(2)));
    } else {
      EXPECT_FALSE(c.answer.updated.has_value());
      EXPECT_FALSE(stored.row(0).Time(2).has_value());
    }
  }
}

TEST_P(DocumentFlows, PurchaseRaisesStockAtTheAverageCostPaysFromTheDrawerAndOpensThePayable) {
  const int64_t p = Product(1, 10, 100);
  Drawer(1, 500);
  auto in = Purchase(1, {{p, 5, 130, 10}});
  in.Header.Use_Kas = true;
  in.Header.Hutang_Piutang = 1;
  in.Header.Grand_Total = 200;
  in.Header.Ppn_Nominal = 110;
  in.Header.Terbayar = 50;
  in.Supplier_Id = 12;
  in.Nama_Supplier = "Grosir";
  in.Role_Supplier = 3;
  in.Due_Date = kb::utils::TimeFromUnix(1893456000, 0);  // 2030-01-01
  auto bought = Buy(in);
  ASSERT_TRUE(bought.ok()) << bought.error;
  const auto& header = *bought.value;
  const std::string code = header.Trx_Code;
  EXPECT_GT(CounterOf(code, "BLI"), 0) << code;
  EXPECT_GT(header.Id, 0);
  EXPECT_TRUE(header.Updated_At.has_value());  // the column default, read back
  EXPECT_EQ(header.Created_By, kUser);

  EXPECT_EQ(Stock(p), std::make_pair(int64_t{15}, 110.0));
  auto line = db().Query("SELECT qty, stok_dipakai, sub_total, created_at FROM trx_beli_detail WHERE trx_beli_code = ?",
                         {code});
  ASSERT_EQ(line.rows(), 1u);
  EXPECT_EQ(line.row(0).Int(0), 10);
  EXPECT_EQ(line.row(0).Int(1), 5);
  EXPECT_EQ(line.row(0).Double(2), 1300);

  auto drawer = db().Query(
      "SELECT saldo_awal, total_penerimaan, total_pengeluaran, saldo_akhir, total_saldo, keterangan, user_id, tgl, "
      "created_at FROM kas_laci WHERE comp_id = 1 AND trx_code = ?",
      {code});
  ASSERT_EQ(drawer.rows(), 1u);
  EXPECT_EQ(drawer.row(0).Double(0), 500);
  EXPECT_EQ(drawer.row(0).Double(1), 0);
  EXPECT_EQ(drawer.row(0).Double(2), 200);
  EXPECT_EQ(drawer.row(0).Double(3), 300);
  EXPECT_EQ(drawer.row(0).Double(4), 300);
  EXPECT_EQ(drawer.row(0).Text(5), "Pembelian Barang INV7");
  EXPECT_EQ(drawer.row(0).Int(6), kUser);

  auto debt = db().Query(
      "SELECT nominal, jmlh_terbayar, sisa, debitur_id, nama_debitur, role_debitur, due_date, date, created_at, "
      "created_by, comp_id FROM trx_hutang WHERE trx_code = ?",
      {code});
  ASSERT_EQ(debt.rows(), 1u);
  EXPECT_EQ(debt.row(0).Double(0), 310);  // ppn_nominal + grand_total
  EXPECT_EQ(debt.row(0).Double(1), 50);
  EXPECT_EQ(debt.row(0).Double(2), 260);
  EXPECT_EQ(debt.row(0).Int(3), 12);
  EXPECT_EQ(debt.row(0).Text(4), "Grosir");
  EXPECT_EQ(debt.row(0).Int(5), 3);
  EXPECT_EQ(Millis(debt.row(0).Time(6)), Millis(in.Due_Date));
  EXPECT_EQ(debt.row(0).Int(9), kUser);

  // One time stamp for the whole purchase (the debt tables keep milliseconds, rounded on MySQL).
  const int64_t stamp = Millis(header.Created_At);
  for (auto t : {line.row(0).Time(3), drawer.row(0).Time(7), drawer.row(0).Time(8), debt.row(0).Time(7),
                 debt.row(0).Time(8)}) {
    EXPECT_LE(std::abs(Millis(t) - stamp), 1);
  }

  // Not paying from the drawer reads no drawer: company 2 has none. hutang_piutang 2 opens nothing.
  auto plain = Purchase(2, {{Product(2, 0, 0), 3, 40}});
  plain.Header.Hutang_Piutang = 2;
  plain.Header.Grand_Total = 120;
  auto other = Buy(plain, kb::auth::Scope::Company(2));
  ASSERT_TRUE(other.ok()) << other.error;
  EXPECT_EQ(Count("SELECT count(*) FROM kas_laci WHERE comp_id = 2"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_hutang"), 1);
  EXPECT_EQ(CounterOf(other.value->Trx_Code, "BLI"), CounterOf(code, "BLI") + 1);
}

// A sale's statements differ with its number of products (the stock lock's and the product read's
// lists, the lines' insert, the stock update), and a statement prepared on a PostgreSQL connection
// stays until the session ends, holding server memory in proportion to its text. Sales of 1 to 200
// products, one after the other on one pooled connection, leave it holding a bounded set with no
// long text, and each of them is stored whole.
TEST_P(DocumentFlows, SalesOfEveryLineCountLeaveABoundedSetOfPreparedStatements) {
  std::vector<int64_t> products;
  for (int i = 0; i < 200; ++i) products.push_back(Product(1, 1000, 100));
  for (size_t n = 1; n <= products.size(); ++n) {
    std::vector<SaleLine> lines;
    for (size_t i = 0; i < n; ++i) lines.push_back({products[i], 1});
    auto sold = Sell(Sale(1, lines));
    ASSERT_TRUE(sold.ok()) << n << " lines: " << sold.error;
  }
  const kbtest::PreparedStatements prepared = kbtest::PreparedOn(db());
  EXPECT_LE(prepared.count, static_cast<int64_t>(kb::db::kMaxPreparedStatements));
  EXPECT_EQ(prepared.too_long, 0);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual_detail"), 200 * 201 / 2);
  EXPECT_EQ(Stock(products.front()).first, 1000 - 200);
  EXPECT_EQ(Stock(products.back()).first, 1000 - 1);
}

TEST_P(DocumentFlows, SaleLowersStockDownToTheLastUnitAndOpensAReceivableWhenUnpaid) {
  const int64_t p1 = Product(1, 5, 700), p2 = Product(1, 3, 900);
  // Two lines of p1 see each other's change; the last three units of p2 are sold.
  auto in = Sale(1, {{p1, 2, 1500}, {p2, 3, 2000}, {p1, 2, 1500}}, 0);
  in.Header.Ppn_Nominal = 10;
  in.Header.Grand_Total_Ppn = 100;
  in.Header.Grand_Total = 90;
  in.Header.Terbayar = 30;
  in.Role_Customer = 4;
  in.Tgl_Bayar = "2026-03-04 05:06:07";
  auto sold = Sell(in);
  ASSERT_TRUE(sold.ok()) << sold.error;
  const auto& header = *sold.value;
  EXPECT_GT(CounterOf(header.Trx_Code, "JLI"), 0) << header.Trx_Code;
  ASSERT_TRUE(header.Tgl_Bayar.has_value());
  EXPECT_EQ(header.Tgl_Bayar->unix_seconds, 1772600767);
  EXPECT_FALSE(header.Tgl_Lunas.has_value());

  EXPECT_EQ(Stock(p1), std::make_pair(int64_t{1}, 700.0));
  EXPECT_EQ(Stock(p2), std::make_pair(int64_t{0}, 900.0));
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual_detail WHERE trx_jual_code = ? AND laba = 0 AND ppn = 0",
                  {header.Trx_Code}),
            3);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual_detail WHERE trx_jual_code = ? AND sub_total = 6000",
                  {header.Trx_Code}),
            1);

  auto debt = db().Query(
      "SELECT nominal, jmlh_terbayar, sisa, kreditur_id, nama_kreditur, role_kreditur, due_date, created_at "
      "FROM trx_piutang WHERE trx_code = ?",
      {header.Trx_Code});
  ASSERT_EQ(debt.rows(), 1u);
  EXPECT_EQ(debt.row(0).Double(0), 110);  // ppn_nominal + grand_total_ppn
  EXPECT_EQ(debt.row(0).Double(1), 30);
  EXPECT_EQ(debt.row(0).Double(2), 80);
  EXPECT_EQ(debt.row(0).Int(3), 31);
  EXPECT_EQ(debt.row(0).Text(4), "Sari");
  EXPECT_EQ(debt.row(0).Int(5), 4);
  EXPECT_LE(std::abs(Millis(debt.row(0).Time(6)) - (Millis(header.Created_At) + 10 * 86400 * 1000)), 1);
  EXPECT_LE(std::abs(Millis(debt.row(0).Time(7)) - Millis(header.Created_At)), 1);

  // A paid sale opens no receivable; a sale without lines stores its header alone.
  ASSERT_TRUE(Sell(Sale(1, {{p1, 1}}, 1)).ok());
  ASSERT_TRUE(Sell(Sale(1, {}, 1)).ok());
  EXPECT_EQ(Count("SELECT count(*) FROM trx_piutang"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual"), 3);
  EXPECT_EQ(Stock(p1).first, 0);
}

// The stock and cost after purchase lines, from given figures: two lines of one product, a
// divisor of 0 (nothing before, nothing taken in) keeping the cost, and zeros written.
TEST_P(DocumentFlows, PurchaseLinesAverageTheCostStepByStep) {
  struct Case {
    const char* what;
    int64_t jml;
    double hpp;
    std::vector<std::pair<int64_t, double>> lines;  // stok_dipakai, harga_beli
    int64_t jml_after;
    double hpp_after;
  } cases[] = {
      {"two lines of one product on empty stock", 0, 0, {{5, 100}, {5, 200}}, 10, 150},
      {"nothing before and nothing taken in", 0, 70, {{0, 50}}, 0, 70},
      {"a price of 0 on empty stock", 0, 70, {{4, 0}}, 4, 0},
      {"units taken in at the old cost", 6, 30, {{2, 30}, {0, 999}}, 8, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t p = Product(1, c.jml, c.hpp);
    std::vector<BuyLine> lines;
    for (const auto& [stok, harga] : c.lines) lines.push_back({p, stok, harga});
    auto bought = Buy(Purchase(1, lines));
    ASSERT_TRUE(bought.ok()) << bought.error;
    EXPECT_EQ(Stock(p), std::make_pair(c.jml_after, c.hpp_after));
    EXPECT_EQ(Count("SELECT count(*) FROM trx_beli_detail WHERE trx_beli_code = ?", {bought.value->Trx_Code}),
              static_cast<int64_t>(c.lines.size()));
  }
}

// A case of a refusal table's walk: the entry that must answer it, and the request, as a run that
// gives "" or the failure's text.
template <class Step>
struct WalkCase {
  Step step;
  const char* what;
  std::function<std::string()> run;
  bool takes_code = false;  // refused after the code was taken (a counter is never given back)
  std::string quoted = {};  // the value the answer quotes
};

// The refusal tables of sales and purchases, walked in their order: each refusal answers its
// entry's text and leaves nothing: no header, no line (also not the earlier lines), no stock
// change, no drawer row, no debt, and the code sequences where they were: a refusal made from what
// the locks found takes no counter, also where the code goes out with the locks. A case that says
// what else it does wrong meets later entries too, so it fails when its entry is tried too late. A
// write that fails past the refusals leaves nothing either.
TEST_P(DocumentFlows, RefusalsLeaveNothingBehind) {
  using kb::flows::PurchaseStep;
  using kb::flows::SaleStep;
  const int64_t p1 = Product(1, 5, 100), p2 = Product(1, 3, 100), empty = Product(1, 0, 100);
  const int64_t foreign = Product(2, 5, 100);
  const int64_t no_stock = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (1, 'Tanpa stok')", {});
  const int64_t foreign_no_stock = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (2, 'Tanpa stok')", {});
  const int64_t foreign_outlet = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (2, 'Dua')", {});
  Drawer(1, 500);

  const auto sale = [&](kb::flows::InputTrxJual in, kb::auth::Scope scope = kb::auth::Scope::Company(1)) {
    return std::function<std::string()>([this, in, scope] {
      auto r = Sell(in, scope);
      return r.ok() ? std::string() : r.error;
    });
  };
  const auto purchase = [&](kb::flows::InputTrxBeli in, kb::auth::Scope scope = kb::auth::Scope::Company(1)) {
    return std::function<std::string()>([this, in, scope] {
      auto r = Buy(in, scope);
      return r.ok() ? std::string() : r.error;
    });
  };
  auto with = [](auto in, auto change) {
    change(in);
    return in;
  };
  auto from_drawer = [&](double total, std::vector<BuyLine> lines = {}) {
    if (lines.empty()) lines = {{p1, 1, 10}};
    return with(Purchase(1, lines), [=](auto& in) {
      in.Header.Use_Kas = true;
      in.Header.Grand_Total = total;
    });
  };
  // An unpaid sale of `nominal` (grand_total_ppn) that pays `paid` at once.
  auto unpaid_sale = [&](double nominal, double paid) {
    return with(Sale(1, {{p1, 1}}, 0), [=](auto& in) {
      in.Header.Grand_Total = nominal;
      in.Header.Grand_Total_Ppn = nominal;
      in.Header.Terbayar = paid;
    });
  };
  // A purchase on credit (hutang_piutang 1), from the drawer or not.
  auto on_credit = [&](bool use_kas, double total, double ppn, double paid) {
    return with(Purchase(1, {{p1, 1, 10}}), [=](auto& in) {
      in.Header.Use_Kas = use_kas;
      in.Header.Hutang_Piutang = 1;
      in.Header.Grand_Total = total;
      in.Header.Ppn_Nominal = ppn;
      in.Header.Terbayar = paid;
    });
  };
  // Company 2, outside the scope of company 1 that the cases run in.
  auto of_company_2 = [](auto& in) { in.Header.Comp_Id = 2; };
  auto negative_total = [](auto& in) { in.Header.Grand_Total = -1; };
  const std::string kDateBeforeAll = "kemarin";

  const WalkCase<SaleStep> sales[] = {
      {SaleStep::kDateText, "a date without its time",
       sale(with(Sale(1, {{p1, 1}}), [](auto& in) { in.Tgl_Lunas = "2026-01-02"; })), false, "2026-01-02"},
      {SaleStep::kDateText, "tgl_bayar before tgl_lunas, a bad line, a negative total, another company",
       sale(with(Sale(2, {{0, 0, -1}}), [&](auto& in) {
         in.Tgl_Bayar = kDateBeforeAll;
         in.Tgl_Lunas = "besok";
         in.Header.Grand_Total = -1;
       })),
       false, kDateBeforeAll},
      {SaleStep::kQuantity, "quantity 0", sale(Sale(1, {{p1, 0}}))},
      {SaleStep::kQuantity, "negative quantity", sale(Sale(1, {{p1, -3}}))},
      {SaleStep::kQuantity, "quantity 0 with a negative price, a negative total, another company",
       sale(with(Sale(2, {{foreign, 0, -1}}), negative_total))},
      {SaleStep::kPrice, "negative selling price", sale(Sale(1, {{p1, 1, -1}}))},
      {SaleStep::kPrice, "a line's price before a later line's quantity, a negative total",
       sale(with(Sale(1, {{p1, 1, -1}, {p1, 0}}), negative_total))},
      {SaleStep::kNegativeFigure, "negative grand total", sale(with(Sale(1, {{p1, 1}}), negative_total))},
      {SaleStep::kNegativeFigure, "negative paid amount",
       sale(with(Sale(1, {{p1, 1}}), [](auto& in) { in.Header.Terbayar = -5; }))},
      {SaleStep::kNegativeFigure, "a negative total of a receivable below 0, another company",
       sale(with(Sale(2, {{foreign, 1}}, 0), [](auto& in) {
         in.Header.Grand_Total = -1;
         in.Header.Ppn_Nominal = -5;
       }))},
      {SaleStep::kReceivable, "negative receivable",
       sale(with(Sale(1, {{p1, 1}}, 0), [](auto& in) { in.Header.Ppn_Nominal = -5; }))},
      // A debt's remainder never goes below 0: what the document paid at once is at most the debt.
      {SaleStep::kReceivable, "a receivable paid beyond its nominal", sale(unpaid_sale(100, 150))},
      {SaleStep::kReceivable, "a receivable paid by the largest amount", sale(unpaid_sale(100, 1e308))},
      {SaleStep::kReceivable, "a receivable paid beyond its nominal, another company",
       sale(with(unpaid_sale(100, 150), of_company_2))},
      {SaleStep::kCompany, "a company outside the scope", sale(Sale(2, {{foreign, 1}}))},
      {SaleStep::kCompany, "another company, a line without product id", sale(Sale(2, {{0, 1}}))},
      {SaleStep::kNoProductId, "a line without product id after one without stock row",
       sale(Sale(1, {{no_stock, 1}, {0, 1}}))},
      {SaleStep::kNotOfCompany, "another company's product", sale(Sale(1, {{p1, 1}, {foreign, 1}}))},
      {SaleStep::kNotOfCompany, "an unknown product", sale(Sale(1, {{999999, 1}}))},
      {SaleStep::kNotOfCompany, "another company's outlet",
       sale(with(Sale(1, {{p1, 1}}), [&](auto& in) { in.Header.Outlet_Id = foreign_outlet; }))},
      {SaleStep::kNotOfCompany, "another company's product, one without stock row, a line beyond the stock",
       sale(Sale(1, {{p1, 99}, {no_stock, 1}, {foreign, 1}}))},
      {SaleStep::kNoStockRow, "a product without stock row", sale(Sale(1, {{no_stock, 1}}))},
      {SaleStep::kNoStockRow, "a product without stock row after a line beyond the stock",
       sale(Sale(1, {{p1, 99}, {no_stock, 1}}))},
      {SaleStep::kStokHabis, "a product out of stock, so beyond it too", sale(Sale(1, {{empty, 1}}))},
      {SaleStep::kStokHabis, "a later line of a product out of stock", sale(Sale(1, {{p1, 2}, {empty, 1}}, 0))},
      {SaleStep::kStokKurang, "a later line beyond the stock", sale(Sale(1, {{p1, 2}, {p2, 4}}, 0))},
      {SaleStep::kStokKurang, "two lines of one product together beyond the stock",
       sale(Sale(1, {{p2, 2}, {p2, 2}}))},
      {SaleStep::kStokKurang, "a line beyond the stock before a product out of stock",
       sale(Sale(1, {{p1, 6}, {empty, 1}}))},
  };
  const WalkCase<PurchaseStep> purchases[] = {
      {PurchaseStep::kQuantity, "quantity bought 0", purchase(Purchase(1, {{p1, 1, 10, 0}}))},
      {PurchaseStep::kQuantity, "quantity bought 0 with a negative price and stock, from a drawer, another company",
       purchase(with(Purchase(2, {{0, -1, -10, 0}}), [](auto& in) {
         in.Header.Use_Kas = true;
         in.Header.Grand_Total = -1;
       }))},
      {PurchaseStep::kPrice, "negative purchase price", purchase(Purchase(1, {{p1, 1, -10}}))},
      {PurchaseStep::kPrice, "a negative price with a negative stock taken in, a negative total",
       purchase(with(Purchase(1, {{p1, -1, -10}}), negative_total))},
      {PurchaseStep::kStokDipakai, "negative quantity taken into stock", purchase(Purchase(1, {{p1, -1, 10}}))},
      {PurchaseStep::kStokDipakai, "a negative stock taken in, a negative total, another company",
       purchase(with(Purchase(2, {{foreign, -1, 10}}), negative_total))},
      {PurchaseStep::kNegativeFigure, "a negative total from the drawer", purchase(from_drawer(-500))},
      {PurchaseStep::kNegativeFigure, "a negative total of a payable below 0, another company",
       purchase(with(on_credit(false, -100, 0, 0), of_company_2))},
      {PurchaseStep::kPayable, "a payable paid beyond its nominal", purchase(on_credit(false, 100, 10, 110.01))},
      {PurchaseStep::kPayable, "a payable from the drawer paid beyond its nominal",
       purchase(on_credit(true, 100, 0, 200))},
      {PurchaseStep::kPayable, "a payable paid beyond its nominal, another company",
       purchase(with(on_credit(false, 100, 10, 200), of_company_2))},
      {PurchaseStep::kCompany, "another company, a line without product id", purchase(Purchase(2, {{0, 1, 10}}))},
      {PurchaseStep::kNoProductId, "no product id", purchase(Purchase(1, {{0, 1, 10}}))},
      {PurchaseStep::kNoProductId, "no product id, one without stock row, from a drawer short of the total",
       purchase(from_drawer(600, {{no_stock, 1, 10}, {0, 1, 10}}))},
      {PurchaseStep::kNoDrawer, "the drawer of a company without drawer row",
       purchase(with(Purchase(2, {{foreign, 1, 10}}), [](auto& in) { in.Header.Use_Kas = true; }),
                kb::auth::Scope::Company(2))},
      {PurchaseStep::kNoDrawer, "the drawer of a company without drawer row, a product without stock row",
       purchase(with(Purchase(2, {{foreign_no_stock, 1, 10}}), [](auto& in) { in.Header.Use_Kas = true; }),
                kb::auth::Scope::Company(2))},
      {PurchaseStep::kNotOfCompany, "another company's product, from a drawer short of the total",
       purchase(from_drawer(600, {{foreign, 1, 10}}))},
      {PurchaseStep::kNotOfCompany, "another company's outlet, from a drawer short of the total",
       purchase(with(from_drawer(600), [&](auto& in) { in.Header.Outlet_Id = foreign_outlet; }))},
      {PurchaseStep::kNotOfCompany, "another company's product, one without stock row",
       purchase(Purchase(1, {{no_stock, 1, 10}, {foreign, 1, 10}}))},
      {PurchaseStep::kSaldoTidakCukup, "the drawer short of the total", purchase(from_drawer(500.01))},
      {PurchaseStep::kSaldoTidakCukup, "the drawer short of the total, a product without stock row, a stock "
                                       "beyond 64 bits",
       purchase(from_drawer(500.01, {{p1, INT64_MAX, 10}, {no_stock, 1, 10}}))},
      {PurchaseStep::kNoStockRow, "a product without stock row", purchase(Purchase(1, {{no_stock, 1, 10}}))},
      {PurchaseStep::kNoStockRow, "a product without stock row, a stock beyond 64 bits",
       purchase(Purchase(1, {{p1, INT64_MAX, 10}, {no_stock, 1, 10}}))},
      {PurchaseStep::kStockBeyondRange, "stock beyond 64 bits", purchase(Purchase(1, {{p1, INT64_MAX, 10}})), true},
      {PurchaseStep::kStockBeyondRange, "stock beyond 64 bits before a later line's cost beyond a double",
       purchase(Purchase(1, {{p1, INT64_MAX, 10}, {p2, 2, 1.7e308}})), true},
      {PurchaseStep::kCostBeyondRange, "a cost beyond a double before a later line's stock beyond 64 bits",
       purchase(Purchase(1, {{p2, 2, 1.7e308}, {p1, INT64_MAX, 10}})), true},
  };
  kbtest::ExpectWalksTheTable(kb::flows::kSaleRefusals, std::span<const WalkCase<SaleStep>>(sales));
  kbtest::ExpectWalksTheTable(kb::flows::kPurchaseRefusals, std::span<const WalkCase<PurchaseStep>>(purchases));

  db().Exec("ALTER TABLE trx_piutang ADD CONSTRAINT no_tolak CHECK (nama_kreditur <> 'Tolak')");
  auto everything = [&] {
    return Count("SELECT (SELECT count(*) FROM trx_jual) + (SELECT count(*) FROM trx_jual_detail) + "
                 "(SELECT count(*) FROM trx_beli) + (SELECT count(*) FROM trx_beli_detail) + "
                 "(SELECT count(*) FROM trx_piutang) + (SELECT count(*) FROM trx_hutang) + "
                 "(SELECT count(*) FROM kas_laci) + (SELECT COALESCE(sum(counter), 0) FROM trx_code_counter)");
  };
  auto next_codes = [&] {
    std::vector<std::string> next;
    for (auto kind : {kb::model::CodeKind::Jual, kb::model::CodeKind::Beli}) {
      next.push_back(kb::model::PreviewCode(db(), kind, kb::model::kCodeOffsetHours).value.value_or("failed"));
    }
    return next;
  };
  const int64_t before = everything();
  auto expect_nothing_left = [&](const std::string& what, const std::function<std::string()>& run,
                                 const std::string& message, bool takes_code) {
    SCOPED_TRACE(what);
    const auto codes = next_codes();
    EXPECT_EQ(run(), message);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(Stock(p1).first, 5);
    EXPECT_EQ(Stock(p2), std::make_pair(int64_t{3}, 100.0));
    if (!takes_code) {
      EXPECT_EQ(next_codes(), codes);
    }
  };
  for (const auto& c : sales) {
    expect_nothing_left(c.what, c.run, kb::flows::kSaleRefusals[c.step].Text(c.quoted), c.takes_code);
  }
  for (const auto& c : purchases) {
    expect_nothing_left(c.what, c.run, kb::flows::kPurchaseRefusals[c.step].Text(c.quoted), c.takes_code);
  }
  // The last write failing: the header, the lines and the stock changes before it go too.
  expect_nothing_left("the receivable refused",
                      sale(with(Sale(1, {{p1, 2}, {p2, 1}}, 0), [](auto& in) { in.Header.Customer_Nama = "Tolak"; })),
                      "Data gagal ditambahkan", true);

  // The drawer's whole balance may be spent.
  ASSERT_EQ(purchase(from_drawer(500))(), "");
  EXPECT_EQ(Count("SELECT count(*) FROM kas_laci WHERE total_saldo = 0"), 1);
  // A debt may be paid whole at once (its remainder 0), and a document that opens no debt may be
  // paid beyond its total.
  ASSERT_EQ(sale(unpaid_sale(100, 100))(), "");
  ASSERT_EQ(purchase(on_credit(false, 100, 10, 110))(), "");
  EXPECT_EQ(Count("SELECT count(*) FROM trx_piutang WHERE nominal = 100 AND jmlh_terbayar = 100 AND sisa = 0"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_hutang WHERE nominal = 110 AND jmlh_terbayar = 110 AND sisa = 0"), 1);
  ASSERT_EQ(sale(with(unpaid_sale(100, 150), [](auto& in) { in.Header.Is_Lunas = 1; }))(), "");
  ASSERT_EQ(purchase(with(on_credit(false, 100, 0, 150), [](auto& in) { in.Header.Hutang_Piutang = 0; }))(), "");
  EXPECT_EQ(Count("SELECT count(*) FROM trx_piutang") + Count("SELECT count(*) FROM trx_hutang"), 2);
}

// Deleting the newest document does not give its code again, for either kind.
TEST_P(DocumentFlows, DeletedNewestCodeIsNotReissued) {
  const int64_t p = Product(1, 5, 100);
  auto first_sale = Sell(Sale(1, {{p, 1}}));
  auto first_buy = Buy(Purchase(1, {{p, 1, 100}}));
  ASSERT_TRUE(first_sale.ok() && first_buy.ok());
  db().Exec("DELETE FROM trx_jual WHERE id = ?", {first_sale.value->Id});
  db().Exec("DELETE FROM trx_beli WHERE id = ?", {first_buy.value->Id});
  auto next_sale = Sell(Sale(1, {{p, 1}}));
  auto next_buy = Buy(Purchase(1, {{p, 1, 100}}));
  ASSERT_TRUE(next_sale.ok() && next_buy.ok());
  EXPECT_EQ(CounterOf(next_sale.value->Trx_Code, "JLI"), CounterOf(first_sale.value->Trx_Code, "JLI") + 1);
  EXPECT_EQ(CounterOf(next_buy.value->Trx_Code, "BLI"), CounterOf(first_buy.value->Trx_Code, "BLI") + 1);
}

// Lines stored in one statement, or one at a time: a column a line does not carry (its outlet, its
// update and delete stamps) is left NULL, also beside a line that carries it.
TEST_P(DocumentFlows, StoredLinesLeaveWhatTheyDoNotCarryNull) {
  const kb::auth::Scope scope = kb::auth::Scope::Company(1);
  kb::model::TrxJualDetailTables sold;
  sold.Trx_Jual_Code = "JLI-LINES";
  sold.Comp_Id = 1;
  sold.Created_At = kb::utils::NowUtc();
  std::vector<kb::model::TrxJualDetailTables> sold_lines(2, sold);
  sold_lines[0].Produk_Id = 1;
  sold_lines[1].Produk_Id = 2;
  sold_lines[1].Outlet_Id = 5;
  ASSERT_TRUE(Commit([&](kb::db::Executor& tx) { return kb::model::CreateTrxJualDetailsTx(tx, sold_lines, scope); })
                  .ok());

  kb::model::TrxBeliDetailTables bought;
  bought.Trx_Beli_Code = "BLI-LINES";
  bought.Comp_Id = 1;
  bought.Created_At = kb::utils::NowUtc();
  std::vector<kb::model::TrxBeliDetailTables> bought_lines(2, bought);
  bought_lines[0].Produk_Id = 1;
  bought_lines[0].Outlet_Id = 5;
  bought_lines[1].Produk_Id = 2;
  ASSERT_TRUE(Commit([&](kb::db::Executor& tx) { return kb::model::CreateTrxBeliDetailsTx(tx, bought_lines, scope); })
                  .ok());
  bought.Produk_Id = 3;
  auto one = Commit([&](kb::db::Executor& tx) { return kb::model::CreateTrxBeliDetailTx(tx, bought, scope); });
  ASSERT_TRUE(one.ok()) << one.error;

  const char* const reads[] = {
      "SELECT produk_id, outlet_id, updated_at, deleted_at, created_at FROM trx_jual_detail "
      "WHERE trx_jual_code = 'JLI-LINES' ORDER BY produk_id",
      "SELECT produk_id, outlet_id, updated_at, deleted_at, created_at FROM trx_beli_detail "
      "WHERE trx_beli_code = 'BLI-LINES' ORDER BY produk_id",
  };
  // produk_id -> the outlet stored, 0 for NULL
  const std::vector<std::vector<std::pair<int64_t, int64_t>>> expected = {{{1, 0}, {2, 5}}, {{1, 5}, {2, 0}, {3, 0}}};
  for (size_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(reads[t]);
    auto set = db().Query(reads[t]);
    ASSERT_EQ(set.rows(), expected[t].size());
    for (size_t i = 0; i < set.rows(); ++i) {
      EXPECT_EQ(set.row(i).Int(0), expected[t][i].first);
      if (expected[t][i].second == 0) {
        EXPECT_TRUE(set.row(i).IsNull(1)) << i;
      } else {
        EXPECT_EQ(set.row(i).Int(1), expected[t][i].second);
      }
      EXPECT_TRUE(set.row(i).IsNull(2)) << i;
      EXPECT_TRUE(set.row(i).IsNull(3)) << i;
      EXPECT_FALSE(set.row(i).IsNull(4)) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, DocumentFlows, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

// ---- Over HTTP ----------------------------------------------------------------------------

class TrxCreate : public kbtest::CompanyTest {
 protected:
  int64_t Product(int64_t jml, double hpp = 100) {
    const int64_t id = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Barang')", {comp_});
    db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, ?, ?)", {id, jml, hpp});
    return id;
  }
  int64_t Jml(int64_t produk) { return Count("SELECT jml FROM stok WHERE produk_id = ?", {produk}); }
  json SaleBody(const std::vector<std::pair<int64_t, int64_t>>& lines, int64_t is_lunas = 1) {
    json produks = json::array();
    for (auto [p, qty] : lines) produks.push_back({{"prd_id", p}, {"prd_name", "Kabel"}, {"qty", qty}, {"harga_jual_total", 5000}});
    return {{"comp_id", comp_}, {"is_lunas", is_lunas}, {"grand_total", 5000}, {"grand_total_ppn", 5000},
            {"produks", produks}};
  }
  json PurchaseBody(const std::vector<std::pair<int64_t, int64_t>>& lines, double grand_total = 0, bool use_kas = false) {
    json produks = json::array();
    for (auto [p, stok] : lines) {
      produks.push_back({{"prd_id", p}, {"qty", stok}, {"stok_dipakai", stok}, {"harga_beli", 100}});
    }
    return {{"comp_id", comp_}, {"no_invoice", "F-1"}, {"use_kas", use_kas}, {"grand_total", grand_total},
            {"produks", produks}};
  }
  ApiResult Post(const char* path, const json& body) { return app_->Call("POST", path, owner_.token, body); }
  // The document codes of a table in id order.
  std::vector<std::string> Codes(const char* table) {
    auto set = db().Query(std::string("SELECT trx_code FROM ") + table + " ORDER BY id");
    std::vector<std::string> out;
    for (size_t i = 0; i < set.rows(); ++i) out.emplace_back(set.row(i).Text(0));
    return out;
  }
  static void ExpectUniqueAndIncreasing(const std::vector<std::string>& codes, const char* prefix, size_t n) {
    ASSERT_EQ(codes.size(), n) << prefix;
    for (size_t i = 1; i < codes.size(); ++i) {
      EXPECT_LT(CounterOf(codes[i - 1], prefix), CounterOf(codes[i], prefix)) << codes[i - 1] << " " << codes[i];
    }
  }
};

// The code sequences are shared by every company, so no company's rows may stand in the way of
// another company's next code: a debt's code cannot be set to a code not yet issued, and the
// generator steps past codes that a header, a line or a debt already holds (rows stored before the
// rule, lines stored ahead of their document).
TEST_P(TrxCreate, NoCompanyCanTakeAnotherCompanysNextCode) {
  App::Account rival = app_->CreateAccount("rival@toko.id");
  const int64_t b = app_->CreateCompany("Toko B", rival.id);
  auto call = [&](const App::Account& who, const char* method, const std::string& path, const json& body) {
    return app_->Call(method, path, who.token, body);
  };
  auto next_code = [&](const std::string& word) {
    ApiResult r = app_->CallRaw("GET", "/api/v1/" + word + "/unique_code", owner_.token,
                                kbtest::Multipart({{"gmt", "7"}}), kbtest::kMultipartType);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data()["code"].get<std::string>();
  };
  const int64_t p = Product(50);
  const int64_t pb = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Barang B')", {b});
  db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, 50, 100)", {pb});
  const json debt_body = {{"nominal", 100}, {"sisa", 100}, {"comp_id", b}};
  const int64_t b_receivable = call(rival, "POST", "/api/v1/trx_piutang/", debt_body).data()["id"].get<int64_t>();
  const int64_t b_payable = call(rival, "POST", "/api/v1/trx_hutang/", debt_body).data()["id"].get<int64_t>();

  // B sets its debts to the codes A's next creations would take: refused, nothing written.
  struct Edit {
    const char* debt;  // the route word of B's debt
    int64_t id;
    const char* sequence;  // the route word of the sequence whose next code B tries to take
  } edits[] = {
      {"trx_piutang", b_receivable, "trx_piutang"},
      {"trx_hutang", b_payable, "trx_hutang"},
      {"trx_piutang", b_receivable, "trx_jual"},
      {"trx_hutang", b_payable, "trx_beli"},
      {"trx_piutang", b_receivable, "trx_jasa"},
  };
  for (const auto& e : edits) {
    const std::string code = next_code(e.sequence);
    ApiResult r = call(rival, "PUT", "/api/v1/" + std::string(e.debt) + "/" + std::to_string(e.id), {{"trx_code", code}});
    EXPECT_EQ(r.status, 400) << e.debt << " to " << code << ": " << r.body;
    EXPECT_EQ(r.message(), "Data gagal diupdate") << e.debt << " to " << code;
    EXPECT_EQ(Count(std::string("SELECT count(*) FROM ") + e.debt + " WHERE trx_code = ?", {code}), 0) << code;
  }
  // Codes of another form, and codes the sequence has issued, may still be given by hand.
  EXPECT_EQ(call(rival, "PUT", "/api/v1/trx_piutang/" + std::to_string(b_receivable), {{"trx_code", "PIU-B-7"}}).status,
            200);
  const std::string issued(db().Query("SELECT trx_code FROM trx_hutang WHERE id = ?", {b_payable}).row(0).Text(0));
  EXPECT_EQ(call(rival, "PUT", "/api/v1/trx_piutang/" + std::to_string(b_receivable), {{"trx_code", issued}}).status,
            200);

  // Rows already holding the next codes (stored before the rule): the generator steps past them, and
  // the preview shows the code the creation then takes.
  const std::string held_piu = next_code("trx_piutang"), held_jli = next_code("trx_jual");
  db().Exec("INSERT INTO trx_piutang (trx_code, comp_id, nominal, sisa) VALUES (?, ?, 1, 1)", {held_piu, b});
  db().Exec("INSERT INTO trx_hutang (trx_code, comp_id, nominal, sisa) VALUES (?, ?, 1, 1)", {held_jli, b});
  const std::string previewed = next_code("trx_piutang");
  EXPECT_NE(previewed, held_piu);
  ApiResult receivable = Post("/api/v1/trx_piutang/", {{"nominal", 100}, {"sisa", 100}, {"comp_id", comp_}});
  ASSERT_EQ(receivable.status, 200) << receivable.body;
  EXPECT_EQ(receivable.data()["trx_code"], previewed);
  ApiResult payable = Post("/api/v1/trx_hutang/", {{"nominal", 100}, {"sisa", 100}, {"comp_id", comp_}});
  EXPECT_EQ(payable.status, 200) << payable.body;
  ApiResult unpaid = Post("/api/v1/trx_jual/", SaleBody({{p, 1}}, 0));
  ASSERT_EQ(unpaid.status, 200) << unpaid.body;
  EXPECT_NE(unpaid.data()["trx_code"], held_jli);
  ApiResult on_credit = Post("/api/v1/trx_beli/", PurchaseBody({{p, 1}}, 100));
  EXPECT_EQ(on_credit.status, 200) << on_credit.body;

  // Lines stored ahead under the next sale and purchase codes, by either company: the documents
  // created next take other codes, and answer only their own lines.
  struct Ahead {
    const char* word;
    json line;
    json document;
  } aheads[] = {
      {"trx_jual", {{"produk_id", pb}, {"qty", 1}, {"harga_jual_total", 10}, {"comp_id", b}}, SaleBody({{p, 1}})},
      {"trx_beli", {{"produk_id", p}, {"qty", 1}, {"harga_beli", 10}, {"comp_id", comp_}}, PurchaseBody({{p, 1}})},
  };
  for (const auto& a : aheads) {
    const std::string code = next_code(a.word);
    const App::Account& writer = a.line["comp_id"] == b ? rival : owner_;
    ApiResult line = call(writer, "POST", "/api/v1/" + std::string(a.word) + "/d/" + code, a.line);
    ASSERT_EQ(line.status, 200) << a.word << ": " << line.body;
    ApiResult doc = Post(("/api/v1/" + std::string(a.word) + "/").c_str(), a.document);
    ASSERT_EQ(doc.status, 200) << a.word << ": " << doc.body;
    const std::string got = doc.data()["trx_code"];
    EXPECT_NE(got, code) << a.word;
    ApiResult read = app_->Call("GET", "/api/v1/" + std::string(a.word) + "/" + got, owner_.token);
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.data()["produks"].size(), 1u) << a.word << ": " << read.body;
  }
}

TEST_P(TrxCreate, RoutesAnswerTheStoredHeader) {
  const int64_t p = Product(5);
  auto body = SaleBody({{p, 2}}, 0);
  body["tgl_bayar"] = "2026-01-02 03:04:05";
  // Never taken from the client: the id, the code, the creator and the stamps.
  body["id"] = 99;
  body["trx_code"] = "JLI-01012020-99999999";
  body["created_by"] = 99;
  body["created_at"] = "2020-01-01T00:00:00Z";
  auto sold = Post("/api/v1/trx_jual/", body);
  ASSERT_EQ(sold.status, 200) << sold.body;
  EXPECT_EQ(sold.message(), "Data berhasil diambil");
  EXPECT_FALSE(sold.meta()["is_paginated"].get<bool>());
  EXPECT_TRUE(sold.json["pagination"].is_null());
  const json header = sold.data();
  const std::string code = header.value("trx_code", "");
  EXPECT_EQ(CounterOf(code, "JLI"), 1) << code;
  EXPECT_EQ(header.value("tgl_bayar", ""), "2026-01-02T03:04:05Z");
  EXPECT_FALSE(header.contains("tgl_lunas"));
  EXPECT_EQ(header.value("created_by", int64_t{0}), owner_.id);
  EXPECT_NE(header.value("id", int64_t{0}), 99);
  EXPECT_NE(header.value("created_at", ""), "2020-01-01T00:00:00Z");
  EXPECT_EQ(Jml(p), 3);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_piutang WHERE trx_code = ?", {code}), 1);

  // A form body carries the lines as the JSON text of the list.
  const std::string lines = R"([{"prd_id":)" + std::to_string(p) + R"(,"qty":4,"stok_dipakai":4,"harga_beli":100}])";
  std::string form = "comp_id=" + std::to_string(comp_) + "&no_invoice=F-9&grand_total=400&produks=";
  for (unsigned char ch : lines) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", ch);
    form += buf;
  }
  auto bought = app_->CallRaw("POST", "/api/v1/trx_beli/", owner_.token, form, "application/x-www-form-urlencoded");
  ASSERT_EQ(bought.status, 200) << bought.body;
  EXPECT_EQ(CounterOf(bought.data().value("trx_code", ""), "BLI"), 1) << bought.body;
  EXPECT_FALSE(bought.data()["updated_at"].is_null());
  EXPECT_EQ(Jml(p), 7);

  // Refusals answer their entry's status and text and store nothing.
  using kb::flows::kPurchaseRefusals;
  using kb::flows::kSaleRefusals;
  using kb::flows::PurchaseStep;
  using kb::flows::SaleStep;
  struct Case {
    const char* what;
    const char* path;
    json body;
    std::string message;
  } cases[] = {
      {"bad date", "/api/v1/trx_jual/", [&] { auto b = SaleBody({{p, 1}}); b["tgl_lunas"] = "kemarin"; return b; }(),
       kSaleRefusals[SaleStep::kDateText].Text("kemarin")},
      {"quantity 0", "/api/v1/trx_jual/", SaleBody({{p, 0}}), kSaleRefusals[SaleStep::kQuantity].Text()},
      {"beyond the stock", "/api/v1/trx_jual/", SaleBody({{p, 8}}), kSaleRefusals[SaleStep::kStokKurang].Text()},
      {"lines of the wrong shape", "/api/v1/trx_beli/", json{{"comp_id", comp_}, {"produks", {{"prd_id", "x"}}}}, ""},
      {"no drawer row", "/api/v1/trx_beli/", PurchaseBody({{p, 1}}, 100, true),
       kPurchaseRefusals[PurchaseStep::kNoDrawer].Text()},
      {"a receivable paid beyond its nominal", "/api/v1/trx_jual/",
       [&] {
         auto b = SaleBody({{p, 1}}, 0);
         b["grand_total"] = 100;
         b["grand_total_ppn"] = 100;
         b["terbayar"] = 150;
         return b;
       }(),
       kSaleRefusals[SaleStep::kReceivable].Text()},
      {"a payable paid beyond its nominal", "/api/v1/trx_beli/",
       [&] {
         auto b = PurchaseBody({{p, 1}}, 100);
         b["hutang_piutang"] = 1;
         b["terbayar"] = 1e308;
         return b;
       }(),
       kPurchaseRefusals[PurchaseStep::kPayable].Text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Post(c.path, c.body);
    EXPECT_EQ(r.status, kb::flows::kRefusedStatus) << r.body;
    if (!c.message.empty()) {
      EXPECT_EQ(r.message(), c.message);
    }
  }
  EXPECT_EQ(Jml(p), 7);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_beli"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_piutang"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_hutang"), 0);
}

TEST_P(TrxCreate, ConcurrentSalesOfOneProductSellExactlyItsStock) {
  constexpr int kSales = 50, kStock = 30;
  const int64_t p = Product(kStock);
  std::vector<ApiResult> results(kSales);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSales; ++i) {
    threads.emplace_back([&, i] { results[i] = Post("/api/v1/trx_jual/", SaleBody({{p, 1}})); });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> codes;
  int sold = 0;
  for (const auto& r : results) {
    if (r.status == 200) {
      ++sold;
      codes.insert(r.data().value("trx_code", ""));
    } else {
      EXPECT_EQ(r.message(), "Stok habis") << r.body;
    }
  }
  EXPECT_EQ(sold, kStock);
  EXPECT_EQ(codes.size(), static_cast<size_t>(kStock));
  EXPECT_EQ(Jml(p), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual_detail WHERE produk_id = ?", {p}), kStock);
  ExpectUniqueAndIncreasing(Codes("trx_jual"), "JLI", kStock);
}

// Purchases paid from the drawer and top-ups of the same drawer at once: each movement starts from
// the balance the one before it left.
TEST_P(TrxCreate, ConcurrentDrawerPurchasesAndTopUpsKeepTheLedgerExact) {
  constexpr int kEach = 20;
  db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
            "total_saldo, keterangan, created_at) VALUES (?, ?, 0, 1000, 1000, 0, 1000, 'awal', ?)",
            {comp_, owner_.id, kb::utils::NowUtc()});
  const int64_t p = Product(0);
  std::vector<int> statuses(2 * kEach, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kEach; ++i) {
    threads.emplace_back([&, i] { statuses[i] = Post("/api/v1/trx_beli/", PurchaseBody({{p, 1}}, 10, true)).status; });
    threads.emplace_back([&, i] {
      statuses[kEach + i] = app_->Call("POST", "/api/v1/toko/" + std::to_string(comp_) + "/saldo", owner_.token,
                                       {{"saldo", 5}, {"keterangan", "setor"}})
                                .status;
    });
  }
  for (auto& t : threads) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);

  auto rows = db().Query("SELECT saldo_awal, total_penerimaan, total_pengeluaran, saldo_akhir, total_saldo, trx_code "
                         "FROM kas_laci WHERE comp_id = ? ORDER BY created_at, id",
                         {comp_});
  ASSERT_EQ(rows.rows(), static_cast<size_t>(2 * kEach + 1));
  int purchases = 0;
  for (size_t i = 1; i < rows.rows(); ++i) {
    EXPECT_EQ(rows.row(i).Double(0), rows.row(i - 1).Double(3)) << i;
    EXPECT_EQ(rows.row(i).Double(3), rows.row(i).Double(0) + rows.row(i).Double(1) - rows.row(i).Double(2)) << i;
    EXPECT_EQ(rows.row(i).Double(4), rows.row(i).Double(3)) << i;
    if (rows.row(i).Text(5).rfind("BLI-", 0) == 0) ++purchases;
  }
  EXPECT_EQ(purchases, kEach);
  EXPECT_EQ(rows.row(rows.rows() - 1).Double(4), 1000 - kEach * 10 + kEach * 5);
  EXPECT_EQ(Jml(p), kEach);
}

// Sales and purchases of the same two products at once, their lines in opposite orders: none
// deadlocks, the stock ends exact, and each kind's codes are unique and increase with the id.
TEST_P(TrxCreate, ConcurrentCreationsGiveUniqueIncreasingCodes) {
  constexpr int kEach = 50;
  const int64_t p1 = Product(1000), p2 = Product(1000);
  std::vector<int> statuses(2 * kEach, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kEach; ++i) {
    threads.emplace_back([&, i] {
      statuses[i] = Post("/api/v1/trx_jual/", i % 2 ? SaleBody({{p1, 1}, {p2, 2}}) : SaleBody({{p2, 2}, {p1, 1}})).status;
    });
    threads.emplace_back([&, i] {
      statuses[kEach + i] =
          Post("/api/v1/trx_beli/", i % 2 ? PurchaseBody({{p2, 2}, {p1, 1}}) : PurchaseBody({{p1, 1}, {p2, 2}})).status;
    });
  }
  for (auto& t : threads) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);
  EXPECT_EQ(Jml(p1), 1000);
  EXPECT_EQ(Jml(p2), 1000);
  ExpectUniqueAndIncreasing(Codes("trx_jual"), "JLI", kEach);
  ExpectUniqueAndIncreasing(Codes("trx_beli"), "BLI", kEach);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, TrxCreate, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace

namespace {

// The statements a request sent to the database, from the server's statement log (DB_DEBUG_MODE),
// without the session check's; and its round trips, counted by a relay in front of the database.
class CreationStatements : public kbtest::CompanyTest {
 protected:
  CreationStatements() {
    setup_.env = {"DB_DEBUG_MODE=true"};
    setup_.relay = true;
  }
  // The fewest round trips of three runs of the request, the session check's included: the first
  // run prepares the request's statements on the connection, which later runs reuse.
  int RoundTrips(const char* path, const json& body, int status = 200) {
    int fewest = 1 << 30;
    for (int run = 0; run < 3; ++run) {
      const int before = relay_->RoundTrips();
      ApiResult answer = app_->Call("POST", path, owner_.token, body);
      EXPECT_EQ(answer.status, status) << answer.body;
      fewest = std::min(fewest, relay_->RoundTrips() - before);
    }
    return fewest;
  }
  std::vector<std::string> Sent(const char* path, const json& body) {
    const size_t from = app_->server().Stdout().size();
    ApiResult answer = app_->Call("POST", path, owner_.token, body);
    EXPECT_EQ(answer.status, 200) << answer.body;
    const std::string log = app_->server().Stdout().substr(from);
    std::vector<std::string> out;
    for (size_t at = 0; (at = log.find("[db] ", at)) != std::string::npos;) {
      const size_t end = log.find('\n', at);
      std::string line = log.substr(at, end - at);
      if (line.find("login_auths") == std::string::npos) out.push_back(std::move(line));
      at = end;
    }
    return out;
  }
  json Lines(int n, const char* qty_key) {
    json produks = json::array();
    for (int i = 0; i < n; ++i) {
      const int64_t id = app_->db().Db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Barang')", {comp_});
      app_->db().Db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, 100, 100)", {id});
      produks.push_back({{"prd_id", id}, {"prd_name", "Kabel"}, {"qty", 1}, {qty_key, 1}, {"harga_jual_total", 5000},
                         {"harga_beli", 100}});
    }
    return produks;
  }
};

// A sale, paid or on credit, and a purchase on credit send at most eight statements, BEGIN and
// COMMIT included, whatever their line count: the locks, the lines and the stock changes are one
// statement each. MySQL takes one more for the code: its sequence's number comes back only from
// an insert of its own, before the held-codes check.
TEST_P(CreationStatements, AtMostEightAtAnyLineCount) {
  const size_t most = GetParam() == Backend::MySql ? 9 : 8;
  for (int lines : {1, 5, 20}) {
    for (int is_lunas : {1, 0}) {
      auto sent = Sent("/api/v1/trx_jual/", {{"comp_id", comp_}, {"is_lunas", is_lunas}, {"grand_total", 5000},
                                             {"grand_total_ppn", 5000}, {"produks", Lines(lines, "stok_dipakai")}});
      EXPECT_LE(sent.size(), most) << "sale of " << lines << " lines, is_lunas " << is_lunas << ":\n"
                                 << ::testing::PrintToString(sent);
    }
    auto sent = Sent("/api/v1/trx_beli/", {{"comp_id", comp_}, {"no_invoice", "F-1"}, {"grand_total", 100},
                                           {"terbayar", 0}, {"produks", Lines(lines, "stok_dipakai")}});
    EXPECT_LE(sent.size(), most) << "purchase of " << lines << " lines:\n" << ::testing::PrintToString(sent);
  }
  // A service order's lines go out in one statement too: its count does not grow with them.
  std::vector<size_t> order_sizes;
  for (int lines : {1, 20}) {
    json jasas = json::array();
    for (int i = 0; i < lines; ++i) jasas.push_back({{"jasa_nama", "Ganti layar"}, {"jasa_nominal", 1000}});
    auto sent = Sent("/api/v1/trx_jasa/", {{"comp_id", comp_}, {"customer_nama", "Budi"}, {"jasas", jasas}});
    order_sizes.push_back(sent.size());
    EXPECT_LE(sent.size(), most + 1) << "service order of " << lines << " lines:\n" << ::testing::PrintToString(sent);
  }
  EXPECT_EQ(order_sizes[0], order_sizes[1]);
}

// Every statement a sale, a purchase, a service order and a drawer top-up send has its name, in
// the order they are sent: the locks first, then the code, then the writes, at any line count.
TEST_P(CreationStatements, EachStatementNamedInTheOrderSent) {
  const bool mysql = GetParam() == Backend::MySql;
  app_->db().Db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, "
                       "total_pengeluaran, total_saldo, keterangan) VALUES (?, ?, 0, 1e9, 1e9, 0, 1e9, 'buka')",
                       {comp_, owner_.id});
  const int64_t jasa = app_->db().Db().Insert("INSERT INTO jasa (comp_id, nama) VALUES (?, 'Ganti layar')", {comp_});
  using Names = std::vector<std::string>;
  // The begin and the code: MySQL takes its counter from an insert of its own, then checks the code.
  const Names begin = {mysql ? "START" : "BEGIN"};
  auto code = [&](const std::string& table) {
    return mysql ? Names{table + ".code", table + ".code"} : Names{table + ".code"};
  };
  // A purchase's header is answered as stored: MySQL reads it back after its insert.
  const Names purchase_header =
      mysql ? Names{"trx_beli.insert", "trx_beli.insert"} : Names{"trx_beli.insert"};
  auto join = [](std::initializer_list<Names> parts) {
    Names out;
    for (const Names& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  struct Case {
    std::string what;
    std::string path;
    json body;
    Names names;
  };
  // The top-up reads the company's drawer before its transaction and answers it as read in it.
  std::vector<Case> cases = {
      {"a drawer top-up", "/api/v1/toko/" + std::to_string(comp_) + "/saldo", {{"saldo", 500}, {"keterangan", "tambah"}},
       join({{"company.saldo"}, begin,
             {"company.lock", "kas_laci.lock", "company.read", "kas_laci.insert", "company.saldo", "COMMIT"}})},
  };
  for (int lines : {1, 5}) {
    const std::string n = std::to_string(lines) + " lines";
    cases.push_back({"paid sale of " + n, "/api/v1/trx_jual/",
                     {{"comp_id", comp_}, {"is_lunas", 1}, {"grand_total", 5000}, {"grand_total_ppn", 5000},
                      {"terbayar", 5000}, {"produks", Lines(lines, "stok_dipakai")}},
                     join({begin, {"stok.lock"}, code("trx_jual"),
                           {"trx_jual_detail.insert", "stok.update", "trx_jual.insert", "COMMIT"}})});
    cases.push_back({"unpaid sale of " + n, "/api/v1/trx_jual/",
                     {{"comp_id", comp_}, {"is_lunas", 0}, {"grand_total", 5000}, {"grand_total_ppn", 5000},
                      {"produks", Lines(lines, "stok_dipakai")}},
                     join({begin, {"stok.lock"}, code("trx_jual"),
                           {"trx_jual_detail.insert", "stok.update", "trx_jual.insert", "trx_piutang.insert", "COMMIT"}})});
    cases.push_back({"purchase from the drawer on credit of " + n, "/api/v1/trx_beli/",
                     {{"comp_id", comp_}, {"no_invoice", "F-1"}, {"grand_total", 100}, {"terbayar", 0},
                      {"use_kas", true}, {"hutang_piutang", 1}, {"produks", Lines(lines, "stok_dipakai")}},
                     join({begin, {"company.lock", "kas_laci.lock", "stok.lock"}, code("trx_beli"),
                           {"trx_beli_detail.insert", "stok.update", "kas_laci.insert"}, purchase_header,
                           {"trx_hutang.insert", "COMMIT"}})});
    json jasas = json::array();
    for (int i = 0; i < lines; ++i) jasas.push_back({{"jasa_id", jasa}, {"jasa_nama", "Ganti layar"}, {"jasa_nominal", 1000}});
    cases.push_back({"service order of " + n, "/api/v1/trx_jasa/",
                     {{"comp_id", comp_}, {"customer_nama", "Budi"}, {"jasas", jasas}},
                     join({begin, {"references.check"}, code("trx_jasa"),
                           {"trx_jasa.insert", "trx_jasa_detail.insert", "trx_jasa.total", "trx_jasa.read", "COMMIT"}})});
  }
  for (const Case& c : cases) {
    const size_t from = app_->server().Stdout().size();
    ApiResult answer = app_->Call("POST", c.path, owner_.token, c.body);
    ASSERT_EQ(answer.status, 200) << c.what << ": " << answer.body;
    const std::string log = app_->server().Stdout().substr(from);
    EXPECT_EQ(kbtest::StatementNames(log), c.names) << c.what << ":\n" << log;
  }
}

// On PostgreSQL a sale, a purchase and a service order each take three round trips at any line
// count: the session check; BEGIN, the locks (or the references' check) and the code; the writes
// with the COMMIT. A sale refused for its stock takes the same: its ROLLBACK is the third.
TEST_P(CreationStatements, ThreeRoundTripsAtAnyLineCount) {
  if (GetParam() != Backend::Postgres) GTEST_SKIP() << "no pipeline: a statement is a round trip";
  app_->db().Db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, "
                       "total_pengeluaran, total_saldo, keterangan) VALUES (?, ?, 0, 1e9, 1e9, 0, 1e9, 'buka')",
                       {comp_, owner_.id});
  const int64_t jasa = app_->db().Db().Insert("INSERT INTO jasa (comp_id, nama) VALUES (?, 'Ganti layar')", {comp_});
  auto sale = [&](int lines, int is_lunas) {
    return json{{"comp_id", comp_},      {"is_lunas", is_lunas},         {"grand_total", 5000},
                {"grand_total_ppn", 5000}, {"produks", Lines(lines, "stok_dipakai")}};
  };
  auto purchase = [&](int lines, bool use_kas, int hutang_piutang) {
    return json{{"comp_id", comp_},   {"no_invoice", "F-1"},      {"grand_total", 100},
                {"terbayar", 0},      {"use_kas", use_kas},       {"hutang_piutang", hutang_piutang},
                {"produks", Lines(lines, "stok_dipakai")}};
  };
  auto order = [&](int lines) {
    json jasas = json::array();
    for (int i = 0; i < lines; ++i) jasas.push_back({{"jasa_id", jasa}, {"jasa_nama", "Ganti layar"}, {"jasa_nominal", 1000}});
    return json{{"comp_id", comp_}, {"customer_nama", "Budi"}, {"jasas", jasas}};
  };
  json too_many = sale(1, 1);
  too_many["produks"][0]["qty"] = 101;
  struct Case {
    std::string what;
    const char* path;
    json body;
    int status = 200;
  };
  std::vector<Case> cases;
  for (int lines : {1, 5, 20}) {
    const std::string n = std::to_string(lines) + " lines";
    cases.push_back({"paid sale of " + n, "/api/v1/trx_jual/", sale(lines, 1)});
    cases.push_back({"unpaid sale of " + n, "/api/v1/trx_jual/", sale(lines, 0)});
    cases.push_back({"purchase on credit of " + n, "/api/v1/trx_beli/", purchase(lines, false, 1)});
    cases.push_back({"purchase from the drawer of " + n, "/api/v1/trx_beli/", purchase(lines, true, 0)});
    cases.push_back({"service order of " + n, "/api/v1/trx_jasa/", order(lines)});
  }
  cases.push_back({"sale refused for its stock", "/api/v1/trx_jual/", too_many, 400});
  for (const Case& c : cases) {
    EXPECT_EQ(RoundTrips(c.path, c.body, c.status), 3) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, CreationStatements, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
