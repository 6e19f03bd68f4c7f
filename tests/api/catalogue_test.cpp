// The catalogue lists on both databases: one table of resources through create, read, list with
// search and paging, update of one field, delete and the error answers; then the special cases
// and the tenancy rules.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_fixture.hpp"
#include "utils/time.hpp"

using kbtest::App;
using kbtest::ApiResult;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

struct Resource {
  const char* path;       // list path, e.g. "/api/v1/brand/"
  bool company_scoped;
  json create;            // body of the create (comp_id filled in for company-scoped ones)
  const char* text_key;   // the text field searched and updated
  bool update_answers_after;
  bool zero_update_fails;  // an update with nothing to write answers "Data gagal diupdate"
  const char* update_message;
};

const Resource kResources[] = {
    {"/api/v1/brand/", true, {{"nama", "Samsung"}, {"tampil_di", 2}}, "nama", false, true, "Data berhasil diambil"},
    {"/api/v1/model/", true, {{"nama", "Galaxy A5"}, {"brand_id", 0}, {"keterangan", "hp"}}, "nama", true, true,
     "Data berhasil diambil"},
    {"/api/v1/kategori/", true, {{"nama", "Layar"}, {"parent_id", 0}}, "nama", false, true, "Data berhasil diambil"},
    {"/api/v1/group/", false, {{"nama", "Sparepart"}}, "nama", false, true, "Data berhasil diambil"},
    {"/api/v1/jasa/", true, {{"nama", "Ganti layar"}, {"ket", "x"}, {"id_jenis_jasa", "2"}, {"harga", 150000.5}},
     "nama", true, true, "Data berhasil diambil"},
    {"/api/v1/jenis_jasa/", false, {{"nm", "Hardware"}}, "nm", true, true, "Data berhasil diambil"},
    {"/api/v1/kerusakan/", true, {{"nm", "Mati total"}}, "nm", true, true, "Data berhasil diambil"},
    {"/api/v1/tags/", false, {{"tags", "Promo"}}, "tags", true, true, "Data berhasil diambil"},
    {"/api/v1/alat/", true, {{"nama", "Solder"}, {"ket", "panas"}, {"harga", 25000}, {"stok", 3}}, "nama", false, true,
     "Data berhasil diambil"},
    {"/api/v1/tipe_payment/", false, {{"nm", "Tunai"}}, "nm", true, true, "Data berhasil diupdate"},
    {"/api/v1/status/jasa", false, {{"nm", "Antri"}, {"ket", "menunggu"}}, "nm", true, false, "Data berhasil diambil"},
    {"/api/v1/status/work", false, {{"nm", "Dikerjakan"}, {"ket", "proses"}}, "nm", true, false,
     "Data berhasil diambil"},
};

std::string Item(std::string base, const std::string& id) {
  if (base.back() != '/') base += "/";
  return base + id;
}
std::string Item(const Resource& r, const std::string& id) { return Item(std::string(r.path), id); }

class Catalogue : public kbtest::CompanyTest {
 protected:
  Catalogue() { setup_.owner_role = 1; }  // general role 1 may write the shared lists
  void Prepare() override {
    other_ = app_->CreateAccount("other@toko.id", 2);
    other_comp_ = app_->CreateCompany("Toko B", other_.id);
  }
  App::Account other_;
  int64_t other_comp_ = 0;
};

