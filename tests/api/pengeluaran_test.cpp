// Expenses over HTTP on both databases: creation as the body names it with the server's time of
// recording, reads, updates of the given fields answering the row after the write, deletes, the
// list's search (rows and total alike, page reset to 1), its keys and its allow-listed order.
// Who may reach which expense is in tenancy_test.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "utils/time.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Ids;
using json = nlohmann::ordered_json;

namespace {

class Pengeluaran : public kbtest::CompanyTest {
 protected:
  void Prepare() override {
    staff_ = app_->CreateAccount("kasir@toko.id");
    app_->AddMember(staff_.id, comp_, 1);
    outlet_ = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {comp_});
  }

  ApiResult Call(const std::string& method, const std::string& path, const json& body = nullptr) {
    return app_->Call(method, path, owner_.token, body);
  }
  // An expense of the company with the given user name and amount, straight in the table.
  int64_t Insert(int64_t comp, const std::string& user_name, double total, std::optional<int64_t> outlet = {}) {
    return db().Insert(
        "INSERT INTO trx_pengeluaran (comp_id, comp_name, outlet_id, user_name, total_harga, description, tgl) "
        "VALUES (?, 'Toko', ?, ?, ?, 'beli', ?)",
        {comp, outlet, user_name, total, kb::utils::NowUtc()});
  }
  static void ExpectError(const ApiResult& r, const std::string& message) {
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.message(), message) << r.body;
    EXPECT_TRUE(r.data().is_null()) << r.body;
  }
  static void ExpectSuccess(const ApiResult& r, const std::string& message) {
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.message(), message) << r.body;
    EXPECT_EQ(r.meta()["is_paginated"], true) << r.body;
    EXPECT_TRUE(r.json["pagination"].is_null()) << r.body;
  }

  App::Account staff_;
  int64_t outlet_ = 0;
};

// The row is stored as the body names it, booked for the body's user (not the caller), with the
// server's time of recording in place of a posted tgl; the answer is the stored row.
TEST_P(Pengeluaran, CreateStoresTheBodyWithTheServersTime) {
  const auto before = kb::utils::NowUtc();
  ApiResult created = Call("POST", "/api/v1/pengeluaran/",
                           {{"id", 777},
                            {"comp_id", comp_},
                            {"comp_name", "Toko A"},
                            {"outlet_id", outlet_},
                            {"outlet_name", "Pusat"},
                            {"user_id", staff_.id},
                            {"user_name", "Kasir"},
                            {"total_harga", 12500.5},
                            {"description", "Listrik"},
                            {"tgl", "2001-02-03T04:05:06Z"}});
  const auto after = kb::utils::NowUtc();
  ExpectSuccess(created, "Data berhasil diambil");
  json row = created.data();
  const int64_t id = row.value("id", int64_t{0});
  EXPECT_NE(id, 777);
  std::vector<std::string> keys;
  for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "comp_id", "comp_name", "outlet_id", "outlet_name", "user_id",
                                            "user_name", "total_harga", "description", "tgl"}));
  EXPECT_EQ(row["user_id"], staff_.id);
  EXPECT_EQ(row["total_harga"], 12500.5);
  auto tgl = kb::utils::ParseRfc3339(row.value("tgl", ""));
  ASSERT_TRUE(tgl) << created.body;
  EXPECT_GE(tgl->unix_seconds, before.unix_seconds);
  EXPECT_LE(tgl->unix_seconds, after.unix_seconds);

  // A read gives the same stored values and the same instant.
  ApiResult read = Call("GET", "/api/v1/pengeluaran/" + std::to_string(id));
  ExpectSuccess(read, "Data berhasil diambil");
  for (const char* key : {"id", "comp_id", "comp_name", "outlet_id", "outlet_name", "user_id", "user_name",
                          "total_harga", "description"}) {
    EXPECT_EQ(read.data()[key], row[key]) << key << ": " << read.body;
  }
  auto read_tgl = kb::utils::ParseRfc3339(read.data().value("tgl", ""));
  ASSERT_TRUE(read_tgl) << read.body;
  EXPECT_EQ(read_tgl->unix_seconds, tgl->unix_seconds);
  EXPECT_EQ(read_tgl->nanos, tgl->nanos);

  // Absent fields are stored zero, empty and null: the user is not taken from the token.
  ApiResult bare = Call("POST", "/api/v1/pengeluaran/", {{"comp_id", comp_}});
  ExpectSuccess(bare, "Data berhasil diambil");
  EXPECT_EQ(bare.data()["user_id"], 0);
  EXPECT_EQ(bare.data()["user_name"], "");
  EXPECT_TRUE(bare.data()["outlet_id"].is_null()) << bare.body;
  EXPECT_EQ(Count("SELECT count(*) FROM trx_pengeluaran WHERE user_id = 0 AND user_name = '' AND outlet_id IS NULL"),
            1);
}

