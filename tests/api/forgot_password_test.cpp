// The password-reset mail and the forgotten-password route, with a local stub as the mail service.
// The mail request is made in this process first (exact bodies of both formats, refused formats and
// statuses, transport failures, a short time-out); then the route over HTTP on both databases: what
// the mail service receives, what is stored on the account (read back from the database), and the
// refusals before and after the code is stored.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "app_fixture.hpp"
#include "common/settings.hpp"
#include "http_stub.hpp"
#include "services/mail/mail.hpp"
#include "utils/reset_token.hpp"
#include "utils/time.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kb::services::mail::SendMailForgotPassword;
using kbtest::HttpStub;
using kbtest::StubRequest;
using kbtest::StubResponse;

namespace {

StubResponse WithStatus(int status) {
  StubResponse r;
  r.status = status;
  return r;
}

// Used for the time-out tests: the request reaches the stub and is recorded, but no answer comes
// back.
StubResponse Hanging() {
  StubResponse r;
  r.hang = true;
  return r;
}

// A link holding every character of standard Base64 that form encoding must escape.
const std::string kLink = "https://app.toko.id/reset_password/Ab+c/DE9fZ==";

// Calls the mail function directly in the test process, without a server or a database. The
// function reads its address and key from kb::common, so the fixture changes those globals and has
// to put them back.
class ResetMail : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_url_ = kb::common::Serverphpforgotpassurl;
    saved_key_ = kb::common::Apikeymail;
    // A default response counts as success, so tests that do not set a handler see the mail
    // accepted.
    stub_ = std::make_unique<HttpStub>([](const StubRequest&) { return StubResponse{}; });
    // The stub has to exist first, because its address is known only once it is there.
    kb::common::Serverphpforgotpassurl = stub_->Url("/send");
    kb::common::Apikeymail = "k3y";
  }
  void TearDown() override {
    // Restored even after a failed assertion, since gtest still runs TearDown. Otherwise later
    // tests in this process would send to a stub that is gone.
    kb::common::Serverphpforgotpassurl = saved_url_;
    kb::common::Apikeymail = saved_key_;
  }
  // The texts are chosen for encoding: a plus sign in the address, and spaces, a non-ASCII letter,
  // angle brackets and an ampersand in the name. The default time-outs apply unless a test passes
  // its own.
  kb::Result<std::string> Send(std::string_view format, kb::services::mail::Timeouts timeouts = {}) {
    return SendMailForgotPassword(format, "siti+shop@toko.id", "Reset Password", kLink, "Siti Ñ <Toko & Co>",
                                  timeouts);
  }
  std::unique_ptr<HttpStub> stub_;
  std::string saved_url_, saved_key_;
};

