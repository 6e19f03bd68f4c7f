// The service-order routes over HTTP on both databases: creation with lines and a damage list, the
// reads, the line routes keeping grand_total the sum of the lines (also under concurrent adds),
// update and delete by code, and the lists with their keys and date bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "refusal_walk.hpp"
#include "flows/trx_jasa.hpp"
#include "utils/time.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

class TrxJasa : public kbtest::CompanyTest {
 protected:
  void Prepare() override {
    db().Exec("INSERT INTO status_jasa (id, nm) VALUES (1, 'Masuk'), (3, 'Dikerjakan')");
    db().Exec("INSERT INTO status_work (id, nm) VALUES (1, 'Antri')");
    jasa_ = db().Insert("INSERT INTO jasa (comp_id, nama) VALUES (?, 'Ganti LCD')", {comp_});
    produk_ = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'LCD')", {comp_});
  }
  ApiResult Call(const std::string& method, const std::string& path, const json& body = nullptr) {
    return app_->Call(method, path, owner_.token, body);
  }
  // Creates an order with lines of the given fees (jasa_nominal, harga_jual_total); gives its code.
  std::string Create(std::vector<std::pair<double, double>> fees, json extra = json::object()) {
    json body = {{"comp_id", comp_}, {"customer_nama", "Budi"}, {"status_jasa", 1}, {"jasas", json::array()}};
    for (auto [jasa_nominal, harga_jual] : fees) {
      body["jasas"].push_back({{"jasa_id", jasa_}, {"jasa_nominal", jasa_nominal}, {"harga_jual_total", harga_jual},
                               {"status_work", 1}});
    }
    body.update(extra);
    auto r = Call("POST", "/api/v1/trx_jasa/", body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data().value("jasa_trx_code", "");
  }
  double Total(const std::string& code) {
    return db().Query("SELECT grand_total FROM trx_jasa WHERE jasa_trx_code = ?", {code}).row(0).Double(0);
  }
  double LineSum(const std::string& code) {
    return db()
        .Query("SELECT SUM(jasa_nominal + harga_jual_total) FROM trx_jasa_detail WHERE jasa_trx_code = ?", {code})
        .row(0)
        .Double(0);
  }
  int64_t LineId(const std::string& code, size_t index = 0) {
    return db().Query("SELECT id FROM trx_jasa_detail WHERE jasa_trx_code = ? ORDER BY id", {code}).row(index).Int(0);
  }
  static int64_t Instant(const json& text) {
    auto t = kb::utils::ParseRfc3339(text.is_string() ? text.get<std::string>() : "");
    return t ? t->unix_seconds : INT64_MIN;
  }
  static std::string LinePath(const std::string& code, int64_t id) {
    return "/api/v1/trx_jasa/d/" + code + "/" + std::to_string(id);
  }

  int64_t jasa_ = 0, produk_ = 0;
};

