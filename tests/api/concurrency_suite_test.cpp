// Many clients at once through the real server, on both databases: one table of scenarios, each a
// number of parallel requests on the same rows, followed by an exact check of what the database
// holds. Every answer must be 200 or one of the scenario's refusals (never a 500, never a request
// left without an answer), and the end state must be the one a serial order of the successful
// requests gives: stock, drawer ledger, debts, service-order totals and document codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app_fixture.hpp"
#include "utils/time.hpp"
#include "utils/unique_code.hpp"

using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

struct Request {
  std::string method;
  std::string path;
  json body;
};

// What one client got back; status -1 when the request had no answer within the client's bound.
struct Outcome {
  int status = 0;
  std::string message;
  json data;
};

// The shop the scenarios run in: one company with its owner, and the rows a scenario prepares
// (named, so that its requests and its check can find them).
class Shop {
 public:
  explicit Shop(Backend backend) : app_(std::make_unique<App>(backend)) {
    owner_ = app_->CreateAccount("owner@toko.id");
    comp_ = app_->CreateCompany("Toko A", owner_.id);
    Db().Exec("INSERT INTO status_jasa (id, nm) VALUES (1, 'Masuk'), (3, 'Dikerjakan')");
    Db().Exec("INSERT INTO status_work (id, nm) VALUES (1, 'Antri')");
  }
  kb::db::Database& Db() { return app_->db().Db(); }
  Backend backend() { return app_->db().backend(); }
  int64_t comp() const { return comp_; }
  std::map<std::string, int64_t> id;         // rows by the scenario's names
  std::vector<int64_t> lines_a, lines_b;     // service-order line ids, in id order
  std::string order_a, order_b;              // service-order codes

  Outcome Send(const Request& r) {
    Outcome out;
    try {
      auto answer = app_->Call(r.method, r.path, owner_.token, r.body);
      out.status = answer.status;
      out.message = answer.message();
      out.data = answer.data();
    } catch (const std::exception& e) {
      out.status = -1;
      out.message = e.what();
    }
    return out;
  }
  int64_t Int(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return Db().Query(sql, params).row(0).Int(0);
  }
  double Num(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return Db().Query(sql, params).row(0).Double(0);
  }

