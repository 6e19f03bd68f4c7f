// Registration, sign-in, token check, refresh and logout over HTTP on both databases: the rows a
// registration writes (read back from the database), sign-in by e-mail and by phone forms, the one
// session per account, refresh ending the old session, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app_fixture.hpp"
#include "auth/token.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Multipart;
using kbtest::Part;
using kbtest::kMultipartType;

namespace {

// The eight bytes of the PNG signature followed by filler: enough for the registration route to
// take it as a photo, though it is no complete image.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";
// The message the tests expect with a 401 when a session has ended, whichever guarded route was
// called.
const char* kRefusal = "You are not authorized to access this resource.";

// The "exp" claim of a token, read without checking it.
int64_t TokenExpiry(const std::string& token) {
  // A token is three parts joined by dots, and the claims are the middle one. For "aaa.bbb.ccc" a
  // is 3 and b is 7, so the cut starts at 4 and takes 3 characters.
  size_t a = token.find('.');
  size_t b = token.find('.', a + 1);
  auto claims = kb::auth::Base64UrlDecode(token.substr(a + 1, b - a - 1));
  return nlohmann::json::parse(*claims.value)["exp"].get<int64_t>();
}

// Starts from a server without accounts, unlike CompanyTest, because here registration itself has
// to create the account, the company and the membership.
class Auth : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam());
  }
  kb::db::Database& db() { return app_->db().Db(); }
  int64_t Count(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Int(0);
  }
  // One total over the six tables a registration writes to. The fixed role and shift rows are not
  // in it, so a new database gives 0. Rows marked deleted still count, so an unchanged total means
  // that nothing was added on balance.
  int64_t Rows() {
    return Count("SELECT (SELECT count(*) FROM login) + (SELECT count(*) FROM company) + "
                 "(SELECT count(*) FROM outlet) + (SELECT count(*) FROM company_user) + "
                 "(SELECT count(*) FROM kas_laci) + (SELECT count(*) FROM settings)");
  }
  // Sends the parts as a multipart form, the only body this route takes;
  // RegistrationRefusalsWriteNothing shows JSON being refused.
  ApiResult Register(const std::vector<Part>& parts) {
    return app_->CallRaw("POST", "/api/v1/auth/register", "", Multipart(parts), kMultipartType);
  }
  ApiResult Register(const std::string& email, const std::string& phone, const std::string& nama = "Budi",
                     const std::string& password = "rahasia1") {
    return Register({{"email", email}, {"password", password}, {"nama", nama}, {"no_hp", phone}});
  }
  // The no_hp field carries whatever identifies the account, an e-mail as well as a phone number.
  ApiResult SignIn(const std::string& id, const std::string& password = "rahasia1") {
    return app_->Call("POST", "/api/v1/auth/login", "", {{"no_hp", id}, {"password", password}});
  }
  std::unique_ptr<App> app_;
};