TEST_F(ResetMail, BothFormatsCarryTheFourFieldsExactly) {
  struct Case {
    std::string format;
    std::string content_type;
    std::string body;
  };
  const Case cases[] = {
      {"json", "application/json",
       R"({"first_name":"Siti Ñ \u003cToko \u0026 Co\u003e","subject":"Reset Password",)"
       R"("to":"siti+shop@toko.id","url":"https://app.toko.id/reset_password/Ab+c/DE9fZ=="})"},
      {"form", "application/x-www-form-urlencoded",
       "first_name=Siti+%C3%91+%3CToko+%26+Co%3E&subject=Reset+Password&to=siti%2Bshop%40toko.id&"
       "url=https%3A%2F%2Fapp.toko.id%2Freset_password%2FAb%2Bc%2FDE9fZ%3D%3D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Drops the previous format's request, so the count of 1 below belongs to this round. It also
    // leaves the form request as the last one recorded, which the check after the loop decodes;
    // "form" must therefore stay last in the table.
    stub_->ClearRequests();
    auto sent = Send(c.format);
    ASSERT_TRUE(sent.ok()) << sent.error;
    EXPECT_EQ(*sent.value, "success");
    auto requests = stub_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/send");
    EXPECT_EQ(requests[0].headers.at("content-type"), c.content_type);
    EXPECT_EQ(requests[0].headers.at("api-key"), "k3y");
    EXPECT_EQ(requests[0].body, c.body);
  }
  // A receiver decoding the form by the standard reads back the texts as given.
  EXPECT_EQ(kbtest::DecodeForm(stub_->Requests().at(0).body), (std::map<std::string, std::string>{{"first_name", "Siti Ñ <Toko & Co>"},
                                                        {"subject", "Reset Password"},
                                                        {"to", "siti+shop@toko.id"},
                                                        {"url", kLink}}));
}

TEST_F(ResetMail, OtherFormatsAreRefusedWithoutARequest) {
  // The match is exact: another case or a trailing space is enough to be refused. The empty text
  // is refused here too, so the JSON default for a request without a format comes from the route
  // and not from this function.
  for (const char* format : {"FORM", "Json", "xml", "", "json "}) {
    SCOPED_TRACE(format);
    auto sent = Send(format);
    EXPECT_FALSE(sent.ok());
    EXPECT_EQ(sent.error, std::string("unsupported format: ") + format);
  }
  EXPECT_TRUE(stub_->Requests().empty());
}

TEST_F(ResetMail, OnlyStatus200IsSuccess) {
  // Other 2xx statuses count as failures as well, and a 301 is reported by its own number.
  for (int status : {201, 202, 204, 301, 400, 500}) {
    SCOPED_TRACE(status);
    stub_->SetHandler([status](const StubRequest&) { return WithStatus(status); });
    auto sent = Send("json");
    EXPECT_FALSE(sent.ok());
    EXPECT_EQ(sent.error, "bad response status code: " + std::to_string(status));
  }
}

TEST_F(ResetMail, TransportFailuresGiveTheTransportsText) {
  // With no address the transport itself refuses the call. Only the word URL is looked for, so the
  // rest of the wording may change.
  kb::common::Serverphpforgotpassurl = "";
  auto missing = Send("json");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("URL"), std::string::npos) << missing.error;

  // A port number with no listener, so the connection is refused.
  const int closed = kbtest::FreePort();
  kb::common::Serverphpforgotpassurl = "http://127.0.0.1:" + std::to_string(closed) + "/send";
  auto refused = Send("form");
  EXPECT_FALSE(refused.ok());
  // rfind with position 0 matches only at the start of the text, so this is a prefix check;
  // whatever the transport adds after the port number is left open.
  EXPECT_EQ(refused.error.rfind("Failed to connect to 127.0.0.1 port " + std::to_string(closed), 0), 0u)
      << refused.error;
  EXPECT_TRUE(stub_->Requests().empty());
}

TEST_F(ResetMail, AServiceThatNeverAnswersTimesOut) {
  stub_->SetHandler([](const StubRequest&) { return Hanging(); });
  // Empties the causes collected so far, because the last check needs the text to begin with this
  // request's cause.
  kb::TakeCauses();
  const auto start = std::chrono::steady_clock::now();
  // The total limit is the one that expires: the stub accepts the connection, so the 5000 ms for
  // connecting are not used up.
  auto sent = Send("json", {.connect_ms = 5000, .total_ms = 300});
  // The bound lies well above 300 ms to allow for a slow machine, yet below the normal 15 s, so it
  // fails if the given limit is ignored.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(sent.ok());
  EXPECT_EQ(sent.error, "mail service did not answer in time");
  // The caller gets a fixed sentence, and the transport's detail goes to the causes under this
  // prefix.
  EXPECT_EQ(kb::TakeCauses().find("mail service: "), 0u);
}

const std::string kPath = "/api/v1/auth/forgot_password";
// A distinctive text, so that the log test can search for it without matching something else by
// chance.
const std::string kMailKey = "mail-key-7f3a9c";
const std::string kFormType = "application/x-www-form-urlencoded";
const std::string kLinkPrefix = "http://localhost:3001/reset_password/";

// Runs the real server against a stub as its mail service, which it learns of through environment
// variables. Tests look at three places: the HTTP answer, the requests the stub recorded and the
// account's row in the database.
class ForgotPassword : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    Start({});
  }
  // Can be called again within a test: the stub, the server and the account are then replaced, and
  // budi_ refers to the new one. The stub is made before the server because MAIL_URL must hold its
  // address when the server starts.
  void Start(std::vector<std::string> extra_env) {
    stub_ = std::make_unique<HttpStub>([](const StubRequest&) { return StubResponse{}; });
    extra_env.push_back("MAIL_URL=" + stub_->Url("/v1/mail/reset"));
    extra_env.push_back("MAIL_API_KEY=" + kMailKey);
    app_ = std::make_unique<App>(GetParam(), std::move(extra_env));
    budi_ = app_->CreateAccount("budi@toko.id");
    db().Exec("UPDATE login SET nama = 'Budi & Sari' WHERE id = ?", {budi_.id});
  }
  kb::db::Database& db() { return app_->db().Db(); }

  // The empty argument is the access token: someone who forgot the password has none, so the route
  // must work without it.
  ApiResult ForgotJson(const nlohmann::ordered_json& body) { return app_->Call("POST", kPath, "", body); }
  ApiResult ForgotForm(const std::string& body) { return app_->CallRaw("POST", kPath, "", body, kFormType); }

  struct Stored {
    std::string code;
    // Empty when the column is NULL, so a test can tell a missing time from an old one.
    std::optional<kb::utils::Time> at;
  };
  Stored StoredOn(int64_t id) {
    auto set = db().Query("SELECT verification_code_password, verification_token_date_pass FROM login WHERE id = ?",
                          {id});
    return {std::string(set.row(0).Text(0)), set.row(0).Time(1)};
  }
  // Rows of any account carrying a reset code or its time.
  int64_t AccountsWithCode() {
    // AND binds tighter than OR, so a row counts if it has a non-empty code or if it has a time.
    // An empty code without a time counts as none.
    return db()
        .Query("SELECT count(*) FROM login WHERE verification_code_password IS NOT NULL AND "
               "verification_code_password <> '' OR verification_token_date_pass IS NOT NULL")
        .row(0)
        .Int(0);
  }
  // The reset code inside a link the mail service received.
  static std::string CodeInLink(const std::string& link) {
    EXPECT_EQ(link.rfind(kLinkPrefix, 0), 0u) << link;
    // The link ends in an encoded token that holds the code, a '|' and further text. The part
    // before the first '|' is returned; without one, find gives npos and the whole text comes
    // back, which then fails the comparison with the stored code.
    auto decoded = kb::utils::Decode(link.substr(kLinkPrefix.size()));
    EXPECT_TRUE(decoded.ok()) << decoded.error;
    if (!decoded.ok()) return {};
    return decoded.value->substr(0, decoded.value->find('|'));
  }
  // An ASSERT in this helper leaves the helper and not the calling test, which continues with the
  // failure recorded.
  void ExpectCodeStoredJustNow(const std::string& code) {
    Stored stored = StoredOn(budi_.id);
    EXPECT_EQ(stored.code, code);
    ASSERT_TRUE(stored.at.has_value());
    // The difference is taken in either direction, so a time slightly ahead of the test's clock
    // passes too.
    EXPECT_LE(std::abs(stored.at->unix_seconds - kb::utils::NowUtc().unix_seconds), 60);
  }

  // Members are destroyed in reverse order, so the server goes away before the stub it sends to.
  std::unique_ptr<HttpStub> stub_;
  std::unique_ptr<App> app_;
  App::Account budi_;
};

