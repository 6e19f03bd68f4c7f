// The database going away under a running server, through a relay the test controls: a session
// check that cannot ask the database answers 503 (the client keeps its token), a token that is
// really bad is still refused, and once the database is back, or after it restarted, the same
// token passes again on the first request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_fixture.hpp"
#include "tcp_proxy.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;

namespace {

class DatabaseOutage : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    proxy_ = std::make_unique<kbtest::TcpProxy>(kbtest::DatabaseServerPort(GetParam()));
    app_ = std::make_unique<App>(GetParam(), std::vector<std::string>{"MAIN_DB_PORT=" + std::to_string(proxy_->port())});
    owner_ = app_->CreateAccount("owner@toko.id");
    app_->CreateCompany("Toko A", owner_.id);
  }
  ApiResult Companies(const std::string& token) { return app_->Call("GET", "/api/v1/toko/", token); }

  std::unique_ptr<kbtest::TcpProxy> proxy_;
  std::unique_ptr<App> app_;
  App::Account owner_;
};

TEST_P(DatabaseOutage, SessionChecksAnswer503UntilTheDatabaseIsBack) {
  ASSERT_EQ(Companies(owner_.token).status, 200);

  proxy_->SetDown(true);
  for (int i = 0; i < 3; ++i) {
    ApiResult r = Companies(owner_.token);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, kbtest::kDatabaseUnavailable);
  }
  // The token-only routes cannot tell either: they too answer 503 and end no session.
  for (auto [method, path] : {std::pair{"GET", "/api/v1/auth/check_token"}, {"GET", "/api/v1/auth/refresh_token"},
                              {"POST", "/api/v1/auth/logout"}}) {
    ApiResult r = app_->Call(method, path, owner_.token);
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_EQ(r.body, kbtest::kDatabaseUnavailable) << path;
  }
  // A token that does not verify needs no database and is refused as ever.
  EXPECT_EQ(Companies("not-a-token").status, 401);

  proxy_->SetDown(false);
  ApiResult back = Companies(owner_.token);
  EXPECT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(back.data().size(), 1u);
  // The cause reaches the request log, not the client.
  EXPECT_NE(app_->server().Stdout().find("database unavailable: "), std::string::npos);
}

TEST_P(DatabaseOutage, ARestartIsRecoveredFromOnTheFirstRequest) {
  // Several pooled connections, all of which the restart kills.
  for (int round = 0; round < 20 && proxy_->OpenConnections() < 3; ++round) {
    std::vector<std::thread> callers;
    for (int i = 0; i < 12; ++i) callers.emplace_back([&] { Companies(owner_.token); });
    for (auto& t : callers) t.join();
  }
  ASSERT_GE(proxy_->OpenConnections(), 3);

  proxy_->CutConnections();
  ApiResult r = Companies(owner_.token);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Companies(owner_.token).status, 200);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, DatabaseOutage, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
