// Each kind of slow work has its own pool: password hashing, calls to outside services (those of
// open routes bounded on their own), spreadsheets. With a mail service and an S3 store that never
// answer and spreadsheet downloads held in the database, sign-ins are still answered, all of them
// before any of the held requests; and a kind whose pool is full answers 503 "server busy" while
// the others go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "auth/password.hpp"
#include "db/database.hpp"
#include "http/limits.hpp"
#include "http_stub.hpp"

using kbtest::App;
using kbtest::Backend;
using kbtest::HttpStub;
using kbtest::StubRequest;
using kbtest::StubResponse;
using json = nlohmann::ordered_json;

namespace {

using namespace std::chrono_literals;

const std::string kSlowPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "png";
const std::string kPassword = "rahasia1";

StubResponse Hang(const StubRequest&) {
  StubResponse r;
  r.hang = true;
  return r;
}

// Polls until `done` holds or 30 s have passed; gives whether it held.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Requests sent each on its own connection and thread; the statuses are kept in the order the
// answers came.
class Requests {
 public:
  explicit Requests(int port) : port_(port) {}
  ~Requests() { Join(); }

  void Send(std::string method, std::string target, std::string body, std::map<std::string, std::string> headers) {
    threads_.emplace_back([this, method = std::move(method), target = std::move(target), body = std::move(body),
                           headers = std::move(headers)] {
      int status = 0;
      std::string message;
      try {
        auto r = kbtest::ServerProcess::RequestTo(port_, method, target, body, headers, 120s);
        status = r.status;
        auto parsed = json::parse(r.body, nullptr, false);
        if (parsed.is_object() && parsed.contains("meta")) message = parsed["meta"].value("message", "");
      } catch (const std::exception&) {
      }
      std::lock_guard lock(mutex_);
      answers_.push_back({status, message});
    });
  }
  struct Answer {
    int status;
    std::string message;
  };
  std::vector<Answer> Answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  size_t Answered() { return Answers().size(); }
  void Join() {
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  int port_;
  std::mutex mutex_;
  std::vector<Answer> answers_;
  std::vector<std::thread> threads_;
};

class SlowWork : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    mail_ = std::make_unique<HttpStub>(&Hang);
    store_ = std::make_unique<HttpStub>(&Hang);
    // Time limits far beyond the test: a held call ends only when the test lets it go.
    app_ = std::make_unique<App>(
        GetParam(), std::vector<std::string>{
                        "MAIL_URL=" + mail_->Url("/send"), "MAIL_API_KEY=k3y", "MAIL_TIMEOUT_SECONDS=600",
                        "GCS_WHERE_FILE_STORED=s3", "NAME_BUCKET=kb-bucket", "S3_DOMAIN_URL=https://cdn.example.test/",
                        "DO_ACCESS_KEY=KBTESTACCESSKEY", "DO_SECRET_KEY=kb-test-secret", "DO_REGION=us-east-1",
                        "DO_ENDPOINT=http://s3.localhost:" + std::to_string(store_->port()), "S3_TIMEOUT_SECONDS=600"});
    owner_ = app_->CreateAccount("owner@toko.id");
    comp_ = app_->CreateCompany("Toko A", owner_.id);
    // Another account signs in, with its own company.
    App::Account signer = app_->CreateAccount("kasir@toko.id");
    app_->CreateCompany("Toko B", signer.id);
    auto hash = kb::auth::HashPassword(kPassword);
    ASSERT_TRUE(hash.ok());
    Db().Exec("UPDATE login SET password = ? WHERE id = ?", {*hash.value, signer.id});
    held_ = std::make_unique<Requests>(app_->server().port());
  }
  void TearDown() override {
    // Whatever a failed check left waiting ends with the peers and the lock.
    Release();
    if (held_) held_->Join();
  }

  kb::db::Database& Db() { return app_->db().Db(); }

  void ForgotPassword(Requests& to) {
    to.Send("POST", "/api/v1/auth/forgot_password", R"({"email":"owner@toko.id"})",
            {{"Content-Type", "application/json"}});
  }
  void Upload(Requests& to, int i) {
    to.Send("POST", "/api/v1/toko/",
            kbtest::Multipart({{"comp_name", "Toko " + std::to_string(i)},
                               {"comp_email", "toko" + std::to_string(i) + "@toko.id"},
                               {"comp_image", kSlowPng, "logo.png"}}),
            {{"Content-Type", kbtest::kMultipartType}, {"Authorization", "Bearer " + owner_.token}});
  }
  void Spreadsheet(Requests& to) {
    to.Send("GET", "/api/v1/report/penjualan/omset?comp_id=" + std::to_string(comp_), "",
            {{"Authorization", "Bearer " + owner_.token}});
  }
  void SignIn(Requests& to) {
    to.Send("POST", "/api/v1/auth/login", json{{"no_hp", "kasir@toko.id"}, {"password", kPassword}}.dump(),
            {{"Content-Type", "application/json"}});
  }

  // The sales table is locked by a session of the test's own, so that a spreadsheet download waits
  // in the database for as long as the test needs, the way a year of sales holds it.
  void LockSales() { lock_ = std::make_unique<kbtest::TableLock>(app_->db(), "trx_jual"); }
  int64_t WaitingOnTheLock() { return lock_->Waiting(); }
  // Ends every held call: the peers close their connections, the lock goes.
  void Release() {
    mail_.reset();
    store_.reset();
    lock_.reset();
  }