// Checks the answer first and then reads the rows back with the ids it gave, so an answer that
// does not match the stored data fails. The address, role and company sent along must have no
// effect: the account gets general role 2, not the 1 that was asked for.
TEST_P(Auth, RegistrationWritesTheWholeShopInOneGo) {
  auto r = Register({{"email", "budi@toko.id"},
                     {"password", "rahasia1"},
                     {"nama", "Budi"},
                     {"no_hp", "081234567"},
                     {"alamat", "ignored"},
                     {"role_id", "1"},
                     {"comp_id", "77"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil ditambahkan") << r.body;
  EXPECT_FALSE(r.meta()["is_paginated"].get<bool>());
  EXPECT_TRUE(r.json["pagination"].is_null());

  const auto login = r.data()["login"];
  std::vector<std::string> keys;
  // The body is parsed into an ordered JSON object, so this comparison pins the order of the keys
  // as well as their names.
  for (auto it = login.begin(); it != login.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "email", "email_verified", "alamat", "verification_code_email",
                                            "verification_token_date_pass", "nama", "hp", "photo", "role_id",
                                            "google_uid", "token_c2_s", "token_s2_s", "created_at", "updated_at",
                                            "deleted_at"}));
  const int64_t user_id = login["id"].get<int64_t>();
  // The leading 0 gives way to the country code: 081234567 becomes +6281234567.
  EXPECT_EQ(login["hp"], "+6281234567");
  EXPECT_EQ(login["role_id"], 2);
  EXPECT_EQ(login["alamat"], "");
  EXPECT_EQ(login["photo"], "");
  EXPECT_TRUE(login["google_uid"].is_null());

  const auto cu = r.data()["company_user"];
  EXPECT_EQ(cu["comp_name"], "Budi Company");
  EXPECT_EQ(cu["outlet_name"], "Budi Company Outlet");
  EXPECT_EQ(cu["role_id"], 1);
  EXPECT_EQ(cu["shift_id"], 1);
  const int64_t comp_id = cu["comp_id"].get<int64_t>();
  const int64_t outlet_id = cu["outlet_id"].get<int64_t>();

  auto account = db().Query("SELECT hp, role_id, password, alamat FROM login WHERE id = ?", {user_id});
  EXPECT_EQ(account.row(0).Text(0), "+6281234567");
  EXPECT_EQ(account.row(0).Int(1), 2);
  // The prefix marks a bcrypt hash of cost 10. The salt differs from run to run, so the rest of
  // the hash cannot be compared with a fixed text.
  EXPECT_TRUE(account.row(0).Text(2).starts_with("$2a$10$"));
  EXPECT_EQ(account.row(0).Text(3), "");

  // The company carries no contact of its own.
  auto company = db().Query("SELECT comp_name, comp_email, comp_phone FROM company WHERE id = ?", {comp_id});
  EXPECT_EQ(company.row(0).Text(0), "Budi Company");
  EXPECT_EQ(company.row(0).Text(1), "");
  EXPECT_EQ(company.row(0).Text(2), "");
  EXPECT_EQ(Count("SELECT count(*) FROM outlet WHERE id = ? AND comp_id = ?", {outlet_id, comp_id}), 1);

  auto member = db().Query("SELECT user_id, outlet_id, shift_id, role_id FROM company_user WHERE comp_id = ?", {comp_id});
  ASSERT_EQ(member.rows(), 1u);
  EXPECT_EQ(member.row(0).Int(0), user_id);
  EXPECT_EQ(member.row(0).Int(1), outlet_id);
  EXPECT_EQ(member.row(0).Int(2), 1);
  EXPECT_EQ(member.row(0).Int(3), 1);

  auto drawer = db().Query(
      "SELECT user_id, outlet_id, keterangan, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
      "total_saldo, trx_code, shift_id, created_at FROM kas_laci WHERE comp_id = ?",
      {comp_id});
  ASSERT_EQ(drawer.rows(), 1u);
  EXPECT_EQ(drawer.row(0).Int(0), user_id);
  EXPECT_EQ(drawer.row(0).Int(1), outlet_id);
  EXPECT_EQ(drawer.row(0).Text(2), "Saldo Default Sistem");
  // Columns 3 to 7 are the five money columns of the query, from saldo_awal to total_saldo.
  for (size_t col = 3; col <= 7; ++col) EXPECT_EQ(drawer.row(0).Double(col), 0.0) << col;
  EXPECT_EQ(drawer.row(0).Text(8), "");
  // The opening drawer row has no shift, although the membership written by the same registration
  // has shift 1.
  EXPECT_TRUE(drawer.row(0).IsNull(9));
  EXPECT_FALSE(drawer.row(0).IsNull(10));

  auto settings = db().Query(
      "SELECT name, value, description, data_type, outlet_id FROM settings WHERE comp_id = ? ORDER BY id", {comp_id});
  // Ordering by id makes this the order of insertion, so row i can be held against names[i] and
  // values[i].
  ASSERT_EQ(settings.rows(), 3u);
  const char* names[] = {"margin_teknisi", "percentase_ppn", "margin_laba"};
  const char* values[] = {"50", "10", "30"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(settings.row(i).Text(0), names[i]);
    EXPECT_EQ(settings.row(i).Text(1), values[i]);
    EXPECT_EQ(settings.row(i).Text(2), "default setting");
    EXPECT_EQ(settings.row(i).Text(3), "text");
    EXPECT_EQ(settings.row(i).Int(4), outlet_id);
  }
}

// Covers the loose ends of the form: the second phone form, an empty name, missing e-mails and an
// uploaded photo. An empty name is accepted and leaves the leading space in " Company".
TEST_P(Auth, RegistrationPhoneEmptyNamesEmailsAndPhoto) {
  // "62..." takes the same "+62" form as "0...".
  auto r = Register("", "62855", "");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.data()["login"]["hp"], "+62855");
  EXPECT_EQ(r.data()["login"]["email"], "");
  EXPECT_EQ(r.data()["company_user"]["comp_name"], " Company");
  EXPECT_EQ(r.data()["company_user"]["outlet_name"], " Company Outlet");
  // Accounts without an e-mail store NULL, so several may have none.
  auto second = Register("", "0866", "Sari");
  ASSERT_EQ(second.status, 200) << second.body;
  // Two registrations so far came without an e-mail. Storing NULL instead of empty text keeps them
  // from colliding as duplicates.
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE email IS NULL"), 2);

  auto with_photo = Register({{"email", "foto@toko.id"},
                              {"password", "rahasia1"},
                              {"nama", "Foto"},
                              {"no_hp", "0877"},
                              {"photo", kPng, "me.png"}});
  ASSERT_EQ(with_photo.status, 200) << with_photo.body;
  std::string photo = with_photo.data()["login"]["photo"];
  // The local store answers the client origin followed by the stored file's path.
  const std::string origin = "http://localhost:3001/";
  ASSERT_TRUE(photo.starts_with(origin + "public/data_upload/user/")) << photo;
  // Cutting the origin off the URL leaves a path relative to the server's working folder, where
  // the file must really exist.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(app_->server().dir()) / photo.substr(origin.size())))
      << photo;
  auto stored = db().Query("SELECT photo FROM login WHERE email = 'foto@toko.id'");
  EXPECT_EQ(stored.row(0).Text(0), photo);
}

