// The write-handler pattern on both databases: a failing step or a throwing step rolls back and
// answers; a good run commits and answers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "controller/handler_steps.hpp"
#include "db/record.hpp"
#include "db_support.hpp"

using kbtest::Backend;
using kbtest::TestDatabase;

namespace {

// The input type shared by the JSON and form requests below. The name passed to the visitor is the
// key a body must use, and it shows up in the binder's error text as "ShiftInput.nm".
struct ShiftInput {
  std::string nm;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("nm", s.nm);
  }
};

enum class Mode { Commit, FailStep, Throw };
// Chooses how the next handler call ends. It is a global because the handler receives only the
// context, so a test must set it before each Call.
Mode g_mode = Mode::Commit;

// A create handler written with the shared pattern.
void CreateTestShift(kb::http::Context& c) {
  ShiftInput in;
  if (!kb::controller::BindOrAnswer(c, in, "ShiftInput")) return;
  // Declared outside both lambdas: the transaction step fills it and the answer step reads it.
  int64_t id = 0;
  kb::controller::InTransaction(
      c,
      [&](kb::db::Tx& tx) -> kb::Status {
        // The insert runs before either failure, so a count of 0 afterwards shows that a written
        // row was rolled back.
        id = tx.Insert("INSERT INTO m_shift (nm) VALUES (?)", {in.nm});
        if (g_mode == Mode::FailStep) return kb::Fail("Data gagal ditambahkan");
        if (g_mode == Mode::Throw) throw std::runtime_error("fault inside the transaction");
        return kb::OkStatus();
      },
      [&] { kb::responses::SuccesResponses(c, 200, "Success", "Data berhasil diambil", false, nullptr, id); });
}

kb::http::Response Call(const std::string& body, const std::string& content_type = "application/json") {
  kb::http::Request req;
  req.method = "POST";
  req.path = "/";
  req.body = body;
  req.headers.push_back({"Content-Type", content_type});
  kb::http::Context c(std::move(req));
  CreateTestShift(c);
  return c.MutableResponse();
}

class WritePattern : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
    database_ = std::make_unique<TestDatabase>(GetParam());
    // A second handle on the same test database, held in the global model. Shifts() counts through
    // database_ instead, so it sees a row only once it is committed.
    kb::model::Model.DB = std::make_unique<kb::db::Database>(database_->Config());
  }
  // Runs after a skipped SetUp too, where the reset does nothing. Otherwise it drops this handle
  // before database_ is destroyed.
  void TearDown() override { kb::model::Model.DB.reset(); }
  int64_t Shifts() { return database_->Db().Query("SELECT count(*) FROM m_shift").row(0).Int(0); }
  std::unique_ptr<TestDatabase> database_;
};

TEST_P(WritePattern, CommitsOrRollsBack) {
  struct Case {
    Mode mode;
    int status;
    const char* message;
    int64_t shifts_after;
    const char* cause;  // noted for the request's log line
  } cases[] = {{Mode::FailStep, 400, "Data gagal ditambahkan", 0, ""},
               {Mode::Throw, 400, "Transaction failed", 0, "fault inside the transaction"},
               {Mode::Commit, 200, "Data berhasil diambil", 1, ""}};
  for (const auto& c : cases) {
    g_mode = c.mode;
    // Drops causes left from earlier work, so the check after the call sees only this request's.
    kb::TakeCauses();
    auto res = Call(R"({"nm":"pagi"})");
    EXPECT_EQ(res.status, c.status);
    EXPECT_NE(res.body.find(std::string("\"message\":\"") + c.message + "\""), std::string::npos) << res.body;
    EXPECT_EQ(Shifts(), c.shifts_after);
    EXPECT_EQ(kb::TakeCauses(), c.cause);
  }
  // A body that does not bind answers the binder's text and writes nothing.
  g_mode = Mode::Commit;
  auto bad = Call(R"({"nm":5})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.body.find("ShiftInput.nm"), std::string::npos) << bad.body;
  auto form = Call("nm=malam", "application/x-www-form-urlencoded");
  EXPECT_EQ(form.status, 200) << form.body;
  // One row from the Commit case plus one from the form post; the rejected body added none.
  EXPECT_EQ(Shifts(), 2);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, WritePattern, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
