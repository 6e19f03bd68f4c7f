// Google sign-in over HTTP on both databases, with Google's key set served by a local stub holding
// the shared test key: the account a first sign-in writes (read back from the database), the
// returning account, the one session per account, and the refusals that write nothing.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <utility>
#include <nlohmann/json.hpp>

#include "app_fixture.hpp"
#include "http_stub.hpp"
#include "test_rsa.hpp"
#include "utils/time.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::TestRsaKey;
using njson = nlohmann::json;

namespace {

constexpr const char* kSignInPath = "/api/v1/auth/login_with_google";
// Twenty-one digits, too large for a 64-bit integer, so the subject is compared as text
// throughout.
constexpr const char* kSubject = "110248495921238986420";
// The refused tokens below share this one message; the reason behind each goes to the request log
// instead.
constexpr const char* kTokenRefused = "Token Google tidak valid";

// Gives each test its own server on the database named by the parameter, with the key set address
// pointed at certs_. SignIn posts a body, CheckToken asks whether a session still stands, and
// Count looks behind the API at the tables.
class GoogleSignIn : public ::testing::TestWithParam<Backend> {
 protected:
  // The handler ignores the request and answers with the shared key under the id key-1. IdToken
  // writes the same kid in its header, which is how the server can match a token to this key.
  GoogleSignIn()
      : certs_([](const kbtest::StubRequest&) {
          kbtest::StubResponse r;
          r.body = njson{{"keys", {TestRsaKey::Shared().Jwk("key-1")}}}.dump();
          r.headers.emplace_back("Cache-Control", "public, max-age=600");
          return r;
        }) {}
  // GTEST_SKIP returns from SetUp at once, so without a database app_ stays null; gtest then
  // leaves out the test body that would use it.
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    Start({});
  }
  // A fresh server and database; later lines override earlier ones.
  void Start(const std::vector<std::string>& extra_env) {
    // The blanks and the comma are part of the check: Claims names android-client.apps, the second
    // id, which matches once the list is split and trimmed.
    std::vector<std::string> lines = {"GOOGLE_CLIENT_IDS= web-client.apps , android-client.apps",
                                      "GOOGLE_CERTS_URL=" + certs_.Url("/certs")};
    lines.insert(lines.end(), extra_env.begin(), extra_env.end());
    // The old server goes first. Without the reset, make_unique would build the new App while the
    // old one was still alive.
    app_.reset();
    app_ = std::make_unique<App>(GetParam(), lines);
  }
  // Looked up through app_ at each call, because Start replaces the App and its database.
  kb::db::Database& db() { return app_->db().Db(); }
  // Reads the first column of the first row, so the statement must return a row, as a bare
  // count(*) does even on an empty table.
  int64_t Count(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Int(0);
  }

  // Claims that pass as they stand. A refusal test spoils one of them, so the refusal can be put
  // down to that claim. The subject is the same whatever email is given.
  static njson Claims(const std::string& email = "budi@gmail.com") {
    const int64_t now = std::time(nullptr);
    return {{"iss", "https://accounts.google.com"}, {"aud", "android-client.apps"}, {"sub", kSubject},
            {"email", email},                       {"email_verified", true},       {"iat", now},
            {"exp", now + 3600}};
  }
  // The default argument is evaluated at each call, so iat and exp follow the clock of that call.
  static std::string IdToken(const njson& claims = Claims()) {
    return TestRsaKey::Shared().Jwt({{"alg", "RS256"}, {"kid", "key-1"}}, claims);
  }
  // The posted google_uid and email differ from the token's on purpose: only the token's count.
  static njson Body(const std::string& id_token, const std::string& name = "Budi Santoso") {
    return {{"google_uid", "posted-uid"}, {"name", name},            {"photo", "https://lh3.example.com/budi.jpg"},
            {"email", "posted@example.com"},  {"id_token", id_token}};
  }
  ApiResult SignIn(const njson& body) { return app_->Call("POST", kSignInPath, "", body); }
  int CheckToken(const std::string& token) { return app_->Call("GET", "/api/v1/auth/check_token", token).status; }