  int64_t Product(int64_t jml) {
    const int64_t p = Db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Kabel')", {comp_});
    Db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, ?, 100)", {p, jml});
    return p;
  }
  int64_t Jml(int64_t produk) { return Int("SELECT jml FROM stok WHERE produk_id = ?", {produk}); }
  // The drawer's opening row, a minute ago.
  void Drawer(double saldo) {
    auto earlier = kb::utils::NowUtc();
    earlier.unix_seconds -= 60;
    Db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
              "total_saldo, keterangan, created_at) VALUES (?, ?, 0, ?, ?, 0, ?, 'awal', ?)",
              {comp_, owner_.id, saldo, saldo, saldo, earlier});
  }
  // Every later change of a stock row, in the order the row lock let them happen: a trigger
  // appends the quantity before and after to stok_log inside the changing transaction.
  void LogStockChanges() {
    if (backend() == Backend::Postgres) {
      Db().Exec("CREATE TABLE stok_log (id BIGSERIAL PRIMARY KEY, produk_id BIGINT, old_jml BIGINT, new_jml BIGINT)");
      Db().Exec("CREATE FUNCTION stok_log_row() RETURNS trigger AS $$ BEGIN "
                "INSERT INTO stok_log (produk_id, old_jml, new_jml) VALUES (NEW.produk_id, OLD.jml, NEW.jml); "
                "RETURN NEW; END $$ LANGUAGE plpgsql");
      Db().Exec("CREATE TRIGGER stok_log_after AFTER UPDATE ON stok FOR EACH ROW EXECUTE FUNCTION stok_log_row()");
    } else {
      Db().Exec("CREATE TABLE stok_log (id BIGINT AUTO_INCREMENT PRIMARY KEY, produk_id BIGINT, old_jml BIGINT, "
                "new_jml BIGINT) ENGINE=InnoDB");
      Db().Exec("CREATE TRIGGER stok_log_after AFTER UPDATE ON stok FOR EACH ROW "
                "INSERT INTO stok_log (produk_id, old_jml, new_jml) VALUES (NEW.produk_id, OLD.jml, NEW.jml)");
    }
  }
  struct StockChange {
    int64_t before, after;
  };
  std::vector<StockChange> StockHistory(int64_t produk) {
    auto set = Db().Query("SELECT old_jml, new_jml FROM stok_log WHERE produk_id = ? ORDER BY id", {produk});
    std::vector<StockChange> out;
    for (size_t i = 0; i < set.rows(); ++i) out.push_back({set.row(i).Int(0), set.row(i).Int(1)});
    return out;
  }
  // A service order with lines of the given fees; gives its code.
  std::string Order(const std::vector<double>& fees) {
    json body = {{"comp_id", comp_}, {"customer_nama", "Budi"}, {"status_jasa", 1}, {"jasas", json::array()}};
    for (double fee : fees) body["jasas"].push_back({{"jasa_nominal", fee}, {"status_work", 1}});
    Outcome made = Send({"POST", "/api/v1/trx_jasa/", body});
    EXPECT_EQ(made.status, 200) << made.message;
    return made.data.value("jasa_trx_code", "");
  }
  std::vector<int64_t> LineIds(const std::string& code) {
    auto set = Db().Query("SELECT id FROM trx_jasa_detail WHERE jasa_trx_code = ? ORDER BY id", {code});
    std::vector<int64_t> out;
    for (size_t i = 0; i < set.rows(); ++i) out.push_back(set.row(i).Int(0));
    return out;
  }
  // The codes of a table's rows that carry the prefix, in id order.
  std::vector<std::string> Codes(const std::string& table, const std::string& column, const std::string& prefix) {
    auto set = Db().Query("SELECT " + column + " FROM " + table + " ORDER BY id");
    std::vector<std::string> out;
    for (size_t i = 0; i < set.rows(); ++i) {
      std::string code(set.row(i).Text(0));
      if (code.rfind(prefix + "-", 0) == 0) out.push_back(std::move(code));
    }
    return out;
  }

 private:
  std::unique_ptr<App> app_;
  App::Account owner_;
  int64_t comp_ = 0;
};

json SaleBody(int64_t comp, int64_t produk) {
  return {{"comp_id", comp},
          {"is_lunas", 1},
          {"grand_total", 5000},
          {"grand_total_ppn", 5000},
          {"produks", {{{"prd_id", produk}, {"prd_name", "Kabel"}, {"qty", 1}, {"harga_jual_total", 5000}}}}};
}
json PurchaseBody(int64_t comp, int64_t produk, double grand_total, bool use_kas) {
  return {{"comp_id", comp},         {"no_invoice", "F-1"}, {"is_lunas", 1}, {"use_kas", use_kas},
          {"grand_total", grand_total}, {"produks", {{{"prd_id", produk}, {"qty", 1}, {"stok_dipakai", 1}, {"harga_beli", 100}}}}};
}
std::string Path(const std::string& base, int64_t id) { return base + std::to_string(id); }
std::string LinePath(const std::string& code, int64_t line) { return "/api/v1/trx_jasa/d/" + code + "/" + std::to_string(line); }

// How many answers were 200.
int Successes(const std::vector<Outcome>& outcomes) {
  return static_cast<int>(
      std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.status == 200; }));
}

// A stock row's history from `initial`: the changes follow one another, none goes below 0, and each
// is either a sale of one unit from the quantity then stored or a count to one of `counts` (each at
// most once). A sale computed from a stale read shows as another step (24 -> 24, 22 -> 23). Gives
// the number of sales and of counts seen.
std::pair<int, int> CheckStockHistory(Shop& s, int64_t produk, int64_t initial, std::set<int64_t> counts = {}) {
  int sales = 0, counted = 0;
  int64_t jml = initial;
  for (const auto& change : s.StockHistory(produk)) {
    EXPECT_EQ(change.before, jml);
    EXPECT_GE(change.after, 0);
    if (change.after == change.before - 1) {
      ++sales;
    } else if (counts.erase(change.after) == 1) {
      ++counted;
    } else {
      ADD_FAILURE() << "unexpected stock change " << change.before << " -> " << change.after;
    }
    jml = change.after;
  }
  EXPECT_EQ(s.Jml(produk), jml);
  return {sales, counted};
}