TEST_P(ForgotPassword, JsonMailHasSortedKeysAndALinkToTheStoredCode) {
  auto r = ForgotJson({{"email", "budi@toko.id"}});
  ASSERT_EQ(r.status, 200) << r.body;
  // Compared as a whole text, which also fixes the order of the keys and the null values of
  // pagination and data.
  EXPECT_EQ(r.body,
            R"({"meta":{"code":200,"status":"Success","message":"Reset password berhasil, Silahkan cek email anda",)"
            R"("is_paginated":true},"pagination":null,"data":null})");

  auto requests = stub_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const StubRequest& mail = requests[0];
  EXPECT_EQ(mail.method, "POST");
  EXPECT_EQ(mail.target, "/v1/mail/reset");
  EXPECT_EQ(mail.headers.at("content-type"), "application/json");
  EXPECT_EQ(mail.headers.at("api-key"), kMailKey);

  // The code differs on each run, so the link is read from the mail first and then placed into the
  // expected body; the rest of the body is still compared character by character.
  const std::string link = nlohmann::json::parse(mail.body).at("url").get<std::string>();
  const std::string code = CodeInLink(link);
  EXPECT_EQ(mail.body, R"({"first_name":"Budi \u0026 Sari","subject":"Reset Password","to":"budi@toko.id",)"
                       R"("url":")" + link + R"("})");
  // 20 characters of A-Z a-z 0-9, stored with the time, never in the answer.
  ASSERT_EQ(code.size(), 20u);
  EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  ExpectCodeStoredJustNow(code);
  EXPECT_EQ(r.body.find(code), std::string::npos);
}

