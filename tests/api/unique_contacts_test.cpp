// E-mails and phones that sign-in and the shops are told apart by: the phone rule on company
// updates, "Duplicate data" when an update takes another live account's or company's e-mail or
// phone, and exactly one winner when parallel requests try to take the same one.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "app_fixture.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

// Sends contact changes through the HTTP routes and then queries the tables, so both the answer
// and the stored row are checked. Starting contacts are written straight to the database, while
// the changes under test go through the PUT and register routes. The owner is made a member of
// each company the fixture creates, so one token can update them all. For races, a list of calls
// is released together from threads, and the answers are then matched against a count of rows
// holding the contested value.
class UniqueContacts : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // A skip in SetUp returns at once and keeps the test body from running, so app_ may stay null
    // here.
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
    app_ = std::make_unique<App>(GetParam());
    owner_ = app_->CreateAccount("owner@toko.id");
  }

  kb::db::Database& db() { return app_->db().Db(); }
  // Reads the first column of the first row, so the query has to return a row even when nothing
  // matches, as count(*) does.
  int64_t Count(const std::string& sql, std::initializer_list<kb::db::Param> params) {
    return db().Query(sql, params).row(0).Int(0);
  }
  // A company of the owner with the given contacts.
  int64_t Company(const std::string& email, const std::string& phone) {
    // Several live companies can hold empty contacts at once: the parallel test makes nine of
    // them, so empty strings must not collide as duplicates.
    int64_t id = db().Insert("INSERT INTO company (comp_name, comp_email, comp_phone, comp_image) VALUES ('Toko', ?, ?, '')",
                             {email, phone});
    app_->AddMember(owner_.id, id, 1);
    return id;
  }
  // A staff account of the company, with its own session.
  App::Account Staff(const std::string& email, int64_t comp) {
    App::Account a = app_->CreateAccount(email);
    app_->AddMember(a.id, comp, 1);
    return a;
  }
  // The account in the path is also the one the token belongs to, so a refusal in these tests
  // comes from the contacts and not from editing somebody else.
  ApiResult UpdateSelf(const App::Account& a, int64_t comp, const json& body) {
    return app_->Call("PUT", "/api/v1/user/" + std::to_string(comp) + "/" + std::to_string(a.id), a.token, body);
  }
  ApiResult UpdateCompany(int64_t comp, const json& body) {
    return app_->Call("PUT", "/api/v1/toko/" + std::to_string(comp), owner_.token, body);
  }

  // Runs the calls at the same moment; gives their answers in order.
  static std::vector<ApiResult> AllAtOnce(const std::vector<std::function<ApiResult()>>& calls) {
    // Sized before any thread starts: each thread writes only its own element, so the vector never
    // grows under them and needs no lock.
    std::vector<ApiResult> answers(calls.size());
    // Expects one arrival per call. With 8 calls, the first seven threads wait until the eighth
    // arrives, which makes the requests overlap instead of running in start order.
    std::latch start(static_cast<std::ptrdiff_t>(calls.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < calls.size(); ++i) {
      // The index is copied because the loop changes it; the rest is captured by reference and
      // stays alive until the joins below.
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        answers[i] = calls[i]();
      });
    }
    // Joining must come before the return: the threads use locals of this function, and the
    // answers are complete only when all have ended.
    for (auto& t : threads) t.join();
    return answers;
  }

  // Exactly one call won; every other one was refused as a duplicate (by the unique key, or by a
  // creation's count once the winner was committed).
  static void ExpectOneWinner(const std::vector<ApiResult>& answers, std::initializer_list<const char*> refusals) {
    int won = 0;
    for (const ApiResult& r : answers) {
      if (r.status == 200) {
        ++won;
        continue;
      }
      // Anything other than 200 or 400 fails here, so a database conflict that surfaced as a
      // server error would not pass as a refusal.
      EXPECT_EQ(r.status, 400) << r.body;
      bool known = false;
      for (const char* m : refusals) known = known || r.message() == m;
      EXPECT_TRUE(known) << r.body;
    }
    // Also fails on zero winners, as when all requests refuse one another.
    EXPECT_EQ(won, 1);
  }

  std::unique_ptr<App> app_;
  App::Account owner_;
};

