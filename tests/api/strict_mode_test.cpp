// A value its column cannot hold is refused alike by both databases, whatever SQL mode the MySQL
// server runs with. The MariaDB server here is the test's own, started with a mode that is not
// strict: there it would cut an over-long text to its column's 255 characters, store it and only
// warn. Every such write answers what PostgreSQL answers and stores nothing (a refused stock count
// leaves the stock as it was); a text of exactly 255 characters is stored whole on both.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "db_support.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Multipart;
using kbtest::OwnDatabaseServer;
using kbtest::Part;
using json = nlohmann::ordered_json;

namespace {

// n copies of a character (a UTF-8 sequence of one or more bytes).
std::string RepeatText(const std::string& ch, size_t n) {
  std::string out;
  out.reserve(ch.size() * n);
  for (size_t i = 0; i < n; ++i) out += ch;
  return out;
}

class OverlongTexts : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    if (GetParam() == Backend::MySql) {
      database_ = std::make_unique<OwnDatabaseServer>(Backend::MySql, "--sql-mode=NO_ENGINE_SUBSTITUTION");
    }
    app_ = std::make_unique<App>(GetParam());
    owner_ = app_->CreateAccount("owner@toko.id");
    comp_ = app_->CreateCompany("Toko A", owner_.id);
    brand_ = db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Merk')", {comp_});
    product_ = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Kabel')", {comp_});
    db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, 7, 100)", {product_});
    count_ = db().Insert(
        "INSERT INTO stok_opname (comp_id, prd_id, jumlah_tercatat, jumlah_dihitung, keterangan) "
        "VALUES (?, ?, 7, 7, 'awal')",
        {comp_, product_});
    db().Exec(
        "INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
        "total_saldo, keterangan) VALUES (?, ?, 0, 500, 500, 0, 500, 'buka')",
        {comp_, owner_.id});
    setting_ = db().Insert(
        "INSERT INTO settings (name, description, data_type, value, comp_id) VALUES ('margin', 'x', 'text', '30', ?)",
        {comp_});
  }
  void TearDown() override {
    app_.reset();  // drops the test's database while its server still runs
    database_.reset();
  }
  kb::db::Database& db() { return app_->db().Db(); }
  int64_t Int(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Int(0);
  }
  std::string Item(const char* base, int64_t id) { return base + std::to_string(id); }

  std::unique_ptr<OwnDatabaseServer> database_;  // MariaDB only
  std::unique_ptr<App> app_;
  App::Account owner_;
  int64_t comp_ = 0, brand_ = 0, product_ = 0, count_ = 0, setting_ = 0;
};

