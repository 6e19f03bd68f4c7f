// The S3 store against a real S3-compatible server on loopback (s3rver behind s3rver_front.js,
// which checks every request's Signature Version 4 and payload hash): company logos uploaded
// through POST /api/v1/toko/ land in the bucket with their bytes, sniffed type and public-read
// ACL; a wrong secret key or a store that is down answers the upload failure and writes nothing;
// bad store settings stop the start-up. The cases that need s3rver are skipped without it
// (scripts/test installs it and names it in KB_TEST_S3RVER).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app_fixture.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::HttpResult;
using kbtest::Multipart;
using kbtest::Part;
using kbtest::kMultipartType;

namespace {

const std::string kS3Bucket = "kb-bucket";
const std::string kAccessKey = "KBTESTACCESSKEY";
const std::string kSecretKey = "kb-test-secret/0123456789+abcdef";
const std::string kDomain = "https://cdn.example.test";
const std::string kS3Png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string("\xff\x00\x7f", 3) + "png";
const std::string kS3Jpeg = std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + "jpeg";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The s3rver package folder named by KB_TEST_S3RVER, "" when there is none.
std::string S3rverPackage() {
  const char* dir = std::getenv("KB_TEST_S3RVER");
  if (dir == nullptr || !std::filesystem::exists(std::string(dir) + "/package.json")) return {};
  return dir;
}

// One s3rver with the bucket kS3Bucket and the key pair kAccessKey / kSecretKey, on a free loopback
// port, in its own temporary folder; stopped and removed with the object. Virtual-hosted requests
// reach it as <bucket>.s3.localhost:<port> (every *.localhost name is loopback to libcurl).
class LocalS3 {
 public:
  LocalS3() {
    char tmpl[] = "/tmp/kbtest-s3-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ + "/data");
    // Another test can take the free port in between: try again on another one.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) Start();
    if (pid_ < 0) throw std::runtime_error("s3rver did not start: " + ReadFile(dir_ + "/stderr.log"));
  }
  ~LocalS3() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  LocalS3(const LocalS3&) = delete;
  LocalS3& operator=(const LocalS3&) = delete;

  void Stop() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string Endpoint() const { return "http://s3.localhost:" + std::to_string(port_); }
  // An unsigned request for an object of the bucket, as an anonymous reader sends it.
  HttpResult Get(const std::string& target) const {
    return kbtest::ServerProcess::RequestTo(port_, "GET", target, "",
                                            {{"Host", kS3Bucket + ".s3.localhost:" + std::to_string(port_)}});
  }
  // The object files s3rver keeps in the bucket's folder.
  size_t StoredObjects() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ + "/data/" + kS3Bucket, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 15 && name.compare(name.size() - 15, 15, "._S3rver_object") == 0) ++n;
    }
    return n;
  }

 private:
  void Start() {
    port_ = kbtest::FreePort();
    const std::string script = std::string(KB_SOURCE_DIR) + "/tests/api/s3rver_front.js";
    std::vector<std::string> args = {"node", script, S3rverPackage(), dir_ + "/data", std::to_string(port_),
                                     kS3Bucket, kAccessKey, kSecretKey};
    const std::string out = dir_ + "/stdout.log", err = dir_ + "/stderr.log";
    int pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(127);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("node", argv.data());
      ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadFile(out).find("ready") != std::string::npos) {
        pid_ = pid;
        return;
      }
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  std::string dir_;
  int port_ = 0;
  int pid_ = -1;
};

class S3Store : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    if (S3rverPackage().empty()) GTEST_SKIP() << "no s3rver (KB_TEST_S3RVER)";
    s3_ = std::make_unique<LocalS3>();
  }
  // The server storing in s3_, with the given secret key and further .env lines.
  void StartApp(const std::string& secret = kSecretKey, std::vector<std::string> extra = {}) {
    std::vector<std::string> lines = {"GCS_WHERE_FILE_STORED=s3",         "NAME_BUCKET=" + kS3Bucket,
                                      "S3_DOMAIN_URL=" + kDomain + "/",   "DO_ACCESS_KEY=" + kAccessKey,
                                      "DO_SECRET_KEY=" + secret,          "DO_REGION=us-east-1",
                                      "DO_ENDPOINT=" + s3_->Endpoint()};
    lines.insert(lines.end(), extra.begin(), extra.end());
    app_ = std::make_unique<App>(GetParam(), lines);
    owner_ = app_->CreateAccount("owner@toko.id");
  }
  ApiResult CreateCompany(const std::string& name, const std::string& content, const std::string& filename) {
    return app_->CallRaw("POST", "/api/v1/toko/", owner_.token,
                         Multipart({{"comp_name", name}, {"comp_email", name + "@toko.id"},
                                    {"comp_image", content, filename}}),
                         kMultipartType);
  }
  int64_t Count(const std::string& table) {
    return app_->db().Db().Query("SELECT count(*) FROM " + table).row(0).Int(0);
  }
  void ExpectNothingWritten() {
    for (const char* table : {"company", "company_user", "kas_laci", "settings"}) {
      EXPECT_EQ(Count(table), 0) << table;
    }
    EXPECT_EQ(s3_->StoredObjects(), 0u);
    EXPECT_FALSE(std::filesystem::exists(app_->server().dir() + "/public/data_upload"));
  }

  std::unique_ptr<LocalS3> s3_;
  std::unique_ptr<App> app_;
  App::Account owner_;
};