TEST_P(TrxJasa, CreationStoresLinesAndDamagesAndReadsThemBack) {
  json body = {{"comp_id", comp_},
               {"outlet_nama", "Pusat"},
               {"comp_nama", "Toko A"},
               {"jasa_trx_code", "JSA-01012020-00000099"},  // the server's code is taken
               {"created_by", 999},                          // the token's user is taken
               {"grand_total", 1},
               {"voucher", 5000},
               {"ppn", 1100},
               {"status_jasa", 1},
               {"sn", "IMEI-1"},
               {"tgl", "2024-05-01 14:30:00"},
               {"tgl_masuk", "2024-05-01 09:00:00"},
               {"kerusakan", {{{"id", 2}, {"nm", "LCD <retak> & mati"}}, {{"id", 5}, {"nm", "Baterai"}}}},
               {"jasas",
                {{{"jasa_id", jasa_}, {"jasa_nama", "Ganti LCD"}, {"jasa_nominal", 50000}, {"status_work", 1},
                  {"disc_jasa", 2500}, {"teknisi_id", 7}, {"teknisi_nama", "Andi"}},
                 {{"prd_id", produk_}, {"prd_nama", "LCD"}, {"harga_jual_total", 150000}, {"harga_beli_total", 90000},
                  {"is_produk", 1}, {"status_work", 0}}}}};
  auto r = Call("POST", "/api/v1/trx_jasa/", body);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil diambil");
  json order = r.data();
  const std::string code = order["jasa_trx_code"];
  EXPECT_EQ(code.rfind("JSA-", 0), 0u) << code;
  EXPECT_NE(code, "JSA-01012020-00000099");
  EXPECT_EQ(order["grand_total"], 200000);
  EXPECT_EQ(order["created_by"], owner_.id);
  EXPECT_EQ(order["status_jasa_name"], "Masuk");
  EXPECT_EQ(Instant(order["tgl"]), 1714573800);  // 2024-05-01 14:30:00 UTC
  EXPECT_TRUE(order["tgl_keluar"].is_null());
  EXPECT_EQ(order["voucher"], 5000);
  EXPECT_EQ(order["kerusakan"], json::parse(R"([{"id":2,"nm":"LCD <retak> & mati"},{"id":5,"nm":"Baterai"}])"));
  // The stored damage list is compact JSON with <, > and & escaped.
  EXPECT_EQ(db().Query("SELECT kerusakan FROM trx_jasa WHERE jasa_trx_code = ?", {code}).row(0).Text(0),
            R"([{"id":2,"nm":"LCD \u003cretak\u003e \u0026 mati"},{"id":5,"nm":"Baterai"}])");
  EXPECT_NE(r.body.find(R"("kerusakan":[{"id":2,"nm":"LCD \u003cretak\u003e \u0026 mati"})"), std::string::npos);

  auto read = Call("GET", "/api/v1/trx_jasa/" + code);
  ASSERT_EQ(read.status, 200) << read.body;
  std::vector<std::string> keys;
  const json data = read.data();
  for (const auto& [k, v] : data.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"trx_jasa", "trx_jasa_detail"}));
  EXPECT_EQ(read.data()["trx_jasa"], order);
  json lines = read.data()["trx_jasa_detail"];
  ASSERT_EQ(lines.size(), 2u) << read.body;  // the line without a work status row is listed too
  EXPECT_EQ(lines[0]["status_work_name"], "Antri");
  EXPECT_EQ(lines[0]["disc_jasa"], 2500);
  EXPECT_EQ(lines[0]["jasa_nama"], "Ganti LCD");
  EXPECT_EQ(lines[0]["teknisi_nama"], "Andi");
  EXPECT_EQ(lines[0]["comp_nama"], "Toko A");
  EXPECT_EQ(lines[0]["outlet_nama"], "Pusat");
  EXPECT_EQ(lines[0]["outlet_id"], 0);
  EXPECT_TRUE(lines[0]["deleted_at"].is_null());
  EXPECT_EQ(lines[1]["status_work_name"], "");
  EXPECT_EQ(lines[1]["prd_id"], produk_);
  EXPECT_EQ(lines[1]["prd_nama"], "LCD");
  EXPECT_EQ(lines[1]["harga_beli_total"], 90000);
  EXPECT_EQ(lines[0]["jasa_trx_code"], code);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa_detail WHERE deleted_at IS NULL AND jasa_trx_code = ?", {code}), 2);

  // The damage list's three stored forms.
  struct Case {
    json kerusakan;
    const char* stored;
  } cases[] = {{nullptr, "null"}, {json::array(), "[]"}, {{{{"id", 2}, {"nm", "LCD"}}}, R"([{"id":2,"nm":"LCD"}])"}};
  for (const auto& c : cases) {
    json extra = json::object();
    if (!c.kerusakan.is_null()) extra["kerusakan"] = c.kerusakan;
    const std::string made = Create({}, extra);
    EXPECT_EQ(db().Query("SELECT kerusakan FROM trx_jasa WHERE jasa_trx_code = ?", {made}).row(0).Text(0), c.stored);
    auto back = Call("GET", "/api/v1/trx_jasa/" + made);
    EXPECT_EQ(back.data()["trx_jasa"]["kerusakan"], json::parse(c.stored)) << back.body;
    EXPECT_EQ(back.data()["trx_jasa_detail"], json::array());
  }
  EXPECT_EQ(Call("GET", "/api/v1/trx_jasa/JSA-01012024-99999999").message(), "Data tidak ditemukan");
}