  // Declared before app_ and therefore destroyed after it, so the key set address keeps answering
  // for as long as the server lives.
  kbtest::HttpStub certs_;
  std::unique_ptr<App> app_;
};

// Checks the new account in the answer, in the stored row and by the tables that must stay empty.
// A second sign-in then shows the stamps as read back from storage.
TEST_P(GoogleSignIn, FirstSignInCreatesTheAccountAlone) {
  const int64_t before = std::time(nullptr);
  auto r = SignIn(Body(IdToken()));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Login Success");
  EXPECT_EQ(r.meta()["status"], "Success");
  EXPECT_FALSE(r.meta()["is_paginated"].get<bool>());
  EXPECT_TRUE(r.json["pagination"].is_null());

  const auto d = r.data();
  EXPECT_EQ(d["token_type"], "Bearer");
  // expires_in is a point in Unix time, not a duration, so it is held between two clock readings.
  // With before at 1000, an answer made at 1001 and the later reading at 1002, 4601 must lie
  // within 4600 to 4602.
  EXPECT_GE(d["expires_in"].get<int64_t>(), before + 3600);
  EXPECT_LE(d["expires_in"].get<int64_t>(), std::time(nullptr) + 3600);
  EXPECT_TRUE(d["company_user"].is_null());

  const auto user = d["user"];
  // Collected in the order they arrive, so the comparison fixes the order of the fields as well as
  // their names.
  std::vector<std::string> keys;
  for (auto it = user.begin(); it != user.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "email", "email_verified", "alamat", "verification_code_email",
                                            "verification_token_date_pass", "nama", "hp", "photo", "role_id",
                                            "google_uid", "token_c2_s", "token_s2_s", "created_at", "updated_at",
                                            "deleted_at"}));
  EXPECT_EQ(user["email"], "budi@gmail.com");
  // A JSON true would fail here, since the library does not treat a boolean as equal to a number.
  EXPECT_EQ(user["email_verified"], 1);
  // Name and photo are taken from the posted body, unlike the email and google_uid, which come
  // from the token.
  EXPECT_EQ(user["nama"], "Budi Santoso");
  EXPECT_EQ(user["photo"], "https://lh3.example.com/budi.jpg");
  EXPECT_EQ(user["role_id"], 3);
  EXPECT_EQ(user["google_uid"], kSubject);
  EXPECT_EQ(user["hp"], "");
  EXPECT_EQ(user["alamat"], "");
  EXPECT_TRUE(user["verification_token_date_pass"].is_null());
  EXPECT_TRUE(user["deleted_at"].is_null());
  EXPECT_EQ(user["created_at"], user["updated_at"]);

  const int64_t id = user["id"].get<int64_t>();
  // The CASE folds three conditions into one column: both nullable stamps empty and created_at
  // equal to updated_at give 1, anything else gives NULL. The database compares the stamps itself,
  // so no time format or zone enters into it.
  auto row = db().Query(
      "SELECT email, google_uid, role_id, password, hp, nama, verification_code_password, "
      "CASE WHEN verification_token_date_pass IS NULL AND deleted_at IS NULL AND created_at = updated_at THEN 1 END "
      "FROM login WHERE id = ?",
      {id});
  ASSERT_EQ(row.rows(), 1u);
  EXPECT_EQ(row.row(0).Text(0), "budi@gmail.com");
  EXPECT_EQ(row.row(0).Text(1), kSubject);
  EXPECT_EQ(row.row(0).Int(2), 3);
  EXPECT_EQ(row.row(0).Text(3), "");
  EXPECT_EQ(row.row(0).Text(4), "");
  EXPECT_EQ(row.row(0).Text(5), "Budi Santoso");
  EXPECT_EQ(row.row(0).Text(6), "");
  EXPECT_EQ(row.row(0).Int(7), 1);
  // The answer's stamp is the stored instant (read back in the session's zone).
  auto again = SignIn(Body(IdToken()));
  ASSERT_EQ(again.status, 200) << again.body;
  // Compares moments rather than text: 10:00:00+07:00 and 03:00:00Z give the same pair of seconds
  // and nanoseconds.
  const auto instant = [](const nlohmann::ordered_json& text) {
    auto t = kb::utils::ParseRfc3339(text.get<std::string>());
    return t ? std::pair(t->unix_seconds, t->nanos) : std::pair<int64_t, int32_t>(0, -1);
  };
  EXPECT_EQ(instant(again.data()["user"]["created_at"]), instant(user["created_at"]))
      << again.data()["user"]["created_at"] << " " << user["created_at"];

  EXPECT_EQ(Count("SELECT count(*) FROM login"), 1);
  // Counts cannot be negative, so a sum of 0 proves that all five tables are empty.
  EXPECT_EQ(Count("SELECT (SELECT count(*) FROM company) + (SELECT count(*) FROM outlet) + "
                  "(SELECT count(*) FROM company_user) + (SELECT count(*) FROM kas_laci) + "
                  "(SELECT count(*) FROM settings)"),
            0);
  // Uses the newer token, because the second sign-in has ended the session of the first.
  EXPECT_EQ(CheckToken(again.data()["access_token"].get<std::string>()), 200);
}