// Counters 1..n without a gap. Creations take their counters without waiting on each other, so the
// rows need not be stored in the order the counters were taken.
void ExpectCounters(const std::vector<std::string>& codes, const std::string& prefix, int n) {
  ASSERT_EQ(codes.size(), static_cast<size_t>(n)) << prefix;
  std::vector<std::pair<int64_t, std::string>> counters;
  for (const auto& code : codes) counters.emplace_back(kb::utils::CodeCounter(code, prefix).value_or(-1), code);
  std::sort(counters.begin(), counters.end());
  for (size_t i = 0; i < counters.size(); ++i) {
    EXPECT_EQ(counters[i].first, static_cast<int64_t>(i + 1)) << counters[i].second;
  }
}

// The drawer ledger in its order: each row starts from the balance the one before left, adds what
// it received and takes what it paid, and no balance is below 0. Gives the last balance and the
// number of rows of purchases.
std::pair<double, int> CheckLedger(Shop& s, size_t rows) {
  auto set = s.Db().Query("SELECT saldo_awal, total_penerimaan, total_pengeluaran, saldo_akhir, total_saldo, trx_code "
                          "FROM kas_laci WHERE comp_id = ? ORDER BY created_at, id",
                          {s.comp()});
  EXPECT_EQ(set.rows(), rows);
  int purchases = 0;
  for (size_t i = 0; i < set.rows(); ++i) {
    auto row = set.row(i);
    if (i > 0) {
      EXPECT_EQ(row.Double(0), set.row(i - 1).Double(4)) << "row " << i << " does not chain";
      EXPECT_EQ(row.Double(3), row.Double(0) + row.Double(1) - row.Double(2)) << i;
    }
    EXPECT_EQ(row.Double(4), row.Double(3)) << i;
    EXPECT_GE(row.Double(4), 0) << i;
    if (row.Text(5).rfind("BLI-", 0) == 0) ++purchases;
  }
  return {set.rows() > 0 ? set.row(set.rows() - 1).Double(4) : 0, purchases};
}

// A debt of 100000 (payable or receivable) on a document bearing its code, unpaid.
void UnpaidDebt(Shop& s, const char* document, const char* debt, const std::string& code) {
  s.id["document"] = s.Db().Insert(std::string("INSERT INTO ") + document +
                                       " (trx_code, comp_id, is_lunas, created_at) VALUES (?, ?, 0, ?)",
                                   {code, s.comp(), kb::utils::NowUtc()});
  s.id["debt"] = s.Db().Insert(std::string("INSERT INTO ") + debt +
                                   " (trx_code, nominal, jmlh_terbayar, sisa, comp_id, created_at) VALUES (?, 100000, 0, "
                                   "100000, ?, ?)",
                               {code, s.comp(), kb::utils::NowUtc()});
}
// A round of payments of one amount: the debt is never paid beyond its nominal, the stored
// payments add up to what it says is paid, and the document is marked paid exactly when nothing
// is left.
void CheckPayments(Shop& s, const std::vector<Outcome>& out, const char* document, const char* debt,
                   const char* payments, const char* debt_column, double amount) {
  const int paid_count = Successes(out);
  const int expected = static_cast<int>(100000 / amount);
  EXPECT_EQ(paid_count, expected);
  auto row = s.Db().Query(std::string("SELECT jmlh_terbayar, sisa FROM ") + debt + " WHERE id = ?", {s.id["debt"]});
  EXPECT_EQ(row.row(0).Double(0), expected * amount);
  EXPECT_EQ(row.row(0).Double(1), 100000 - expected * amount);
  EXPECT_EQ(s.Num(std::string("SELECT COALESCE(SUM(nominal_bayar), 0) FROM ") + payments + " WHERE " + debt_column +
                      " = ?",
                  {s.id["debt"]}),
            expected * amount);
  EXPECT_EQ(s.Int(std::string("SELECT is_lunas FROM ") + document + " WHERE id = ?", {s.id["document"]}),
            expected * amount == 100000 ? 1 : 0);
}

