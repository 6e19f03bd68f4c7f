// Outlets, contact profiles, settings, roles, shifts and dialling codes over HTTP on both
// databases: lists with paging and search, reads, writes of non-zero fields, deletes, and who may
// see and change what.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "model/settings.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Ids;
using json = nlohmann::ordered_json;

namespace {

// Callers get this text when they lack the right to write: creating in or moving a row to a
// company they don't belong to, or writing roles and shifts without general role 1. Rows of
// another company are answered with a not-found or failed-read text instead, so the two must not
// be mixed up in expectations.
const std::string kNotAuthorized = "You are not authorized to access this resource.";

// Works for order checks because the json alias is ordered_json, which iterates in the order the
// keys arrived. With plain nlohmann::json the keys would come sorted and the comparisons would no
// longer test the order of the answer.
std::vector<std::string> Keys(const json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Each TEST_P below runs once per backend, and GoogleTest builds a new fixture object for each
// run, so accounts, companies and tokens are made anew by SetUp and no test may count on ids from
// another.
class Lists : public ::testing::TestWithParam<Backend> {
 protected:
  // The skip returns from SetUp at once, so app_ stays null, and GoogleTest then leaves out the
  // test body. Accounts come before companies because a company is created with its owner's id.
  // admin_ holds general role 1 but belongs to neither company, which the membership cases rely
  // on.
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam());
    admin_ = app_->CreateAccount("admin@kb.id", 1);
    owner_ = app_->CreateAccount("owner@kb.id");
    other_ = app_->CreateAccount("other@kb.id");
    comp_a_ = app_->CreateCompany("Toko A", owner_.id);
    comp_b_ = app_->CreateCompany("Toko B", other_.id);
  }

  kb::db::Database& Db() { return app_->db().Db(); }
  // Reads the first column of the first row, so the statement must return a row, as count(*) does
  // even when nothing matches. It goes straight to the database, past the caller's company limits,
  // and so also counts outlets marked as deleted.
  int64_t Count(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return Db().Query(sql, params).row(0).Int(0);
  }
  // An error answer in the envelope: 400, status Error, data null, and the given pagination.
  static void ExpectError(const ApiResult& r, const std::string& message, const json& pagination = nullptr) {
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.meta()["status"], "Error") << r.body;
    EXPECT_EQ(r.message(), message) << r.body;
    // The default nullptr becomes JSON null, so most errors must carry a null pagination. A failed
    // outlet list passes json::array() because it answers an empty array there.
    EXPECT_EQ(r.json["pagination"], pagination) << r.body;
    EXPECT_TRUE(r.data().is_null()) << r.body;
  }
  // is_paginated is only the flag in meta. It is checked apart from the pagination object because
  // some answers, such as a created role, say true and still have a null pagination. Callers check
  // data and pagination themselves.
  static void ExpectSuccess(const ApiResult& r, const std::string& message, bool paginated) {
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.meta()["status"], "Success") << r.body;
    EXPECT_EQ(r.message(), message) << r.body;
    EXPECT_EQ(r.meta()["is_paginated"], paginated) << r.body;
  }

  // Held by pointer because the App needs the backend parameter and is built only after the
  // availability check.
  std::unique_ptr<App> app_;
  App::Account admin_, owner_, other_;
  int64_t comp_a_ = 0, comp_b_ = 0;
};