// The second token has the same subject but another email, and the body another name. The account
// is found by the subject, and neither new value overwrites what was stored.
TEST_P(GoogleSignIn, ReturningAccountKeepsItsDataAndEndsItsOtherSessions) {
  auto first = SignIn(Body(IdToken()));
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string first_token = first.data()["access_token"];
  // Shows that the first session worked, so the 401 further down can be put down to the second
  // sign-in.
  ASSERT_EQ(CheckToken(first_token), 200);

  auto second = SignIn(Body(IdToken(Claims("renamed@gmail.com")), "Nama Baru"));
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.data()["user"]["id"], first.data()["user"]["id"]);
  EXPECT_EQ(second.data()["user"]["nama"], "Budi Santoso");
  EXPECT_EQ(second.data()["user"]["email"], "budi@gmail.com");
  EXPECT_EQ(Count("SELECT count(*) FROM login"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM login_auths"), 1);

  EXPECT_EQ(CheckToken(first_token), 401);
  EXPECT_EQ(CheckToken(second.data()["access_token"]), 200);
}

TEST_P(GoogleSignIn, FormBodySignsInToo) {
  // The id token goes in unescaped: a JWT consists of base64url text and dots, which a form body
  // carries as they are.
  const std::string form = "google_uid=posted-uid&name=Budi&photo=https%3A%2F%2Flh3.example.com%2Fb.jpg"
                           "&email=posted%40example.com&id_token=" + IdToken();
  auto r = app_->CallRaw("POST", kSignInPath, "", form, "application/x-www-form-urlencoded");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.data()["user"]["photo"], "https://lh3.example.com/b.jpg");
  EXPECT_EQ(r.data()["user"]["google_uid"], kSubject);
}

TEST_P(GoogleSignIn, IncompleteBodyIsInvalidFormat) {
  struct Case {
    const char* name;
    std::string body;
    std::string content_type = "application/json";
  };
  // A valid token, so that a refusal comes from the spoiled field and not from the token.
  const std::string token = IdToken();
  const auto without = [&](const char* key) {
    njson b = Body(token);
    b.erase(key);
    return b.dump();
  };
  const auto with = [&](const char* key, njson value) {
    njson b = Body(token);
    b[key] = std::move(value);
    return b.dump();
  };
  // Missing, empty, null and wrongly typed fields must all end in the same answer. The last case
  // sends its empty field as a form, so that way of reading the body is held to the rule too.
  const std::vector<Case> cases = {
      {"no photo", without("photo")},
      {"empty name", with("name", "")},
      {"no identity token", without("id_token")},
      {"empty identity token", with("id_token", "")},
      {"no google_uid", without("google_uid")},
      {"null email", with("email", nullptr)},
      {"a number for a text", with("name", 7)},
      {"unreadable JSON", "{\"name\":"},
      {"empty form field", "google_uid=u&name=&photo=p&email=e&id_token=" + token, "application/x-www-form-urlencoded"},
  };
  for (const auto& c : cases) {
    auto r = app_->CallRaw("POST", kSignInPath, "", c.body, c.content_type);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(r.message(), "Invalid format") << c.name << ": " << r.body;
    EXPECT_EQ(r.meta()["status"], "Error") << c.name;
    EXPECT_TRUE(r.data().is_null()) << c.name;
  }
  EXPECT_EQ(Count("SELECT count(*) FROM login"), 0);
}