// Refusals of a create leave nothing stored.
TEST_P(Pengeluaran, CreateRefusesBadBodiesAndNegativeAmounts) {
  ExpectError(Call("POST", "/api/v1/pengeluaran/", {{"comp_id", comp_}, {"total_harga", -1}}), "Nominal tidak valid");
  ApiResult unreadable = app_->CallRaw("POST", "/api/v1/pengeluaran/", owner_.token,
                                       R"({"comp_id": 1, "total_harga": "banyak"})", "application/json");
  EXPECT_EQ(unreadable.status, 400) << unreadable.body;
  EXPECT_NE(unreadable.message(), "") << unreadable.body;
  EXPECT_NE(unreadable.message(), "Invalid format") << unreadable.body;  // the reader's own text
  EXPECT_EQ(Count("SELECT count(*) FROM trx_pengeluaran"), 0);
}

// Each update answers as given, and the stored row afterwards is the expected one: the fields the
// body gives (outlet_id 0 included) replace the stored ones, zeros and empty texts leave them.
TEST_P(Pengeluaran, UpdateWritesTheGivenFieldsAndAnswersTheRowAfterTheWrite) {
  const int64_t id = Insert(comp_, "Budi", 5000, outlet_);
  const std::string path = "/api/v1/pengeluaran/" + std::to_string(id);
  const std::string stored_tgl = Call("GET", path).data().value("tgl", "");
  struct Case {
    const char* what;
    std::string path;
    json body;
    const char* raw;  // a raw JSON body in place of `body`
    std::string message;
    // Expected stored values afterwards.
    double total;
    const char* description;
  } cases[] = {
      {"empty body", path, json::object(), nullptr, "Data gagal diupdate", 5000, "beli"},
      {"only zeros", path, {{"total_harga", 0}, {"user_id", 0}, {"description", ""}}, nullptr, "Data gagal diupdate",
       5000, "beli"},
      {"negative amount", path, {{"total_harga", -0.5}, {"description", "x"}}, nullptr, "Nominal tidak valid", 5000,
       "beli"},
      {"unreadable body", path, nullptr, R"({"total_harga": "x"})", "Invalid format", 5000, "beli"},
      {"path before body", "/api/v1/pengeluaran/1x", nullptr, R"({"total_harga": "x"})", "Invalid ID format", 5000,
       "beli"},
      {"missing expense", "/api/v1/pengeluaran/999999", {{"description", "x"}}, nullptr, "Data gagal diupdate", 5000,
       "beli"},
      {"amount 0 leaves the amount", path, {{"total_harga", 0}, {"description", "Sewa"}, {"tgl", "2001-01-01T00:00:00Z"}},
       nullptr, "Data berhasil diambil", 5000, "Sewa"},
      {"new amount", path, {{"total_harga", 7250.25}}, nullptr, "Data berhasil diambil", 7250.25, "Sewa"},
  };
  for (const auto& t : cases) {
    ApiResult r = t.raw != nullptr ? app_->CallRaw("PUT", t.path, owner_.token, t.raw, "application/json")
                                   : Call("PUT", t.path, t.body);
    EXPECT_EQ(r.message(), t.message) << t.what << ": " << r.body;
    if (t.message == "Data berhasil diambil") {
      ExpectSuccess(r, t.message);
      EXPECT_EQ(r.data()["total_harga"], t.total) << t.what << ": " << r.body;
      EXPECT_EQ(r.data()["description"], t.description) << t.what << ": " << r.body;
      EXPECT_EQ(r.data()["user_name"], "Budi") << t.what << ": " << r.body;
    } else {
      ExpectError(r, t.message);
    }
    auto set = db().Query("SELECT total_harga, description, outlet_id FROM trx_pengeluaran WHERE id = ?", {id});
    EXPECT_EQ(set.row(0).Double(0), t.total) << t.what;
    EXPECT_EQ(set.row(0).Text(1), t.description) << t.what;
    EXPECT_EQ(set.row(0).Int(2), outlet_) << t.what;
  }
  // outlet_id is written whenever the body gives a number, 0 included; tgl never changes.
  ApiResult cleared = Call("PUT", path, {{"outlet_id", 0}});
  ExpectSuccess(cleared, "Data berhasil diambil");
  EXPECT_EQ(cleared.data()["outlet_id"], 0) << cleared.body;
  EXPECT_EQ(Count("SELECT count(*) FROM trx_pengeluaran WHERE id = ? AND outlet_id = 0", {id}), 1);
  EXPECT_EQ(Call("GET", path).data().value("tgl", ""), stored_tgl);
}

TEST_P(Pengeluaran, ReadAndDeleteByIdAnswerTheirOwnTexts) {
  const int64_t id = Insert(comp_, "Budi", 5000);
  const std::string path = "/api/v1/pengeluaran/" + std::to_string(id);
  ExpectError(Call("GET", "/api/v1/pengeluaran/999999"), "Data gagal diambil");
  ExpectError(Call("GET", "/api/v1/pengeluaran/12x"), "Invalid ID format");
  ExpectError(Call("DELETE", "/api/v1/pengeluaran/999999"), "Data tidak ditemukan");
  ExpectError(Call("DELETE", "/api/v1/pengeluaran/x"), "Invalid ID format");

  ApiResult deleted = Call("DELETE", path);
  ExpectSuccess(deleted, "Data berhasil dihapus");
  EXPECT_TRUE(deleted.data().is_null()) << deleted.body;
  EXPECT_EQ(Count("SELECT count(*) FROM trx_pengeluaran WHERE id = ?", {id}), 0);
  ExpectError(Call("DELETE", path), "Data tidak ditemukan");
}