// The refusal table of the creation, walked in its order: each refusal answers its entry's status
// and text and stores nothing; a case that says what else it does wrong meets later entries too.
// The dates' refusals (and a body the binder cannot read) answer an empty list as pagination.
TEST_P(TrxJasa, CreationRefusalsStoreNothing) {
  using kb::flows::ServiceOrderStep;
  auto base = [&](json change) {
    json body = {{"comp_id", comp_}, {"jasas", {{{"jasa_id", jasa_}, {"jasa_nominal", 1000}}}}};
    body.update(change);
    return body;
  };
  const int64_t other = app_->CreateCompany("Toko Lain", app_->CreateAccount("lain@toko.id").id);
  const int64_t foreign_jasa = db().Insert("INSERT INTO jasa (comp_id, nama) VALUES (?, 'x')", {other});
  const int64_t foreign_produk = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'x')", {other});
  const json bad_line = {{{"jasa_id", foreign_jasa}, {"harga_jual_total", -1}}};
  struct Case {
    ServiceOrderStep step;
    const char* what;
    json body;
    std::string quoted = {};
  } cases[] = {
      {ServiceOrderStep::kDateText, "date without time", base({{"tgl", "2024-05-01"}}), "tgl"},
      {ServiceOrderStep::kDateText, "date in RFC 3339", base({{"tgl_lunas", "2024-05-01T10:00:00Z"}}), "tgl_lunas"},
      {ServiceOrderStep::kDateText, "tgl_bayar before tgl_transaksi, a negative payment, a bad line, another company",
       base({{"tgl_bayar", "besok"}, {"tgl_transaksi", "kemarin"}, {"terbayar", -1}, {"jasas", bad_line},
             {"comp_id", other}}),
       "tgl_bayar"},
      {ServiceOrderStep::kNegativeFigure, "negative payment", base({{"terbayar", -100}})},
      {ServiceOrderStep::kNegativeFigure, "negative total, a bad line, another company",
       base({{"grand_total", -1}, {"jasas", bad_line}, {"comp_id", other}})},
      {ServiceOrderStep::kPrice, "negative price", base({{"jasas", {{{"harga_jual_total", -1}}}}})},
      {ServiceOrderStep::kPrice, "a later line's negative price after another company's service, another company",
       base({{"jasas", {{{"jasa_id", foreign_jasa}}, {{"harga_beli_total", -1}}}}, {"comp_id", other}})},
      {ServiceOrderStep::kCompany, "another company, whose services the lines do not name", base({{"comp_id", other}})},
      {ServiceOrderStep::kNotOfCompany, "another company's service", base({{"jasas", {{{"jasa_id", foreign_jasa}}}}})},
      {ServiceOrderStep::kNotOfCompany, "another company's product", base({{"jasas", {{{"prd_id", foreign_produk}}}}})},
  };
  kbtest::ExpectWalksTheTable(kb::flows::kServiceOrderRefusals, std::span<const Case>(cases));
  auto expect_refused = [&](const std::string& what, const json& body, int status, const std::string& message,
                            const json& pagination) {
    SCOPED_TRACE(what);
    auto r = Call("POST", "/api/v1/trx_jasa/", body);
    EXPECT_EQ(r.status, status) << r.body;
    if (!message.empty()) {
      EXPECT_EQ(r.message(), message);
    }
    EXPECT_EQ(r.json["pagination"], pagination) << r.body;
    EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa_detail"), 0);
  };
  for (const auto& c : cases) {
    const auto& entry = kb::flows::kServiceOrderRefusals[c.step];
    expect_refused(c.what, c.body, entry.status, entry.Text(c.quoted),
                   c.step == ServiceOrderStep::kDateText ? json::array() : json(nullptr));
  }
  expect_refused("malformed unused field", base({{"jasas", {{{"sn", 5}}}}}), 400, "", json::array());
  // An empty date is no date.
  const std::string made = Create({}, {{"tgl", ""}});
  EXPECT_TRUE(db().Query("SELECT tgl FROM trx_jasa WHERE jasa_trx_code = ?", {made}).row(0).IsNull(0));
}