// Three spellings lead to one stored form: a leading 0 becomes +62, a leading 62 gains the plus,
// and +62 stays. The numbers differ in each pass, so a value left from the previous pass cannot
// satisfy the check.
TEST_P(UniqueContacts, CompanyUpdateAppliesThePhoneRule) {
  const int64_t comp = Company("", "");
  for (const auto& [given, stored] : std::vector<std::pair<std::string, std::string>>{
           {"0822333444", "+62822333444"}, {"62822333555", "+62822333555"}, {"+62822333666", "+62822333666"}}) {
    ApiResult r = UpdateCompany(comp, {{"comp_phone", given}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.data()["comp_phone"], stored) << given;
    EXPECT_EQ(db().Query("SELECT comp_phone FROM company WHERE id = ?", {comp}).row(0).Text(0), stored);
  }
}

TEST_P(UniqueContacts, UpdatesCannotTakeAnotherLiveOnesEmailOrPhone) {
  const int64_t comp = Company("satu@toko.id", "+62811100");
  Company("dua@toko.id", "+62811200");
  const int64_t gone = Company("lama@toko.id", "+62811300");
  db().Exec("UPDATE company SET deleted_at = ? WHERE id = ?", {kb::utils::NowUtc(), gone});
  App::Account ani = Staff("ani@toko.id", comp);
  App::Account budi = Staff("budi@toko.id", comp);
  App::Account left = Staff("left@toko.id", comp);
  // Written in the stored form because SQL bypasses the phone rule. The route turns 0822100 into
  // +62822100, which then meets this row.
  db().Exec("UPDATE login SET hp = '+62822100' WHERE id = ?", {budi.id});
  db().Exec("UPDATE login SET hp = '+62822900', deleted_at = ? WHERE id = ?", {kb::utils::NowUtc(), left.id});

  // The cases run in order on the same rows. The refused ones must leave ani and comp as they
  // were, and the allowed ones take values that only deleted rows hold.
  struct Case {
    const char* what;
    std::function<ApiResult()> call;
    const char* message;  // nullptr: allowed
  } cases[] = {
      {"account takes a live account's phone", [&] { return UpdateSelf(ani, comp, {{"nama", "Ani"}, {"hp", "+62822100"}}); },
       "Duplicate data"},
      {"account takes it in local form", [&] { return UpdateSelf(ani, comp, {{"nama", "Ani"}, {"hp", "0822100"}}); },
       "Duplicate data"},
      {"account takes a live account's e-mail",
       [&] { return UpdateSelf(ani, comp, {{"nama", "Ani"}, {"email", "budi@toko.id"}}); }, "Duplicate data"},
      {"account takes a deleted account's phone",
       [&] { return UpdateSelf(ani, comp, {{"nama", "Ani"}, {"hp", "0822900"}}); }, nullptr},
      {"company takes a live company's phone", [&] { return UpdateCompany(comp, {{"comp_phone", "0811200"}}); },
       "Duplicate data"},
      {"company takes a live company's e-mail", [&] { return UpdateCompany(comp, {{"comp_email", "dua@toko.id"}}); },
       "Duplicate data"},
      {"company takes a deleted company's contacts",
       [&] { return UpdateCompany(comp, {{"comp_email", "lama@toko.id"}, {"comp_phone", "0811300"}}); }, nullptr},
  };
  for (const auto& c : cases) {
    ApiResult r = c.call();
    if (c.message == nullptr) {
      EXPECT_EQ(r.status, 200) << c.what << ": " << r.body;
    } else {
      EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
      EXPECT_EQ(r.message(), c.message) << c.what << ": " << r.body;
    }
  }
  // One row means budi still holds the number and ani did not get it.
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE hp = '+62822100'", {}), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE email = 'budi@toko.id'", {}), 1);
  // The deleted account keeps this number too, so the query names ani's id and a live row instead
  // of counting the number alone.
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE id = ? AND hp = '+62822900' AND deleted_at IS NULL", {ani.id}), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM company WHERE comp_phone = '+62811200'", {}), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM company WHERE comp_email = 'dua@toko.id'", {}), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM company WHERE id = ? AND comp_email = 'lama@toko.id' AND "
                  "comp_phone = '+62811300'",
                  {comp}),
            1);
}

