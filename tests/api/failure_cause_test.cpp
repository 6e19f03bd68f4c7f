// A write the database refuses answers the fixed text, and the request's log line carries the
// database's own error (its SQLSTATE or error number and message); a refused token's reason is
// logged the same way. Both databases.
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

class FailureCause : public kbtest::CompanyTest {
 protected:
  FailureCause() { setup_.owner_role = 1; }
  // The database's text for a value longer than its varchar(255) column.
  std::string TooLong() const {
    return GetParam() == Backend::Postgres ? "ERROR: value too long for type character varying(255) (SQLSTATE 22001)"
                                           : "Error 1406: Data too long for column 'nama'";
  }
};

TEST_P(FailureCause, RefusedWritesLogTheDatabasesErrorAndAnswerTheFixedText) {
  int64_t brand = app_->db().Db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Merk')", {comp_});
  const std::string long_name(300, 'n');
  struct Case {
    const char* method;
    std::string path;
    json body;
    const char* answer;
  } cases[] = {
      {"POST", "/api/v1/brand/", {{"nama", long_name}, {"comp_id", comp_}}, "Data gagal ditambahkan"},
      {"PUT", "/api/v1/brand/" + std::to_string(brand), {{"nama", long_name}}, "Data gagal diupdate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    ApiResult r = app_->Call(c.method, c.path, owner_.token, c.body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.message(), c.answer) << r.body;
    EXPECT_EQ(r.body.find("SQLSTATE"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("Error 1406"), std::string::npos) << r.body;
    std::string line = app_->server().RequestLogLine(c.method, c.path);
    EXPECT_NE(line.find("| 400 |"), std::string::npos) << line;
    EXPECT_NE(line.find("| cause: " + TooLong()), std::string::npos) << line;
  }
  EXPECT_EQ(app_->db().Db().Query("SELECT nama FROM brand WHERE id = ?", {brand}).row(0).Text(0), "Merk");
  EXPECT_EQ(app_->db().Db().Query("SELECT count(*) FROM brand").row(0).Int(0), 1);

  // A request that succeeds logs no cause, not even one left over from the failed ones.
  ASSERT_EQ(app_->Call("GET", "/api/v1/brand/", owner_.token).status, 200);
  std::string line = app_->server().RequestLogLine("GET", "/api/v1/brand/");
  EXPECT_NE(line.find("| 200 |"), std::string::npos) << line;
  EXPECT_EQ(line.find("cause:"), std::string::npos) << line;
}

TEST_P(FailureCause, RefusedTokensLogTheirReason) {
  ApiResult r = app_->Call("GET", "/api/v1/brand/", "not-a-token");
  EXPECT_EQ(r.status, 401);
  std::string line = app_->server().RequestLogLine("GET", "/api/v1/brand/");
  EXPECT_NE(line.find("| 401 |"), std::string::npos) << line;
  EXPECT_NE(line.find("| cause: token refused: token contains an invalid number of segments"), std::string::npos)
      << line;
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, FailureCause, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