TEST_P(GoogleSignIn, RefusedTokenWritesNothingAndLogsOnlyTheCause) {
  // This key signs under the published kid key-1, so the key lookup succeeds and the signature
  // check is what fails.
  const TestRsaKey other = TestRsaKey::Generate();
  njson expired = Claims();
  expired["exp"] = std::time(nullptr) - 3600;
  njson audience = Claims();
  audience["aud"] = "someone-else.apps";
  njson unverified = Claims();
  unverified["email_verified"] = false;
  struct Case {
    const char* name;
    std::string token;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"expired", IdToken(expired), "expired"},
      {"signed by another key", other.Jwt({{"alg", "RS256"}, {"kid", "key-1"}}, Claims()), "invalid signature"},
      {"other audience", IdToken(audience), "audience"},
      {"unverified e-mail", IdToken(unverified), "e-mail not verified"},
  };
  for (const auto& c : cases) {
    auto r = SignIn(Body(c.token));
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(r.message(), kTokenRefused) << c.name << ": " << r.body;
    EXPECT_TRUE(r.data().is_null()) << c.name;
    const std::string line = app_->server().RequestLogLine("POST", kSignInPath);
    EXPECT_NE(line.find("| cause: Google token refused: " + std::string(c.cause)), std::string::npos) << line;
    // Takes the part after the last dot, the signature, so for a.b.c it looks for c. The log may
    // name the cause but must not carry this part of the token.
    EXPECT_EQ(line.find(c.token.substr(c.token.rfind('.') + 1)), std::string::npos) << line;
  }
  EXPECT_EQ(Count("SELECT count(*) FROM login"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM login_auths"), 0);
}

TEST_P(GoogleSignIn, EmptyClientIdsRefuseEveryToken) {
  // Overrides the list set in Start with one that holds nothing but blanks. The token is otherwise
  // valid, so this shows that an empty list refuses it instead of letting any audience through.
  Start({"GOOGLE_CLIENT_IDS= , "});
  auto r = SignIn(Body(IdToken()));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.message(), kTokenRefused) << r.body;
  EXPECT_EQ(Count("SELECT count(*) FROM login"), 0);
}

// The token itself is good, hence a message other than kTokenRefused. The registered account must
// keep its NULL google_uid, and its session must survive the attempt.
TEST_P(GoogleSignIn, EmailOfARegisteredAccountIsNotLinked) {
  const auto existing = app_->CreateAccount("budi@gmail.com");
  auto r = SignIn(Body(IdToken()));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.message(), "Data gagal ditambahkan") << r.body;
  EXPECT_TRUE(r.data().is_null());
  EXPECT_EQ(Count("SELECT count(*) FROM login"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE id = ? AND google_uid IS NULL", {existing.id}), 1);
  EXPECT_EQ(CheckToken(existing.token), 200);
}

// The token that cannot be issued is the server's own access token, as its lifetime is set to
// nothing; the Google token is valid. The account is stored before that step fails, and it stays.
TEST_P(GoogleSignIn, UnsignedTokenKeepsTheNewAccount) {
  Start({"JWT_TIME_TO_LIVE="});
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto r = SignIn(Body(IdToken()));
    EXPECT_EQ(r.status, 400) << attempt;
    EXPECT_EQ(r.message(), "Please try to login later") << attempt << ": " << r.body;
    EXPECT_TRUE(r.data().is_null());
  }
  // The second attempt found the account that the first stored.
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE google_uid = ? AND role_id = 3", {kSubject}), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM login"), 1);
}

// Runs each test once per database, with the database's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(BothDatabases, GoogleSignIn, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