// One outlet goes through its whole life here, and each step builds on the row the earlier ones
// left, so inserting or moving a step changes the counts and snapshots checked later.
TEST_P(Lists, OutletsAreSeenAndChangedByTheirCompanyOnly) {
  // Create: a posted id is ignored; the answer is the stored row with its eight keys in order.
  auto created = app_->Call("POST", "/api/v1/outlet/", owner_.token,
                            {{"id", 99}, {"comp_id", comp_a_}, {"outlet_name", "Cabang ABC Pusat"},
                             {"outlet_alamat", "Jl. Satu"}, {"outlet_phone", "0811"}});
  ExpectSuccess(created, "Data berhasil diambil", false);
  EXPECT_TRUE(created.json["pagination"].is_null());
  // This copy of the created row is the baseline for the later reads and for the expected row
  // after the update.
  const json outlet = created.data();
  EXPECT_EQ(Keys(outlet), (std::vector<std::string>{"id", "comp_id", "outlet_name", "outlet_alamat", "outlet_phone",
                                                     "created_at", "updated_at", "deleted_at"}));
  const int64_t id = outlet["id"].get<int64_t>();
  EXPECT_NE(id, 99);
  EXPECT_EQ(outlet["outlet_phone"], "0811");  // stored as sent
  EXPECT_TRUE(outlet["created_at"].is_string());
  EXPECT_TRUE(outlet["deleted_at"].is_null());
  const std::string path = "/api/v1/outlet/" + std::to_string(id);

  // Creating for a company the caller does not belong to writes nothing; general role 1 is no member.
  for (const auto* who : {&other_, &admin_}) {
    // Both callers get the same refusal. The row count further down shows that neither attempt
    // stored anything.
    ExpectError(app_->Call("POST", "/api/v1/outlet/", who->token, {{"comp_id", comp_a_}, {"outlet_name", "X"}}),
                kNotAuthorized);
  }
  // Comparing the message with itself makes ExpectError check only the envelope. The text is
  // tested on the next line by the field name it must contain, so the rest of the wording may
  // differ.
  auto unbound = app_->Call("POST", "/api/v1/outlet/", owner_.token, {{"comp_id", "x"}});
  ExpectError(unbound, unbound.message());
  EXPECT_NE(unbound.message().find("OutletTables.comp_id"), std::string::npos);  // the binder's own text
  // One row is the successful create; two refused posts and one that failed to bind added nothing.
  EXPECT_EQ(Count("SELECT count(*) FROM outlet"), 1);

  // Reads: the member sees it; anyone else reads it as missing.
  ExpectSuccess(app_->Call("GET", path, owner_.token), "Data berhasil diambil", false);
  EXPECT_EQ(app_->Call("GET", path, owner_.token).data(), outlet);
  ExpectError(app_->Call("GET", path, other_.token), "Data tidak ditemukan");
  ExpectError(app_->Call("GET", path, admin_.token), "Data tidak ditemukan");
  ExpectError(app_->Call("GET", "/api/v1/outlet/abc", owner_.token), "Invalid ID format");

  // Update writes only the fields that are neither 0 nor "".
  auto phone = app_->Call("PUT", path, owner_.token, {{"outlet_phone", "0822"}, {"comp_id", 0}, {"outlet_name", ""}});
  ExpectSuccess(phone, "Data berhasil diambil", false);
  // The row read back is compared whole, timestamps included, so apart from the phone it must
  // equal the row as created. The PUT answer itself is checked on two fields only.
  json expected = outlet;
  expected["outlet_phone"] = "0822";
  EXPECT_EQ(phone.data()["outlet_phone"], "0822");
  EXPECT_EQ(phone.data()["outlet_name"], "Cabang ABC Pusat");
  EXPECT_EQ(app_->Call("GET", path, owner_.token).data(), expected);
  // An update without fields is no error for outlets: it succeeds and answers the unchanged row.
  // Settings and shifts refuse the same body.
  auto empty = app_->Call("PUT", path, owner_.token, json::object());
  ExpectSuccess(empty, "Data berhasil diambil", false);
  EXPECT_EQ(empty.data(), expected);
  // A malformed body is answered before the id; other companies cannot change or move it.
  ExpectError(app_->CallRaw("PUT", "/api/v1/outlet/abc", owner_.token, "{", "application/json"),
              app_->CallRaw("PUT", path, owner_.token, "{", "application/json").message());
  // The check above only shows that a bad and a good id give the same message for a broken body.
  // This one rules out that the shared message is the id error.
  EXPECT_NE(app_->CallRaw("PUT", "/api/v1/outlet/abc", owner_.token, "{", "application/json").message(),
            "Invalid ID format");
  // Once the body parses, the bad id is reported, which fixes the order of the two checks.
  ExpectError(app_->Call("PUT", "/api/v1/outlet/abc", owner_.token, {{"outlet_name", "Z"}}), "Invalid ID format");
  ExpectError(app_->Call("PUT", path, other_.token, {{"outlet_name", "Diambil"}}), "Data tidak ditemukan");
  // Here the caller may change the row but not the target company, so the refusal is about rights.
  // The line before is the other case, a row the caller cannot see, answered as missing.
  ExpectError(app_->Call("PUT", path, owner_.token, {{"comp_id", comp_b_}}), kNotAuthorized);
  EXPECT_EQ(Count("SELECT count(*) FROM outlet WHERE comp_id = ? AND outlet_name = 'Cabang ABC Pusat'", {comp_a_}), 1);

  // Deletes: another company's delete finds nothing and leaves the outlet live.
  ExpectError(app_->Call("DELETE", path, other_.token), "Data tidak ditemukan");
  // An id with trailing characters is refused as a whole; 1x is not read as 1.
  ExpectError(app_->Call("DELETE", "/api/v1/outlet/1x", owner_.token), "Invalid ID format");
  auto deleted = app_->Call("DELETE", path, owner_.token);
  ExpectSuccess(deleted, "Data berhasil diambil", false);
  EXPECT_TRUE(deleted.data().is_null());
  // The row stays in the table with deleted_at set. From then on GET, DELETE and PUT must all
  // answer as if it did not exist.
  EXPECT_EQ(Count("SELECT count(*) FROM outlet WHERE deleted_at IS NOT NULL"), 1);
  for (const char* method : {"GET", "DELETE"}) ExpectError(app_->Call(method, path, owner_.token), "Data tidak ditemukan");
  ExpectError(app_->Call("PUT", path, owner_.token, {{"outlet_name", "Lagi"}}), "Data tidak ditemukan");
}