// The mail's body format follows the form value "format"; a JSON body always mails JSON.
TEST_P(ForgotPassword, MailFormatFollowsTheFormValue) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    std::string content_type;
    std::string mailed_type;
  };
  // Without a form value the route falls back to JSON. The query case shows that URL parameters
  // are not consulted, and the multipart case that the value is read from either kind of form,
  // while the mail itself goes out URL-encoded.
  const Case cases[] = {
      {"form, format=form", kPath, "email=budi%40toko.id&format=form", kFormType, kFormType},
      {"form without format", kPath, "email=budi%40toko.id", kFormType, "application/json"},
      {"JSON with a format key", kPath, R"({"email":"budi@toko.id","format":"form"})", "application/json",
       "application/json"},
      {"format in the query only", kPath + "?format=form", "email=budi%40toko.id", kFormType, "application/json"},
      {"multipart, format=form", kPath, kbtest::Multipart({{"email", "budi@toko.id"}, {"format", "form"}}),
       kbtest::kMultipartType, kFormType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stub_->ClearRequests();
    auto r = app_->CallRaw("POST", c.path, "", c.body, c.content_type);
    ASSERT_EQ(r.status, 200) << r.body;
    auto requests = stub_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("content-type"), c.mailed_type);
    EXPECT_EQ(requests[0].headers.at("api-key"), kMailKey);

    // Both formats are brought into one map, so the same checks serve for each.
    std::map<std::string, std::string> fields;
    if (c.mailed_type == kFormType) {
      fields = kbtest::DecodeForm(requests[0].body);
    } else {
      const auto mailed = nlohmann::json::parse(requests[0].body);
      for (auto it = mailed.begin(); it != mailed.end(); ++it) fields[it.key()] = it->get<std::string>();
    }
    // Checked before the lookups, because operator[] would silently add a missing field as an
    // empty text.
    ASSERT_EQ(fields.size(), 4u) << requests[0].body;
    EXPECT_EQ(fields["to"], "budi@toko.id");
    EXPECT_EQ(fields["subject"], "Reset Password");
    EXPECT_EQ(fields["first_name"], "Budi & Sari");
    ExpectCodeStoredJustNow(CodeInLink(fields["url"]));
  }
}