TEST_P(Auth, RegistrationRefusalsWriteNothing) {
  ASSERT_EQ(Register("taken@toko.id", "0811").status, 200);
  // A deleted account keeps its e-mail and phone taken.
  ASSERT_EQ(Register("gone@toko.id", "0822").status, 200);
  // Marks the row deleted without removing it, which is the state whose e-mail and phone must stay
  // reserved.
  db().Exec("UPDATE login SET deleted_at = created_at WHERE email = 'gone@toko.id'");
  // Taken after both accounts exist, so that the one comparison at the end covers all the refusals
  // below.
  const int64_t before = Rows();

  struct Case {
    std::string email, phone, password;
    const char* message;
  } cases[] = {
      {"taken@toko.id", "0899", "rahasia1", "email sudah terdaftar"},
      {"gone@toko.id", "0899", "rahasia1", "email sudah terdaftar"},
      {"new@toko.id", "0811", "rahasia1", "nomor HP sudah terdaftar"},
      {"new@toko.id", "62822", "rahasia1", "nomor HP sudah terdaftar"},  // the same number in another form
      {"new@toko.id", "0899", "", "password harus diisi"},
  };
  // Each case breaks a single rule and keeps the other fields acceptable, so the message shows
  // which check answered. 62822 is refused because it and the deleted account's 0822 both become
  // +62822.
  for (const auto& c : cases) {
    auto r = Register(c.email, c.phone, "X", c.password);
    EXPECT_EQ(r.status, 400) << c.email << " " << c.phone;
    EXPECT_EQ(r.message(), c.message) << r.body;
    EXPECT_TRUE(r.data().is_null());
  }
  auto json = app_->Call("POST", "/api/v1/auth/register", "",
                         {{"email", "json@toko.id"}, {"password", "rahasia1"}, {"nama", "J"}, {"no_hp", "0833"}});
  EXPECT_EQ(json.status, 400);
  EXPECT_EQ(json.message(), "request Content-Type isn't multipart/form-data");
  auto bad_photo = Register({{"email", "pic@toko.id"}, {"password", "rahasia1"}, {"photo", "not an image", "x.gif"}});
  EXPECT_EQ(bad_photo.status, 400);
  EXPECT_EQ(Rows(), before);
}

