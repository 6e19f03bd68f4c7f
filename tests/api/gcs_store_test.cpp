// The Google Cloud Storage store over HTTP on both databases, against a local stand-in for Google's
// token and upload addresses: the stand-in checks the signed assertion with the test key and keeps
// what was uploaded. Also the start-up refusals of a missing or broken credentials file.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "auth/token.hpp"
#include "http/url.hpp"
#include "http_stub.hpp"
#include "test_rsa.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::HttpStub;
using kbtest::Multipart;
using kbtest::StubRequest;
using kbtest::StubResponse;
using kbtest::TestRsaKey;
using kbtest::kMultipartType;

namespace {

const std::string kGcsPng = std::string("\x89PNG\r\n\x1a\n", 8) + "gcs-png-body";
const std::string kClientEmail = "uploader@shop-project.iam.gserviceaccount.com";
const std::string kKeyId = "key-1";
const std::string kAccessToken = "ya29.test-access-token";
const std::string kBucket = "shop-images";

std::string Credentials(const std::string& private_pem) {
  return nlohmann::json{{"type", "service_account"},
                        {"client_email", kClientEmail},
                        {"private_key_id", kKeyId},
                        {"private_key", private_pem}}
      .dump();
}

// Google's token and upload addresses, played by one stub. The token address checks the assertion
// and answers an access token (or refuses when told to); the upload address checks the bearer
// token and keeps the bytes under the object's name.
class GoogleStandIn {
 public:
  GoogleStandIn() : stub_([this](const StubRequest& r) { return Serve(r); }) {}

  std::string TokenUrl() const { return stub_.Url("/token"); }
  std::string UploadUrl() const { return stub_.Url("/upload/storage/v1"); }

  void RefuseTokens(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_tokens_ = refuse;
  }
  // The token address takes requests and never answers them.
  void HangTokens(bool hang) {
    std::lock_guard lock(mutex_);
    hang_tokens_ = hang;
  }
  void FailUploads(bool fail) {
    std::lock_guard lock(mutex_);
    fail_uploads_ = fail;
  }
  // The next upload is refused as if its token had been revoked.
  void RevokeToken() {
    std::lock_guard lock(mutex_);
    revoked_ = true;
  }
  void TokenLifetime(int seconds) {
    std::lock_guard lock(mutex_);
    expires_in_ = seconds;
  }
  int TokenRequests() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(assertions_.size());
  }
  std::vector<std::string> Assertions() {
    std::lock_guard lock(mutex_);
    return assertions_;
  }
  std::map<std::string, std::string> Objects() {
    std::lock_guard lock(mutex_);
    return objects_;
  }
  // Why the stand-in refused requests it should have accepted ("" when it refused none).
  std::string Problems() {
    std::lock_guard lock(mutex_);
    return problems_;
  }

 private:
  StubResponse Serve(const StubRequest& r) {
    std::lock_guard lock(mutex_);
    return r.target == "/token" ? Token(r) : Upload(r);
  }

  StubResponse Refuse(int status, const std::string& problem) {
    problems_ += problem + "\n";
    return {status, "application/json", R"({"error":"invalid_request"})", {}, false};
  }

