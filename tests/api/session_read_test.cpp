// A read route's row travels with the session check (one round trip on PostgreSQL) for the caller
// this process last loaded for the session. These tests change the session, the account and the
// memberships between two requests and check that the answer always follows the database's
// state at the second request: no row for a session that is gone, the real scope for a changed
// membership, and the statement log still showing every statement sent.
#include <gtest/gtest.h>

#include <functional>

#include "app_fixture.hpp"

using kbtest::App;
using kbtest::ApiResult;
using kbtest::Backend;

namespace {

const std::string kReadNotAuthorized = "You are not authorized to access this resource.";

class SessionRead : public ::testing::TestWithParam<Backend> {
 public:  // the cases' changes reach the fixture
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam(), std::vector<std::string>{"DB_DEBUG_MODE=true"});
    owner_ = app_->CreateAccount("owner@toko.id");
    comp_a_ = app_->CreateCompany("Toko A", owner_.id);
    other_ = app_->CreateAccount("other@toko.id");
    comp_b_ = app_->CreateCompany("Toko B", other_.id);
    brand_a_ = db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Merk Rahasia A')", {comp_a_});
    brand_b_ = db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Merk Rahasia B')", {comp_b_});
  }
  kb::db::Database& db() { return app_->db().Db(); }
  ApiResult GetBrand(const App::Account& who, int64_t id) {
    return app_->Call("GET", "/api/v1/brand/" + std::to_string(id), who.token);
  }
  // The brand statements logged since `from` (an offset into the server's output).
  std::vector<std::string> BrandStatements(size_t from) {
    std::string log = app_->server().Stdout().substr(from);
    std::vector<std::string> out;
    for (size_t at = 0; (at = log.find("[db] SELECT ", at)) != std::string::npos;) {
      size_t end = log.find('\n', at);
      std::string line = log.substr(at, end - at);
      if (line.find(" FROM ") != std::string::npos && line.find("brand") != std::string::npos &&
          line.find("login_auths") == std::string::npos) {
        out.push_back(line);
      }
      at = end;
    }
    return out;
  }
  size_t LogSize() { return app_->server().Stdout().size(); }

  std::unique_ptr<App> app_;
  App::Account owner_, other_;
  int64_t comp_a_ = 0, comp_b_ = 0, brand_a_ = 0, brand_b_ = 0;
};

