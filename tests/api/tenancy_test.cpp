// Who may touch what, across the account areas: one table of (caller, route, target) cases over
// two companies and three accounts, each checked by its answer and by what the database still
// holds afterwards.
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using kbtest::App;
using kbtest::ApiResult;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

class Tenancy : public ::testing::TestWithParam<Backend> {};

TEST_P(Tenancy, CallersReachOnlyWhatTheirCompaniesHold) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam());
  auto& db = app.db().Db();
  db.Exec("INSERT INTO m_role_company (id, nm, ket) VALUES (2, 'kasir', 'kasir')");
  App::Account owner = app.CreateAccount("owner@a.id");  // owner of company A
  App::Account staff = app.CreateAccount("staff@a.id");  // cashier of company A
  App::Account rival = app.CreateAccount("rival@b.id");  // owner of company B
  const int64_t a = app.CreateCompany("Toko A", owner.id);
  const int64_t b = app.CreateCompany("Toko B", rival.id);
  app.AddMember(staff.id, a, 2);
  const int64_t outlet = db.Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat A')", {a});
  const int64_t setting = db.Insert(
      "INSERT INTO settings (name, description, data_type, value, comp_id) VALUES ('margin_laba', 'd', 'int', '30', ?)",
      {a});
  db.Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
          "total_saldo, keterangan, created_at) VALUES (?, ?, 0, 100, 100, 0, 100, 'awal', ?)",
          {a, owner.id, kb::json::NowUtc()});
  const std::string A = std::to_string(a), B = std::to_string(b);
  const std::string S = std::to_string(staff.id), O = std::to_string(owner.id);
  // The staff read takes the membership's id.
  const std::string staff_membership =
      std::to_string(db.Query("SELECT id FROM company_user WHERE user_id = ?", {staff.id}).row(0).Int(0));

  struct Case {
    const char* who;
    const App::Account* caller;
    const char* method;
    std::string path;
    json body;
    bool allowed;
  } cases[] = {
      // Companies: members read their own; others find nothing; only owners change them.
      {"rival reads A", &rival, "GET", "/api/v1/toko/" + A, nullptr, false},
      {"staff reads A", &staff, "GET", "/api/v1/toko/" + A, nullptr, true},
      {"rival renames A", &rival, "PUT", "/api/v1/toko/" + A, {{"comp_name", "Milik B"}}, false},
      {"staff renames A", &staff, "PUT", "/api/v1/toko/" + A, {{"comp_name", "Milik kasir"}}, false},
      {"rival tops up A", &rival, "POST", "/api/v1/toko/" + A + "/saldo", {{"saldo", 5}, {"keterangan", "x"}}, false},
      {"rival deletes A", &rival, "DELETE", "/api/v1/toko/" + A, nullptr, false},
      // Company-scoped rows of A.
      {"rival reads A's outlet", &rival, "GET", "/api/v1/outlet/" + std::to_string(outlet), nullptr, false},
      {"rival moves an outlet into A", &rival, "POST", "/api/v1/outlet/",
       {{"comp_id", a}, {"outlet_name", "Sisipan"}}, false},
      {"rival changes A's setting", &rival, "PUT", "/api/v1/settings/" + std::to_string(setting),
       {{"value", "99"}, {"comp_id", a}}, false},
      {"rival reads A's staff", &rival, "GET", "/api/v1/user/" + staff_membership, nullptr, false},
      {"owner reads A's staff", &owner, "GET", "/api/v1/user/" + staff_membership, nullptr, true},
      // The takeover attempt: changing another company's account through one's own company.
      {"rival takes over staff via B", &rival, "PUT", "/api/v1/user/" + B + "/" + S,
       {{"email", "rival-owned@b.id"}, {"password", "dicuri123"}, {"nama", "x"}}, false},
      {"rival takes over staff via A", &rival, "PUT", "/api/v1/user/" + A + "/" + S,
       {{"email", "rival-owned@b.id"}, {"password", "dicuri123"}, {"nama", "x"}}, false},
      {"staff takes over the owner", &staff, "PUT", "/api/v1/user/" + A + "/" + O,
       {{"email", "staff-owned@a.id"}, {"password", "dicuri123"}, {"nama", "x"}}, false},
      // Deleting an account the caller cannot see answers as for a missing account, and removes nothing.
      {"rival deletes staff", &rival, "DELETE", "/api/v1/user/" + S, nullptr, true},
      // Installation-wide lists: everyone reads, only general role 1 writes; fixed rows stay.
      {"rival reads shifts", &rival, "GET", "/api/v1/shift/", nullptr, true},
      {"rival adds a shift", &rival, "POST", "/api/v1/shift/", {{"nm", "malam"}}, false},
      {"rival deletes general role 2", &rival, "DELETE", "/api/v1/roles/general/2", nullptr, false},
      {"rival deletes company role 1", &rival, "DELETE", "/api/v1/roles/company/1", nullptr, false},
      // Allowed changes at the end: the owner edits the staff account, the staff edits itself.
      {"owner edits staff", &owner, "PUT", "/api/v1/user/" + A + "/" + S, {{"nama", "Kasir Satu"}}, true},
      {"staff edits itself", &staff, "PUT", "/api/v1/user/" + A + "/" + S, {{"nama", "Kasir Dua"}}, true},
  };
  for (const auto& c : cases) {
    ApiResult r = app.Call(c.method, c.path, c.caller->token, c.body);
    EXPECT_EQ(r.status, c.allowed ? 200 : 400) << c.who << ": " << r.body;
    if (!c.allowed) {
      EXPECT_TRUE(r.json.is_object() && r.json["meta"]["status"] == "Error") << c.who << ": " << r.body;
    }
  }

  // Nothing the refused calls aimed at changed.
  EXPECT_EQ(db.Query("SELECT comp_name FROM company WHERE id = ?", {a}).row(0).Text(0), "Toko A");
  EXPECT_EQ(db.Query("SELECT count(*) FROM company WHERE deleted_at IS NULL").row(0).Int(0), 2);
  EXPECT_EQ(db.Query("SELECT count(*) FROM kas_laci WHERE comp_id = ?", {a}).row(0).Int(0), 1);
  EXPECT_EQ(db.Query("SELECT count(*) FROM outlet WHERE comp_id = ?", {a}).row(0).Int(0), 1);
  EXPECT_EQ(db.Query("SELECT value FROM settings WHERE id = ?", {setting}).row(0).Text(0), "30");
  EXPECT_EQ(db.Query("SELECT email FROM login WHERE id = ?", {staff.id}).row(0).Text(0), "staff@a.id");
  EXPECT_EQ(db.Query("SELECT email FROM login WHERE id = ?", {owner.id}).row(0).Text(0), "owner@a.id");
  EXPECT_EQ(db.Query("SELECT count(*) FROM login WHERE deleted_at IS NULL").row(0).Int(0), 3);
  EXPECT_EQ(db.Query("SELECT count(*) FROM m_shift").row(0).Int(0), 1);
  EXPECT_EQ(db.Query("SELECT count(*) FROM m_role").row(0).Int(0), 3);
  EXPECT_EQ(db.Query("SELECT nama FROM login WHERE id = ?", {staff.id}).row(0).Text(0), "Kasir Dua");

  // Lists never show another company's rows, also when a filter names it.
  ApiResult outlets = app.Call("GET", "/api/v1/outlet/?comp_id=" + A, rival.token);
  EXPECT_EQ(outlets.status, 200);
  EXPECT_TRUE(outlets.data().empty() || outlets.data().is_null()) << outlets.body;
  ApiResult companies = app.Call("GET", "/api/v1/toko/", rival.token);
  ASSERT_EQ(companies.status, 200) << companies.body;
  for (const auto& row : companies.data()) EXPECT_NE(row.value("comp_name", ""), "Toko A") << companies.body;
  ApiResult staff_list = app.Call("GET", "/api/v1/user/", rival.token);
  EXPECT_EQ(staff_list.body.find("staff@a.id"), std::string::npos) << staff_list.body;
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Tenancy, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