  StubResponse Token(const StubRequest& r) {
    auto form = kbtest::DecodeForm(r.body);
    const std::string assertion = form["assertion"];
    assertions_.push_back(assertion);
    if (hang_tokens_) return {200, "", "", {}, true};
    if (refuse_tokens_) return {401, "application/json", R"({"error":"invalid_client"})", {}, false};
    if (r.method != "POST" || form["grant_type"] != "urn:ietf:params:oauth:grant-type:jwt-bearer") {
      return Refuse(400, "token request " + r.method + " " + r.body);
    }
    const size_t a = assertion.find('.');
    const size_t b = a == std::string::npos ? a : assertion.find('.', a + 1);
    if (b == std::string::npos) return Refuse(400, "assertion is no JWT");
    auto header = kb::auth::Base64UrlDecode(assertion.substr(0, a));
    auto claims = kb::auth::Base64UrlDecode(assertion.substr(a + 1, b - a - 1));
    auto signature = kb::auth::Base64UrlDecode(assertion.substr(b + 1));
    if (!header.ok() || !claims.ok() || !signature.ok()) return Refuse(400, "assertion encoding");
    if (!TestRsaKey::Shared().VerifyRs256(assertion.substr(0, b), *signature.value)) return Refuse(400, "signature");
    auto h = nlohmann::json::parse(*header.value, nullptr, false);
    auto c = nlohmann::json::parse(*claims.value, nullptr, false);
    if (!h.is_object() || !c.is_object()) return Refuse(400, "assertion JSON");
    if (h.value("alg", "") != "RS256" || h.value("kid", "") != kKeyId) return Refuse(400, "header " + h.dump());
    const int64_t iat = c.value("iat", int64_t{0});
    if (c.value("iss", "") != kClientEmail || c.value("aud", "") != TokenUrl() ||
        c.value("scope", "") != "https://www.googleapis.com/auth/devstorage.read_write" ||
        c.value("exp", int64_t{0}) - iat != 3600 || std::llabs(iat - static_cast<int64_t>(std::time(nullptr))) > 60) {
      return Refuse(400, "claims " + c.dump());
    }
    return {200, "application/json",
            nlohmann::json{{"access_token", kAccessToken}, {"expires_in", expires_in_}, {"token_type", "Bearer"}}.dump(),
            {}, false};
  }

  StubResponse Upload(const StubRequest& r) {
    const std::string prefix = "/upload/storage/v1/b/" + kBucket + "/o?uploadType=media&name=";
    if (r.method != "POST" || r.target.rfind(prefix, 0) != 0) return Refuse(404, "upload target " + r.target);
    if (r.Header("authorization") != "Bearer " + kAccessToken) return Refuse(401, "bearer token");
    if (r.Header("content-type") != "image/png") return Refuse(400, "content type " + r.Header("content-type"));
    if (revoked_) {
      revoked_ = false;
      return {401, "application/json", R"({"error":{"code":401,"message":"Invalid Credentials"}})", {}, false};
    }
    if (fail_uploads_) return {500, "application/json", R"({"error":{"code":500,"message":"Backend Error"}})", {}, false};
    auto name = kb::http::PercentDecode(r.target.substr(prefix.size()), false);
    if (!name) return Refuse(400, "name encoding");
    objects_[*name] = r.body;
    return {200, "application/json", nlohmann::json{{"bucket", kBucket}, {"name", *name}}.dump(), {}, false};
  }

  std::mutex mutex_;
  bool refuse_tokens_ = false;
  bool hang_tokens_ = false;
  bool fail_uploads_ = false;
  bool revoked_ = false;
  int expires_in_ = 3599;
  std::vector<std::string> assertions_;
  std::map<std::string, std::string> objects_;
  std::string problems_;
  HttpStub stub_;  // last: its threads stop before the state above goes away
};

class GcsStore : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
  }
  // Starts the server storing in the stand-in's bucket; `extra` lines come last and so win.
  void Start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = {"GCS_WHERE_FILE_STORED=gcs",
                                    "NAME_BUCKET=" + kBucket,
                                    "GCS_DOMAIN_URL=https://storage.googleapis.com/",
                                    "GCS_SERVICE_ACCOUNT_FILE_PATH=shop-sa",
                                    "GCS_TOKEN_URL=" + google_.TokenUrl(),
                                    "GCS_UPLOAD_URL=" + google_.UploadUrl()};
    env.insert(env.end(), extra.begin(), extra.end());
    app_ = std::make_unique<App>(
        GetParam(), env, kbtest::Files{{"public/template/shop-sa.json", Credentials(TestRsaKey::Shared().private_pem)}});
  }
  kb::db::Database& db() { return app_->db().Db(); }
  ApiResult Register(const std::string& email, const std::string& phone) {
    return app_->CallRaw("POST", "/api/v1/auth/register", "",
                         Multipart({{"email", email},
                                    {"password", "rahasia1"},
                                    {"nama", "Foto"},
                                    {"no_hp", phone},
                                    {"photo", kGcsPng, "me.png"}}),
                         kMultipartType);
  }
  int64_t Rows() {
    return db()
        .Query("SELECT (SELECT count(*) FROM login) + (SELECT count(*) FROM company) + "
               "(SELECT count(*) FROM outlet) + (SELECT count(*) FROM company_user) + "
               "(SELECT count(*) FROM kas_laci) + (SELECT count(*) FROM settings)")
        .row(0)
        .Int(0);
  }

  GoogleStandIn google_;
  std::unique_ptr<App> app_;
};