TEST_P(Lists, OutletListShowsTheCallersLiveOutletsWithTheirOwnTotal) {
  for (int i = 1; i <= 12; ++i) {
    // Multiples of three get the abc name, so 3, 6, 9 and 12 match a search for it. Company B gets
    // four matching names too, so a search that ignored the company would count 8 instead of 4.
    Db().Exec("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, ?)",
              {comp_a_, (i % 3 == 0 ? "Gerai abc " : "Gerai ") + std::to_string(i)});
  }
  for (int i = 1; i <= 4; ++i) Db().Exec("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Toko ABC')", {comp_b_});
  // A non-null deleted_at is enough to hide the row. The name is compared for equality, so Gerai
  // 10 and Gerai 11 stay live and company A is left with 12 - 1 = 11 outlets.
  Db().Exec("UPDATE outlet SET deleted_at = outlet.created_at WHERE outlet_name = 'Gerai 1'");

  auto first = app_->Call("GET", "/api/v1/outlet/", owner_.token);
  ExpectSuccess(first, "Data berhasil diambil", true);
  EXPECT_EQ(first.data().size(), 10u);
  EXPECT_EQ(first.data()[0]["outlet_name"], "Gerai abc 12");  // newest id first
  // Eleven rows at ten a page make two pages, and page 1 covers rows 1 to 10. The link has no
  // /api/v1 prefix, although the request was sent with it.
  EXPECT_EQ(first.json["pagination"],
            (json{{"total_data", 11}, {"per_page", 10}, {"current_page", 1}, {"last_page", 2}, {"from", 1}, {"to", 10},
                  {"next_page_url", "http://localhost:3001/outlet?page=2&limit=10"}, {"prev_page_url", nullptr}}));
  // With the newest first, page 1 takes outlets 12 down to 3, which leaves only number 2, since
  // number 1 is deleted.
  auto second = app_->Call("GET", "/api/v1/outlet/?page=2", owner_.token);
  EXPECT_EQ(second.data().size(), 1u);
  EXPECT_EQ(second.data()[0]["outlet_name"], "Gerai 2");

  // The account is kept as a pointer into the fixture, which outlives this array. The total is
  // what the caller should see over all pages, not the number of rows on the first one.
  struct Case {
    std::string query;
    const App::Account* who;
    int64_t total;
  } cases[] = {
      {"search=ABC", &owner_, 4},                                    // any letter case, own company only
      {"comp_id=" + std::to_string(comp_a_), &owner_, 11},
      {"comp_id=" + std::to_string(comp_b_), &owner_, 0},            // another company's filter: empty
      {"search=abc&comp_id=" + std::to_string(comp_b_), &other_, 4},
      {"", &admin_, 0},                                              // no memberships, no outlets
      {"limit=0", &owner_, 11},                                      // every row as one page
  };
  for (const auto& c : cases) {
    auto r = app_->Call("GET", "/api/v1/outlet/?" + c.query, c.who->token);
    ExpectSuccess(r, "Data berhasil diambil", true);
    EXPECT_EQ(r.json["pagination"]["total_data"], c.total) << c.query;
    // A page holds at most 10 rows, so a total of 11 gives 10 rows and a total of 4 gives 4. For
    // limit=0 the cap of 100 lies above the total, so all 11 rows are expected at once.
    EXPECT_EQ(r.data().size(), static_cast<size_t>(std::min<int64_t>(c.total, c.query == "limit=0" ? 100 : 10)))
        << c.query;
    // A list without matches must still answer an empty array, not null.
    EXPECT_TRUE(r.data().is_array()) << c.query;
  }
  // A company filter that names no integer is the list's failure.
  ExpectError(app_->Call("GET", "/api/v1/outlet/?comp_id=abc", owner_.token), "Data gagal diambil", json::array());
}