TEST_P(Catalogue, EveryResourceThroughItsRoutes) {
  for (const Resource& r : kResources) {
    SCOPED_TRACE(r.path);
    if (std::string(r.path).find("/status/") != std::string::npos) {
      // Rows 1 to 3 of the status lists are fixed; the rows under test come after them.
      for (int i = 0; i < 3; ++i) ASSERT_EQ(app_->Call("POST", r.path, owner_.token, {{"nm", "fixed"}}).status, 200);
    }
    json body = r.create;
    if (r.company_scoped) body["comp_id"] = comp_;
    // A model names a brand of its own company.
    if (body.contains("brand_id")) {
      body["brand_id"] = app_->db().Db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Merk')", {comp_});
    }
    ApiResult created = app_->Call("POST", r.path, owner_.token, body);
    ASSERT_EQ(created.status, 200) << created.body;
    int64_t id = created.data()["id"].get<int64_t>();
    EXPECT_GT(id, 0);
    const std::string text = r.create[r.text_key].get<std::string>();
    EXPECT_EQ(created.data()[r.text_key], text);

    ApiResult read = app_->Call("GET", Item(r, std::to_string(id)), owner_.token);
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.data()[r.text_key], text);

    // A second row, then a search that finds only the first, and paging by one.
    json second = body;
    second[r.text_key] = "zzz";
    ASSERT_EQ(app_->Call("POST", r.path, owner_.token, second).status, 200);
    std::string word = text.substr(1, 3);
    ApiResult found = app_->Call("GET", std::string(r.path) + "?search=" + word, owner_.token);
    ASSERT_EQ(found.status, 200) << found.body;
    ASSERT_EQ(found.data().size(), 1u) << found.body;
    EXPECT_EQ(found.json["pagination"]["total_data"], 1);
    ApiResult page = app_->Call("GET", std::string(r.path) + "?limit=1&page=2", owner_.token);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.data().size(), 1u);
    const int64_t rows = std::string(r.path).find("/status/") != std::string::npos ? 5 : 2;
    EXPECT_EQ(page.json["pagination"]["total_data"], rows);
    EXPECT_EQ(page.json["pagination"]["last_page"], rows);
    EXPECT_TRUE(page.json["meta"]["is_paginated"].get<bool>());

    // Update one field; the answer is the row before or after, as the resource answers.
    ApiResult updated = app_->Call("PUT", Item(r, std::to_string(id)), owner_.token, {{r.text_key, "Baru"}});
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(updated.message(), r.update_message);
    EXPECT_EQ(updated.data()[r.text_key], r.update_answers_after ? "Baru" : text);
    EXPECT_EQ(app_->Call("GET", Item(r, std::to_string(id)), owner_.token).data()[r.text_key], "Baru");
    ApiResult nothing = app_->Call("PUT", Item(r, std::to_string(id)), owner_.token, {{r.text_key, ""}});
    if (r.zero_update_fails) {
      EXPECT_EQ(nothing.status, 400);
      EXPECT_EQ(nothing.message(), "Data gagal diupdate");
    } else {
      EXPECT_EQ(nothing.status, 200);
    }
    EXPECT_EQ(app_->Call("GET", Item(r, std::to_string(id)), owner_.token).data()[r.text_key], "Baru");

    // Errors: a body that does not bind, an id that is no number, a missing row.
    ApiResult bad = app_->CallRaw("POST", r.path, owner_.token, "{\"" + std::string(r.text_key) + "\":5}",
                                  "application/json");
    EXPECT_EQ(bad.status, 400);
    if (std::string(r.path) != "/api/v1/tags/") {
      EXPECT_EQ(app_->Call("GET", Item(r, "12x"), owner_.token).message(), "Invalid ID format");
    }
    ApiResult missing = app_->Call("GET", Item(r, "999999"), owner_.token);
    EXPECT_EQ(missing.status, 400);

    ApiResult removed = app_->Call("DELETE", Item(r, std::to_string(id)), owner_.token);
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(app_->Call("GET", Item(r, std::to_string(id)), owner_.token).status, 400);
    EXPECT_EQ(app_->Call("DELETE", Item(r, std::to_string(id)), owner_.token).message(), "Data tidak ditemukan");
  }
}

// The keys of a row answer, in order.
std::vector<std::string> KeysOf(const json& row) {
  std::vector<std::string> keys;
  if (!row.is_object()) return keys;
  for (const auto& [key, value] : row.items()) keys.push_back(key);
  return keys;
}