TEST_P(TrxJasa, LineRoutesKeepTheTotalAndSetTheStatus) {
  const std::string a = Create({{50000, 0}});
  const std::string b = Create({{1000, 0}});
  auto expect_sums = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(Total(a), LineSum(a));
    EXPECT_EQ(Total(b), LineSum(b));
  };
  auto status_of = [&](const std::string& code) {
    return db().Query("SELECT status_jasa FROM trx_jasa WHERE jasa_trx_code = ?", {code}).row(0).Int(0);
  };

  auto added = Call("POST", "/api/v1/trx_jasa/d",
                    {{"jasa_trx_code", a}, {"jasa_nominal", 20000}, {"harga_jual_total", 30000}, {"prd_id", produk_}});
  ASSERT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.data()["comp_id"], comp_);
  EXPECT_TRUE(added.data()["outlet_id"].is_null());
  EXPECT_EQ(Total(a), 100000);
  EXPECT_EQ(status_of(a), 1);  // adding leaves the status
  expect_sums("add");

  const int64_t first = LineId(a);
  auto changed = Call("PUT", LinePath(a, first), {{"jasa_nominal", 60000}, {"outlet_id", 0}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.data()["jasa_nominal"], 60000);
  EXPECT_EQ(changed.data()["outlet_id"], 0);
  EXPECT_EQ(Total(a), 110000);
  EXPECT_EQ(status_of(a), 3);
  expect_sums("change");

  // Refusals change nothing.
  db().Exec("UPDATE trx_jasa SET status_jasa = 1");
  struct Refusal {
    const char* what;
    const char* method;
    std::string path;
    json body;
    std::string message;
  } refusals[] = {
      {"empty change", "PUT", LinePath(a, first), json::object(), "Data gagal diupdate"},
      {"line id with letters", "PUT", "/api/v1/trx_jasa/d/" + a + "/12x", {{"jasa_nominal", 1}}, "Invalid ID format"},
      {"delete with letters", "DELETE", "/api/v1/trx_jasa/d/" + a + "/12x", nullptr, "Invalid ID format"},
      {"another order's line", "PUT", LinePath(b, first), {{"jasa_nominal", 1}}, "Data tidak ditemukan"},
      {"delete another order's line", "DELETE", LinePath(b, first), nullptr, "Data tidak ditemukan"},
      {"line for no order", "POST", "/api/v1/trx_jasa/d", {{"jasa_trx_code", "JSA-x"}, {"jasa_nominal", 1}},
       "Data tidak ditemukan"},
      {"negative fee", "PUT", LinePath(a, first), {{"jasa_nominal", -5}}, "Harga tidak valid"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    auto res = Call(r.method, r.path, r.body);
    EXPECT_EQ(res.status, 400) << res.body;
    EXPECT_EQ(res.message(), r.message);
  }
  EXPECT_EQ(Total(a), 110000);
  EXPECT_EQ(status_of(a), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa_detail"), 3);

  // A line moved to another order leaves one total and joins the other.
  auto moved = Call("PUT", LinePath(a, first), {{"jasa_trx_code", b}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(Total(a), 50000);
  EXPECT_EQ(Total(b), 61000);
  expect_sums("move");

  auto deleted = Call("DELETE", LinePath(b, first));
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_TRUE(deleted.data().is_null());
  EXPECT_EQ(Total(b), 1000);
  ASSERT_EQ(Call("DELETE", LinePath(b, LineId(b))).status, 200);
  EXPECT_EQ(Total(b), 0);
  expect_sums("delete");
}

TEST_P(TrxJasa, ConcurrentLineAddsEndWithTheExactTotal) {
  const std::string code = Create({{100, 0}});
  constexpr int kRequests = 20;
  std::vector<int> statuses(kRequests, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    threads.emplace_back([&, i] {
      statuses[i] = Call("POST", "/api/v1/trx_jasa/d", {{"jasa_trx_code", code}, {"jasa_nominal", 1000 * (i + 1)}})
                        .status;
    });
  }
  for (auto& t : threads) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa_detail WHERE jasa_trx_code = ?", {code}), kRequests + 1);
  EXPECT_EQ(Total(code), 100 + 1000.0 * kRequests * (kRequests + 1) / 2);
}

TEST_P(TrxJasa, UpdateAndDeleteByCode) {
  const std::string a = Create({{40000, 10000}}, {{"comp_nama", "Toko A"}, {"status_jasa", 1}});
  const std::string b = Create({{7, 0}});
  auto updated = Call("PUT", "/api/v1/trx_jasa/" + a,
                      {{"grand_total", 999}, {"keterangan", "Ditunggu"}, {"status_jasa", 0}, {"comp_nama", ""},
                       {"tgl", "2024-06-01 08:00:00"}, {"terbayar", 20000}});
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.data()["grand_total"], 999);  // as written, before the total is set again
  EXPECT_EQ(updated.data()["keterangan"], "Ditunggu");
  EXPECT_EQ(updated.data()["status_jasa"], 1);
  EXPECT_EQ(updated.data()["comp_nama"], "Toko A");
  EXPECT_EQ(updated.data()["kerusakan"], "null");  // the stored record: the damage list as its text
  EXPECT_EQ(Instant(updated.data()["tgl"]), 1717228800);  // 2024-06-01 08:00:00 UTC
  auto row = db().Query("SELECT grand_total, terbayar, status_jasa, comp_nama FROM trx_jasa WHERE jasa_trx_code = ?",
                        {a});
  EXPECT_EQ(row.row(0).Double(0), 50000);
  EXPECT_EQ(row.row(0).Double(1), 20000);
  EXPECT_EQ(row.row(0).Int(2), 1);
  EXPECT_EQ(row.row(0).Text(3), "Toko A");

  ASSERT_EQ(Call("PUT", "/api/v1/trx_jasa/" + a, json::object()).status, 200);  // nothing to write, no failure
  struct Refusal {
    std::string path;
    json body;
    const char* message;
  } refusals[] = {
      {"/api/v1/trx_jasa/" + a, {{"jasa_trx_code", "JSA-01012024-55555555"}}, "Data tidak ditemukan"},
      {"/api/v1/trx_jasa/" + a, {{"tgl", "kemarin"}}, "Data gagal diupdate"},
      {"/api/v1/trx_jasa/" + a, {{"terbayar", -1}}, "Nominal tidak valid"},
      {"/api/v1/trx_jasa/JSA-01012024-99999999", {{"keterangan", "x"}}, "Data tidak ditemukan"},
  };
  for (const auto& r : refusals) {
    auto res = Call("PUT", r.path, r.body);
    EXPECT_EQ(res.message(), r.message) << res.body;
  }
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa WHERE jasa_trx_code = ? AND keterangan = 'Ditunggu'", {a}), 1);

  auto gone = Call("DELETE", "/api/v1/trx_jasa/" + a);
  ASSERT_EQ(gone.status, 200) << gone.body;
  EXPECT_TRUE(gone.data().is_null());
  EXPECT_EQ(Call("GET", "/api/v1/trx_jasa/" + a).message(), "Data tidak ditemukan");
  EXPECT_EQ(Call("DELETE", "/api/v1/trx_jasa/" + a).message(), "Data tidak ditemukan");
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa_detail WHERE jasa_trx_code = ?", {a}), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jasa_detail WHERE jasa_trx_code = ?", {b}), 1);
  EXPECT_EQ(Total(b), 7);
}

TEST_P(TrxJasa, ListsTheirKeysAndWholeEndDays) {
  const int64_t other = app_->CreateCompany("Toko Dua", owner_.id);
  const std::string jan1 = Create({{1, 0}}, {{"tgl", "2024-01-01 00:00:00"}});
  const std::string jan31 = Create({{2, 0}}, {{"tgl", "2024-01-31 23:30:00"}});
  const std::string feb1 = Create({{3, 0}}, {{"tgl", "2024-02-01 00:00:00"}});
  const std::string undated = Create({{4, 0}});
  const std::string elsewhere =
      Create({}, {{"comp_id", other}, {"tgl", "2024-01-15 12:00:00"}, {"jasas", {{{"jasa_nominal", 5}}}}});
  auto codes = [](const ApiResult& r) {
    std::vector<std::string> out;
    for (const auto& row : r.data()) out.push_back(row.value("jasa_trx_code", ""));
    return out;
  };
  const std::string C = std::to_string(comp_);
  struct Case {
    std::string query;
    std::vector<std::string> codes;  // newest first
  } cases[] = {
      {"", {elsewhere, undated, feb1, jan31, jan1}},
      {"?comp_id=" + C, {undated, feb1, jan31, jan1}},
      {"?start_date=2024-01-01&end_date=2024-01-31&comp_id=" + C, {jan31, jan1}},
      {"?start_date=2024-01-02", {elsewhere, feb1, jan31}},
      {"?end_date=2024-01-01", {jan1}},
      {"?search=" + jan31.substr(jan31.size() - 8), {jan31}},
      {"?search=jsa-", {elsewhere, undated, feb1, jan31, jan1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto r = Call("GET", "/api/v1/trx_jasa/" + c.query);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(codes(r), c.codes);
    EXPECT_EQ(r.json["pagination"]["total_data"], c.codes.size());
  }
  auto page = Call("GET", "/api/v1/trx_jasa/?limit=2&page=2&search=JSA");
  EXPECT_EQ(page.json["pagination"]["current_page"], 2);  // a search keeps the page
  EXPECT_EQ(codes(page), (std::vector<std::string>{feb1, jan31}));
  auto bad = Call("GET", "/api/v1/trx_jasa/?start_date=januari");
  EXPECT_EQ(bad.message(), "Data gagal diambil");
  EXPECT_EQ(bad.json["pagination"], json::array());

  // The line list: search by order code and jasa_id; the date keys change nothing.
  auto lines = Call("GET", "/api/v1/trx_jasa/d?search=" + jan31.substr(jan31.size() - 8) + "&start_date=2030-01-01");
  ASSERT_EQ(lines.status, 200) << lines.body;
  ASSERT_EQ(lines.data().size(), 1u) << lines.body;
  EXPECT_EQ(lines.data()[0]["jasa_trx_code"], jan31);
  EXPECT_EQ(lines.data()[0]["status_work_name"], "Antri");
  EXPECT_EQ(lines.json["pagination"]["total_data"], 1);
  auto all = Call("GET", "/api/v1/trx_jasa/d?comp_id=" + C);
  EXPECT_EQ(all.json["pagination"]["total_data"], 4);
  EXPECT_EQ(Call("GET", "/api/v1/trx_jasa/d?comp_id=abc").message(), "Data gagal diambil");
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, TrxJasa, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