// A search narrows the rows and the total alike (user_name prefix, any letter case) and always
// answers page 1; lists hold only the caller's companies' expenses; comp_id and outlet_id narrow.
TEST_P(Pengeluaran, ListSearchNarrowsRowsAndTotalFromPageOne) {
  App::Account rival = app_->CreateAccount("rival@toko.id");
  const int64_t other = app_->CreateCompany("Toko B", rival.id);
  const int64_t budi = Insert(comp_, "Budi", 1000, outlet_);
  const int64_t budiman = Insert(comp_, "budiman", 2000);
  const int64_t ani = Insert(comp_, "Ani Budi", 3000);  // contains budi, does not begin with it
  const int64_t budi_s = Insert(comp_, "BUDI S", 4000, outlet_);
  Insert(other, "Budi", 5000);  // another company's

  struct Case {
    std::string query;
    std::vector<int64_t> ids;
    int64_t total;
    int64_t page;
  } cases[] = {
      {"", {budi, budiman, ani, budi_s}, 4, 1},
      {"?search=budi&page=3&limit=2", {budi, budiman}, 3, 1},
      {"?search=BuDi&limit=10", {budi, budiman, budi_s}, 3, 1},
      {"?search=udi", {}, 0, 1},
      {"?search=budi&outlet_id=" + std::to_string(outlet_), {budi, budi_s}, 2, 1},
      {"?outlet_id=" + std::to_string(outlet_) + "&page=2&limit=1", {budi_s}, 2, 2},
      {"?comp_id=" + std::to_string(comp_), {budi, budiman, ani, budi_s}, 4, 1},
      {"?comp_id=" + std::to_string(other), {}, 0, 1},  // named, still not the caller's
  };
  for (const auto& t : cases) {
    ApiResult r = Call("GET", "/api/v1/pengeluaran/" + t.query);
    EXPECT_EQ(r.status, 200) << t.query << ": " << r.body;
    EXPECT_EQ(r.meta()["is_paginated"], true) << t.query;
    EXPECT_EQ(Ids(r.data()), t.ids) << t.query << ": " << r.body;
    EXPECT_TRUE(r.data().is_array()) << t.query << ": " << r.body;
    EXPECT_EQ(r.json["pagination"].value("total_data", int64_t{-1}), t.total) << t.query << ": " << r.body;
    if (!t.ids.empty()) {
      EXPECT_EQ(r.json["pagination"].value("current_page", int64_t{-1}), t.page) << t.query << ": " << r.body;
    }
  }
  ApiResult bad = Call("GET", "/api/v1/pengeluaran/?comp_id=satu");
  EXPECT_EQ(bad.status, 400) << bad.body;
  EXPECT_EQ(bad.message(), "Data gagal diambil") << bad.body;
  EXPECT_EQ(bad.json["pagination"], json::array()) << bad.body;
}

// An order is taken only from a column and a direction that are both allowed; anything else keeps
// the id order. (The route builds no order part: it comes from text cut at its commas.)
TEST_P(Pengeluaran, ListOrdersOnlyByAllowedColumns) {
  const int64_t a = Insert(comp_, "Cici", 3000);
  const int64_t b = Insert(comp_, "Ani", 1000);
  const int64_t c = Insert(comp_, "Budi", 2000);
  struct Case {
    const char* search;
    std::vector<int64_t> ids;
  } cases[] = {
      {",order:total_harga,sort:desc", {a, c, b}},
      {",order:trx_pengeluaran.user_name,sort:ASC", {b, c, a}},
      {",order:total_harga", {a, b, c}},                      // no direction
      {",order:total_harga,sort:sideways", {a, b, c}},        // no allowed direction
      {",order:nama,sort:desc", {a, b, c}},                   // no such column
      {",order:total_harga desc;--,sort:asc", {a, b, c}},     // not a bare column
      {",order:login.password,sort:asc", {a, b, c}},          // another table's column
  };
  for (const auto& t : cases) {
    std::string query;
    for (const char* p = t.search; *p != '\0'; ++p) {
      if (*p == ',') query += "%2C";
      else if (*p == ':') query += "%3A";
      else if (*p == ' ') query += "%20";
      else if (*p == ';') query += "%3B";
      else query += *p;
    }
    ApiResult r = Call("GET", "/api/v1/pengeluaran/?search=" + query);
    EXPECT_EQ(r.status, 200) << t.search << ": " << r.body;
    EXPECT_EQ(Ids(r.data()), t.ids) << t.search << ": " << r.body;
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Pengeluaran, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