// Refused before the code is stored: nothing is written and no mail goes out.
TEST_P(ForgotPassword, NoAccountNoCodeNoMail) {
  app_->CreateAccount("gone@toko.id");
  // Marks the account as deleted while its row and e-mail stay. Copying created_at gives a
  // non-null time with the same SQL on both databases.
  db().Exec("UPDATE login SET deleted_at = created_at WHERE email = 'gone@toko.id'");
  struct Case {
    std::string body;
    std::string content_type;
    std::string message;
  };
  // A form without an e-mail ends like an empty one: no account is found. A value of the wrong
  // type and a body that is cut off are refused while parsing, each with its own message.
  const Case cases[] = {
      {R"({"email":"nobody@toko.id"})", "application/json", "Data tidak ditemukan"},
      {R"({"email":"gone@toko.id"})", "application/json", "Data tidak ditemukan"},
      {R"({"email":""})", "application/json", "Data tidak ditemukan"},
      {"format=form", kFormType, "Data tidak ditemukan"},
      {R"({"email":5})", "application/json",
       "json: cannot unmarshal number 5 into field UserTables.email of type string"},
      {R"({"email":)", "application/json", "invalid JSON body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = app_->CallRaw("POST", kPath, "", c.body, c.content_type);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.message(), c.message);
    EXPECT_TRUE(r.data().is_null());
  }
  // Checked after the whole table and over all accounts, so a code written to the deleted account
  // or to an uninvolved one would show as well.
  EXPECT_EQ(AccountsWithCode(), 0);
  EXPECT_TRUE(stub_->Requests().empty());
}

// Refused after the code is stored: the code and its time stay.
TEST_P(ForgotPassword, MailFailuresKeepTheStoredCode) {
  struct Case {
    const char* name;
    std::string body;
    StubResponse answer;
    std::string message;
    // Mails expected at the stub: an unsupported format is refused before a request is made, so 0;
    // a bad status is known only from the answer, so 1.
    size_t mails;
  };
  const Case cases[] = {
      {"format=xml", "email=budi%40toko.id&format=xml", {}, "unsupported format: xml", 0},
      {"format=FORM", "email=budi%40toko.id&format=FORM", {}, "unsupported format: FORM", 0},
      {"status 500", "email=budi%40toko.id&format=form", WithStatus(500), "bad response status code: 500", 1},
      {"status 201", "email=budi%40toko.id&format=form", WithStatus(201), "bad response status code: 201", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared in each round. Otherwise the code of the round before would satisfy the checks below
    // even if this request stored none.
    db().Exec("UPDATE login SET verification_code_password = NULL, verification_token_date_pass = NULL");
    stub_->ClearRequests();
    const StubResponse answer = c.answer;
    stub_->SetHandler([answer](const StubRequest&) { return answer; });
    auto r = ForgotForm(c.body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.message(), c.message);
    auto requests = stub_->Requests();
    ASSERT_EQ(requests.size(), c.mails);
    Stored stored = StoredOn(budi_.id);
    EXPECT_EQ(stored.code.size(), 20u);
    EXPECT_TRUE(stored.at.has_value());
    if (!requests.empty()) {
      // The mailed code must still be the stored one after the failure. With no mail there is
      // nothing to compare, and the length check above has to do.
      EXPECT_EQ(CodeInLink(kbtest::DecodeForm(requests[0].body)["url"]), stored.code);
    }
  }
}

// The mail service's total time-out is 15 s: a service that never answers costs one worker that
// long, then the client hears why.
TEST_P(ForgotPassword, HangingMailServiceTimesOut) {
  stub_->SetHandler([](const StubRequest&) { return Hanging(); });
  const auto start = std::chrono::steady_clock::now();
  auto r = ForgotJson({{"email", "budi@toko.id"}});
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_EQ(r.message(), "mail service did not answer in time");
  // The lower bound leaves a second below 15 s and rules out an early failure for another reason.
  // The upper one allows for a slow machine but would catch a second full wait.
  EXPECT_GE(waited, std::chrono::seconds(14));
  EXPECT_LT(waited, std::chrono::seconds(25));
  EXPECT_EQ(StoredOn(budi_.id).code.size(), 20u);
  // One request exactly: a mail that timed out is not sent again.
  EXPECT_EQ(stub_->Requests().size(), 1u);
}

TEST_P(ForgotPassword, EachRequestStoresAFreshCodeAndTheLaterOneWins) {
  ASSERT_EQ(ForgotJson({{"email", "budi@toko.id"}}).status, 200);
  // Read before the second request, which overwrites the same columns of the account.
  const std::string first = StoredOn(budi_.id).code;
  ASSERT_EQ(ForgotJson({{"email", "budi@toko.id"}}).status, 200);
  const std::string second = StoredOn(budi_.id).code;
  EXPECT_NE(first, second);

  auto requests = stub_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Each mail carries the code that was stored when it was sent, so the link in the first mail no
  // longer matches the account after the second request.
  EXPECT_EQ(CodeInLink(nlohmann::json::parse(requests[0].body).at("url")), first);
  EXPECT_EQ(CodeInLink(nlohmann::json::parse(requests[1].body).at("url")), second);
}

// With every debug log on, neither the reset code, its link's token nor the mail key is written out.
TEST_P(ForgotPassword, SecretsStayOutOfTheLog) {
  // Replaces the server from SetUp with one that has both debug switches on; the account is
  // created anew with it.
  Start({"ROUTER_MODE=debug", "DB_DEBUG_MODE=true"});
  ASSERT_EQ(ForgotJson({{"email", "budi@toko.id"}}).status, 200);
  auto requests = stub_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string link = nlohmann::json::parse(requests[0].body).at("url").get<std::string>();
  // The token is searched for separately from the code: the code is encoded inside it, so a logged
  // link would not show up in a search for the plain code.
  const std::string token = link.substr(kLinkPrefix.size());
  const std::string code = CodeInLink(link);
  // This and the search for the outgoing request prove that the log has content. Without them the
  // three absence checks would also pass on an empty log.
  ASSERT_FALSE(app_->server().RequestLogLine("POST", kPath).empty());
  const std::string log = app_->server().Stdout() + app_->server().Stderr();
  ASSERT_NE(log.find("/v1/mail/reset"), std::string::npos) << "no line of the outgoing request\n" << log;
  EXPECT_EQ(log.find(code), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos) << log;
  EXPECT_EQ(log.find(kMailKey), std::string::npos) << log;
}

// Covers the route tests alone; the ResetMail tests take no parameter and run once.
INSTANTIATE_TEST_SUITE_P(BothDatabases, ForgotPassword, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
