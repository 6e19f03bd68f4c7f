// Staff users over HTTP on both databases: create, list, read, update and delete, limited to the
// caller's companies, with the owner rule, the takeover attempt through the update route, and the
// sessions that end with a password change or a deletion.
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;

namespace {

// Exercises the staff-user routes against two companies, X and Y, each with its own owner and
// outlet, so that a caller from one can be tried on the data of the other. Most staff are created
// through the multipart form route and then sign in like real users, which lets the tests see
// whether a session survives a change. Refusals are run from tables of requests, and the rows are
// read back afterwards, because a 400 alone does not show that nothing was written.
const std::string kBoundary = "----kbuserstestboundary81c2";
// Built from kBoundary at start-up, so it has to stay below it: globals in one source file are
// initialised in the order they are defined.
const std::string kMultipartType = "multipart/form-data; boundary=" + kBoundary;
const char* kUsersNotAuthorized = "You are not authorized to access this resource.";

// Each field opens with two dashes and the boundary, then a header, a blank line and the value;
// the last boundary also ends in two dashes. Values go in unescaped, so they must not contain the
// boundary.
std::string Multipart(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  return body + "--" + kBoundary + "--\r\n";
}

class Users : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam());
    // Staff are created with role 2, so its row must exist first; the create answer reports its
    // name, kasir.
    db().Exec("INSERT INTO m_role_company (id, nm, ket) VALUES (2, 'kasir', 'kasir')");
    owner_ = app_->CreateAccount("owner@x.id");
    x_ = app_->CreateCompany("Toko X", owner_.id);
    other_ = app_->CreateAccount("owner@y.id");
    y_ = app_->CreateCompany("Toko Y", other_.id);
    // One outlet per company lets the tests offer X's staff an outlet that exists but belongs to
    // Y.
    outlet_x_ = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Cabang X')", {x_});
    outlet_y_ = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Cabang Y')", {y_});
  }
  kb::db::Database& db() { return app_->db().Db(); }
  int64_t Count(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Int(0);
  }
  ApiResult Create(const std::string& token, const std::vector<std::pair<std::string, std::string>>& fields) {
    return app_->CallRaw("POST", "/api/v1/user/", token, Multipart(fields), kMultipartType);
  }
  // A staff account of company x_ made through the API; gives its account id.
  int64_t CreateStaff(const std::string& email, const std::string& nama, const std::string& hp) {
    auto r = Create(owner_.token, {{"email", email},
                                   {"password", "staff123"},
                                   {"nama", nama},
                                   {"hp", hp},
                                   {"role_id", "2"},
                                   {"comp_id", std::to_string(x_)}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data()["login"]["id"].get<int64_t>();
  }
  ApiResult SignIn(const std::string& id, const std::string& password) {
    return app_->Call("POST", "/api/v1/auth/login", "", {{"no_hp", id}, {"password", password}});
  }
  std::string Token(const std::string& id, const std::string& password) {
    auto r = SignIn(id, password);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data()["access_token"];
  }
  // comp and id form the path, where id is the account's id and not the membership's. A body may
  // still name another comp_id, which one refusal case does.
  ApiResult Put(int64_t comp, int64_t id, const std::string& token, const nlohmann::ordered_json& body) {
    return app_->Call("PUT", "/api/v1/user/" + std::to_string(comp) + "/" + std::to_string(id), token, body);
  }
  // The column name is joined into the SQL because a placeholder can bind only values, so pass
  // only fixed names. The text is copied out before the temporary query result is destroyed.
  std::string Column(const std::string& column, int64_t id) {
    return std::string(db().Query("SELECT " + column + " FROM login WHERE id = ?", {id}).row(0).Text(0));
  }
  std::unique_ptr<App> app_;
  App::Account owner_, other_;
  int64_t x_ = 0, y_ = 0, outlet_x_ = 0, outlet_y_ = 0;
};

TEST_P(Users, CreateStoresAccountAndMembership) {
  auto r = Create(owner_.token, {{"email", "ani@x.id"},
                                 {"password", "staff123"},
                                 {"nama", "Ani"},
                                 {"hp", "0813"},
                                 {"alamat", "Jl. Satu"},
                                 {"role_id", "2"},
                                 {"comp_id", std::to_string(x_)},
                                 {"outlet_id", std::to_string(outlet_x_)}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil ditambahkan");
  const auto login = r.data()["login"];
  // The phone is stored in international form: 0813 becomes +62813, the same rule as on updates.
  EXPECT_EQ(login["hp"], "+62813");
  EXPECT_EQ(login["alamat"], "Jl. Satu");
  // The form sends the role as text, and the answer gives it back as a number.
  EXPECT_EQ(login["role_id"], 2);
  EXPECT_FALSE(login.contains("password"));
  const auto cu = r.data()["company_user"];
  EXPECT_EQ(cu["comp_id"], x_);
  EXPECT_EQ(cu["comp_name"], "Toko X");
  EXPECT_EQ(cu["outlet_name"], "Cabang X");
  EXPECT_EQ(cu["role_name"], "kasir");
  // A missing shift is answered as 0, although the column itself is NULL, as the query below
  // shows.
  EXPECT_EQ(cu["shift_id"], 0);

  const int64_t id = login["id"].get<int64_t>();
  auto m = db().Query("SELECT comp_id, outlet_id, shift_id, role_id FROM company_user WHERE user_id = ?", {id});
  ASSERT_EQ(m.rows(), 1u);
  EXPECT_EQ(m.row(0).Int(0), x_);
  EXPECT_EQ(m.row(0).Int(1), outlet_x_);
  EXPECT_TRUE(m.row(0).IsNull(2));  // no shift given
  EXPECT_EQ(m.row(0).Int(3), 2);
  // The prefix marks a bcrypt hash with cost 10, so the plain password was not stored.
  EXPECT_TRUE(Column("password", id).starts_with("$2a$10$"));

  // The new account signs in with its password and the membership of company X.
  auto signin = SignIn("0813", "staff123");
  ASSERT_EQ(signin.status, 200) << signin.body;
  EXPECT_EQ(signin.data()["company_user"][0]["comp_id"], x_);

  // Without an outlet the membership has none.
  auto plain = Create(owner_.token, {{"email", "budi@x.id"}, {"password", "p"}, {"role_id", "2"},
                                     {"comp_id", std::to_string(x_)}});
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(plain.data()["company_user"]["outlet_id"], 0);
}

TEST_P(Users, CreateRefusalsWriteNothing) {
  CreateStaff("taken@x.id", "Taken", "0899");
  auto member = app_->CreateAccount("kasir@x.id");
  app_->AddMember(member.id, x_, 2);
  // Taken after the setup accounts exist, so any difference at the end comes from the refused
  // requests.
  const int64_t accounts = Count("SELECT count(*) FROM login");
  const int64_t memberships = Count("SELECT count(*) FROM company_user");
  const std::string x = std::to_string(x_);

  // In order: a company the caller does not own, no company, a caller who is only staff, Y's
  // outlet, an empty password, a taken e-mail, a taken phone and an unknown role. The phone case
  // sends 62899 where 0899 was registered; both become +62899, so spelling does not get round the
  // check.
  struct Case {
    std::string token;
    std::vector<std::pair<std::string, std::string>> fields;
    const char* message;
  } cases[] = {
      {owner_.token, {{"email", "n1@x.id"}, {"password", "p"}, {"role_id", "2"}, {"comp_id", std::to_string(y_)}},
       kUsersNotAuthorized},
      {owner_.token, {{"email", "n2@x.id"}, {"password", "p"}, {"role_id", "2"}}, kUsersNotAuthorized},
      {member.token, {{"email", "n3@x.id"}, {"password", "p"}, {"role_id", "2"}, {"comp_id", x}}, kUsersNotAuthorized},
      {owner_.token,
       {{"email", "n4@x.id"}, {"password", "p"}, {"role_id", "2"}, {"comp_id", x},
        {"outlet_id", std::to_string(outlet_y_)}},
       "Data tidak ditemukan"},
      {owner_.token, {{"email", "n5@x.id"}, {"password", ""}, {"role_id", "2"}, {"comp_id", x}},
       "password harus diisi"},
      {owner_.token, {{"email", "taken@x.id"}, {"password", "p"}, {"role_id", "2"}, {"comp_id", x}},
       "email sudah terdaftar"},
      {owner_.token, {{"hp", "62899"}, {"password", "p"}, {"role_id", "2"}, {"comp_id", x}},
       "nomor HP sudah terdaftar"},
      {owner_.token, {{"email", "n6@x.id"}, {"password", "p"}, {"role_id", "99"}, {"comp_id", x}},
       "Data gagal ditambahkan"},
  };
  for (const auto& c : cases) {
    auto r = Create(c.token, c.fields);
    // The first field's value labels the case: the e-mail, or the phone where no e-mail is sent.
    EXPECT_EQ(r.status, 400) << c.fields[0].second;
    EXPECT_EQ(r.message(), c.message) << r.body;
    EXPECT_TRUE(r.data().is_null());
  }
  // The fields would be acceptable from this owner, so the refusal is down to the JSON body alone.
  auto json = app_->Call("POST", "/api/v1/user/", owner_.token,
                         {{"email", "j@x.id"}, {"password", "p"}, {"role_id", 2}, {"comp_id", x_}});
  EXPECT_EQ(json.message(), "request Content-Type isn't multipart/form-data");
  // Both tables are counted, since a create that failed halfway could leave an account without a
  // membership.
  EXPECT_EQ(Count("SELECT count(*) FROM login"), accounts);
  EXPECT_EQ(Count("SELECT count(*) FROM company_user"), memberships);
}

TEST_P(Users, ListAndReadSeeOnlyTheCallersCompanies) {
  const int64_t ani = CreateStaff("ani@x.id", "Ani", "0811");
  const int64_t mariani = CreateStaff("mariani@x.id", "MARIANI", "0812");
  // Gives Ani codes worth hiding; without them the empty-string checks below would pass with no
  // masking at all.
  db().Exec("UPDATE login SET token_c2_s = 'secret-c2s', verification_code_email = 'code' WHERE id = ?", {ani});
  // A deleted membership is counted nowhere.
  const int64_t gone = CreateStaff("gone@x.id", "Ani Gone", "0814");
  // Only the membership is marked deleted and the account stays live, so the list has to filter on
  // memberships and not just on accounts.
  db().Exec("UPDATE company_user SET deleted_at = created_at WHERE user_id = ?", {gone});

  auto all = app_->Call("GET", "/api/v1/user/", owner_.token);
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_TRUE(all.meta()["is_paginated"].get<bool>());
  // The owner, Ani and MARIANI make three; the account with the deleted membership is left out.
  EXPECT_EQ(all.json["pagination"]["total_data"], 3);
  ASSERT_EQ(all.data().size(), 3u);
  EXPECT_EQ(all.data()[0]["id"], mariani);  // newest account first
  EXPECT_EQ(all.data()[1]["id"], ani);
  EXPECT_EQ(all.data()[1]["token_c2_s"], "");  // another account's codes stay hidden
  EXPECT_EQ(all.data()[1]["verification_code_email"], "");
  EXPECT_FALSE(all.data()[1].contains("password"));
  EXPECT_EQ(all.data()[2]["id"], owner_.id);

  // total is the count over all pages and rows is what this page holds, so limit=1 gives 2 and 1.
  // A comp_id that is foreign or not a number gives an empty list and no error, the outlet filter
  // finds nobody because staff were created without one, and limit=0 still returns all three rows.
  struct Case {
    std::string query;
    int64_t total;
    int rows;
  } cases[] = {
      {"?search=ani", 2, 2},           // Ani and MARIANI, any case; the deleted membership is not counted
      {"?search=ANI&limit=1", 2, 1},   // the total counts every page
      {"?search=ani&page=3", 0, 0},    // not reset by a search: past the last page, whose block has only last_page
      {"?comp_id=" + std::to_string(y_), 0, 0},
      {"?comp_id=abc", 0, 0},
      {"?role_id=2", 2, 2},
      {"?outlet_id=" + std::to_string(outlet_x_), 0, 0},
      {"?limit=0", 3, 3},
  };
  for (const auto& c : cases) {
    auto r = app_->Call("GET", "/api/v1/user/" + c.query, owner_.token);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    EXPECT_EQ(r.json["pagination"]["total_data"].get<int64_t>(), c.total) << c.query;
    EXPECT_EQ(static_cast<int>(r.data().size()), c.rows) << c.query;
  }

  // Two matches fit on one page, so page 3 lies past the end while last_page still reports 1.
  EXPECT_EQ(app_->Call("GET", "/api/v1/user/?search=ani&page=3", owner_.token).json["pagination"]["last_page"], 1);

  // The other company's owner sees only its own staff.
  auto theirs = app_->Call("GET", "/api/v1/user/", other_.token);
  ASSERT_EQ(theirs.data().size(), 1u);
  EXPECT_EQ(theirs.data()[0]["id"], other_.id);

  // The single read is by membership id.
  const int64_t membership =
      db().Query("SELECT id FROM company_user WHERE user_id = ?", {ani}).row(0).Int(0);
  auto one = app_->Call("GET", "/api/v1/user/" + std::to_string(membership), owner_.token);
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(one.data()["id"], membership);
  EXPECT_EQ(one.data()["email"], "ani@x.id");
  EXPECT_EQ(one.data()["token_c2_s"], "");
  // A membership of another company is answered as not found.
  auto foreign = app_->Call("GET", "/api/v1/user/" + std::to_string(membership), other_.token);
  EXPECT_EQ(foreign.status, 400);
  EXPECT_EQ(foreign.message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("GET", "/api/v1/user/abc", owner_.token).message(), "Invalid ID format");

  // An account sees its own codes.
  auto self = app_->Call("GET", "/api/v1/user/?search=ani", Token("ani@x.id", "staff123"));
  for (const auto& row : self.data()) {
    if (row["id"] == ani) {
      EXPECT_EQ(row["token_c2_s"], "secret-c2s");
    }
  }
}

TEST_P(Users, UpdateByOwnerAndBySelf) {
  const int64_t ani = CreateStaff("ani@x.id", "Ani", "0811");
  const std::string ani_token = Token("ani@x.id", "staff123");

  // The owner renames, moves to an outlet and resets the password: Ani's session ends.
  auto r = Put(x_, ani, owner_.token,
               {{"nama", ""}, {"password", "baru456"}, {"alamat", "Jl. Dua"}, {"outlet_id", outlet_x_}, {"hp", "0855"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil ditambahkan");
  EXPECT_EQ(r.data()["login"]["nama"], "");
  EXPECT_EQ(r.data()["login"]["hp"], "+62855");
  EXPECT_FALSE(r.data()["login"].contains("password"));
  EXPECT_EQ(r.data()["company_user"]["outlet_name"], "Cabang X");
  EXPECT_EQ(Column("nama", ani), "");
  EXPECT_EQ(Column("alamat", ani), "Jl. Dua");
  // The token was issued before the owner's reset, so it must now be refused.
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", ani_token).status, 401);
  EXPECT_EQ(SignIn("ani@x.id", "staff123").message(), "password is incorrect");
  // Signing in with the new phone and the new password proves that both changes took effect
  // together.
  const std::string fresh = Token("0855", "baru456");

  // Ani changes her own password and keeps the session she used for it.
  auto own = Put(x_, ani, fresh, {{"nama", "Ani"}, {"password", "milikku"}});
  ASSERT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", fresh).message(), "Valid Token");
  EXPECT_EQ(SignIn("ani@x.id", "milikku").status, 200);

  // An empty password keeps the stored hash.
  const std::string hash = Column("password", ani);
  // The body leaves the password out. Comparing hashes is a strict test: bcrypt salts each hash,
  // so even hashing the same password again would change the column.
  ASSERT_EQ(Put(x_, ani, owner_.token, {{"nama", "Ani"}}).status, 200);
  EXPECT_EQ(Column("password", ani), hash);
}

TEST_P(Users, UpdateRefusalsChangeNothing) {
  const int64_t ani = CreateStaff("ani@x.id", "Ani", "0811");
  const int64_t budi = CreateStaff("budi@x.id", "Budi", "0812");
  const std::string ani_token = Token("ani@x.id", "staff123");
  const std::string hash = Column("password", ani);
  const std::string y = std::to_string(y_);

  // Each row breaks one rule while the rest of the request is plausible. An owner from outside
  // gets "Data tidak ditemukan" whichever company the path names, while a caller within the
  // company who oversteps gets the authorization message.
  struct Case {
    std::string label;
    int64_t comp;
    int64_t id;
    std::string token;
    nlohmann::ordered_json body;
    const char* message;
  } cases[] = {
      // The takeover attempt: the owner of Y names its own company for an account that is not in it.
      {"takeover via own company", y_, ani, other_.token, {{"email", "mine@y.id"}, {"password", "taken"}},
       "Data tidak ditemukan"},
      {"takeover via the account's company", x_, ani, other_.token, {{"email", "mine@y.id"}, {"password", "taken"}},
       "Data tidak ditemukan"},
      {"staff updating a colleague", x_, budi, ani_token, {{"nama", "Hacked"}}, kUsersNotAuthorized},
      {"staff raising its own role", x_, ani, ani_token, {{"nama", "Ani"}, {"role_id", 1}}, kUsersNotAuthorized},
      {"moving to another company", x_, ani, owner_.token, {{"nama", "Ani"}, {"comp_id", y_}}, kUsersNotAuthorized},
      {"another company's outlet", x_, ani, owner_.token, {{"nama", "Ani"}, {"outlet_id", outlet_y_}},
       "Data tidak ditemukan"},
      {"account not in the named company", y_, ani, ani_token, {{"nama", "Ani"}}, "record not found"},
      {"unknown account", x_, 999999, owner_.token, {{"nama", "X"}}, "Data tidak ditemukan"},
  };
  for (const auto& c : cases) {
    auto r = Put(c.comp, c.id, c.token, c.body);
    EXPECT_EQ(r.status, 400) << c.label;
    EXPECT_EQ(r.message(), c.message) << c.label << ": " << r.body;
    // A refusal carries no data, so nothing of the target account leaks into the answer.
    EXPECT_TRUE(r.data().is_null()) << c.label;
  }
  // Either path part can be malformed: the company in the first call, the account in the second.
  EXPECT_EQ(app_->Call("PUT", "/api/v1/user/abc/1", owner_.token, {{"nama", "X"}}).message(), "Invalid ID format");
  EXPECT_EQ(app_->Call("PUT", "/api/v1/user/1/x", owner_.token, {{"nama", "X"}}).message(), "Invalid ID format");

  EXPECT_EQ(Column("email", ani), "ani@x.id");
  EXPECT_EQ(Column("password", ani), hash);
  EXPECT_EQ(Column("nama", ani), "Ani");
  EXPECT_EQ(Column("nama", budi), "Budi");
  // Covers role, company and outlet in one query: the membership must still be in X with role 2
  // and no outlet, so none of the refused moves was partly applied.
  EXPECT_EQ(Count("SELECT count(*) FROM company_user WHERE user_id = ? AND comp_id = ? AND role_id = 2 AND "
                  "outlet_id IS NULL AND deleted_at IS NULL",
                  {ani, x_}),
            1);
  // The refused password changes must not end sessions either.
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", ani_token).message(), "Valid Token");
}

// An account in two companies: one owner may edit its profile in his company, but not its
// sign-in e-mail, phone or password, nor delete it, since those reach the other company too.
TEST_P(Users, SharedAccountNeedsEveryOwner) {
  const int64_t ani = CreateStaff("ani@x.id", "Ani", "0811");
  // Added directly, because creating the account a second time through the API would be refused
  // for its taken e-mail.
  app_->AddMember(ani, y_, 2);
  const std::string hash = Column("password", ani);

  EXPECT_EQ(Put(x_, ani, owner_.token, {{"nama", "Ani X"}}).status, 200);
  // Each body holds a single sign-in field, so each of the three has to be refused on its own
  // account.
  for (const auto& body : {nlohmann::ordered_json{{"password", "owned"}}, nlohmann::ordered_json{{"email", "a@x.id"}},
                           nlohmann::ordered_json{{"hp", "0800"}}}) {
    auto r = Put(x_, ani, owner_.token, body);
    EXPECT_EQ(r.message(), kUsersNotAuthorized) << body.dump();
  }
  auto del = app_->Call("DELETE", "/api/v1/user/" + std::to_string(ani), owner_.token);
  EXPECT_EQ(del.status, 400);
  EXPECT_EQ(del.message(), kUsersNotAuthorized);
  EXPECT_EQ(Column("password", ani), hash);
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE id = ? AND deleted_at IS NULL", {ani}), 1);
  // Both memberships are still live, so the refused delete did not even remove the one in X.
  EXPECT_EQ(Count("SELECT count(*) FROM company_user WHERE user_id = ? AND deleted_at IS NULL", {ani}), 2);
}

TEST_P(Users, DeleteEndsAccountMembershipsAndSessions) {
  const int64_t ani = CreateStaff("ani@x.id", "Ani", "0811");
  const std::string ani_token = Token("ani@x.id", "staff123");
  const std::string path = "/api/v1/user/" + std::to_string(ani);

  // Another company's owner, and an unknown id: answered as a deletion of nothing.
  for (const std::string& token : {other_.token, owner_.token}) {
    const std::string target = token == other_.token ? path : "/api/v1/user/999999";
    auto r = app_->Call("DELETE", target, token);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.message(), "Data berhasil dihapus");
  }
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE id = ? AND deleted_at IS NULL", {ani}), 1);
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", ani_token).message(), "Valid Token");
  EXPECT_EQ(app_->Call("DELETE", "/api/v1/user/abc", owner_.token).message(), "Invalid ID format");

  auto r = app_->Call("DELETE", path, owner_.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil dihapus");
  EXPECT_TRUE(r.data().is_null());
  // Deletion marks the login row and keeps it, whereas the session rows below are really removed.
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE id = ? AND deleted_at IS NOT NULL", {ani}), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM company_user WHERE user_id = ? AND deleted_at IS NULL", {ani}), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM login_auths WHERE user_id = ?", {ani}), 0);
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", ani_token).status, 401);
  auto list = app_->Call("GET", "/api/v1/user/", owner_.token);
  // Only the owner is left in the list.
  EXPECT_EQ(list.json["pagination"]["total_data"], 1);
  // The right password no longer helps: the account is not found, which differs from the "password
  // is incorrect" answer for a live one.
  EXPECT_EQ(SignIn("ani@x.id", "staff123").message(), "Data tidak ditemukan");
  // The deleted account's e-mail stays taken.
  auto again = Create(owner_.token, {{"email", "ani@x.id"}, {"password", "p"}, {"role_id", "2"},
                                     {"comp_id", std::to_string(x_)}});
  EXPECT_EQ(again.message(), "email sudah terdaftar");
}

// Runs the whole suite on both databases; one that is not available is skipped in SetUp and does
// not fail.
INSTANTIATE_TEST_SUITE_P(BothDatabases, Users, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