struct Scenario {
  const char* name;
  int clients;
  std::function<void(Shop&)> prepare;
  std::function<Request(Shop&, int)> request;  // the request of client i
  std::vector<std::string> refusals;           // the messages a 400 may carry
  std::function<void(Shop&, const std::vector<Outcome>&)> check;
};

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> table = {
      {"SalesOfOneProduct", 40,
       [](Shop& s) {
         s.LogStockChanges();
         s.id["produk"] = s.Product(25);
       },
       [](Shop& s, int) { return Request{"POST", "/api/v1/trx_jual/", SaleBody(s.comp(), s.id["produk"])}; },
       {"Stok habis"},
       [](Shop& s, const std::vector<Outcome>& out) {
         EXPECT_EQ(Successes(out), 25);
         EXPECT_EQ(s.Jml(s.id["produk"]), 0);
         EXPECT_EQ(CheckStockHistory(s, s.id["produk"], 25).first, 25);
         EXPECT_EQ(s.Int("SELECT count(*) FROM trx_jual_detail WHERE produk_id = ?", {s.id["produk"]}), 25);
         ExpectCounters(s.Codes("trx_jual", "trx_code", "JLI"), "JLI", 25);
       }},

      // Even clients buy for 10 from the drawer, odd ones put 5 in; the drawer opens with 50, so
      // some purchases find too little.
      {"DrawerPurchasesWithTopUps", 40,
       [](Shop& s) {
         s.Drawer(50);
         s.id["produk"] = s.Product(0);
       },
       [](Shop& s, int i) {
         if (i % 2 == 0) return Request{"POST", "/api/v1/trx_beli/", PurchaseBody(s.comp(), s.id["produk"], 10, true)};
         return Request{"POST", Path("/api/v1/toko/", s.comp()) + "/saldo", {{"saldo", 5}, {"keterangan", "setor"}}};
       },
       {"Saldo tidak cukup"},
       [](Shop& s, const std::vector<Outcome>& out) {
         int bought = 0, topped = 0;
         for (size_t i = 0; i < out.size(); ++i) (i % 2 == 0 ? bought : topped) += out[i].status == 200;
         EXPECT_EQ(topped, 20);
         EXPECT_GE(bought, 5);
         auto [balance, purchases] = CheckLedger(s, 1 + bought + topped);
         EXPECT_EQ(purchases, bought);
         EXPECT_EQ(balance, 50 + 5 * topped - 10 * bought);
         EXPECT_EQ(s.Jml(s.id["produk"]), bought);
         EXPECT_EQ(s.Int("SELECT count(*) FROM trx_beli"), bought);
       }},

      // 5000 at a time pays the payable off exactly; the purchase is then marked paid.
      {"PaymentsOfOnePayable", 30,
       [](Shop& s) { UnpaidDebt(s, "trx_beli", "trx_hutang", "BLI-01012026-00000007"); },
       [](Shop& s, int) {
         return Request{"POST", "/api/v1/py_hutang/", {{"comp_id", s.comp()}, {"hutang_id", s.id["debt"]}, {"nominal_bayar", 5000}}};
       },
       {"Nominal melebihi sisa", "Sudah lunas"},
       [](Shop& s, const std::vector<Outcome>& out) {
         CheckPayments(s, out, "trx_beli", "trx_hutang", "payment_hutang", "hutang_id", 5000);
       }},

      // 7000 at a time leaves 2000 that no payment fits; the sale stays unpaid.
      {"PaymentsOfOneReceivable", 30,
       [](Shop& s) { UnpaidDebt(s, "trx_jual", "trx_piutang", "JLI-01012026-00000007"); },
       [](Shop& s, int) {
         return Request{"POST", "/api/v1/py_piutang/", {{"comp_id", s.comp()}, {"piutang_id", s.id["debt"]}, {"nominal_bayar", 7000}}};
       },
       {"Nominal melebihi sisa"},
       [](Shop& s, const std::vector<Outcome>& out) {
         CheckPayments(s, out, "trx_jual", "trx_piutang", "payment_piutang", "piutang_id", 7000);
       }},

      // Order A has 20 lines of 100, order B 10 lines of 10. At once: 10 lines added to A, 10 of
      // A's lines changed to 5000, 5 deleted, 5 moved to B, 5 of B's moved to A, and 5 updates of
      // each order's header that write a grand_total of their own.
      {"LineWritesOfServiceOrders", 45,
       [](Shop& s) {
         s.order_a = s.Order(std::vector<double>(20, 100));
         s.order_b = s.Order(std::vector<double>(10, 10));
         s.lines_a = s.LineIds(s.order_a);
         s.lines_b = s.LineIds(s.order_b);
       },
       [](Shop& s, int i) {
         if (i < 10) {
           return Request{"POST", "/api/v1/trx_jasa/d", {{"jasa_trx_code", s.order_a}, {"jasa_nominal", 1000 * (i + 1)}}};
         }
         if (i < 20) return Request{"PUT", LinePath(s.order_a, s.lines_a[i - 10]), {{"jasa_nominal", 5000}}};
         if (i < 25) return Request{"DELETE", LinePath(s.order_a, s.lines_a[i - 10]), nullptr};
         if (i < 30) return Request{"PUT", LinePath(s.order_a, s.lines_a[i - 10]), {{"jasa_trx_code", s.order_b}}};
         if (i < 35) return Request{"PUT", LinePath(s.order_b, s.lines_b[i - 30]), {{"jasa_trx_code", s.order_a}}};
         return Request{"PUT", "/api/v1/trx_jasa/" + (i % 2 ? s.order_a : s.order_b), {{"grand_total", 1}, {"keterangan", "x"}}};
       },
       {},
       [](Shop& s, const std::vector<Outcome>&) {
         for (const auto& [code, lines, total] : {std::tuple{s.order_a, 25, 10 * 5000 + 55000 + 5 * 10},
                                                  std::tuple{s.order_b, 10, 5 * 10 + 5 * 100}}) {
           SCOPED_TRACE(code);
           EXPECT_EQ(s.Int("SELECT count(*) FROM trx_jasa_detail WHERE jasa_trx_code = ?", {code}), lines);
           EXPECT_EQ(s.Num("SELECT SUM(jasa_nominal + harga_jual_total) FROM trx_jasa_detail WHERE jasa_trx_code = ?",
                           {code}),
                     total);
           EXPECT_EQ(s.Num("SELECT grand_total FROM trx_jasa WHERE jasa_trx_code = ?", {code}), total);
         }
       }},

      // Eight of each kind, interleaved: sale, purchase, service order, payable, receivable.
      {"CreationsOfEachDocumentKind", 40,
       [](Shop& s) { s.id["produk"] = s.Product(1000); },
       [](Shop& s, int i) {
         switch (i % 5) {
           case 0: return Request{"POST", "/api/v1/trx_jual/", SaleBody(s.comp(), s.id["produk"])};
           case 1: return Request{"POST", "/api/v1/trx_beli/", PurchaseBody(s.comp(), s.id["produk"], 100, false)};
           case 2:
             return Request{"POST", "/api/v1/trx_jasa/",
                            {{"comp_id", s.comp()}, {"customer_nama", "Budi"}, {"status_jasa", 1},
                             {"jasas", {{{"jasa_nominal", 1000}, {"status_work", 1}}}}}};
           case 3: return Request{"POST", "/api/v1/trx_hutang/", {{"comp_id", s.comp()}, {"nominal", 100}}};
           default: return Request{"POST", "/api/v1/trx_piutang/", {{"comp_id", s.comp()}, {"nominal", 100}}};
         }
       },
       {},
       [](Shop& s, const std::vector<Outcome>&) {
         ExpectCounters(s.Codes("trx_jual", "trx_code", "JLI"), "JLI", 8);
         ExpectCounters(s.Codes("trx_beli", "trx_code", "BLI"), "BLI", 8);
         ExpectCounters(s.Codes("trx_jasa", "jasa_trx_code", "JSA"), "JSA", 8);
         ExpectCounters(s.Codes("trx_hutang", "trx_code", "HUT"), "HUT", 8);
         ExpectCounters(s.Codes("trx_piutang", "trx_code", "PIU"), "PIU", 8);
         EXPECT_EQ(s.Jml(s.id["produk"]), 1000);
       }},

      // Twenty sales of one unit, seven stock counts and three stock changes of the same product,
      // each count or change to a quantity of its own.
      {"StockCountsWithSales", 30,
       [](Shop& s) {
         s.LogStockChanges();
         s.id["produk"] = s.Product(1000);
       },
       [](Shop& s, int i) {
         const int64_t p = s.id["produk"];
         if (i % 3 != 2) return Request{"POST", "/api/v1/trx_jual/", SaleBody(s.comp(), p)};
         const int64_t counted = 2000 + 100 * i;
         if (i % 9 == 8) return Request{"PUT", Path("/api/v1/stok/", p), {{"jml", counted}}};
         return Request{"POST", "/api/v1/stok_opname/",
                        {{"comp_id", s.comp()}, {"prd_id", p}, {"jumlah_tercatat", 1000}, {"jumlah_dihitung", counted}}};
       },
       {},
       [](Shop& s, const std::vector<Outcome>&) {
         std::set<int64_t> counts;
         for (int i = 2; i < 30; i += 3) counts.insert(2000 + 100 * i);
         EXPECT_EQ(CheckStockHistory(s, s.id["produk"], 1000, counts), (std::pair<int, int>{20, 10}));
         EXPECT_EQ(s.Int("SELECT count(*) FROM stok_opname WHERE prd_id = ?", {s.id["produk"]}), 7);
         EXPECT_EQ(s.Int("SELECT count(*) FROM trx_jual_detail WHERE produk_id = ?", {s.id["produk"]}), 20);
       }},
  };
  return table;
}