TEST_P(S3Store, UploadLandsInTheBucketAndAnswersItsAddress) {
  StartApp();
  struct Case {
    const char* company;
    std::string content;
    const char* filename;
    const char* type;
  } cases[] = {{"alpha", kS3Png, "logo.png", "image/png"}, {"beta", kS3Jpeg, "foto.jpeg", "image/jpeg"}};
  const std::regex address(kDomain + "/" + kS3Bucket +
                           R"(/(public/data_upload/toko/\d{4}/\d{2}/\d{2}/[0-9a-f-]{36}_\d+)(\.png|\.jpeg))");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    ApiResult r = CreateCompany(c.company, c.content, c.filename);
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string image = r.data()["comp_image"];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(image, m, address)) << image;
    const std::string key = m[1].str() + m[2].str();

    HttpResult object = s3_->Get("/" + key);
    ASSERT_EQ(object.status, 200) << object.body;
    EXPECT_EQ(object.body, c.content);
    EXPECT_EQ(object.Header("content-type"), c.type);
    HttpResult acl = s3_->Get("/" + key + "?acl");
    ASSERT_EQ(acl.status, 200) << acl.body;
    EXPECT_NE(acl.body.find("<URI>http://acs.amazonaws.com/groups/global/AllUsers</URI></Grantee>"
                            "<Permission>READ</Permission>"),
              std::string::npos)
        << acl.body;

    auto row = app_->db().Db().Query("SELECT comp_image FROM company WHERE comp_name = ?", {std::string(c.company)});
    ASSERT_EQ(row.rows(), 1u);
    EXPECT_EQ(row.row(0).Text(0), image);
  }
  EXPECT_EQ(s3_->StoredObjects(), 2u);
  EXPECT_FALSE(std::filesystem::exists(app_->server().dir() + "/public/data_upload"));
}

TEST_P(S3Store, WrongSecretKeyIsRefusedByTheStoreAndWritesNothing) {
  // In debug mode, where every outgoing request is logged.
  StartApp("not-the-secret", {"ROUTER_MODE=debug"});
  ApiResult r = CreateCompany("alpha", kS3Png, "logo.png");
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_EQ(r.message(), "failed to upload file: status 403 SignatureDoesNotMatch");
  EXPECT_TRUE(r.data().is_null());
  ExpectNothingWritten();
  // The request's log line keeps the store's explanation; no key, secret or signature is logged.
  EXPECT_NE(app_->server().RequestLogLine("POST", "/api/v1/toko/").find("s3: The request signature we calculated"),
            std::string::npos)
      << app_->server().Stdout();
  const std::string log = app_->server().Stdout() + app_->server().Stderr();
  EXPECT_NE(log.find("[outgoing] PUT http://" + kS3Bucket + ".s3.localhost:"), std::string::npos) << log;
  for (const std::string& secret : {std::string("not-the-secret"), kAccessKey, std::string("AWS4-HMAC-SHA256")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
  }
  // The checks come before the store: a refused file never reaches it.
  ApiResult gif = CreateCompany("beta", "GIF89a", "logo.gif");
  EXPECT_EQ(gif.message(), "file extension not allowed, only .png, .jpg, and .jpeg are allowed");
}

TEST_P(S3Store, StoreDownAnswersTheTransportFailureAndWritesNothing) {
  StartApp();
  s3_->Stop();
  ApiResult r = CreateCompany("alpha", kS3Png, "logo.png");
  EXPECT_EQ(r.status, 400) << r.body;
  const std::string message = r.message();
  EXPECT_EQ(message.rfind("failed to upload file: Failed to connect to " + kS3Bucket + ".s3.localhost port", 0), 0u)
      << message;
  ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, S3Store, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

// Bad store settings end the start-up with status 1 before the routes serve; this needs neither
// a database nor s3rver.
TEST(S3StoreStartUp, BadSettingsStopTheStart) {
  const std::vector<std::string> good = {"GCS_WHERE_FILE_STORED=s3", "NAME_BUCKET=b",
                                         "DO_ENDPOINT=https://nyc3.example.com", "DO_ACCESS_KEY=AK",
                                         "DO_SECRET_KEY=SK", "DO_REGION=nyc3"};
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"DO_ENDPOINT=nyc3.example.com", "DO_ENDPOINT is not an http or https address"},
      {"DO_ENDPOINT=", "DO_ENDPOINT is not an http or https address"},
      {"DO_ACCESS_KEY=", "DO_ACCESS_KEY is empty"},
      {"DO_SECRET_KEY=", "DO_SECRET_KEY is empty"},
      {"DO_REGION=", "DO_REGION is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto lines = good;
    lines.push_back(c.line);
    kbtest::ServerProcess server(lines);
    EXPECT_EQ(server.WaitExit(), 1);
    EXPECT_NE(server.Stderr().find(std::string("Error connecting to s3 do space: ") + c.error + "\n"),
              std::string::npos)
        << server.Stderr();
  }
  // The same settings without the bad line start and serve.
  kbtest::ServerProcess server(good);
  EXPECT_TRUE(server.running()) << server.Stderr();
  EXPECT_EQ(server.Request("GET", "/api/v1/").status, 200);
}

}  // namespace
