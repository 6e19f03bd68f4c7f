// The settlement road over HTTP on both databases, route after route as a shop uses it: a purchase
// raises stock at the weighted average, pays from the cash drawer and opens a payable under its
// code; a sale lowers the stock and, unpaid, opens a receivable under its code; payments settle both
// debts and the final one marks the document paid off; further payments are refused.
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

class SettlementRoad : public kbtest::CompanyTest {
 protected:
  void Prepare() override {
    db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, "
              "total_pengeluaran, total_saldo, keterangan) VALUES (?, ?, 0, 1000, 1000, 0, 1000, 'modal')",
              {comp_, owner_.id});
    produk_ = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Layar')", {comp_});
    db().Exec("INSERT INTO stok (jml, produk_id, hpp) VALUES (10, ?, 100)", {produk_});
  }
  ApiResult Post(const std::string& path, const json& body) { return app_->Call("POST", path, owner_.token, body); }
  double Number(const std::string& sql, std::initializer_list<kb::db::Param> params) {
    return db().Query(sql, params).row(0).Double(0);
  }

  int64_t produk_ = 0;
};

TEST_P(SettlementRoad, PurchaseAndSaleSettledByPayments) {
  // Purchase: 5 units at 130 into stock 10 at 100 (cost 110), 650 paid from the drawer, a payable of
  // ppn_nominal + grand_total - terbayar = 50 + 650 - 0.
  ApiResult beli = Post("/api/v1/trx_beli/",
                        {{"comp_id", comp_},
                         {"no_invoice", "INV7"},
                         {"use_kas", true},
                         {"hutang_piutang", 1},
                         {"grand_total", 650},
                         {"ppn_nominal", 50},
                         {"terbayar", 0},
                         {"nama_supplier", "Grosir"},
                         {"produks", json::array({{{"prd_id", produk_},
                                                   {"prd_name", "Layar"},
                                                   {"qty", 5},
                                                   {"harga_beli", 130},
                                                   {"stok_dipakai", 5}}})}});
  ASSERT_EQ(beli.status, 200) << beli.body;
  const std::string beli_code = beli.data()["trx_code"];
  EXPECT_EQ(beli_code.rfind("BLI-", 0), 0u);
  EXPECT_EQ(Number("SELECT jml FROM stok WHERE produk_id = ?", {produk_}), 15);
  EXPECT_DOUBLE_EQ(Number("SELECT hpp FROM stok WHERE produk_id = ?", {produk_}), 110);
  EXPECT_DOUBLE_EQ(Number("SELECT total_saldo FROM kas_laci WHERE trx_code = ?", {beli_code}), 350);
  auto hutang = db().Query("SELECT id, nominal, sisa FROM trx_hutang WHERE trx_code = ?", {beli_code});
  ASSERT_EQ(hutang.rows(), 1u);
  EXPECT_DOUBLE_EQ(hutang.row(0).Double(1), 700);
  const int64_t hutang_id = hutang.row(0).Int(0);

  // Sale of 15 units (the last ones) unpaid: a receivable of ppn_nominal + grand_total_ppn.
  ApiResult jual = Post("/api/v1/trx_jual/", {{"comp_id", comp_},
                                              {"is_lunas", 0},
                                              {"customer_nama", "Budi"},
                                              {"grand_total", 1000},
                                              {"grand_total_ppn", 1000},
                                              {"ppn_nominal", 0},
                                              {"terbayar", 0},
                                              {"produks", json::array({{{"prd_id", produk_},
                                                                        {"prd_name", "Layar"},
                                                                        {"qty", 15},
                                                                        {"harga_jual_total", 200},
                                                                        {"harga_beli_total", 110}}})}});
  ASSERT_EQ(jual.status, 200) << jual.body;
  const std::string jual_code = jual.data()["trx_code"];
  EXPECT_EQ(Number("SELECT jml FROM stok WHERE produk_id = ?", {produk_}), 0);
  auto piutang = db().Query("SELECT id, sisa FROM trx_piutang WHERE trx_code = ?", {jual_code});
  ASSERT_EQ(piutang.rows(), 1u);
  const int64_t piutang_id = piutang.row(0).Int(0);

  // Payments of the payable: too much, part, rest, then refused; the purchase is marked at the end.
  auto pay_hutang = [&](double amount) {
    return Post("/api/v1/py_hutang/", {{"hutang_id", hutang_id}, {"comp_id", comp_}, {"nominal_bayar", amount}});
  };
  EXPECT_EQ(pay_hutang(700.5).message(), "Nominal melebihi sisa");
  ASSERT_EQ(pay_hutang(300).status, 200);
  EXPECT_EQ(Number("SELECT is_lunas FROM trx_beli WHERE trx_code = ?", {beli_code}), 0);
  ASSERT_EQ(pay_hutang(400).status, 200);
  EXPECT_EQ(Number("SELECT is_lunas FROM trx_beli WHERE trx_code = ?", {beli_code}), 1);
  EXPECT_EQ(pay_hutang(1).message(), "Sudah lunas");

  // The receivable in three parts whose float sum leaves a rounding remainder: it still closes.
  auto pay_piutang = [&](double amount) {
    return Post("/api/v1/py_piutang/", {{"piutang_id", piutang_id}, {"comp_id", comp_}, {"nominal_bayar", amount}});
  };
  EXPECT_EQ(pay_piutang(1000.01).message(), "Nominal melebihi sisa");
  for (double amount : {333.333, 333.333, 333.334}) ASSERT_EQ(pay_piutang(amount).status, 200) << amount;
  EXPECT_EQ(Number("SELECT sisa FROM trx_piutang WHERE id = ?", {piutang_id}), 0);
  EXPECT_EQ(Number("SELECT is_lunas FROM trx_jual WHERE trx_code = ?", {jual_code}), 1);
  EXPECT_EQ(pay_piutang(0.01).message(), "Sudah lunas");
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, SettlementRoad, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
