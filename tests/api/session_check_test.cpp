// The two token checks over HTTP against a real server and database: refusals, live sessions,
// ended sessions, expired tokens, and the statement log's masking.
#include <gtest/gtest.h>

#include "auth/token.hpp"
#include "common/settings.hpp"
#include "db_support.hpp"
#include "model/auth.hpp"
#include "support.hpp"

using kbtest::Backend;
using kbtest::HttpResult;
using kbtest::ServerProcess;
using kbtest::TestDatabase;

namespace {

// Token() signs with this secret in the test process and the servers get the same value as
// JWT_SECRET, so the two must stay equal for a token made here to pass the signature check.
const std::string kSecret = "test-secret-0123456789-abcdefghijklmnop";
// Compared as a whole string, so key order and spacing count. Its "pagination":null sets it apart
// from a handler's own error, which carries "pagination":[].
const std::string kSessionRefusal =
    R"({"meta":{"code":401,"status":"Error","message":"You are not authorized to access this resource.",)"
    R"("is_paginated":false},"pagination":null,"data":null})";

// Signs a token locally by setting the process-wide Jwtsecret and Jwttimetolive before
// CreateToken; both stay set until the next call overwrites them. The lifetime is text in seconds,
// so "-10" yields a token that is already expired. If signing fails, the test is marked failed and
// an empty string comes back.
std::string Token(const std::string& uuid, uint64_t user, const std::string& ttl = "3600") {
  kb::common::Jwtsecret = kSecret;
  kb::common::Jwttimetolive = ttl;
  auto token = kb::auth::CreateToken({uuid, user});
  EXPECT_TRUE(token.ok()) << token.error;
  return token.value.value_or("");
}

// Gives each test a fresh database and a server configured to use it. Members are destroyed in
// reverse order, so server_ goes before database_, and the database object outlives the server
// that uses it. After a skip both pointers are null, but the test body does not run then.
class SessionCheck : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    database_ = std::make_unique<TestDatabase>(GetParam());
    // User 5 is the one that the test's sessions and tokens refer to.
    database_->Db().Exec("INSERT INTO login (id, email, nama) VALUES (5, 'a@x.id', 'A')");
    auto lines = database_->EnvLines();
    lines.push_back("JWT_SECRET=" + kSecret);
    lines.push_back("JWT_TIME_TO_LIVE=3600");
    lines.push_back("ROUTER_MODE=release");
    // Turns on the statement log in the server's standard output, which the last checks of the
    // test search.
    lines.push_back("DB_DEBUG_MODE=true");
    server_ = std::make_unique<ServerProcess>(lines);
  }
  HttpResult Get(const std::string& path, const std::string& token) {
    // Always sends an Authorization header, so the cases without one call server_->Request
    // directly.
    return server_->Request("GET", path, "", {{"Authorization", "Bearer " + token}});
  }
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_P(SessionCheck, RefusesWithoutALiveSession) {
  // The session is created straight in the database rather than through a sign-in request; its
  // AuthUUID is what ties a token to the session.
  auto session = kb::model::CreateAuth(database_->Db(), 5);
  ASSERT_TRUE(session.ok()) << session.error;
  const std::string live = Token(session.value->AuthUUID, 5);

  HttpResult none = server_->Request("GET", "/api/v1/dashboard/info");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.body, kSessionRefusal);
  EXPECT_EQ(Get("/api/v1/dashboard/info", "not-a-token").status, 401);
  // The session is still live here, so only the token's age can cause the refusal. The next line
  // is the reverse: a well-signed, unexpired token whose identifier has no session.
  EXPECT_EQ(Get("/api/v1/dashboard/info", Token(session.value->AuthUUID, 5, "-10")).status, 401);  // expired
  EXPECT_EQ(Get("/api/v1/dashboard/info", Token("00000000-0000-4000-8000-000000000000", 5)).status, 401);

  // A live session passes to the handler, by header or by the token query parameter: the handler
  // answers in its own form (400 with pagination [], as no account 5 exists), never the refusal.
  HttpResult passed = Get("/api/v1/dashboard/info", live);
  EXPECT_EQ(passed.status, 400);
  EXPECT_NE(passed.body.find("\"pagination\":[]"), std::string::npos) << passed.body;
  // A JWT consists of base64url characters and dots, so it can stand in the query without
  // escaping.
  HttpResult by_query = server_->Request("GET", "/api/v1/dashboard/info?token=" + live);
  EXPECT_EQ(by_query.status, 400);
  EXPECT_NE(by_query.body.find("\"pagination\":[]"), std::string::npos) << by_query.body;

  // Ending the session (a new sign-in) refuses the old token.
  auto again = kb::model::CreateAuth(database_->Db(), 5);
  // The old token is still unexpired and correctly signed, so the 401 below shows that the
  // session's state in the database decides, not the token alone.
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(Get("/api/v1/dashboard/info", live).status, 401);
  EXPECT_EQ(Get("/api/v1/auth/check_token", "garbage").body, kSessionRefusal);

  // Session identifiers never reach the statement log.
  std::string log = server_->Stdout();
  // Proves that session statements are in the log at all; without this, the next check would also
  // pass on an empty log.
  EXPECT_NE(log.find("login_auths"), std::string::npos);
  EXPECT_EQ(log.find(session.value->AuthUUID), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, SessionCheck, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

// Shows the order of the checks: a request without a token gets 401 before a database is needed,
// while a well-signed token gets as far as the session lookup, which cannot be done, and answers
// 500 with an empty body.
TEST(NoDatabase, ProtectedRoutesRefuseOrFailAndTheGreetingStillAnswers) {
  ServerProcess server({"JWT_SECRET=" + kSecret, "ROUTER_MODE=release"});
  EXPECT_NE(server.Stderr().find("no database is configured"), std::string::npos);
  EXPECT_EQ(server.Request("GET", "/api/v1/").status, 200);
  EXPECT_EQ(server.Request("GET", "/api/v1/dashboard/info").status, 401);
  HttpResult with_token = server.Request("GET", "/api/v1/dashboard/info", "",
                                         {{"Authorization", "Bearer " + Token("u", 1)}});
  EXPECT_EQ(with_token.status, 500);
  EXPECT_EQ(with_token.body, "");
}

TEST(StartUp, DatabaseThatRefusesEndsTheProcess) {
  // The port was free when asked for, so the connection is expected to be refused. Waiting for the
  // exit first means the error output is complete when it is read.
  ServerProcess server({"MAIN_DB_IS_PORT=true", "MAIN_DB_DRIVER=postgres", "MAIN_DB_HOST=127.0.0.1",
                        "MAIN_DB_PORT=" + std::to_string(kbtest::FreePort()), "MAIN_DB_USER=x", "MAIN_DB_NAME=x"});
  EXPECT_EQ(server.WaitExit(), 1);
  EXPECT_NE(server.Stderr().find("Error connecting to the database: "), std::string::npos);

  // Driver names are case-sensitive: "Postgres" is rejected by name, while "postgres" above gets
  // as far as connecting.
  ServerProcess unknown({"MAIN_DB_IS_PORT=false", "MAIN_DB_DRIVER=Postgres"});
  EXPECT_EQ(unknown.WaitExit(), 1);
  EXPECT_NE(unknown.Stderr().find("unsupported database driver: Postgres"), std::string::npos);
}

// Settings with which the server starts but signs nobody in or drops the pictures: each gives one
// warning line at start-up, and the good value none.
TEST(StartUp, WarnsAboutSettingsThatBreakSignInOrUploads) {
  const struct {
    std::string line;
    const char* warning;  // nullptr: no warning mentions the setting
  } cases[] = {
      {"JWT_TIME_TO_LIVE=", "warning: JWT_TIME_TO_LIVE is not a whole number of seconds"},
      {"JWT_TIME_TO_LIVE=1d", "warning: JWT_TIME_TO_LIVE is not a whole number of seconds"},
      {"JWT_TIME_TO_LIVE=0", "warning: JWT_TIME_TO_LIVE is not above 0"},
      {"JWT_TIME_TO_LIVE=86400", nullptr},
      {"GCS_WHERE_FILE_STORED=", "warning: GCS_WHERE_FILE_STORED is neither"},
      {"GCS_WHERE_FILE_STORED=Local", "warning: GCS_WHERE_FILE_STORED is neither"},
      {"GCS_WHERE_FILE_STORED=local", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The part before '=', so "JWT_TIME_TO_LIVE=1d" gives "JWT_TIME_TO_LIVE".
    const std::string name = c.line.substr(0, c.line.find('='));
    // The case's line must come last: it repeats a key already set to a good value and relies on
    // the later line winning. The other setting keeps its good value.
    std::vector<std::string> env{"JWT_SECRET=" + kSecret, "ROUTER_MODE=release", "JWT_TIME_TO_LIVE=60",
                                 "GCS_WHERE_FILE_STORED=local", c.line};
    ServerProcess server(env);
    // These settings only warn, so the process must still be running.
    ASSERT_TRUE(server.running()) << server.Stderr();
    const std::string err = server.Stderr();
    if (c.warning == nullptr) {
      // Searches for the setting's name alone, so a warning with any wording about it fails the
      // case.
      EXPECT_EQ(err.find("warning: " + name), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }
  }
}

// One line says where the server listens (every interface, IPv6 where the machine has it), in
// which mode, on which database and upload store; the debug mode's own line stays.
TEST(StartUp, ListeningLine) {
  // The empty environment covers the defaults: debug mode and uploads dropped.
  const struct {
    std::vector<std::string> env;
    std::string rest;
  } cases[] = {
      {{"ROUTER_MODE=release", "GCS_WHERE_FILE_STORED=local"}, "release mode, database no database, uploads local"},
      {{}, "debug mode, database no database, uploads dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rest);
    ServerProcess server(c.env);
    ASSERT_TRUE(server.running());
    const std::string out = server.Stdout();
    const std::string port = std::to_string(server.port());
    const std::string tail = ":" + port + " (every interface), " + c.rest + "\n";
    EXPECT_TRUE(out.find("listening on [::]" + tail) != std::string::npos ||
                out.find("listening on 0.0.0.0" + tail) != std::string::npos)
        << out;
    // Compares two booleans: the debug line must be present when the environment is empty and
    // absent otherwise. A new case that sets variables but stays in debug mode would need a
    // different condition.
    EXPECT_EQ(out.find("[debug] Listening and serving HTTP on :" + port) != std::string::npos, c.env.empty()) << out;
  }
}

// A port with a leading space is not trimmed but ends the start with status 1, whereas an unknown
// command word ends the process with status 0.
TEST(StartUp, PortRules) {
  ServerProcess blank({"MAIN_PORT= 8080"});
  EXPECT_EQ(blank.WaitExit(), 1);
  ServerProcess args({}, true, {"no-such-word"});
  EXPECT_EQ(args.WaitExit(), 0);
}

}  // namespace