TEST_P(Lists, ContactProfiles) {
  const int64_t outlet = Db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'O')", {comp_a_});
  auto created = app_->Call("POST", "/api/v1/profile/", owner_.token,
                            {{"id", 500}, {"comp_id", comp_a_}, {"outlet_id", outlet}, {"is_registered", 1},
                             {"user_id", owner_.id}, {"nama", "Ani Wijaya"}, {"email", "ani@x.id"},
                             {"alamat", "Jl. Dua"}, {"no_hp", "0812"}, {"updated_at", "2020-01-01T00:00:00Z"}});
  ExpectSuccess(created, "Data berhasil diambil", false);
  const json profile = created.data();
  EXPECT_EQ(Keys(profile), (std::vector<std::string>{"id", "comp_id", "outlet_id", "is_registered", "user_id", "nama",
                                                      "email", "alamat", "no_hp", "created_at", "updated_at",
                                                      "deleted_at"}));
  EXPECT_NE(profile["id"], 500);
  // The posted updated_at is ignored like the posted id, so a new profile starts with null here.
  EXPECT_TRUE(profile["updated_at"].is_null());
  EXPECT_EQ(profile["outlet_id"], outlet);
  const std::string path = "/api/v1/profile/" + profile["id"].dump();
  // These rows go in after the posted profile and so have higher ids. Ani B belongs to company B
  // and must stay out of the owner's results although its name matches.
  Db().Exec("INSERT INTO m_profile (comp_id, nama) VALUES (?, 'BUDI ani'), (?, 'Cici'), (?, 'Ani B')",
            {comp_a_, comp_a_, comp_b_});
  ExpectError(app_->Call("POST", "/api/v1/profile/", other_.token, {{"comp_id", comp_a_}}), kNotAuthorized);

  // Names are listed in the order expected in the answer, highest id first, which puts BUDI ani
  // before Ani Wijaya. That hit also shows that the text may stand anywhere in the name and in any
  // letter case.
  struct Case {
    std::string query;
    std::vector<std::string> names;
  } cases[] = {
      {"search=ANI", {"BUDI ani", "Ani Wijaya"}},
      {"comp_id=" + std::to_string(comp_a_) + "&outlet_id=" + std::to_string(outlet), {"Ani Wijaya"}},
      {"search=ani.id", {}},  // e-mail is not searched
      {"comp_id=" + std::to_string(comp_b_), {}},
  };
  for (const auto& c : cases) {
    auto r = app_->Call("GET", "/api/v1/profile/?" + c.query, owner_.token);
    ExpectSuccess(r, "Data berhasil diambil", true);
    std::vector<std::string> names;
    for (const auto& row : r.data()) names.push_back(row["nama"].get<std::string>());
    EXPECT_EQ(names, c.names) << c.query;
    EXPECT_EQ(r.json["pagination"]["total_data"], c.names.size()) << c.query;
  }

  // outlet_id 0 is written; zero, empty and null fields are not.
  auto updated = app_->Call("PUT", path, owner_.token,
                            {{"outlet_id", 0}, {"is_registered", 0}, {"user_id", 0}, {"nama", "Ani W"}, {"email", ""}});
  ExpectSuccess(updated, "Data berhasil diambil", false);
  EXPECT_EQ(updated.data()["outlet_id"], 0);
  EXPECT_EQ(updated.data()["is_registered"], 1);
  EXPECT_EQ(updated.data()["nama"], "Ani W");
  EXPECT_EQ(updated.data()["email"], "ani@x.id");
  // A null outlet_id counts as not sent, so the 0 written by the previous update must still be
  // there. Comparing whole rows shows that nothing else changed either.
  auto kept = app_->Call("PUT", path, owner_.token, {{"outlet_id", nullptr}});
  EXPECT_EQ(kept.data(), updated.data());
  EXPECT_EQ(app_->Call("GET", path, owner_.token).data(), updated.data());
  ExpectError(app_->Call("PUT", path, owner_.token, {{"comp_id", comp_b_}}), kNotAuthorized);
  ExpectError(app_->Call("GET", path, other_.token), "Data tidak ditemukan");
  ExpectError(app_->Call("DELETE", path, other_.token), "Data tidak ditemukan");

  auto deleted = app_->Call("DELETE", path, owner_.token);
  ExpectSuccess(deleted, "Data berhasil diambil", false);
  EXPECT_TRUE(deleted.data().is_null());
  for (const char* method : {"GET", "DELETE"}) ExpectError(app_->Call(method, path, owner_.token), "Data tidak ditemukan");
  // Two of company A's names matched before. With Ani Wijaya deleted only BUDI ani is left, so the
  // list leaves out deleted profiles too.
  EXPECT_EQ(app_->Call("GET", "/api/v1/profile/?search=ani", owner_.token).data().size(), 1u);
}