using Param = std::tuple<Backend, size_t>;

class ConcurrencySuite : public ::testing::TestWithParam<Param> {};

TEST_P(ConcurrencySuite, Concurrent) {
  const auto [backend, index] = GetParam();
  if (!kbtest::BackendAvailable(backend)) GTEST_SKIP() << "no " << kbtest::BackendName(backend) << " server";
  const Scenario& scenario = Scenarios()[index];
  Shop shop(backend);
  scenario.prepare(shop);
  std::vector<Request> requests;
  for (int i = 0; i < scenario.clients; ++i) requests.push_back(scenario.request(shop, i));

  // All clients start together; each request is bounded by the client's own time-out.
  std::vector<Outcome> outcomes(requests.size());
  std::latch start(static_cast<std::ptrdiff_t>(requests.size()));
  std::vector<std::thread> clients;
  const auto began = std::chrono::steady_clock::now();
  for (size_t i = 0; i < requests.size(); ++i) {
    clients.emplace_back([&, i] {
      start.arrive_and_wait();
      outcomes[i] = shop.Send(requests[i]);
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));

  for (size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& o = outcomes[i];
    const bool refused = o.status == 400 && std::find(scenario.refusals.begin(), scenario.refusals.end(), o.message) !=
                                                scenario.refusals.end();
    EXPECT_TRUE(o.status == 200 || refused)
        << requests[i].method << " " << requests[i].path << " answered " << o.status << " " << o.message;
  }
  scenario.check(shop, outcomes);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, ConcurrencySuite,
                         ::testing::Combine(::testing::Values(Backend::Postgres, Backend::MySql),
                                            ::testing::Range(size_t{0}, Scenarios().size())),
                         [](const auto& info) {
                           return kbtest::BackendName(std::get<0>(info.param)) + "_" +
                                  Scenarios()[std::get<1>(info.param)].name;
                         });

}  // namespace