TEST_P(Auth, RegistrationRollsBackWhenALaterStepFails) {
  // The constraint rejects the last of the three default settings, so the failure comes late in
  // the registration. A total of 0 afterwards shows that the rows written before it were undone
  // too.
  db().Exec("ALTER TABLE settings ADD CONSTRAINT no_margin_laba CHECK (name <> 'margin_laba')");
  auto r = Register("late@toko.id", "0855");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.message(), "Data gagal ditambahkan");
  EXPECT_EQ(Rows(), 0);
}

// A database rollback does not reach the file system, so the stored photo has to be removed
// separately. The test forces the same late failure as the one above, this time with a photo in
// the form.
TEST_P(Auth, FailedRegistrationRemovesItsStoredPhoto) {
  db().Exec("ALTER TABLE settings ADD CONSTRAINT no_margin_laba CHECK (name <> 'margin_laba')");
  auto r = Register({{"email", "late@toko.id"},
                     {"password", "rahasia1"},
                     {"nama", "Foto"},
                     {"no_hp", "0855"},
                     {"photo", kPng, "me.png"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.message(), "Data gagal ditambahkan");
  EXPECT_EQ(Rows(), 0);
  const auto root = std::filesystem::path(app_->server().dir()) / "public/data_upload";
  size_t files = 0;
  // The upload folder may not exist, and iterating over a missing folder would throw. Only regular
  // files are counted, so empty folders left behind are accepted.
  if (std::filesystem::exists(root)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) files += e.is_regular_file();
  }
  EXPECT_EQ(files, 0u);
}

TEST_P(Auth, SignInByEmailAndPhoneForms) {
  ASSERT_EQ(Register("budi@toko.id", "0812345").status, 200);
  // The last three are forms of one number: 0812345 and 62812345 both lead to the stored
  // +62812345.
  for (const std::string id : {"budi@toko.id", "0812345", "62812345", "+62812345"}) {
    auto r = SignIn(id);
    ASSERT_EQ(r.status, 200) << id << " " << r.body;
    EXPECT_EQ(r.message(), "Login Success");
    const auto d = r.data();
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "token_type", "expires_in", "user", "company_user"}));
    EXPECT_EQ(d["token_type"], "Bearer");
    // The field is compared with the token's own expiry time, so it holds a point in time, not a
    // number of seconds left. One second of difference is allowed.
    EXPECT_LE(std::llabs(d["expires_in"].get<int64_t>() - TokenExpiry(d["access_token"])), 1);
    EXPECT_EQ(d["user"]["email"], "budi@toko.id");
    EXPECT_EQ(d["user"]["role_name"], "user");
    // Sign-in gives empty text for a missing google_uid, where the registration answer gives null.
    EXPECT_EQ(d["user"]["google_uid"], "");
    // Neither the password hash nor the verification code may reach the client.
    EXPECT_FALSE(d["user"].contains("password"));
    EXPECT_FALSE(d["user"].contains("verification_code_password"));
    ASSERT_EQ(d["company_user"].size(), 1u);
    EXPECT_EQ(d["company_user"][0]["comp_name"], "Budi Company");
    EXPECT_EQ(d["company_user"][0]["role_name"], "admin");
  }
  // Without a 0, 62 or +62 in front, the digits are not matched to the stored number.
  EXPECT_EQ(SignIn("812345").message(), "Data tidak ditemukan");
}