TEST_P(GcsStore, UploadAnswersTheObjectsAddressAndStoresItsBytes) {
  // Debug mode, so that the outgoing requests are logged too: neither the assertion nor the token
  // may show up there.
  Start({"ROUTER_MODE=debug"});
  auto r = Register("foto@toko.id", "0877");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(google_.Problems(), "");
  const std::string photo = r.data()["login"]["photo"];
  const std::string base = "https://storage.googleapis.com/" + kBucket + "/";
  ASSERT_TRUE(photo.starts_with(base)) << photo;
  const std::string object = photo.substr(base.size());
  static const std::regex kObject(
      R"(public/data_upload/user/\d{4}/\d{2}/\d{2}/)"
      R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}_\d+\.png)");
  EXPECT_TRUE(std::regex_match(object, kObject)) << object;
  EXPECT_EQ(google_.Objects(), (std::map<std::string, std::string>{{object, kGcsPng}}));
  EXPECT_EQ(db().Query("SELECT photo FROM login WHERE email = 'foto@toko.id'").row(0).Text(0), photo);

  // The folder, the stored name and the object path, one line each.
  const size_t slash = object.rfind('/');
  const std::string lines = object.substr(0, slash) + "\n" + object.substr(slash + 1) + "\n" + object + "\n";
  const std::string out = app_->server().Stdout();
  EXPECT_NE(out.find(lines), std::string::npos) << out;

  // A second upload uses the cached token.
  auto second = Register("lagi@toko.id", "0878");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(google_.Objects().size(), 2u);
  EXPECT_EQ(google_.TokenRequests(), 1);

  const std::string log = app_->server().Stdout() + app_->server().Stderr();
  EXPECT_NE(log.find("[outgoing] POST " + google_.TokenUrl()), std::string::npos) << log;
  EXPECT_EQ(log.find(kAccessToken), std::string::npos);
  for (const auto& assertion : google_.Assertions()) {
    ASSERT_FALSE(assertion.empty());
    EXPECT_EQ(log.find(assertion.substr(assertion.rfind('.') + 1)), std::string::npos);
  }
  // The credentials file the server reads is not served by the template route.
  EXPECT_EQ(app_->server().Request("GET", "/api/v1/public/template/shop-sa.json").status, 404);
}

TEST_P(GcsStore, TokensAreFetchedAgainWhenAboutToExpireOrRefused) {
  google_.TokenLifetime(60);  // within the minute of margin from the start
  Start();
  ASSERT_EQ(Register("satu@toko.id", "0871").status, 200);
  ASSERT_EQ(Register("dua@toko.id", "0872").status, 200);
  EXPECT_EQ(google_.TokenRequests(), 2);

  // A token the store refuses is not used again.
  google_.TokenLifetime(3599);
  Start();
  ASSERT_EQ(Register("tiga@toko.id", "0873").status, 200);
  google_.RevokeToken();
  auto refused = Register("empat@toko.id", "0874");
  EXPECT_EQ(refused.message(), "failed to close writer: upload answered HTTP 401: Invalid Credentials");
  ASSERT_EQ(Register("lima@toko.id", "0875").status, 200);
  EXPECT_EQ(google_.TokenRequests(), 4);
  EXPECT_EQ(google_.Objects().size(), 4u);
  EXPECT_EQ(google_.Problems(), "");
}