TEST_P(Lists, Settings) {
  // The three defaults of a new company, in order, with the outlet they are given.
  const int64_t outlet = Db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'O')", {comp_a_});
  // Settings are made through the model because this API has no POST for them, as the 404 at the
  // end of the test shows. Company A passes an outlet and company B passes none, so both the
  // filled and the NULL outlet_id are covered.
  ASSERT_TRUE(kb::model::CreateDefaultSettingsTx(Db(), comp_a_, outlet, kb::auth::Scope::Company(comp_a_)).ok());
  ASSERT_TRUE(kb::model::CreateDefaultSettingsTx(Db(), comp_b_, std::nullopt, kb::auth::Scope::Company(comp_b_)).ok());
  auto rows = Db().Query("SELECT name, value, description, data_type, outlet_id FROM settings WHERE comp_id = ? ORDER BY id",
                         {comp_a_});
  ASSERT_EQ(rows.rows(), 3u);
  const char* names[] = {"margin_teknisi", "percentase_ppn", "margin_laba"};
  const char* values[] = {"50", "10", "30"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows.row(i).Text(0), names[i]);
    EXPECT_EQ(rows.row(i).Text(1), values[i]);
    EXPECT_EQ(rows.row(i).Text(2), "default setting");
    EXPECT_EQ(rows.row(i).Text(3), "text");
    EXPECT_EQ(rows.row(i).Int(4), outlet);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM settings WHERE comp_id = ? AND outlet_id IS NULL", {comp_b_}), 3);

  auto all = app_->Call("GET", "/api/v1/settings/", owner_.token);
  ExpectSuccess(all, "Data berhasil diambil", true);
  // The table holds six rows by now, three per company. Getting three shows that the list is
  // limited to the caller's company.
  ASSERT_EQ(all.data().size(), 3u);
  EXPECT_EQ(all.data()[0]["name"], "margin_laba");  // highest id first
  EXPECT_EQ(Keys(all.data()[0]),
            (std::vector<std::string>{"id", "name", "description", "data_type", "value", "comp_id", "outlet_id"}));
  EXPECT_EQ(all.json["pagination"]["total_data"], 3);
  // The search value carries its own options after commas: the text first, then order_by and
  // order_direction. By id the two margins come laba, teknisi, and so they would by name
  // ascending; only DESC gives teknisi, laba, which proves the order was applied. An unknown
  // column falls back to the id order.
  struct Case {
    std::string query;
    std::vector<std::string> names;
  } cases[] = {
      {"search=PPN:x", {"percentase_ppn"}},  // the value is cut at its colon
      {"comp_id=" + std::to_string(comp_b_), {}},
      {"outlet_id=" + std::to_string(outlet) + "&search=margin", {"margin_laba", "margin_teknisi"}},
      {"search=x,order_by:name,order_direction:asc", {}},  // "x" matches nothing
      {"search=margin,order_by:name,order_direction:DESC", {"margin_teknisi", "margin_laba"}},
      {"search=margin,order_by:nope,order_direction:asc", {"margin_laba", "margin_teknisi"}},
  };
  for (const auto& c : cases) {
    auto r = app_->Call("GET", "/api/v1/settings/?" + c.query, owner_.token);
    ExpectSuccess(r, "Data berhasil diambil", true);
    std::vector<std::string> got;
    for (const auto& row : r.data()) got.push_back(row["name"].get<std::string>());
    EXPECT_EQ(got, c.names) << c.query;
    EXPECT_EQ(r.json["pagination"]["total_data"], c.names.size()) << c.query;
  }

  // The list runs from the highest id down, so the last of three is the first one created,
  // margin_teknisi.
  const json teknisi = all.data()[2];
  const std::string path = "/api/v1/settings/" + teknisi["id"].dump();
  // This is the id of a row that exists in company B, so the refusals below come from the company
  // limit and not from a missing row.
  const std::string theirs = "/api/v1/settings/" + std::to_string(
      Db().Query("SELECT max(id) FROM settings WHERE comp_id = ?", {comp_b_}).row(0).Int(0));
  auto got = app_->Call("GET", path, owner_.token);
  ExpectSuccess(got, "Data berhasil diambil", true);
  EXPECT_EQ(got.data(), teknisi);
  ExpectError(app_->Call("GET", theirs, owner_.token), "Data gagal diambil");
  ExpectError(app_->Call("GET", "/api/v1/settings/999", owner_.token), "Data gagal diambil");
  ExpectError(app_->Call("GET", "/api/v1/settings/x", owner_.token), "Invalid ID format");

  // Unlike outlets and profiles, a settings update with nothing to write is an error.
  ExpectError(app_->Call("PUT", path, owner_.token, json::object()), "Data gagal diupdate");
  ExpectError(app_->Call("PUT", path, owner_.token, {{"comp_id", "x"}}), "Invalid format");
  // Body and id are both wrong here and the id is reported, the reverse of the outlet update,
  // where a broken body is answered first.
  ExpectError(app_->Call("PUT", "/api/v1/settings/x", owner_.token, {{"comp_id", "x"}}), "Invalid ID format");
  ExpectError(app_->Call("PUT", "/api/v1/settings/999", owner_.token, {{"value", "1"}}), "Data tidak ditemukan");
  ExpectError(app_->Call("PUT", theirs, owner_.token, {{"value", "1"}}), "Data tidak ditemukan");
  ExpectError(app_->Call("PUT", path, owner_.token, {{"comp_id", comp_b_}}), kNotAuthorized);
  // For outlet_id a 0 is a value and gets written; for comp_id it means not sent, so the company
  // stays as it was.
  auto zero_outlet = app_->Call("PUT", path, owner_.token, {{"value", "60"}, {"outlet_id", 0}, {"comp_id", 0}});
  ExpectSuccess(zero_outlet, "Data berhasil diambil", true);
  json expected = teknisi;
  expected["value"] = "60";
  expected["outlet_id"] = 0;
  EXPECT_EQ(zero_outlet.data(), expected);
  // A null outlet_id leaves the stored 0 alone, so expected changes only in its description.
  auto null_outlet = app_->Call("PUT", path, owner_.token, {{"description", "margin"}, {"outlet_id", nullptr}});
  expected["description"] = "margin";
  EXPECT_EQ(null_outlet.data(), expected);
  EXPECT_EQ(app_->Call("GET", path, owner_.token).data(), expected);

  ExpectError(app_->Call("DELETE", theirs, owner_.token), "Data gagal diambil");
  auto deleted = app_->Call("DELETE", path, owner_.token);
  ExpectSuccess(deleted, "Data berhasil dihapus", true);
  EXPECT_TRUE(deleted.data().is_null());
  ExpectError(app_->Call("DELETE", path, owner_.token), "Data gagal diambil");
  // Six settings less one deleted leaves five without a filter on deleted rows, so the row is
  // really removed. The refused delete of company B's setting took nothing away.
  EXPECT_EQ(Count("SELECT count(*) FROM settings"), 5);
  EXPECT_EQ(app_->Call("POST", "/api/v1/settings/", owner_.token, json::object()).status, 404);
}