// An older account whose phone holds another account's e-mail (or whose e-mail holds another
// account's phone as typed) does not shadow that account at sign-in.
TEST_P(Auth, SignInPrefersTheColumnTheIdentifierLooksLike) {
  // The first account is registered with the second one's phone number as its e-mail. Being older,
  // it is the row a lookup over both columns could easily return first.
  auto impostor = Register("0812999", "0877", "Impostor", "impostor1");
  ASSERT_EQ(impostor.status, 200) << impostor.body;
  auto victim = Register("sari@toko.id", "0812999", "Sari");
  ASSERT_EQ(victim.status, 200) << victim.body;
  // Written straight to the table, because a phone sent through registration would be brought into
  // the +62 form. Now each of the victim's identifiers also appears in the wrong column of the
  // older account.
  db().Exec("UPDATE login SET hp = 'sari@toko.id' WHERE id = ?", {impostor.data()["login"]["id"].get<int64_t>()});
  for (const std::string id : {"sari@toko.id", "0812999"}) {
    // Signs in with the victim's password. The impostor has a different one, so picking the wrong
    // row would already fail on the status.
    auto r = SignIn(id);
    ASSERT_EQ(r.status, 200) << id << " " << r.body;
    EXPECT_EQ(r.data()["user"]["id"], victim.data()["login"]["id"]) << id;
  }
}

TEST_P(Auth, SignInRefusals) {
  ASSERT_EQ(Register("budi@toko.id", "0812").status, 200);
  // An unknown account, an empty identifier and a missing one share one message. A number in place
  // of text fails earlier, while the body is read, and gets the same answer as broken JSON.
  struct Case {
    nlohmann::ordered_json body;
    const char* message;
  } cases[] = {
      {{{"no_hp", "nobody@toko.id"}, {"password", "rahasia1"}}, "Data tidak ditemukan"},
      {{{"no_hp", "budi@toko.id"}, {"password", "salah"}}, "password is incorrect"},
      {{{"no_hp", ""}, {"password", ""}}, "Data tidak ditemukan"},
      {{{"password", "rahasia1"}}, "Data tidak ditemukan"},
      {{{"no_hp", 812}, {"password", "rahasia1"}}, "Invalid format"},
  };
  for (const auto& c : cases) {
    auto r = app_->Call("POST", "/api/v1/auth/login", "", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.message(), c.message) << r.body;
    EXPECT_TRUE(r.data().is_null());
  }
  auto raw = app_->CallRaw("POST", "/api/v1/auth/login", "", "{not json", "application/json");
  EXPECT_EQ(raw.message(), "Invalid format");

  // An account without a live membership gets no sign-in, and its earlier session has ended; a
  // deleted account is not found at all.
  const std::string hash(db().Query("SELECT password FROM login WHERE email = 'budi@toko.id'").row(0).Text(0));
  auto lonely = app_->CreateAccount("x@toko.id");
  // CreateAccount stores an empty password, so a hash known to belong to "rahasia1" is copied in.
  // Sign-in then gets past the password check and fails on the missing membership.
  db().Exec("UPDATE login SET password = ? WHERE id = ?", {hash, lonely.id});
  auto r = SignIn("x@toko.id");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.message(), "record not found");
  // The token worked until this attempt: the refused sign-in has already ended the account's
  // earlier session.
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", lonely.token).status, 401);
  db().Exec("UPDATE company_user SET deleted_at = created_at");
  EXPECT_EQ(SignIn("budi@toko.id").message(), "record not found");
  db().Exec("UPDATE login SET deleted_at = created_at WHERE email = 'x@toko.id'");
  EXPECT_EQ(SignIn("x@toko.id").message(), "Data tidak ditemukan");
}