TEST_P(GcsStore, StoreFailuresAnswerTheCloseTextAndWriteNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* cause;  // part of the answered text
  } cases[] = {
      {"token refused", [&] { Start(), google_.RefuseTokens(true); }, "HTTP 401"},
      {"upload refused", [&] { google_.RefuseTokens(false), google_.FailUploads(true); }, "HTTP 500: Backend Error"},
      {"upload address down",
       // Port 1: nothing of the tests can listen there (a free port picked now could be taken by
       // another test's server before the upload).
       [&] { Start({"GCS_UPLOAD_URL=http://127.0.0.1:1/upload"}); },
       "Failed to connect to 127.0.0.1"},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto r = Register("gagal@toko.id", "0890");
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_TRUE(r.message().starts_with("failed to close writer: ")) << c.what << ": " << r.body;
    EXPECT_NE(r.message().find(c.cause), std::string::npos) << c.what << ": " << r.body;
    EXPECT_EQ(Rows(), 0) << c.what;
  }
  EXPECT_TRUE(google_.Objects().empty());
  EXPECT_EQ(google_.Problems(), "");
}

// Uploads that need a token while its fetch hangs wait for that fetch and fail with it, together,
// rather than each fetching again in turn after the one before timed out. 24 uploads at once
// (more than the 16 workers of outside calls, so that some come after the first fetch failed) make
// a fetch or two, three with a straggler; fetching in turn makes one per upload.
TEST_P(GcsStore, ConcurrentUploadsShareOneHangingTokenFetch) {
  google_.HangTokens(true);
  Start({"GCS_TOKEN_TIMEOUT_SECONDS=1"});
  const App::Account owner = app_->CreateAccount("owner@toko.id");
  constexpr int kUploads = 24;
  std::vector<ApiResult> answers(kUploads);
  std::vector<std::thread> uploads;
  for (int i = 0; i < kUploads; ++i) {
    uploads.emplace_back([&, i] {
      const std::string n = std::to_string(i);
      try {
        answers[i] = app_->CallRaw("POST", "/api/v1/toko/", owner.token,
                                   Multipart({{"comp_name", "Toko " + n},
                                              {"comp_email", "toko" + n + "@toko.id"},
                                              {"comp_image", kGcsPng, "logo.png"}}),
                                   kMultipartType);
      } catch (const std::exception& e) {
        answers[i].body = e.what();  // no answer in time
      }
    });
  }
  for (auto& t : uploads) t.join();
  for (const ApiResult& r : answers) {
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_TRUE(r.message().starts_with("failed to close writer: cannot fetch access token: ")) << r.body;
  }
  EXPECT_LE(google_.TokenRequests(), 3);
  EXPECT_EQ(db().Query("SELECT count(*) FROM company").row(0).Int(0), 0);
  EXPECT_TRUE(google_.Objects().empty());
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, GcsStore, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

// A PEM private key that is not RSA.
std::string EcPrivatePem() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

TEST(GcsStartUp, AMissingOrBrokenCredentialsFileEndsTheProcess) {
  const std::string path = "public/template/sa.json";
  auto without = [](const char* key) {
    auto j = nlohmann::json::parse(Credentials(TestRsaKey::Shared().private_pem));
    j.erase(key);
    return j.dump();
  };
  struct Case {
    std::optional<std::string> file;  // none: no file at all
    std::string error;
  } cases[] = {
      {std::nullopt, "open " + path + ": no such file or directory"},
      {"{\"client_email\":", "credentials file " + path + ": not a JSON object"},
      {without("client_email"), "credentials file " + path + ": no client_email"},
      {without("private_key"), "credentials file " + path + ": no private_key"},
      {Credentials("-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n"),
       "credentials file " + path + ": private_key is no PEM private key"},
      {Credentials(EcPrivatePem()), "credentials file " + path + ": private_key is not an RSA key"},
  };
  for (const auto& c : cases) {
    kbtest::Files files;
    if (c.file) files.emplace_back(path, *c.file);
    kbtest::ServerProcess server({"ROUTER_MODE=release", "GCS_WHERE_FILE_STORED=gcs", "GCS_SERVICE_ACCOUNT_FILE_PATH=sa"},
                                 true, {}, files);
    EXPECT_EQ(server.WaitExit(), 1) << c.error;
    const std::string err = server.Stderr();
    EXPECT_NE(err.find("Error connecting to google storage: " + c.error + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("PRIVATE KEY"), std::string::npos) << err;
  }
}

}  // namespace