// General and company roles are twins; the table gives what differs.
TEST_P(Lists, RolesGeneralAndCompany) {
  // Both passes run the same steps. In reference the user id is already joined into the text, so
  // the one remaining placeholder is the role id. The first pass leaves other_ with the new
  // general role Kasir, and the second pass goes on using that account for its search.
  struct Twin {
    std::string path;
    std::string table;
    int64_t fixed;          // highest fixed id
    std::string reference;  // makes a role in use: the statement takes its id
  } twins[] = {
      {"/api/v1/roles/general", "m_role", 3, "UPDATE login SET role_id = ? WHERE id = " + std::to_string(other_.id)},
      {"/api/v1/roles/company", "m_role_company", 1,
       "UPDATE company_user SET role_id = ? WHERE user_id = " + std::to_string(other_.id)},
  };
  for (const auto& t : twins) {
    SCOPED_TRACE(t.path);
    // Writes need general role 1 and change nothing otherwise.
    const int64_t before = Count("SELECT count(*) FROM " + t.table);
    ExpectError(app_->Call("POST", t.path, owner_.token, {{"nm", "kasir"}}), kNotAuthorized);
    ExpectError(app_->Call("PUT", t.path + "/1", owner_.token, {{"nm", "bos"}}), kNotAuthorized);
    ExpectError(app_->Call("DELETE", t.path + "/1", owner_.token), kNotAuthorized);
    EXPECT_EQ(Count("SELECT count(*) FROM " + t.table), before);
    // The count alone would miss a rename, so role 1 is also checked to still have its name.
    EXPECT_EQ(Count("SELECT count(*) FROM " + t.table + " WHERE id = 1 AND nm = 'admin'"), 1);

    // Ids in creation order: 0 Kasir, 1 Teknisi, 2 Admin gudang, 3 kasir malam, 4 the blank one.
    // The page and search checks below depend on these positions.
    std::vector<int64_t> made;
    for (const char* name : {"Kasir", "Teknisi", "Admin gudang", "kasir malam"}) {
      auto r = app_->Call("POST", t.path, admin_.token, {{"id", 77}, {"nm", name}, {"ket", "k"}});
      ExpectSuccess(r, "Data berhasil diambil", true);
      EXPECT_TRUE(r.json["pagination"].is_null());
      EXPECT_EQ(Keys(r.data()), (std::vector<std::string>{"id", "nm", "ket"}));
      EXPECT_NE(r.data()["id"], 77);
      made.push_back(r.data()["id"].get<int64_t>());
    }
    // A name is not required: an empty body creates a role whose name is the empty string.
    auto blank = app_->Call("POST", t.path, admin_.token, json::object());
    EXPECT_EQ(blank.data()["nm"], "");
    made.push_back(blank.data()["id"].get<int64_t>());
    const int64_t total = before + 5;

    // Lists: any signed-in account, highest id first; a search narrows rows and total and answers page 1.
    auto page = app_->Call("GET", t.path + "?limit=2&page=2", owner_.token);
    ExpectSuccess(page, "Data berhasil diambil", true);
    EXPECT_EQ(Ids(page.data()), (std::vector<int64_t>{made[2], made[1]}));
    EXPECT_EQ(page.json["pagination"]["total_data"], total);
    // Dropping 8 characters removes /api/v1/ and leaves, for example, roles/general, the form used
    // in page links.
    EXPECT_EQ(page.json["pagination"]["next_page_url"], "http://localhost:3001/" + t.path.substr(8) + "?page=3&limit=2");
    auto search = app_->Call("GET", t.path + "?search=KASIR&page=3", other_.token);
    EXPECT_EQ(Ids(search.data()), (std::vector<int64_t>{made[3], made[0]}));
    EXPECT_EQ(search.json["pagination"]["current_page"], 1);
    EXPECT_EQ(search.json["pagination"]["total_data"], 2);
    // Nothing stands before the colon, so no search text is left and the total is that of the full
    // list.
    EXPECT_EQ(app_->Call("GET", t.path + "?search=:kasir", owner_.token).json["pagination"]["total_data"], total);

    // Update writes the non-empty fields.
    const std::string one = t.path + "/" + std::to_string(made[1]);
    auto renamed = app_->Call("PUT", one, admin_.token, {{"nm", "Teknisi senior"}, {"ket", ""}});
    ExpectSuccess(renamed, "Data berhasil diambil", true);
    EXPECT_EQ(renamed.data(), (json{{"id", made[1]}, {"nm", "Teknisi senior"}, {"ket", "k"}}));
    EXPECT_EQ(app_->Call("PUT", one, admin_.token, json::object()).data(), renamed.data());
    ExpectError(app_->Call("PUT", t.path + "/9999", admin_.token, {{"nm", "x"}}), "Data tidak ditemukan");
    // The name 5 would not bind either, so this shows that the id is checked before the body. With
    // a valid id, the next call gets the binder's message.
    ExpectError(app_->Call("PUT", t.path + "/x", admin_.token, {{"nm", 5}}), "Invalid ID format");
    auto unbound = app_->Call("PUT", one, admin_.token, {{"nm", 5}});
    ExpectError(unbound, unbound.message());
    EXPECT_NE(unbound.message().find(t.table == "m_role" ? "InputRole.nm" : "InputRoleCompany.nm"), std::string::npos);

    // Deletes: fixed rows and rows in use stay.
    for (int64_t id = 1; id <= t.fixed; ++id) {
      ExpectError(app_->Call("DELETE", t.path + "/" + std::to_string(id), admin_.token), "Data gagal dihapus");
    }
    // Gives Kasir to an account, so its delete is refused because it is in use and not because it
    // is a fixed role.
    Db().Exec(t.reference, {made[0]});
    ExpectError(app_->Call("DELETE", t.path + "/" + std::to_string(made[0]), admin_.token), "Data gagal dihapus");
    EXPECT_EQ(Count("SELECT count(*) FROM " + t.table), total);
    auto gone = app_->Call("DELETE", one, admin_.token);
    ExpectSuccess(gone, "Data berhasil diambil", true);
    EXPECT_TRUE(gone.data().is_null());
    ExpectError(app_->Call("DELETE", one, admin_.token), "Data tidak ditemukan");
    ExpectError(app_->Call("DELETE", t.path + "/x", admin_.token), "Invalid ID format");
    // Role 1 exists, so the 404 means that roles have no route for reading a single one.
    EXPECT_EQ(app_->Call("GET", t.path + "/1", admin_.token).status, 404);
  }
}