// Every resource's create and update answer its record's keys in the record's order, and its read
// and list those keys with the read's extra columns; a null column is answered null, never left out.
TEST_P(Catalogue, EveryAnswerCarriesTheRecordsKeysInOrder) {
  using Keys = std::vector<std::string>;
  const Keys status = {"id", "nm", "ket"};
  const Keys jasa = {"id", "outlet_id", "comp_id", "nama", "ket", "id_jenis_jasa", "harga", "created_at", "created_by"};
  Keys jasa_read = jasa;
  jasa_read.insert(jasa_read.end(), {"company_name", "jenis_jasa_nm"});
  const Keys alat = {"id", "comp_id", "outlet_id", "nama", "ket", "harga", "stok", "created_by", "created_at",
                     "updated_at"};
  struct Case {
    const char* path;
    const char* text_key;  // the field the update changes
    Keys written;          // the create's and the update's keys
    Keys read;             // the read's and the list rows' keys
  } cases[] = {
      {"/api/v1/brand/", "nama", {"id", "comp_id", "outlet_id", "nama", "tampil_di"}, {}},
      {"/api/v1/model/", "nama", {"id", "outlet_id", "comp_id", "brand_id", "nama", "keterangan"}, {}},
      {"/api/v1/kategori/", "nama", {"id", "outlet_id", "comp_id", "nama", "parent_id", "tampil_di"}, {}},
      {"/api/v1/group/", "nama", {"id", "nama"}, {}},
      {"/api/v1/jasa/", "nama", jasa, jasa_read},
      {"/api/v1/jenis_jasa/", "nm", {"id", "nm"}, {}},
      {"/api/v1/kerusakan/", "nm", {"id", "comp_id", "outlet_id", "nm"}, {}},
      {"/api/v1/tags/", "tags", {"id", "tags"}, {}},
      {"/api/v1/alat/", "nama", alat, {}},
      {"/api/v1/tipe_payment/", "nm", {"id", "nm"}, {}},
      {"/api/v1/status/jasa", "nm", status, {}},
      {"/api/v1/status/work", "nm", status, {}},
  };
  ASSERT_EQ(std::size(cases), std::size(kResources));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Keys& read_keys = c.read.empty() ? c.written : c.read;
    json body = {{c.text_key, "Satu"}};
    for (const Resource& r : kResources) {
      if (std::string_view(r.path) == c.path && r.company_scoped) body["comp_id"] = comp_;
    }
    ApiResult created = app_->Call("POST", c.path, owner_.token, body);
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(KeysOf(created.data()), c.written) << created.body;
    const std::string id = std::to_string(created.data()["id"].get<int64_t>());
    ApiResult read = app_->Call("GET", Item(c.path, id), owner_.token);
    EXPECT_EQ(KeysOf(read.data()), read_keys) << read.body;
    ApiResult updated = app_->Call("PUT", Item(c.path, id), owner_.token, {{c.text_key, "Dua"}});
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(KeysOf(updated.data()), c.written) << updated.body;
    ApiResult listed = app_->Call("GET", c.path, owner_.token);
    ASSERT_EQ(listed.status, 200) << listed.body;
    ASSERT_FALSE(listed.data().empty()) << listed.body;
    EXPECT_EQ(KeysOf(listed.data()[0]), read_keys) << listed.body;
  }

  // A tool's updated_at is the stored column's: null as created, and what the table holds (an
  // update neither writes it nor leaves it out of the row it answers).
  ApiResult tool = app_->Call("POST", "/api/v1/alat/", owner_.token, {{"nama", "Tang"}, {"comp_id", comp_}});
  ASSERT_EQ(tool.status, 200) << tool.body;
  EXPECT_TRUE(tool.data()["updated_at"].is_null()) << tool.body;
  const int64_t tool_id = tool.data()["id"].get<int64_t>();
  constexpr int64_t kStamp = 1714593600;  // 2024-05-01T20:00:00Z
  app_->db().Db().Exec("UPDATE m_alat SET updated_at = ? WHERE id = ?", {kb::utils::TimeFromUnix(kStamp, 0), tool_id});
  auto stamp_of = [](const ApiResult& r) -> int64_t {
    const json at = r.data().is_object() ? r.data().value("updated_at", json()) : json();
    auto t = at.is_string() ? kb::utils::ParseRfc3339(at.get<std::string>()) : std::nullopt;
    return t ? t->unix_seconds : -1;
  };
  const std::string path = "/api/v1/alat/" + std::to_string(tool_id);
  ApiResult before = app_->Call("GET", path, owner_.token);
  EXPECT_EQ(stamp_of(before), kStamp) << before.body;
  ApiResult changed = app_->Call("PUT", path, owner_.token, {{"ket", "baru"}});
  EXPECT_EQ(stamp_of(changed), kStamp) << changed.body;
  ApiResult after = app_->Call("GET", path, owner_.token);
  EXPECT_EQ(stamp_of(after), kStamp) << after.body;
}