TEST_P(OverlongTexts, AreRefusedAndStoreNothing) {
  if (GetParam() == Backend::MySql) {
    // The server's own mode is not strict; the server's sessions are.
    EXPECT_EQ(db().Query("SELECT @@GLOBAL.sql_mode").row(0).Text(0), "NO_ENGINE_SUBSTITUTION");
    EXPECT_NE(db().Query("SELECT @@SESSION.sql_mode").row(0).Text(0).find("STRICT_ALL_TABLES"), std::string::npos);
  }
  const std::string comp = std::to_string(comp_);
  const std::string x256 = RepeatText("x", 256);
  // Two-byte characters: 256 of them are over the limit, counted in characters on both databases.
  const std::string e256 = RepeatText("\xC3\xA9", 256);
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    const char* table;  // where the text would be stored
    const char* column;
    const char* answer;
    json body;                    // JSON, unless form is set
    std::vector<Part> form = {};  // a multipart body
  } cases[] = {
      {"brand created", "POST", "/api/v1/brand/", "brand", "nama", "Data gagal ditambahkan",
       {{"comp_id", comp_}, {"nama", x256}}},
      {"brand renamed", "PUT", Item("/api/v1/brand/", brand_), "brand", "nama", "Data gagal diupdate",
       {{"nama", x256}}},
      {"product created", "POST", "/api/v1/produk/", "produk", "nama", "Data gagal ditambahkan", nullptr,
       {{"comp_id", comp}, {"nama", x256}, {"jml", "3"}}},
      {"product renamed", "PUT", Item("/api/v1/produk/", product_), "produk", "nama", "Data gagal diupdate",
       {{"nama", x256}}},
      {"company created", "POST", "/api/v1/toko/", "company", "comp_name", "Data gagal ditambahkan", nullptr,
       {{"comp_name", e256}, {"comp_email", "b@toko.id"}}},
      {"company renamed", "PUT", Item("/api/v1/toko/", comp_), "company", "comp_name", "Data gagal diupdate",
       {{"comp_name", x256}}},
      {"stock counted", "POST", "/api/v1/stok_opname/", "stok_opname", "keterangan", "Data gagal diambil",
       {{"comp_id", comp_}, {"prd_id", product_}, {"jumlah_dihitung", 2}, {"keterangan", x256}}},
      {"stock count corrected", "PUT", Item("/api/v1/stok_opname/", count_), "stok_opname", "keterangan",
       "Data gagal diupdate", {{"jumlah_dihitung", 3}, {"keterangan", x256}}},
      {"outlet created", "POST", "/api/v1/outlet/", "outlet", "outlet_name", "Data gagal ditambahkan",
       {{"comp_id", comp_}, {"outlet_name", x256}}},
      {"setting changed", "PUT", Item("/api/v1/settings/", setting_), "settings", "value", "Data gagal diupdate",
       {{"value", x256}}},
      {"category created", "POST", "/api/v1/kategori/", "kategori", "nama", "Data gagal ditambahkan",
       {{"comp_id", comp_}, {"nama", x256}}},
      {"device model created", "POST", "/api/v1/model/", "model", "keterangan", "Data gagal ditambahkan",
       {{"comp_id", comp_}, {"nama", "A5"}, {"keterangan", x256}}},
      {"service created", "POST", "/api/v1/jasa/", "jasa", "nama", "Data gagal ditambahkan",
       {{"comp_id", comp_}, {"nama", x256}, {"harga", 1000}}},
      {"expense recorded", "POST", "/api/v1/pengeluaran/", "trx_pengeluaran", "description", "Data gagal ditambahkan",
       {{"comp_id", comp_}, {"total_harga", 5000}, {"description", x256}}},
      {"payable recorded", "POST", "/api/v1/trx_hutang/", "trx_hutang", "nama_debitur", "Data gagal ditambahkan",
       {{"comp_id", comp_}, {"nominal", 100}, {"nama_debitur", x256}}},
      {"cash deposited", "POST", "/api/v1/toko/" + comp + "/saldo", "kas_laci", "keterangan", "Data gagal diupdate",
       {{"saldo", 1000}, {"keterangan", x256}}},
  };
  // What a server that is not strict stores: the text cut to 255 characters.
  const std::string x255 = RepeatText("x", 255), e255 = RepeatText("\xC3\xA9", 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rows = std::string("SELECT count(*) FROM ") + c.table;
    const std::string cut = rows + " WHERE " + c.column + " = ? OR " + c.column + " = ?";
    const int64_t before = Int(rows);
    ApiResult r = c.form.empty()
                      ? app_->Call(c.method, c.path, owner_.token, c.body)
                      : app_->CallRaw(c.method, c.path, owner_.token, Multipart(c.form), kbtest::kMultipartType);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.message(), c.answer) << r.body;
    EXPECT_EQ(Int(rows), before);
    EXPECT_EQ(Int(cut, {x255, e255}), 0);
  }
  // The stock and the stored texts are as they were.
  EXPECT_EQ(Int("SELECT jml FROM stok WHERE produk_id = ?", {product_}), 7);
  EXPECT_EQ(db().Query("SELECT nama FROM brand WHERE id = ?", {brand_}).row(0).Text(0), "Merk");
  EXPECT_EQ(db().Query("SELECT nama FROM produk WHERE id = ?", {product_}).row(0).Text(0), "Kabel");
  EXPECT_EQ(db().Query("SELECT comp_name FROM company WHERE id = ?", {comp_}).row(0).Text(0), "Toko A");
  EXPECT_EQ(db().Query("SELECT keterangan FROM stok_opname WHERE id = ?", {count_}).row(0).Text(0), "awal");
  EXPECT_EQ(db().Query("SELECT value FROM settings WHERE id = ?", {setting_}).row(0).Text(0), "30");

  // 255 characters fit, two-byte ones too.
  ApiResult fits = app_->Call("PUT", Item("/api/v1/brand/", brand_), owner_.token, {{"nama", e255}});
  EXPECT_EQ(fits.status, 200) << fits.body;
  EXPECT_EQ(db().Query("SELECT nama FROM brand WHERE id = ?", {brand_}).row(0).Text(0), e255);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, OverlongTexts, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