// Follows one account through three tokens: t1 ends with the second sign-in, t2 with the refresh
// and t3 with the logout. The order matters, since each step needs the token the one before it
// gave.
TEST_P(Auth, OneSessionPerAccountRefreshAndLogout) {
  ASSERT_EQ(Register("budi@toko.id", "0812").status, 200);
  auto first = SignIn("budi@toko.id");
  const std::string t1 = first.data()["access_token"];
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", t1).message(), "Valid Token");

  // A second sign-in ends the first client's session everywhere.
  auto second = SignIn("0812");
  const std::string t2 = second.data()["access_token"];
  // The old token is tried on a refresh and on an ordinary route too, because a check on one route
  // alone would not show that the session is gone everywhere.
  for (const char* path : {"/api/v1/auth/check_token", "/api/v1/auth/refresh_token", "/api/v1/user/"}) {
    auto r = app_->Call("GET", path, t1);
    EXPECT_EQ(r.status, 401) << path;
    EXPECT_EQ(r.message(), kRefusal) << path;
  }
  EXPECT_EQ(app_->Call("POST", "/api/v1/auth/logout", t1).status, 401);

  auto refreshed = app_->Call("GET", "/api/v1/auth/refresh_token", t2);
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  EXPECT_EQ(refreshed.message(), "Refresh token success");
  const auto d = refreshed.data();
  EXPECT_EQ(d.size(), 3u);
  EXPECT_EQ(d["token_type"], "Bearer");
  const std::string t3 = d["access_token"];
  EXPECT_LE(std::llabs(d["expires_in"].get<int64_t>() - TokenExpiry(t3)), 1);
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", t2).status, 401);
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", t3).message(), "Valid Token");
  // Two sign-ins and a refresh leave a single session row, so the earlier ones were replaced, not
  // piled up.
  EXPECT_EQ(Count("SELECT count(*) FROM login_auths"), 1);

  auto out = app_->Call("POST", "/api/v1/auth/logout", t3);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.message(), "Logout Success");
  EXPECT_TRUE(out.data().is_null());
  // Logging out twice is refused, because the first logout removed the session that the token
  // refers to.
  auto again = app_->Call("POST", "/api/v1/auth/logout", t3);
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(again.message(), kRefusal);
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", t3).status, 401);
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", "").status, 401);
}

// Without a usable lifetime no token can be issued: sign-in and refresh answer so, and a refresh
// leaves the session that came in alive.
TEST_P(Auth, NoTokenWithoutALifetime) {
  // Replaces the server made in SetUp with one on its own new database. The empty value comes
  // after the fixture's 3600 in the settings and takes its place.
  app_ = std::make_unique<App>(GetParam(), std::vector<std::string>{"JWT_TIME_TO_LIVE="});
  ASSERT_EQ(Register("budi@toko.id", "0812").status, 200);
  auto r = SignIn("budi@toko.id");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.message(), "Please try to login later");
  // This token can still be made because CreateAccount signs it in the test process with a
  // lifetime of 3600. It gives the refresh a valid session to start from.
  auto account = app_->CreateAccount("other@toko.id");
  auto refresh = app_->Call("GET", "/api/v1/auth/refresh_token", account.token);
  EXPECT_EQ(refresh.status, 400);
  EXPECT_EQ(refresh.message(), "Please try to login later");
  // The failed refresh must not cost the client its session, so the old token is tried once more.
  EXPECT_EQ(app_->Call("GET", "/api/v1/auth/check_token", account.token).message(), "Valid Token");
}

TEST_P(Auth, NoTokenWithAShortSecret) {
  // Registration issues no token and still succeeds; the short secret only shows at sign-in. The
  // test makes no account through CreateAccount, whose tokens are signed with the longer test
  // secret.
  app_ = std::make_unique<App>(GetParam(), std::vector<std::string>{"JWT_SECRET=short-secret"});
  ASSERT_EQ(Register("budi@toko.id", "0812").status, 200);
  auto r = SignIn("budi@toko.id");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.message(), "Please try to login later");
}

// Runs each case once per database and puts the backend's name into the test name.
INSTANTIATE_TEST_SUITE_P(BothDatabases, Auth, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