TEST_P(Catalogue, SpecialCases) {
  // Brand: tipe:local without a company answers no rows at all.
  app_->Call("POST", "/api/v1/brand/", owner_.token, {{"nama", "Oppo"}, {"comp_id", comp_}});
  ApiResult local = app_->Call("GET", "/api/v1/brand/?search=x,tipe:local", owner_.token);
  ASSERT_EQ(local.status, 200);
  EXPECT_TRUE(local.data().is_null());
  // Searches ignore letter case.
  EXPECT_EQ(app_->Call("GET", "/api/v1/brand/?search=OPP", owner_.token).data().size(), 1u);
  // A search resets the page to 1; an order text outside the columns keeps the default order.
  ApiResult reset = app_->Call("GET", "/api/v1/brand/?search=op&page=4", owner_.token);
  EXPECT_EQ(reset.json["pagination"]["current_page"], 1);
  EXPECT_EQ(app_->Call("GET", "/api/v1/brand/?search=border", owner_.token).status, 200);

  // Tags read a path id that is no number as 0: not found rather than an id error.
  EXPECT_EQ(app_->Call("GET", "/api/v1/tags/abc", owner_.token).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("GET", "/api/v1/tags/99999999999999999999", owner_.token).message(), "Data tidak ditemukan");

  // Status rows that service orders rely on cannot be deleted.
  for (int i = 0; i < 3; ++i) {
    app_->Call("POST", "/api/v1/status/work", owner_.token, {{"nm", "s" + std::to_string(i)}});
    app_->Call("POST", "/api/v1/status/jasa", owner_.token, {{"nm", "j" + std::to_string(i)}});
  }
  EXPECT_EQ(app_->Call("DELETE", "/api/v1/status/work/2", owner_.token).message(), "Data gagal dihapus");
  EXPECT_EQ(app_->Call("DELETE", "/api/v1/status/jasa/3", owner_.token).message(), "Data gagal dihapus");
  ApiResult work_deleted = app_->Call("DELETE", "/api/v1/status/jasa/1", owner_.token);
  EXPECT_EQ(work_deleted.status, 200);

  // Services answer their company's name in the list and the read; the creator comes from the token.
  ApiResult jasa = app_->Call("POST", "/api/v1/jasa/", owner_.token,
                              {{"nama", "Servis"}, {"comp_id", comp_}, {"created_by", 777}, {"id_jenis_jasa", "1"}});
  ASSERT_EQ(jasa.status, 200) << jasa.body;
  EXPECT_EQ(jasa.data()["created_by"], owner_.id);
  EXPECT_FALSE(jasa.data().contains("company_name"));
  std::string jasa_id = std::to_string(jasa.data()["id"].get<int64_t>());
  ApiResult listed = app_->Call("GET", "/api/v1/jasa/", owner_.token);
  ASSERT_EQ(listed.data().size(), 1u);
  EXPECT_EQ(listed.data()[0]["company_name"], "Toko A");
  EXPECT_EQ(listed.data()[0]["jenis_jasa_nm"], "");
  EXPECT_EQ(app_->Call("GET", "/api/v1/jasa/" + jasa_id, owner_.token).data()["company_name"], "Toko A");
  // An update never rewrites the creator.
  ApiResult moved = app_->Call("PUT", "/api/v1/jasa/" + jasa_id, owner_.token, {{"created_by", 5}, {"ket", "k"}});
  EXPECT_EQ(moved.data()["created_by"], owner_.id);
  // A number where the service type's text is due does not bind.
  EXPECT_EQ(app_->Call("POST", "/api/v1/jasa/", owner_.token, {{"id_jenis_jasa", 3}, {"comp_id", comp_}}).status, 400);

  // Tools take their creator and stamp from the server; date filters take whole days.
  ApiResult alat = app_->Call("POST", "/api/v1/alat/", owner_.token, {{"nama", "Obeng"}, {"comp_id", comp_}});
  ASSERT_EQ(alat.status, 200) << alat.body;
  EXPECT_EQ(alat.data()["created_by"], owner_.id);
  EXPECT_TRUE(alat.data()["updated_at"].is_null());
  EXPECT_FALSE(alat.data()["created_at"].is_null());
  EXPECT_EQ(app_->Call("GET", "/api/v1/alat/?start_date=2000-01-01&end_date=2999-12-31", owner_.token).data().size(),
            1u);
  EXPECT_EQ(app_->Call("GET", "/api/v1/alat/?end_date=2000-01-01", owner_.token).data().size(), 0u);
  EXPECT_EQ(app_->Call("GET", "/api/v1/alat/?end_date=2000-13-01", owner_.token).status, 400);

  // Nullable outlets: absent is null, and an update may set 0.
  ApiResult model = app_->Call("POST", "/api/v1/model/", owner_.token, {{"nama", "M"}, {"comp_id", comp_}});
  EXPECT_TRUE(model.data()["outlet_id"].is_null());
  std::string model_id = std::to_string(model.data()["id"].get<int64_t>());
  EXPECT_EQ(app_->Call("PUT", "/api/v1/model/" + model_id, owner_.token, {{"outlet_id", 0}}).data()["outlet_id"], 0);

  // Non-finite amounts never reach the database.
  EXPECT_EQ(app_->CallRaw("POST", "/api/v1/alat/", owner_.token, "nama=x&harga=NaN&comp_id=" + std::to_string(comp_),
                          "application/x-www-form-urlencoded")
                .status,
            400);
}