  std::unique_ptr<HttpStub> mail_, store_;
  std::unique_ptr<App> app_;
  std::unique_ptr<Requests> held_;
  App::Account owner_;
  int64_t comp_ = 0;
  std::unique_ptr<kbtest::TableLock> lock_;
};

TEST_P(SlowWork, SignInsAreAllAnsweredBeforeAnyHangingCallEnds) {
  constexpr int kMails = 8, kUploads = 4, kSpreadsheets = 4, kSignIns = 20;
  LockSales();
  for (int i = 0; i < kMails; ++i) ForgotPassword(*held_);
  for (int i = 0; i < kUploads; ++i) Upload(*held_, i);
  for (int i = 0; i < kSpreadsheets; ++i) Spreadsheet(*held_);
  // Until every thread of those pools holds one (the rest wait in the pools' queues).
  const size_t mails = std::min(kMails, kb::http::kOpenOutsideWorkerThreads);
  const size_t uploads = std::min(kUploads, kb::http::kOutsideWorkerThreads);
  const int64_t sheets = std::min(kSpreadsheets, kb::http::kSpreadsheetWorkerThreads);
  EXPECT_TRUE(WaitFor([&] { return mail_->Requests().size() >= mails; })) << mail_->Requests().size() << " mails";
  EXPECT_TRUE(WaitFor([&] { return store_->Requests().size() >= uploads; }))
      << store_->Requests().size() << " uploads";
  EXPECT_TRUE(WaitFor([&] { return WaitingOnTheLock() >= sheets; })) << WaitingOnTheLock() << " downloads";

  Requests sign_ins(app_->server().port());
  for (int i = 0; i < kSignIns; ++i) SignIn(sign_ins);
  sign_ins.Join();
  // Every sign-in answered while every held call still waits.
  EXPECT_EQ(held_->Answered(), 0u) << "a held call ended before the sign-ins were answered";
  auto answers = sign_ins.Answers();
  ASSERT_EQ(answers.size(), static_cast<size_t>(kSignIns));
  for (const auto& a : answers) EXPECT_EQ(a.status, 200) << a.message;
  EXPECT_EQ(mail_->Requests().size(), mails);
  EXPECT_EQ(store_->Requests().size(), uploads);

  // Let go, the held calls end at once: the mails and uploads with their failures, the downloads
  // with their workbooks.
  Release();
  held_->Join();
  int failed = 0, downloaded = 0;
  for (const auto& a : held_->Answers()) {
    failed += a.status == 400;
    downloaded += a.status == 200;
  }
  EXPECT_EQ(failed, kMails + kUploads);
  EXPECT_EQ(downloaded, kSpreadsheets);
}

// Once the open routes' outside pool holds as many calls as it has threads and its queue is full,
// one more answers 503 "server busy" at once, while a sign-in, a spreadsheet and a quick read are
// answered and the held calls go on waiting.
TEST_P(SlowWork, AFullPoolAnswersServerBusyWhileTheOtherKindsRun) {
  constexpr int kThreads = kb::http::kOpenOutsideWorkerThreads;
  constexpr int kQueued = static_cast<int>(kb::http::kOpenOutsideQueueLimit);
  constexpr int kOver = 3;
  for (int i = 0; i < kThreads; ++i) ForgotPassword(*held_);
  // The queue fills only once every thread holds a call, so that none of those queued next is
  // taken off the queue.
  ASSERT_TRUE(WaitFor([&] { return mail_->Requests().size() == static_cast<size_t>(kThreads); }))
      << mail_->Requests().size();
  for (int i = 0; i < kQueued + kOver; ++i) ForgotPassword(*held_);
  ASSERT_TRUE(WaitFor([&] { return held_->Answered() >= static_cast<size_t>(kOver); }));
  // A Google sign-in runs on the same pool: refused too.
  auto google = app_->Call("POST", "/api/v1/auth/login_with_google", "", {{"id_token", "x.y.z"}});
  EXPECT_EQ(google.status, 503) << google.body;
  EXPECT_EQ(google.message(), "server busy");

  auto sign_in = app_->Call("POST", "/api/v1/auth/login", "", {{"no_hp", "kasir@toko.id"}, {"password", kPassword}});
  EXPECT_EQ(sign_in.status, 200) << sign_in.body;
  auto sheet = app_->server().Request("GET", "/api/v1/report/penjualan/omset?comp_id=" + std::to_string(comp_), "",
                                      {{"Authorization", "Bearer " + owner_.token}});
  EXPECT_EQ(sheet.status, 200) << sheet.body;
  auto read = app_->Call("GET", "/api/v1/toko/", owner_.token);
  EXPECT_EQ(read.status, 200) << read.body;

  auto answers = held_->Answers();
  ASSERT_EQ(answers.size(), static_cast<size_t>(kOver));
  for (const auto& a : answers) {
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.message, "server busy");
  }
  EXPECT_EQ(mail_->Requests().size(), static_cast<size_t>(kThreads));
  // The held ones and those queued behind them end with the mail service.
  Release();
  held_->Join();
  EXPECT_EQ(held_->Answered(), static_cast<size_t>(kThreads + kQueued + kOver));
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, SlowWork, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
