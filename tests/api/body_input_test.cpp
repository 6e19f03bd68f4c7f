// Hostile request bodies over HTTP on both databases: JSON nested far too deep answers 400 and the
// server keeps serving; a NUL inside a JSON string or a form value answers 400 and writes nothing.
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Multipart;
using kbtest::kMultipartType;

namespace {

class BodyInput : public kbtest::CompanyTest {};

TEST_P(BodyInput, DeeplyNestedJsonAnswers400AndServingGoesOn) {
  const std::string deep = std::string(70000, '[') + std::string(70000, ']');
  const std::string deepest_allowed = std::string(64, '[') + std::string(64, ']');
  struct Route {
    const char* path;
    bool signed_in;
    const char* message;  // the route's answer to a body that does not bind
  } routes[] = {
      {"/api/v1/auth/login", false, "Invalid format"},
      {"/api/v1/auth/register", false, "invalid JSON body: nested deeper than 64 levels"},
      {"/api/v1/brand/", true, "invalid JSON body: nested deeper than 64 levels"},
      {"/api/v1/produk/", true, "invalid JSON body: nested deeper than 64 levels"},
  };
  const int64_t logins = Count("SELECT count(*) FROM login");
  for (const auto& r : routes) {
    SCOPED_TRACE(r.path);
    const std::string token = r.signed_in ? owner_.token : "";
    ApiResult answer = app_->CallRaw("POST", r.path, token, deep, "application/json");
    EXPECT_EQ(answer.status, 400) << answer.body.substr(0, 200);
    EXPECT_EQ(answer.message(), r.message);
    EXPECT_TRUE(answer.data().is_null());
    // The limit itself is not lower than it says: 64 levels reach the ordinary type check.
    ApiResult at_limit = app_->CallRaw("POST", r.path, token, deepest_allowed, "application/json");
    EXPECT_EQ(at_limit.status, 400);
    EXPECT_EQ(at_limit.body.find("nested deeper"), std::string::npos) << at_limit.body;
    ASSERT_EQ(app_->Call("GET", "/api/v1/").status, 200);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM login"), logins);
  EXPECT_EQ(Count("SELECT count(*) FROM brand"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM produk"), 0);
}

TEST_P(BodyInput, NulInAStringOrFormValueAnswers400AndWritesNothing) {
  const std::string comp = std::to_string(comp_);
  const std::string json_nul = "\\u0000";
  const std::string nul(1, '\0');
  // Each body once with a NUL in the name, refused with nothing written; then without it, written,
  // so the refusal is the NUL's alone.
  struct Case {
    const char* what;
    const char* path;
    const char* table;
    std::string content_type;
    std::string body_with;     // the name holds a NUL
    std::string body_without;  // the same body with the NUL left out
    const char* message;
  } cases[] = {
      {"brand, JSON", "/api/v1/brand/", "brand", "application/json",
       R"({"comp_id":)" + comp + R"(,"nama":"nulhead)" + json_nul + R"(tail"})",
       R"({"comp_id":)" + comp + R"(,"nama":"nulheadtail"})", "invalid JSON body: a string holds a NUL character"},
      {"brand, JSON key", "/api/v1/brand/", "brand", "application/json",
       R"({"comp_id":)" + comp + R"(,"nama":"x","a)" + json_nul + R"(":1})",
       R"({"comp_id":)" + comp + R"(,"nama":"x","a":1})", "invalid JSON body: a string holds a NUL character"},
      {"brand, url-encoded", "/api/v1/brand/", "brand", "application/x-www-form-urlencoded",
       "comp_id=" + comp + "&nama=nulhead%00tail", "comp_id=" + comp + "&nama=nulheadtail",
       "invalid form value: field nama holds a NUL character"},
      {"product, multipart", "/api/v1/produk/", "produk", kMultipartType,
       Multipart({{"comp_id", comp}, {"nama", "nulhead" + nul + "tail"}}),
       Multipart({{"comp_id", comp}, {"nama", "nulheadtail"}}), "invalid form value: field nama holds a NUL character"},
      {"registration, multipart", "/api/v1/auth/register", "login", kMultipartType,
       Multipart({{"email", "nul@toko.id"}, {"password", "rahasia1"}, {"nama", "nulhead" + nul + "tail"}}),
       Multipart({{"email", "nul@toko.id"}, {"password", "rahasia1"}, {"nama", "nulheadtail"}}),
       "invalid form value: field nama holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string count = std::string("SELECT count(*) FROM ") + c.table;
    const int64_t before = Count(count);
    const std::string token = std::string(c.path).find("/auth/") == std::string::npos ? owner_.token : "";
    ApiResult refused = app_->CallRaw("POST", c.path, token, c.body_with, c.content_type);
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(refused.message(), c.message);
    EXPECT_EQ(Count(count), before);
    ApiResult written = app_->CallRaw("POST", c.path, token, c.body_without, c.content_type);
    EXPECT_EQ(written.status, 200) << written.body;
    EXPECT_EQ(Count(count), before + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, BodyInput, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