TEST_P(Catalogue, TenancyOfCompanyAndInstallationLists) {
  ApiResult mine = app_->Call("POST", "/api/v1/brand/", owner_.token, {{"nama", "Mine"}, {"comp_id", comp_}});
  ASSERT_EQ(mine.status, 200);
  std::string id = std::to_string(mine.data()["id"].get<int64_t>());
  ASSERT_EQ(app_->Call("POST", "/api/v1/brand/", other_.token, {{"nama", "Theirs"}, {"comp_id", other_comp_}}).status,
            200);

  // Lists show only the caller's companies, and a filter naming another company finds nothing.
  ApiResult list = app_->Call("GET", "/api/v1/brand/", owner_.token);
  ASSERT_EQ(list.data().size(), 1u);
  EXPECT_EQ(list.json["pagination"]["total_data"], 1);
  EXPECT_EQ(app_->Call("GET", "/api/v1/brand/?comp_id=" + std::to_string(other_comp_), owner_.token).data().size(), 0u);
  // Another company's row reads as missing, and cannot be changed or deleted.
  EXPECT_EQ(app_->Call("GET", "/api/v1/brand/" + id, other_.token).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("PUT", "/api/v1/brand/" + id, other_.token, {{"nama", "Hacked"}}).message(),
            "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("DELETE", "/api/v1/brand/" + id, other_.token).message(), "Data tidak ditemukan");
  // Writing rows into another company is refused.
  EXPECT_EQ(app_->Call("POST", "/api/v1/brand/", other_.token, {{"nama", "X"}, {"comp_id", comp_}}).message(),
            "You are not authorized to access this resource.");
  EXPECT_EQ(app_->Call("PUT", "/api/v1/brand/" + id, owner_.token, {{"comp_id", other_comp_}}).message(),
            "You are not authorized to access this resource.");
  EXPECT_EQ(app_->Call("GET", "/api/v1/brand/" + id, owner_.token).data()["nama"], "Mine");

  // Installation-wide lists: everyone reads, only general role 1 writes.
  ApiResult tag = app_->Call("POST", "/api/v1/tags/", owner_.token, {{"tags", "Shared"}});
  ASSERT_EQ(tag.status, 200);
  std::string tag_id = std::to_string(tag.data()["id"].get<int64_t>());
  EXPECT_EQ(app_->Call("GET", "/api/v1/tags/" + tag_id, other_.token).status, 200);
  EXPECT_EQ(app_->Call("POST", "/api/v1/tags/", other_.token, {{"tags", "Mine"}}).status, 400);
  EXPECT_EQ(app_->Call("PUT", "/api/v1/tags/" + tag_id, other_.token, {{"tags", "Changed"}}).status, 400);
  EXPECT_EQ(app_->Call("DELETE", "/api/v1/tags/" + tag_id, other_.token).status, 400);
  EXPECT_EQ(app_->Call("GET", "/api/v1/tags/" + tag_id, other_.token).data()["tags"], "Shared");
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Catalogue, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