TEST_P(UniqueContacts, ParallelRequestsForOnePhoneOrEmailHaveOneWinner) {
  constexpr int kRequests = 8;
  const int64_t comp = Company("", "");
  std::vector<App::Account> staff;
  std::vector<int64_t> companies;
  // Each request needs its own account or company, since a row that repeats its own value is not a
  // conflict between two rows.
  for (int i = 0; i < kRequests; ++i) {
    staff.push_back(Staff("staff" + std::to_string(i) + "@toko.id", comp));
    companies.push_back(Company("", ""));
  }
  auto each = [&](auto make) {
    std::vector<std::function<ApiResult()>> calls;
    // make and i are copied into the call because both are gone once this helper returns, before
    // the threads run.
    for (int i = 0; i < kRequests; ++i) calls.emplace_back([&, make, i] { return make(i); });
    return calls;
  };

  // No account holds 0877 beforehand, so one of the eight must get it and seven must be refused.
  // It is stored as +62877, which the count below looks for.
  ExpectOneWinner(AllAtOnce(each([&](int i) { return UpdateSelf(staff[i], comp, {{"nama", "S"}, {"hp", "0877"}}); })),
                  {"Duplicate data"});
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE hp = '+62877'", {}), 1);

  ExpectOneWinner(
      AllAtOnce(each([&](int i) { return UpdateSelf(staff[i], comp, {{"nama", "S"}, {"email", "sama@toko.id"}}); })),
      {"Duplicate data"});
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE email = 'sama@toko.id'", {}), 1);

  ExpectOneWinner(AllAtOnce(each([&](int i) { return UpdateCompany(companies[i], {{"comp_phone", "0866"}}); })),
                  {"Duplicate data"});
  EXPECT_EQ(Count("SELECT count(*) FROM company WHERE comp_phone = '+62866'", {}), 1);

  ExpectOneWinner(
      AllAtOnce(each([&](int i) { return UpdateCompany(companies[i], {{"comp_email", "toko@sama.id"}}); })),
      {"Duplicate data"});
  EXPECT_EQ(Count("SELECT count(*) FROM company WHERE comp_email = 'toko@sama.id'", {}), 1);

  // Registrations with one phone: a later one is refused by the count, one that overlaps by the key.
  auto registration = [](int i) {
    std::string form;
    // The e-mails differ, baru0 to baru7, so only the shared phone can cause a refusal.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"email", "baru" + std::to_string(i) + "@toko.id"}, {"password", "rahasia"}, {"nama", "Baru"}, {"no_hp", "0855"}}) {
      form += "--kbform\r\nContent-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value + "\r\n";
    }
    return form + "--kbform--\r\n";
  };
  ExpectOneWinner(AllAtOnce(each([&](int i) {
                    return app_->CallRaw("POST", "/api/v1/auth/register", "", registration(i),
                                         "multipart/form-data; boundary=kbform");
                  })),
                  {"Duplicate data", "nomor HP sudah terdaftar"});
  EXPECT_EQ(Count("SELECT count(*) FROM login WHERE hp = '+62855'", {}), 1);
}

// Each test runs once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(BothDatabases, UniqueContacts, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