TEST_P(Lists, ShiftsAreReadByAllAndWrittenByGeneralRoleOne) {
  // Members read; only general role 1 writes.
  auto list = app_->Call("GET", "/api/v1/shift/", owner_.token);
  ExpectSuccess(list, "Data berhasil diambil", true);
  EXPECT_EQ(list.data(), json::array({json{{"id", 1}, {"nm", "admin"}}}));
  ExpectSuccess(app_->Call("GET", "/api/v1/shift/1", other_.token), "Data berhasil diambil", true);
  ExpectError(app_->Call("POST", "/api/v1/shift/", owner_.token, {{"nm", "pagi"}}), kNotAuthorized);
  ExpectError(app_->Call("PUT", "/api/v1/shift/1", owner_.token, {{"nm", "x"}}), kNotAuthorized);
  ExpectError(app_->Call("DELETE", "/api/v1/shift/1", owner_.token), kNotAuthorized);
  // The starting shift is still the only one, so the refused POST and DELETE changed nothing.
  EXPECT_EQ(Count("SELECT count(*) FROM m_shift"), 1);

  auto pagi = app_->Call("POST", "/api/v1/shift/", admin_.token, {{"nm", "Pagi"}});
  ExpectSuccess(pagi, "Data berhasil diambil", true);
  EXPECT_EQ(Keys(pagi.data()), (std::vector<std::string>{"id", "nm"}));
  const int64_t pagi_id = pagi.data()["id"].get<int64_t>();
  auto blank = app_->Call("POST", "/api/v1/shift/", admin_.token, json::object());
  EXPECT_EQ(blank.data()["nm"], "");
  // The form field is spelled Nm while the JSON key is nm; both must fill the same name.
  auto form = app_->CallRaw("POST", "/api/v1/shift/", admin_.token, "Nm=Malam", "application/x-www-form-urlencoded");
  EXPECT_EQ(form.data()["nm"], "Malam") << form.body;
  const int64_t malam_id = form.data()["id"].get<int64_t>();
  auto unbound = app_->Call("POST", "/api/v1/shift/", admin_.token, {{"nm", 1}});
  ExpectError(unbound, unbound.message());
  EXPECT_NE(unbound.message().find("InputShift.nm"), std::string::npos);  // the binder's own text

  // Reads and updates.
  ExpectError(app_->Call("GET", "/api/v1/shift/999", owner_.token), "Data gagal diambil");
  ExpectError(app_->Call("GET", "/api/v1/shift/x", owner_.token), "Invalid ID format");
  const std::string path = "/api/v1/shift/" + std::to_string(pagi_id);
  auto renamed = app_->Call("PUT", path, admin_.token, {{"nm", "Pagi panjang"}});
  ExpectSuccess(renamed, "Data berhasil diambil", true);
  EXPECT_EQ(renamed.data(), (json{{"id", pagi_id}, {"nm", "Pagi panjang"}}));
  // An empty update fails here, whereas roles answer the unchanged row. A missing shift gets the
  // same message.
  ExpectError(app_->Call("PUT", path, admin_.token, json::object()), "Data gagal diupdate");
  ExpectError(app_->Call("PUT", "/api/v1/shift/999", admin_.token, {{"nm", "x"}}), "Data gagal diupdate");
  // On PUT a body that does not bind gets this fixed text, while POST passes on the binder's
  // message.
  ExpectError(app_->Call("PUT", path, admin_.token, {{"nm", 1}}), "Invalid format");
  ExpectError(app_->CallRaw("PUT", "/api/v1/shift/x", admin_.token, "{", "application/json"), "Invalid ID format");

  // Lists: a search narrows by name; a page past the end answers data null.
  auto search = app_->Call("GET", "/api/v1/shift/?search=PAGI", owner_.token);
  EXPECT_EQ(Ids(search.data()), (std::vector<int64_t>{pagi_id}));
  EXPECT_EQ(search.json["pagination"]["total_data"], 1);
  // Four shifts at two a page end at page 2, so page 3 lies past the end. It still succeeds, with
  // data null instead of an empty array.
  auto past = app_->Call("GET", "/api/v1/shift/?page=3&limit=2", owner_.token);
  ExpectSuccess(past, "Data berhasil diambil", true);
  EXPECT_TRUE(past.data().is_null());
  EXPECT_EQ(past.json["pagination"]["last_page"], 2);
  // An order needs both a column and a direction; without one the rows come by id.
  auto ordered = app_->Call("GET", "/api/v1/shift/?search=a,order:id,sort:desc", owner_.token);
  EXPECT_EQ(Ids(ordered.data()), (std::vector<int64_t>{malam_id, pagi_id, 1}));
  auto half = app_->Call("GET", "/api/v1/shift/?search=a,order:id", owner_.token);
  EXPECT_EQ(Ids(half.data()), (std::vector<int64_t>{1, pagi_id, malam_id}));

  // Deletes: shift 1 (even when nothing uses it) and shifts still in use stay.
  Db().Exec("UPDATE company_user SET shift_id = NULL");
  ExpectError(app_->Call("DELETE", "/api/v1/shift/1", admin_.token), "Data gagal diambil");
  Db().Exec("UPDATE company_user SET shift_id = ? WHERE user_id = ?", {pagi_id, other_.id});
  ExpectError(app_->Call("DELETE", path, admin_.token), "Data gagal diambil");
  // A shift can also be in use through kas_laci. Malam is referenced only there, while Pagi is
  // referenced only through company_user, so each table is tested on its own.
  Db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
            "total_saldo, keterangan, shift_id) VALUES (?, ?, 0, 0, 0, 0, 0, 'awal', ?)",
            {comp_a_, owner_.id, malam_id});
  ExpectError(app_->Call("DELETE", "/api/v1/shift/" + std::to_string(malam_id), admin_.token), "Data gagal diambil");
  EXPECT_EQ(Count("SELECT count(*) FROM m_shift"), 4);
  // The blank shift is the one that is neither fixed nor referenced, so it is the only one that
  // can be deleted.
  const std::string blank_path = "/api/v1/shift/" + blank.data()["id"].dump();
  auto gone = app_->Call("DELETE", blank_path, admin_.token);
  ExpectSuccess(gone, "Data berhasil dihapus", true);
  EXPECT_TRUE(gone.data().is_null());
  ExpectError(app_->Call("DELETE", blank_path, admin_.token), "Data tidak ditemukan");
  ExpectError(app_->Call("DELETE", "/api/v1/shift/x", admin_.token), "Invalid ID format");
}