// The ways a session loses what it could read between two requests. Each first reads the brand
// (so that the process holds a prediction for the session), changes the database, and reads it
// again: the row must not come back.
TEST_P(SessionRead, ASessionThatLostItsRightNeverGetsTheRow) {
  struct Case {
    const char* name;
    int status;  // 0: any refusal (not 200)
    const char* message;
    std::function<void(SessionRead&)> change;
  };
  const std::vector<Case> cases = {
      {"signed out", 401, nullptr,
       [](SessionRead& t) { EXPECT_EQ(t.app_->Call("POST", "/api/v1/auth/logout", t.owner_.token).status, 200); }},
      {"session row gone", 401, nullptr,
       [](SessionRead& t) { t.db().Exec("DELETE FROM login_auths WHERE user_id = ?", {t.owner_.id}); }},
      {"account deleted", 0, kReadNotAuthorized.c_str(),
       [](SessionRead& t) { t.db().Exec("UPDATE login SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", {t.owner_.id}); }},
      {"removed from the company", 0, nullptr,
       [](SessionRead& t) {
         t.db().Exec("UPDATE company_user SET deleted_at = CURRENT_TIMESTAMP WHERE user_id = ?", {t.owner_.id});
       }},
      {"company deleted", 0, nullptr,
       [](SessionRead& t) { t.db().Exec("UPDATE company SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", {t.comp_a_}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases.front()) SetUp();  // a fresh server and database for each
    for (int i = 0; i < 2; ++i) {  // the second request is the one sent with a prediction
      ApiResult warm = GetBrand(owner_, brand_a_);
      ASSERT_EQ(warm.status, 200) << warm.body;
      EXPECT_EQ(warm.data().value("nama", ""), "Merk Rahasia A");
    }
    c.change(*this);
    for (int i = 0; i < 2; ++i) {
      ApiResult after = GetBrand(owner_, brand_a_);
      if (c.status != 0) {
        EXPECT_EQ(after.status, c.status) << after.body;
      } else {
        EXPECT_NE(after.status, 200) << after.body;
      }
      if (c.message != nullptr) {
        EXPECT_EQ(after.message(), c.message) << after.body;
      }
      EXPECT_EQ(after.body.find("Rahasia"), std::string::npos) << after.body;
    }
  }
}

// A membership gained or lost between two requests: the answer is the one for the memberships at
// the second request, and the read sent for the old ones is sent again for the real ones.
TEST_P(SessionRead, AChangedMembershipIsAnsweredWithTheRealScope) {
  ApiResult outside = GetBrand(owner_, brand_b_);
  EXPECT_NE(outside.status, 200);
  EXPECT_EQ(outside.body.find("Rahasia"), std::string::npos) << outside.body;
  ASSERT_EQ(GetBrand(owner_, brand_a_).status, 200);

  app_->AddMember(owner_.id, comp_b_, 1);
  size_t from = LogSize();
  ApiResult joined = GetBrand(owner_, brand_b_);
  ASSERT_EQ(joined.status, 200) << joined.body;
  EXPECT_EQ(joined.data().value("nama", ""), "Merk Rahasia B");
  auto sent = BrandStatements(from);
  const std::string both_companies = "IN (" + std::to_string(comp_a_) + ", " + std::to_string(comp_b_) + ")";
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent.back().find(both_companies), std::string::npos) << sent.back();
  if (GetParam() == Backend::Postgres) {
    // Sent with the check for the predicted company alone, then again for both.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("IN (" + std::to_string(comp_a_) + ")"), std::string::npos) << sent[0];
  } else {
    EXPECT_EQ(sent.size(), 1u);
  }

  // The next request is sent with the new prediction and needs no second read.
  from = LogSize();
  ASSERT_EQ(GetBrand(owner_, brand_b_).status, 200);
  sent = BrandStatements(from);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find(both_companies), std::string::npos) << sent[0];

  // Losing the membership again: company B's row reads as missing at once.
  db().Exec("UPDATE company_user SET deleted_at = CURRENT_TIMESTAMP WHERE user_id = ? AND comp_id = ?",
            {owner_.id, comp_b_});
  ApiResult left = GetBrand(owner_, brand_b_);
  EXPECT_NE(left.status, 200);
  EXPECT_EQ(left.body.find("Rahasia"), std::string::npos) << left.body;
  EXPECT_EQ(left.body, outside.body);
  EXPECT_EQ(GetBrand(owner_, brand_a_).status, 200);
}

// Two accounts, each with a warm session, read each other's rows: never. And a row changed between
// two reads is read afresh (nothing is kept from one request to the next).
TEST_P(SessionRead, RowsAreReadForTheirOwnSessionAndRequest) {
  for (int i = 0; i < 3; ++i) {
    ApiResult own_a = GetBrand(owner_, brand_a_);
    ApiResult own_b = GetBrand(other_, brand_b_);
    ASSERT_EQ(own_a.status, 200);
    ASSERT_EQ(own_b.status, 200);
    EXPECT_EQ(own_a.data().value("nama", ""), "Merk Rahasia A");
    EXPECT_EQ(own_b.data().value("nama", ""), "Merk Rahasia B");
    EXPECT_EQ(GetBrand(owner_, brand_b_).body.find("Rahasia"), std::string::npos);
    EXPECT_EQ(GetBrand(other_, brand_a_).body.find("Rahasia"), std::string::npos);
  }
  db().Exec("UPDATE brand SET nama = 'Merk Baru' WHERE id = ?", {brand_a_});
  EXPECT_EQ(GetBrand(owner_, brand_a_).data().value("nama", ""), "Merk Baru");
  // A bad id is refused as before, behind the session check.
  EXPECT_EQ(app_->Call("GET", "/api/v1/brand/abc", "not-a-token").status, 401);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, SessionRead, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
