// A list filter on an integer column whose value names no integer is refused alike on both
// databases, by the server and before any statement runs: PostgreSQL would refuse to compare such
// a text with the column, while MariaDB would compare its leading digits ("<id>abc" as <id>) and
// answer that company's rows. What PostgreSQL reads as an integer (blanks around it, a sign,
// leading zeros) still filters, on both. And every query key the API reference lists for a list
// does filter it, unless the reference names it as one that narrows nothing. Day filters take the
// shop's days on both databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/api_notes.hpp"
#include "app/routes.hpp"
#include "app_fixture.hpp"
#include "utils/time.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Ids;
using json = nlohmann::ordered_json;

namespace {

class IntegerFilters : public kbtest::CompanyTest {
 protected:
  void Prepare() override {
    other_ = app_->CreateAccount("other@toko.id");
    theirs_ = app_->CreateCompany("Toko B", other_.id);
    outlet_ = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {comp_});
  }

  App::Account other_;
  int64_t theirs_ = 0, outlet_ = 0;
};

TEST_P(IntegerFilters, AValueThatNamesNoIntegerIsRefusedBeforeAnyStatement) {
  struct Route {
    const char* what;
    std::string path;  // up to the filter's value
    int64_t id;        // the filtered id that the list's one row carries
    int64_t row;       // that row
    bool reads_blanks;  // read as PostgreSQL reads an integer; the other lists take digits only
  } routes[] = {
      {"brands by company", "/api/v1/brand/?comp_id=", comp_,
       db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Merk')", {comp_}), true},
      {"categories by outlet", "/api/v1/kategori/?outlet_id=", outlet_,
       db().Insert("INSERT INTO kategori (comp_id, outlet_id, nama) VALUES (?, ?, 'Layar')", {comp_, outlet_}), true},
      {"settings by company", "/api/v1/settings/?comp_id=", comp_,
       db().Insert("INSERT INTO settings (name, description, data_type, value, comp_id) VALUES ('a', 'b', 'c', 'd', ?)",
                   {comp_}),
       true},
      {"contacts by outlet", "/api/v1/profile/?outlet_id=", outlet_,
       db().Insert("INSERT INTO m_profile (comp_id, outlet_id, nama) VALUES (?, ?, 'Budi')", {comp_, outlet_}), true},
      {"outlets by company", "/api/v1/outlet/?comp_id=", comp_, outlet_, true},
      {"sales by company", "/api/v1/trx_jual/?comp_id=", comp_,
       db().Insert("INSERT INTO trx_jual (trx_code, comp_id) VALUES ('JLI-01012026-00000001', ?)", {comp_}), false},
  };
  struct Value {
    std::string text;  // "{id}" is replaced by the route's id, "{theirs}" by another company's id
    bool found;        // answers the route's row; else refused
    bool blanks = false;
  } values[] = {
      {"{id}abc", false},
      {"{id}.0", false},
      {"{id}e0", false},
      {"{id}%20{id}", false},
      {"abc", false},
      {"%20", false},
      {"{theirs}abc", false},
      {"9223372036854775808", false},  // beyond 64 bits
      {"{id}", true},
      {"%2B{id}", true},  // "+<id>"
      {"000{id}", true},
      {"%20{id}%20", true, true},
      {"%09{id}%0A", true, true},
  };
  for (const Route& route : routes) {
    for (const Value& v : values) {
      std::string value = v.text;
      for (auto [mark, id] : {std::pair{std::string("{id}"), route.id}, std::pair{std::string("{theirs}"), theirs_}}) {
        for (size_t at; (at = value.find(mark)) != std::string::npos;) {
          value.replace(at, mark.size(), std::to_string(id));
        }
      }
      const std::string path = route.path + value;
      SCOPED_TRACE(std::string(route.what) + ": " + path);
      ApiResult r = app_->Call("GET", path, owner_.token);
      if (v.found && (route.reads_blanks || !v.blanks)) {
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(Ids(r.data()), std::vector<int64_t>{route.row}) << r.body;
        continue;
      }
      EXPECT_EQ(r.status, 400) << r.body;
      EXPECT_EQ(r.message(), "Data gagal diambil") << r.body;
      EXPECT_TRUE(r.data().is_null()) << r.body;
    }
  }
  // Refused by the server itself: no statement failed, so no request's log line notes a cause. The
  // lines are written in order, so once a last request's line is there, all are.
  app_->Call("GET", "/api/v1/");
  ASSERT_FALSE(app_->server().RequestLogLine("GET", "/api/v1/", 10000).empty());
  EXPECT_EQ(app_->server().Stdout().find("| cause: "), std::string::npos) << app_->server().Stdout();
}

// Every query key the API reference lists for a list route acts on the list, unless the reference
// names it as read but narrowing nothing. Each list holds a row of the caller's company (or of the
// installation), with every column a key could name filled in; each listed key is sent alone with a
// value that row does not hold. A key named inert must still answer the row, every other key must
// narrow it away (or refuse), so a list that starts or stops acting on a key fails here until the
// reference says so. A new list route without a row here fails too.
// The same company, outlet and owner as the integer filters.
class ListQueryKeys : public IntegerFilters {};

TEST_P(ListQueryKeys, EveryListedQueryKeyNarrowsUnlessTheReferenceCallsItInert) {
  const bool mysql = GetParam() == Backend::MySql;
  const int64_t a = comp_, o = outlet_, u = owner_.id;
  auto insert = [&](const std::string& sql, std::initializer_list<kb::db::Param> values = {}) {
    return db().Insert(sql, values);
  };
  const App::Account staff = app_->CreateAccount("staff@toko.id");
  app_->AddMember(staff.id, a, 1);
  db().Exec("UPDATE company_user SET outlet_id = ? WHERE user_id = ?", {o, staff.id});
  db().Exec("INSERT INTO kas_laci (comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, "
            "total_pengeluaran, total_saldo, keterangan, shift_id, created_at) VALUES (?, ?, ?, 0, 0, 0, 0, 0, "
            "'Kas', 1, CURRENT_TIMESTAMP)",
            {a, o, u});
  const int64_t produk =
      insert("INSERT INTO produk (comp_id, outlet_id, nama) VALUES (?, ?, 'Layar')", {a, o});
  const int64_t hutang = insert(
      "INSERT INTO trx_hutang (trx_code, date, debitur_id, role_debitur, nama_debitur, nominal, jmlh_terbayar, "
      "sisa, created_by, created_at, comp_id, outlet_id) VALUES ('HUT-01012026-00000009', CURRENT_TIMESTAMP, 7, 1, "
      "'Pemasok', 10, 0, 10, ?, CURRENT_TIMESTAMP, ?, ?)",
      {u, a, o});
  const int64_t piutang = insert(
      "INSERT INTO trx_piutang (trx_code, kreditur_id, role_kreditur, nama_kreditur, nominal, jmlh_terbayar, sisa, "
      "created_by, created_at, comp_id, outlet_id) VALUES ('PIU-01012026-00000009', 7, 1, 'Budi', 10, 0, 10, ?, "
      "CURRENT_TIMESTAMP, ?, ?)",
      {u, a, o});
  struct Row {
    int64_t id;
    std::string id_key = "id";  // the key of the answer's rows that carries it
  };
  const std::map<std::string, Row> rows = {
      {"GET /api/v1/list_phone_code/",
       {insert("INSERT INTO m_country_code (nama_negara, singkatan, phone_code) VALUES ('Negeri', 'NG', 999)")}},
      {"GET /api/v1/toko/", {a, "comp_id"}},
      {"GET /api/v1/jasa/",
       {insert("INSERT INTO jasa (outlet_id, comp_id, nama, ket, jenis_jasa, harga, created_at, created_by) "
               "VALUES (?, ?, 'Servis', 'Ganti', '5', 1, CURRENT_TIMESTAMP, ?)",
               {o, a, u})}},
      {"GET /api/v1/jenis_jasa/", {insert("INSERT INTO m_jenis_jasa (nm) VALUES ('Jenis')")}},
      {"GET /api/v1/trx_jasa/",
       {insert("INSERT INTO trx_jasa (jasa_trx_code, comp_id, outlet_id, customer_nama, tgl, created_by, "
               "tgl_masuk, tgl_transaksi, keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, "
               "kelengkapan) VALUES ('JSA-01012026-00000008', ?, ?, 'Budi', CURRENT_TIMESTAMP, ?, "
               "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '', '', '', '', '', 'null', '')",
               {a, o, u})}},
      {"GET /api/v1/trx_jasa/d",
       {insert("INSERT INTO trx_jasa_detail (comp_id, outlet_id, jasa_trx_code, jasa_id, created_at) VALUES "
               "(?, ?, 'JSA-01012026-00000009', 3, CURRENT_TIMESTAMP)",
               {a, o})}},
      {"GET /api/v1/kerusakan/", 
       {insert("INSERT INTO m_kerusakan (comp_id, outlet_id, nm) VALUES (?, ?, 'Retak')", {a, o})}},
      {"GET /api/v1/tags/", {insert("INSERT INTO m_tags (tags) VALUES ('Tag')")}},
      {"GET /api/v1/model/",
       {insert("INSERT INTO model (outlet_id, comp_id, brand_id, nama, keterangan) VALUES (?, ?, 0, 'Model', 'x')",
               {o, a})}},
      {"GET /api/v1/group/",
       {insert(std::string("INSERT INTO ") + (mysql ? "`groups`" : "groups") + " (nama) VALUES ('Grup')")}},
      {"GET /api/v1/kategori/", 
       {insert("INSERT INTO kategori (outlet_id, comp_id, nama) VALUES (?, ?, 'Kat')", {o, a})}},
      {"GET /api/v1/brand/", {insert("INSERT INTO brand (comp_id, outlet_id, nama) VALUES (?, ?, 'Merek')", {a, o})}},
      {"GET /api/v1/produk/", {produk}},
      {"GET /api/v1/trx_beli/",
       {insert("INSERT INTO trx_beli (trx_code, comp_id, outlet_id, customer_id, customer_nama, created_by) VALUES "
               "('BLI-01012026-00000009', ?, ?, 7, 'Pemasok', ?)",
               {a, o, u})}},
      {"GET /api/v1/trx_jual/",
       {insert("INSERT INTO trx_jual (trx_code, comp_id, outlet_id, customer_id, customer_nama, teknisi_id, "
               "teknisi_nama, comp_nama, outlet_nama) VALUES ('JLI-01012026-00000001', ?, ?, 7, 'Budi', 8, "
               "'Andi', 'Toko A', 'Pusat')",
               {a, o})}},
      {"GET /api/v1/user/", {staff.id}},
      {"GET /api/v1/tipe_payment/", {insert("INSERT INTO m_tipe_payment (nm) VALUES ('Tunai')")}},
      {"GET /api/v1/trx_hutang/", {hutang}},
      {"GET /api/v1/py_hutang/",
       {insert("INSERT INTO payment_hutang (comp_id, outlet_id, hutang_id, tgl, nominal_bayar, created_at, "
               "created_by) VALUES (?, ?, ?, CURRENT_TIMESTAMP, 1, CURRENT_TIMESTAMP, ?)",
               {a, o, hutang, u})}},
      {"GET /api/v1/stok_opname/",
       {insert("INSERT INTO stok_opname (outlet_id, comp_id, prd_id, jumlah_tercatat, jumlah_dihitung, date, "
               "keterangan, created_by, created_at) VALUES (?, ?, ?, 5, 5, CURRENT_TIMESTAMP, 'Hitung', ?, "
               "CURRENT_TIMESTAMP)",
               {o, a, produk, u})}},
      {"GET /api/v1/roles/general", {insert("INSERT INTO m_role (nm, ket) VALUES ('kasir', 'x')")}},
      {"GET /api/v1/roles/company", {insert("INSERT INTO m_role_company (nm, ket) VALUES ('kasir', 'x')")}},
      {"GET /api/v1/profile/", 
       {insert("INSERT INTO m_profile (comp_id, outlet_id, nama) VALUES (?, ?, 'Budi')", {a, o})}},
      {"GET /api/v1/outlet/", {o}},
      {"GET /api/v1/trx_piutang/", {piutang}},
      {"GET /api/v1/py_piutang/",
       {insert("INSERT INTO payment_piutang (comp_id, outlet_id, piutang_id, tgl, nominal_bayar, created_at, "
               "created_by) VALUES (?, ?, ?, CURRENT_TIMESTAMP, 1, CURRENT_TIMESTAMP, ?)",
               {a, o, piutang, u})}},
      {"GET /api/v1/pengeluaran/",
       {insert("INSERT INTO trx_pengeluaran (comp_id, outlet_id, user_id, total_harga, description, tgl) VALUES "
               "(?, ?, ?, 10, 'Listrik', CURRENT_TIMESTAMP)",
               {a, o, u})}},
      {"GET /api/v1/alat/",
       {insert("INSERT INTO m_alat (comp_id, outlet_id, nama, ket, harga, stok, created_by, created_at) VALUES "
               "(?, ?, 'Obeng', 'x', 1, 1, ?, CURRENT_TIMESTAMP)",
               {a, o, u})}},
      {"GET /api/v1/shift/", {insert("INSERT INTO m_shift (nm) VALUES ('Pagi')")}},
      {"GET /api/v1/status/work", {insert("INSERT INTO status_work (nm, ket) VALUES ('Dikerjakan', 'x')")}},
      {"GET /api/v1/status/jasa", {insert("INSERT INTO status_jasa (nm, ket) VALUES ('Masuk', 'x')")}},
      {"GET /api/v1/settings/",
       {insert("INSERT INTO settings (name, description, data_type, value, comp_id, outlet_id) VALUES "
               "('a', 'b', 'c', 'd', ?, ?)",
               {a, o})}},
  };
  // A value no row holds, by the key's kind.
  auto absent = [](const std::string& key) -> std::string {
    if (key == "start_date") return "2999-01-01";
    if (key == "end_date") return "1990-01-02";
    if (key.ends_with("_id")) return "999999";
    return "zz-nirgends";
  };
  std::map<std::string, const kb::app::RouteNote*> notes;
  for (const auto& note : kb::app::RouteNotes()) notes[note.route] = &note;
  size_t covered = 0;
  for (const auto& route : kb::app::RouteTable()) {
    if (route.request == nullptr || std::string_view(route.method) != "GET") continue;
    const kb::http::RequestDoc request = route.request();
    // The report tables share one handler and its day rules, which the report tests hold.
    if (!request.paged || std::string_view(route.path).starts_with("/api/v1/report/")) continue;
    const std::string key = std::string(route.method) + " " + route.path;
    const auto found = rows.find(key);
    if (found == rows.end()) {
      ADD_FAILURE() << "no row for the list " << key << "; add one above";
      continue;
    }
    ++covered;
    const Row& row = found->second;
    auto holds_row = [&](const ApiResult& r) {
      const auto data = r.data();
      if (r.status != 200 || !data.is_array()) return false;
      for (const auto& item : data) {
        if (item.contains(row.id_key) && item[row.id_key] == row.id) return true;
      }
      return false;
    };
    std::vector<std::string> inert = request.inert_query;
    inert.insert(inert.end(), notes.at(key)->inert_query.begin(), notes.at(key)->inert_query.end());
    const std::string base = std::string(route.path) + "?limit=1000";
    ApiResult all = app_->Call("GET", base, owner_.token);
    ASSERT_TRUE(holds_row(all)) << key << ": " << all.body;
    for (const std::string& name : request.query) {
      if (name == "order_by" || name == "order_direction") continue;
      const std::string path = base + "&" + name + "=" + absent(name);
      SCOPED_TRACE(path);
      ApiResult r = app_->Call("GET", path, owner_.token);
      if (std::find(inert.begin(), inert.end(), name) != inert.end()) {
        EXPECT_TRUE(holds_row(r)) << "the reference calls " << name << " inert: " << r.body;
      } else {
        EXPECT_FALSE(holds_row(r)) << "the reference lists " << name << " as narrowing: " << r.body;
      }
    }
  }
  EXPECT_EQ(covered, rows.size()) << "a row above belongs to no list route";
}

// Every list with a day filter (start_date, end_date) takes the shop's days (UTC+7) on both
// databases, whatever zone a database session compares in; only the service-order list keeps its
// UTC days. The caller's company holds a tool and a service order stamped 2024-05-01 20:00 UTC,
// which is 2 May at the shop; a new list with a day filter on another table finds no row here and
// fails until one is added.
class DayFilters : public IntegerFilters {};

TEST_P(DayFilters, EveryDayFilterTakesTheShopsDaysButTheServiceOrderListUtcDays) {
  const kb::utils::Time evening = kb::utils::TimeFromUnix(1714593600, 0);  // 2024-05-01T20:00:00Z
  db().Insert("INSERT INTO m_alat (comp_id, outlet_id, nama, ket, harga, stok, created_by, created_at) VALUES "
              "(?, ?, 'Obeng', 'x', 1, 1, ?, ?)",
              {comp_, outlet_, owner_.id, evening});
  db().Insert("INSERT INTO trx_jasa (jasa_trx_code, comp_id, outlet_id, customer_nama, tgl, created_by, tgl_masuk, "
              "tgl_transaksi, keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan) VALUES "
              "('JSA-01052024-00000001', ?, ?, 'Budi', ?, ?, ?, ?, '', '', '', '', '', 'null', '')",
              {comp_, outlet_, evening, owner_.id, evening, evening});
  const std::set<std::string> utc_days = {"GET /api/v1/trx_jasa/"};
  struct Case {
    std::string days;
    bool shop_day;  // the row's shop day (2 May) is in the range
    bool utc_day;   // its UTC day (1 May) is
  } cases[] = {
      {"&start_date=2024-05-01&end_date=2024-05-01", false, true},
      {"&start_date=2024-05-02&end_date=2024-05-02", true, false},
      {"&start_date=2024-05-02", true, false},
      {"&end_date=2024-05-01", false, true},
      {"&start_date=2024-04-30&end_date=2024-05-03", true, true},
  };
  std::map<std::string, const kb::app::RouteNote*> notes;
  for (const auto& note : kb::app::RouteNotes()) notes[note.route] = &note;
  std::set<std::string> covered;
  for (const auto& route : kb::app::RouteTable()) {
    if (route.request == nullptr || std::string_view(route.method) != "GET") continue;
    const kb::http::RequestDoc request = route.request();
    const std::string key = std::string(route.method) + " " + route.path;
    std::vector<std::string> inert = request.inert_query;
    if (notes.count(key) != 0) inert.insert(inert.end(), notes[key]->inert_query.begin(), notes[key]->inert_query.end());
    auto acts_on = [&](const char* name) {
      return std::find(request.query.begin(), request.query.end(), name) != request.query.end() &&
             std::find(inert.begin(), inert.end(), name) == inert.end();
    };
    if (!request.paged || !acts_on("start_date") || !acts_on("end_date")) continue;
    covered.insert(key);
    const bool utc = utc_days.count(key) != 0;
    for (const Case& c : cases) {
      const std::string path = std::string(route.path) + "?comp_id=" + std::to_string(comp_) + c.days;
      SCOPED_TRACE(path);
      ApiResult r = app_->Call("GET", path, owner_.token);
      ASSERT_EQ(r.status, 200) << r.body;
      const bool listed = r.data().is_array() && !r.data().empty();
      EXPECT_EQ(listed, utc ? c.utc_day : c.shop_day) << r.body;
    }
  }
  for (const char* list : {"GET /api/v1/alat/", "GET /api/v1/trx_jasa/", "GET /api/v1/report/servis/table/omset",
                           "GET /api/v1/report/penjualan/table/omset", "GET /api/v1/report/pengeluaran/table/rutin"}) {
    EXPECT_EQ(covered.count(list), 1u) << list;
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, IntegerFilters, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(BothDatabases, ListQueryKeys, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(BothDatabases, DayFilters, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