TEST_P(Lists, PhoneCodesAreAnOpenSortableList) {
  // Inggris is the only name with a capital, so the prefix search for IN has to match across
  // letter cases in the stored names as well as in the query.
  Db().Exec("INSERT INTO m_country_code (nama_negara, singkatan, phone_code) VALUES "
            "('indonesia', 'ID', 62), ('india', 'IN', 91), ('Inggris', 'GB', 44), ('malaysia', 'MY', 60), "
            "('amerika', 'US', 1)");
  auto all = app_->Call("GET", "/api/v1/list_phone_code/");  // no token
  ExpectSuccess(all, "Data berhasil diambil", true);
  EXPECT_EQ(all.data().size(), 5u);
  EXPECT_EQ(Keys(all.data()[0]), (std::vector<std::string>{"id", "nama_negara", "singkatan", "phone_code"}));

  // Returns only the codes, in the order of the answer, so one comparison checks both content and
  // sorting. Status and message are not checked here.
  auto codes = [&](const std::string& query) {
    std::vector<int64_t> out;
    auto r = app_->Call("GET", "/api/v1/list_phone_code/?" + query);
    for (const auto& row : r.data()) out.push_back(row["phone_code"].get<int64_t>());
    return out;
  };
  EXPECT_EQ(codes("order_by=phone_code&order_direction=DESC"), (std::vector<int64_t>{91, 62, 60, 44, 1}));
  // A direction that is unknown or absent sorts ascending, as long as the column is known.
  EXPECT_EQ(codes("order_by=phone_code&order_direction=sideways"), (std::vector<int64_t>{1, 44, 60, 62, 91}));
  EXPECT_EQ(codes("order_by=phone_code"), (std::vector<int64_t>{1, 44, 60, 62, 91}));
  // Without a known column the direction has no effect either: both calls must give the same order
  // as a request without options.
  EXPECT_EQ(codes("order_by=nope&order_direction=desc"), codes(""));
  EXPECT_EQ(codes("order_direction=desc"), codes(""));

  // A search reads page 1 of the names beginning with the text, in any letter case.
  auto search = app_->Call("GET", "/api/v1/list_phone_code/?search=IN&page=3&limit=2&order_by=phone_code");
  ExpectSuccess(search, "Data berhasil diambil", true);
  EXPECT_EQ(search.json["pagination"]["current_page"], 1);
  EXPECT_EQ(search.json["pagination"]["total_data"], 3);
  EXPECT_EQ(search.json["pagination"]["next_page_url"], "http://localhost:3001/list_phone_code?page=2&limit=2");
  std::vector<int64_t> found;
  for (const auto& row : search.data()) found.push_back(row["phone_code"].get<int64_t>());
  EXPECT_EQ(found, (std::vector<int64_t>{44, 62}));
  auto none = app_->Call("GET", "/api/v1/list_phone_code/?search=zz");
  ExpectSuccess(none, "Data berhasil diambil", true);
  EXPECT_EQ(none.data(), json::array());
  EXPECT_EQ(none.json["pagination"]["total_data"], 0);
}

// Adds the backend's name to each test name, so a failure shows which database it came from.
// GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothDatabases, Lists, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
