// Payables (/api/v1/trx_hutang/) and receivables (/api/v1/trx_piutang/) on both databases: the five
// routes of each kind with their message differences, the update rules, the list keys within the
// caller's companies, codes of direct creations (also fifty at once) and the four code previews.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "model/trx_code.hpp"
#include "utils/time.hpp"
#include "utils/unique_code.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Multipart;
using kbtest::Part;
using kbtest::kMultipartType;
using json = nlohmann::ordered_json;

namespace {

// What sets the two kinds apart, as the client sees it.
struct Kind {
  const char* name;
  std::string base;    // "/api/v1/trx_hutang/"
  const char* table;
  const char* prefix;  // of directly created codes
  const char* party;   // "nama_debitur" / "nama_kreditur"
  const char* created;
  const char* updated;
  const char* deleted;
  bool update_answers_row;  // payables: the row as read before the write; receivables: data null
};

const Kind kHutang{"payable", "/api/v1/trx_hutang/", "trx_hutang", "HUT", "nama_debitur",
                   "Data berhasil ditambahkan", "Data berhasil diupdate", "Data berhasil dihapus", true};
const Kind kPiutang{"receivable", "/api/v1/trx_piutang/", "trx_piutang", "PIU", "nama_kreditur",
                    "Data berhasil diambil", "Data berhasil diambil", "Data berhasil diambil", false};
const Kind kKinds[] = {kHutang, kPiutang};

// The instant of an answer's date-time text.
int64_t Seconds(const json& text) {
  auto t = kb::utils::ParseRfc3339(text.get<std::string>());
  EXPECT_TRUE(t.has_value()) << text;
  return t ? t->unix_seconds : 0;
}

class Debts : public kbtest::CompanyTest {
 protected:
  Debts() { setup_.owner_email = "owner@a.id"; }
  void Prepare() override {
    rival_ = app_->CreateAccount("rival@b.id");
    a_ = comp_;
    b_ = app_->CreateCompany("Toko B", rival_.id);
  }
  ApiResult Call(const std::string& method, const std::string& path, const json& body = nullptr,
                 const App::Account* who = nullptr) {
    return app_->Call(method, path, (who != nullptr ? who : &owner_)->token, body);
  }
  // A direct creation in company A; gives the stored row.
  json Create(const Kind& k, json body) {
    if (!body.contains("comp_id")) body["comp_id"] = a_;
    ApiResult r = Call("POST", k.base, body);
    EXPECT_EQ(r.status, 200) << k.name << ": " << r.body;
    EXPECT_EQ(r.message(), k.created) << k.name;
    return r.data();
  }
  std::string Path(const Kind& k, const json& row) { return k.base + std::to_string(row["id"].get<int64_t>()); }
  // The counter of a stored code of the kind's own sequence.
  static int64_t Counter(const Kind& k, const json& row) {
    auto counter = kb::utils::CodeCounter(row["trx_code"].get<std::string>(), k.prefix);
    EXPECT_TRUE(counter.has_value()) << row.dump();
    return counter.value_or(-1);
  }

  // The counters of the kind's stored codes, in ascending order. Creations take their counters
  // without waiting on each other, so their rows may be stored in another order.
  std::vector<int64_t> StoredCounters(const Kind& k) {
    std::vector<int64_t> counters;
    auto rows = db().Query(std::string("SELECT trx_code FROM ") + k.table);
    for (size_t i = 0; i < rows.rows(); ++i) {
      counters.push_back(kb::utils::CodeCounter(rows.row(i).Text(0), k.prefix).value_or(-1));
    }
    std::sort(counters.begin(), counters.end());
    return counters;
  }
  static std::vector<int64_t> FirstCounters(int n) {
    std::vector<int64_t> out;
    for (int i = 1; i <= n; ++i) out.push_back(i);
    return out;
  }

  // The last counter the kind's sequence has given, 0 before the first.
  int64_t Issued(const std::string& prefix) {
    std::string sequence = "trx_code_" + prefix + "_seq";
    for (char& c : sequence) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Count(GetParam() == Backend::MySql ? "SELECT COALESCE(MAX(id), 0) FROM " + sequence
                                              : "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + sequence);
  }

  App::Account rival_;
  int64_t a_ = 0, b_ = 0;  // the owner's company and the rival's
};

TEST_P(Debts, CreateReadUpdateDeleteOfBothKinds) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    // Posted id, code, creator and stamps are replaced by the database's id, the sequence's code, the
    // caller and the time of the request.
    const int64_t before = kb::utils::NowUtc().unix_seconds;
    json row = Create(k, {{"id", 777},
                          {"trx_code", "HUT-01012020-00000900"},
                          {"created_by", rival_.id},
                          {"created_at", "2020-01-01T00:00:00Z"},
                          {"updated_at", "2020-01-01T00:00:00Z"},
                          {k.party, "Budi"},
                          {"nominal", 100.5},
                          {"jmlh_terbayar", 0},
                          {"sisa", 100.5},
                          {"due_date", "2027-01-31T10:00:00+07:00"}});
    EXPECT_NE(row["id"], 777);
    EXPECT_EQ(row["trx_code"], kb::utils::MakeCode(k.prefix, 1, 7));
    EXPECT_EQ(row["created_by"], owner_.id);
    EXPECT_GE(Seconds(row["created_at"]), before - 1);
    EXPECT_TRUE(row["updated_at"].is_null());
    EXPECT_EQ(Seconds(row["due_date"]), Seconds("2027-01-31T03:00:00Z"));
    EXPECT_EQ(row["comp_id"], a_);
    EXPECT_EQ(row["sisa"], 100.5);

    ApiResult read = Call("GET", Path(k, row));
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.message(), "Data berhasil diambil");
    EXPECT_EQ(read.meta()["is_paginated"], true);
    EXPECT_EQ(read.data()["trx_code"], row["trx_code"]);
    EXPECT_EQ(read.data()[k.party], "Budi");

    ApiResult update = Call("PUT", Path(k, row), {{k.party, "Wati"}, {"jmlh_terbayar", 50.5}, {"sisa", 50}});
    ASSERT_EQ(update.status, 200) << update.body;
    EXPECT_EQ(update.message(), k.updated);
    EXPECT_EQ(update.meta()["is_paginated"], true);
    if (k.update_answers_row) {
      EXPECT_EQ(update.data()[k.party], "Budi") << "the row as read before the write";
    } else {
      EXPECT_TRUE(update.data().is_null()) << update.body;
    }
    read = Call("GET", Path(k, row));
    EXPECT_EQ(read.data()[k.party], "Wati");
    EXPECT_EQ(read.data()["jmlh_terbayar"], 50.5);
    EXPECT_EQ(read.data()["sisa"], 50);
    EXPECT_EQ(read.data()["nominal"], 100.5);

    ApiResult removed = Call("DELETE", Path(k, row));
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(removed.message(), k.deleted);
    EXPECT_TRUE(removed.data().is_null());
    EXPECT_EQ(Call("GET", Path(k, row)).message(), "Data tidak ditemukan");
    EXPECT_EQ(Call("DELETE", Path(k, row)).message(), "Data tidak ditemukan");

    // Path ids: the parser's own text for what is no integer; 0 is no row.
    struct {
      std::string id;
      std::string message;
    } ids[] = {
        {"abc", "strconv.Atoi: parsing \"abc\": invalid syntax"},
        {"12x", "strconv.Atoi: parsing \"12x\": invalid syntax"},
        {"99999999999999999999", "strconv.Atoi: parsing \"99999999999999999999\": value out of range"},
        {"0", "Data tidak ditemukan"},
    };
    for (const auto& t : ids) {
      for (const char* method : {"GET", "PUT", "DELETE"}) {
        ApiResult r = Call(method, k.base + t.id, method == std::string("PUT") ? json{{"sisa", 1}} : json(nullptr));
        EXPECT_EQ(r.status, 400) << method << " " << t.id;
        EXPECT_EQ(r.message(), t.message) << method << " " << t.id;
      }
    }
  }
}

TEST_P(Debts, UpdateRules) {
  json hut = Create(kHutang, {{"nama_debitur", "Budi"}, {"nominal", 100}, {"sisa", 100}});
  json piu = Create(kPiutang, {{"nama_kreditur", "Budi"}, {"nominal", 100}, {"sisa", 100}});
  const int64_t outlet = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {a_});
  for (const auto& [k, row] : {std::pair{&kHutang, hut}, std::pair{&kPiutang, piu}}) {
    ASSERT_EQ(Call("PUT", Path(*k, row), {{"outlet_id", outlet}}).status, 200) << k->name;
  }

  // Zero amounts and empty texts are not written; a receivable writes a given outlet_id 0, a
  // payable does not.
  for (const auto& [k, row] : {std::pair{&kHutang, hut}, std::pair{&kPiutang, piu}}) {
    SCOPED_TRACE(k->name);
    ApiResult r = Call("PUT", Path(*k, row), {{"sisa", 0}, {k->party, ""}, {"outlet_id", 0}, {"nominal", 120}});
    ASSERT_EQ(r.status, 200) << r.body;
    json stored = Call("GET", Path(*k, row)).data();
    EXPECT_EQ(stored["sisa"], 100);
    EXPECT_EQ(stored["nominal"], 120);
    EXPECT_EQ(stored[k->party], "Budi");
    if (k == &kPiutang) {
      EXPECT_EQ(stored["outlet_id"], 0);
    } else {
      EXPECT_EQ(stored["outlet_id"], outlet);
    }
  }

  // A body with nothing to write: payables fail, receivables succeed and change nothing.
  EXPECT_EQ(Call("PUT", Path(kHutang, hut), {{"sisa", 0}}).message(), "Data gagal diupdate");
  ApiResult empty = Call("PUT", Path(kPiutang, piu), json::object());
  EXPECT_EQ(empty.status, 200) << empty.body;
  EXPECT_TRUE(empty.data().is_null());

  // Refusals that write nothing: negative amounts, a code in use, a bad date text, another
  // company, an outlet of another company.
  json other_hut = Create(kHutang, {{"nominal", 5}, {"sisa", 5}});
  json other_piu = Create(kPiutang, {{"nominal", 5}, {"sisa", 5}});
  const int64_t outlet_b = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat B')", {b_});
  struct Refusal {
    const Kind* kind;
    json body;
    const char* message;
  } refusals[] = {
      {&kHutang, {{"nominal", -1}}, "Nominal tidak valid"},
      {&kHutang, {{"jmlh_terbayar", -0.5}, {"nama_debitur", "x"}}, "Nominal tidak valid"},
      {&kPiutang, {{"sisa", -100}}, "Nominal tidak valid"},
      {&kHutang, {{"trx_code", other_hut["trx_code"]}}, "Data gagal diupdate"},
      {&kPiutang, {{"trx_code", other_piu["trx_code"]}}, "Data gagal diupdate"},
      {&kHutang, {{"date", "31-01-2027"}}, "Format tanggal tidak valid"},
      {&kHutang, {{"due_date", "2027-02-30"}}, "Format tanggal tidak valid"},
      {&kHutang, {{"due_date", "2027-01-31'; DROP TABLE trx_hutang; --"}}, "Format tanggal tidak valid"},
      {&kHutang, {{"comp_id", b_}}, "You are not authorized to access this resource."},
      {&kPiutang, {{"comp_id", b_}}, "You are not authorized to access this resource."},
      {&kPiutang, {{"outlet_id", outlet_b}}, "Data tidak ditemukan"},
      {&kHutang, {{"created_by", rival_.id}}, "Data tidak ditemukan"},
  };
  for (const auto& t : refusals) {
    const json& row = t.kind == &kHutang ? hut : piu;
    json before = Call("GET", Path(*t.kind, row)).data();
    ApiResult r = Call("PUT", Path(*t.kind, row), t.body);
    EXPECT_EQ(r.status, 400) << t.body.dump();
    EXPECT_EQ(r.message(), t.message) << t.body.dump();
    EXPECT_EQ(Call("GET", Path(*t.kind, row)).data(), before) << t.body.dump();
  }

  // A payable's date texts: a calendar day is midnight in the server's zone, RFC 3339 as given.
  ApiResult dated = Call("PUT", Path(kHutang, hut), {{"date", "2027-01-31"}, {"due_date", "2027-02-28T12:00:00Z"}});
  ASSERT_EQ(dated.status, 200) << dated.body;
  json stored = Call("GET", Path(kHutang, hut)).data();
  EXPECT_EQ(Seconds(stored["date"]), kb::utils::ParseLocalDay("2027-01-31")->unix_seconds);
  EXPECT_EQ(Seconds(stored["due_date"]), Seconds("2027-02-28T12:00:00Z"));

  // Creations refuse negative amounts and other companies before taking a code.
  for (const Kind& k : kKinds) {
    for (const json& body : {json{{"nominal", -1}, {"comp_id", a_}}, json{{"sisa", -1}, {"comp_id", a_}},
                             json{{"nominal", 1}, {"comp_id", b_}}, json{{"nominal", 1}}}) {
      ApiResult r = Call("POST", k.base, body);
      EXPECT_EQ(r.status, 400) << k.name << " " << body.dump();
    }
  }
  // None of them took a counter: the next creation of each kind follows the two stored.
  for (const Kind& k : kKinds) EXPECT_EQ(Counter(k, Create(k, {{"nominal", 1}})), 3) << k.name;
}

// Form bodies give the debt dates as calendar days; JSON bodies as RFC 3339 texts only.
TEST_P(Debts, DatesOfFormAndJsonBodies) {
  const int64_t midnight = kb::utils::ParseLocalDay("2027-03-01")->unix_seconds;
  ApiResult hut = app_->CallRaw("POST", kHutang.base, owner_.token,
                                "comp_id=" + std::to_string(a_) + "&date=2027-03-01&due_date=2027-03-01&nominal=5",
                                "application/x-www-form-urlencoded");
  ASSERT_EQ(hut.status, 200) << hut.body;
  EXPECT_EQ(Seconds(hut.data()["date"]), midnight);
  EXPECT_EQ(Seconds(hut.data()["due_date"]), midnight);
  ApiResult piu = app_->CallRaw("POST", kPiutang.base, owner_.token,
                                Multipart({{"comp_id", std::to_string(a_)}, {"due_date", "2027-03-01"}}),
                                kMultipartType);
  ASSERT_EQ(piu.status, 200) << piu.body;
  EXPECT_EQ(Seconds(piu.data()["due_date"]), midnight);
  // A receivable update by form: the day, and an empty outlet_id that writes nothing.
  db().Exec("UPDATE trx_piutang SET outlet_id = 9 WHERE id = ?", {piu.data()["id"].get<int64_t>()});
  ApiResult put = app_->CallRaw("PUT", Path(kPiutang, piu.data()), owner_.token, "due_date=2027-03-02&outlet_id=",
                                "application/x-www-form-urlencoded");
  ASSERT_EQ(put.status, 200) << put.body;
  json stored = Call("GET", Path(kPiutang, piu.data())).data();
  EXPECT_EQ(Seconds(stored["due_date"]), kb::utils::ParseLocalDay("2027-03-02")->unix_seconds);
  EXPECT_EQ(stored["outlet_id"], 9);

  struct {
    std::string body;
    const char* content_type;
  } refused[] = {
      {"{\"comp_id\":" + std::to_string(a_) + ",\"due_date\":\"2027-03-01\"}", "application/json"},
      {"comp_id=" + std::to_string(a_) + "&due_date=2027-03-01T00:00:00Z", "application/x-www-form-urlencoded"},
      {"comp_id=" + std::to_string(a_) + "&due_date=2027-13-01", "application/x-www-form-urlencoded"},
  };
  for (const Kind& k : kKinds) {
    for (const auto& t : refused) {
      ApiResult r = app_->CallRaw("POST", k.base, owner_.token, t.body, t.content_type);
      EXPECT_EQ(r.status, 400) << k.name << " " << t.body;
      EXPECT_NE(r.message().find("due_date"), std::string::npos) << r.body;
    }
  }
  EXPECT_EQ(Count("SELECT count(*) FROM trx_hutang"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_piutang"), 1);
}

TEST_P(Debts, ListKeysWithinTheCallersCompanies) {
  for (const char* name : {"Budi Santoso", "budi", "Ani"}) {
    Create(kHutang, {{"nama_debitur", name}, {"nominal", 1}, {"debitur_id", 7}});
    Create(kPiutang, {{"nama_kreditur", name}, {"nominal", 1}, {"kreditur_id", 7}});
  }
  // Company B's debts, one carrying a purchase's code.
  for (const char* table : {"trx_hutang", "trx_piutang"}) {
    const std::string party = table == std::string("trx_hutang") ? "nama_debitur" : "nama_kreditur";
    db().Exec(std::string("INSERT INTO ") + table + " (trx_code, " + party + ", comp_id, nominal) VALUES (?, ?, ?, 1)",
              {std::string(table == std::string("trx_hutang") ? "HUT" : "PIU") + "-01012026-00000099", "Budi", b_});
  }

  struct Case {
    const Kind* kind;
    std::string query;
    const App::Account* who;
    int64_t rows;
  } cases[] = {
      {&kHutang, "", &owner_, 3},
      {&kHutang, "?nama_debitur=BUDI", &owner_, 2},    // contains, any letter case
      {&kPiutang, "?nama_kreditur=budi", &owner_, 1},  // the whole name as stored
      {&kPiutang, "?nama_kreditur=Budi%20Santos", &owner_, 0},
      {&kHutang, "?search=hut", &owner_, 3},
      {&kHutang, "?search=00000002", &owner_, 1},
      {&kPiutang, "?search=PIU", &owner_, 3},
      {&kPiutang, "?search=00000003", &owner_, 1},
      {&kHutang, "?debitur_id=7", &owner_, 3},
      {&kPiutang, "?kreditur_id=8", &owner_, 0},
      {&kPiutang, "?kreditur_id=x", &owner_, 0},
      // Never another company's rows, whatever the criteria say.
      {&kHutang, "?comp_id=" + std::to_string(b_), &owner_, 0},
      {&kHutang, "?comp_id=" + std::to_string(a_), &rival_, 0},
      {&kPiutang, "?search=PIU&comp_id=" + std::to_string(a_), &rival_, 0},
      {&kHutang, "", &rival_, 1},
  };
  for (const auto& t : cases) {
    ApiResult r = Call("GET", t.kind->base + t.query, nullptr, t.who);
    ASSERT_EQ(r.status, 200) << t.kind->name << t.query << ": " << r.body;
    EXPECT_EQ(static_cast<int64_t>(r.data().size()), t.rows) << t.kind->name << t.query << ": " << r.body;
    // The total counts the list's own rows, search and scope included.
    EXPECT_EQ(r.json["pagination"]["total_data"], t.rows) << t.kind->name << t.query;
    for (const auto& row : r.data()) EXPECT_EQ(row["comp_id"], t.who == &owner_ ? a_ : b_);
  }

  // Paging: a search starts at page 1; a limit of 0 or below is one page of all rows.
  for (const Kind& k : kKinds) {
    ApiResult searched = Call("GET", k.base + "?search=" + k.prefix + "&page=3&limit=1");
    EXPECT_EQ(searched.json["pagination"]["current_page"], 1) << searched.body;
    EXPECT_EQ(searched.data().size(), 1u);
    ApiResult paged = Call("GET", k.base + "?page=2&limit=2");
    EXPECT_EQ(paged.data().size(), 1u) << paged.body;
    EXPECT_EQ(paged.json["pagination"]["total_data"], 3);
    for (const char* limit : {"0", "-1"}) {
      ApiResult all = Call("GET", k.base + "?limit=" + limit);
      EXPECT_EQ(all.data().size(), 3u) << all.body;
    }
  }
}

TEST_P(Debts, ConcurrentDirectCreationsTakeUniqueIncreasingCodes) {
  constexpr int kRequests = 50;
  for (const Kind& k : kKinds) {
    std::vector<int> statuses(kRequests, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i) {
      threads.emplace_back([&, i] {
        statuses[i] = Call("POST", k.base, {{"comp_id", a_}, {"nominal", i + 1}}).status;
      });
    }
    for (auto& t : threads) t.join();
    for (int s : statuses) EXPECT_EQ(s, 200) << k.name;
    // Counters 1..50 without a gap.
    EXPECT_EQ(StoredCounters(k), FirstCounters(kRequests)) << k.name;
  }
}

// The sequence of direct creations continues from the counter and the newest well-formed code of
// its own prefix: the newest debt edited to a strange code, or a debt carrying a sale's or
// purchase's code, does not steer it.
TEST_P(Debts, StrangeAndForeignCodesDoNotSteerTheSequence) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string p = k.prefix;
    json newest = Create(k, {{"nominal", 1}});
    int64_t expected = 1;
    ASSERT_EQ(Counter(k, newest), expected);
    // A purchase code may be given by hand once the purchase sequence has issued it, not before
    // (here: once a server start has raised it to the counter left by earlier servers).
    if (k.name == kHutang.name) {
      ASSERT_EQ(Call("PUT", Path(k, newest), {{"trx_code", "BLI-01012026-00000700"}}).status, 400);
      db().Exec("UPDATE trx_code_counter SET counter = 700 WHERE prefix = 'BLI'");
      app_->Restart();
    }
    for (const std::string& code : {p, p + "-x", p + "-01012026-abc", p + "-01012026-00000500-1",
                                    std::string("BLI-01012026-00000700")}) {
      ASSERT_EQ(Call("PUT", Path(k, newest), {{"trx_code", code}}).status, 200) << code;
      newest = Create(k, {{"nominal", 1}});
      EXPECT_EQ(Counter(k, newest), ++expected) << code;
    }
    // Debts opened by purchases and sales carry their document's code.
    for (const char* code : {"BLI-01012026-00000800", "JLI-01012026-00000900"}) {
      db().Exec(std::string("INSERT INTO ") + k.table + " (trx_code, comp_id) VALUES (?, ?)", {code, a_});
    }
    EXPECT_EQ(Counter(k, Create(k, {{"nominal", 1}})), ++expected);
  }
}

// A creation that has taken its code and not yet committed holds nothing another company's creation
// waits on: B's creation answers at once while A's transaction stays open, and takes the counter
// after A's. A's row, stored afterwards under its own code, does not collide with B's.
TEST_P(Debts, AnOpenCreationDoesNotHoldUpAnotherCompanysCreation) {
  const std::pair<const Kind*, kb::model::CodeKind> kinds[] = {{&kHutang, kb::model::CodeKind::Hutang},
                                                               {&kPiutang, kb::model::CodeKind::Piutang}};
  for (const auto& [k, kind] : kinds) {
    SCOPED_TRACE(k->name);
    auto open = db().Begin();
    auto taken = kb::model::NextCodeTx(*open, kind);
    ASSERT_TRUE(taken.ok()) << taken.error;
    const json body = {{"comp_id", b_}, {"nominal", 1}};
    kbtest::HttpResult r;
    try {
      // Far shorter than any lock wait of the databases: a creation queueing behind A's does not answer.
      r = kbtest::ServerProcess::RequestTo(app_->server().port(), "POST", k->base, body.dump(),
                                           {{"Authorization", "Bearer " + rival_.token},
                                            {"Content-Type", "application/json"}},
                                           std::chrono::seconds(5));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "B's creation waited on A's open transaction: " << e.what();
      continue;
    }
    ASSERT_EQ(r.status, 200) << r.body;
    json b_row = json::parse(r.body)["data"];
    EXPECT_EQ(Counter(*k, b_row), *kb::utils::CodeCounter(*taken.value, k->prefix) + 1);
    open->Exec(std::string("INSERT INTO ") + k->table + " (trx_code, comp_id) VALUES (?, ?)", {*taken.value, a_});
    ASSERT_EQ(open->Commit(), "");
    EXPECT_EQ(Count(std::string("SELECT count(*) FROM ") + k->table + " WHERE trx_code IN (?, ?)",
                    {*taken.value, b_row["trx_code"].get<std::string>()}),
              2);
  }
}

// Two server processes on one database take codes from the same sequences: creations sent to both
// at once give each counter once.
TEST_P(Debts, TwoServersGiveEachCodeOnce) {
  constexpr int kRequests = 40;
  kbtest::ServerProcess second(app_->env_lines());
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    std::vector<int> statuses(kRequests, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i) {
      threads.emplace_back([&, i] {
        const int port = i % 2 == 0 ? app_->server().port() : second.port();
        const std::string body = json{{"comp_id", a_}, {"nominal", 1}}.dump();
        statuses[i] = kbtest::ServerProcess::RequestTo(port, "POST", k.base, body,
                                                       {{"Authorization", "Bearer " + owner_.token},
                                                        {"Content-Type", "application/json"}})
                          .status;
      });
    }
    for (auto& t : threads) t.join();
    for (int s : statuses) EXPECT_EQ(s, 200);
    EXPECT_EQ(StoredCounters(k), FirstCounters(kRequests));
  }
}

// A counter taken by a creation that is rolled back is not given again: the preview and the next
// creations go on after it, in order.
TEST_P(Debts, ARolledBackCreationsCodeIsNotGivenAgain) {
  const std::pair<const Kind*, kb::model::CodeKind> kinds[] = {{&kHutang, kb::model::CodeKind::Hutang},
                                                               {&kPiutang, kb::model::CodeKind::Piutang}};
  for (const auto& [k, kind] : kinds) {
    SCOPED_TRACE(k->name);
    EXPECT_EQ(Counter(*k, Create(*k, {{"nominal", 1}})), 1);
    {
      auto tx = db().Begin();
      auto taken = kb::model::NextCodeTx(*tx, kind);
      ASSERT_TRUE(taken.ok()) << taken.error;
      EXPECT_EQ(kb::utils::CodeCounter(*taken.value, k->prefix), 2);
      tx->Rollback();
    }
    const std::string preview = "/api/v1/" + std::string(k->table) + "/unique_code";
    EXPECT_EQ(Call("GET", preview).data()["code"], kb::utils::MakeCode(k->prefix, 3, 0));
    EXPECT_EQ(Counter(*k, Create(*k, {{"nominal", 1}})), 3);
    EXPECT_EQ(Counter(*k, Create(*k, {{"nominal", 1}})), 4);
  }
}

TEST_P(Debts, CodePreviews) {
  struct Preview {
    const char* path;
    const char* table;
    const char* column;  // the code column
    const char* texts;   // required text columns without a default on MySQL, stored empty
    const char* prefix;
    const char* foreign;  // a code of another kind that a row of this table may carry
  } previews[] = {
      {"/api/v1/trx_jual/unique_code", "trx_jual", "trx_code", "", "JLI", "BLI-01012026-00000700"},
      {"/api/v1/trx_beli/unique_code", "trx_beli", "trx_code", "", "BLI", "JLI-01012026-00000700"},
      {"/api/v1/trx_hutang/unique_code", "trx_hutang", "trx_code", "", "HUT", "BLI-01012026-00000700"},
      {"/api/v1/trx_piutang/unique_code", "trx_piutang", "trx_code", "", "PIU", "JLI-01012026-00000700"},
      {"/api/v1/trx_jasa/unique_code", "trx_jasa", "jasa_trx_code",
       ", keterangan, comp_nama, outlet_nama, shift_nama, sn, kerusakan, kelengkapan", "JSA", "JLI-01012026-00000700"},
  };
  auto preview = [&](const Preview& p, const std::string& query = "", const std::string& body = "") {
    ApiResult r = body.empty() ? Call("GET", p.path + query)
                               : app_->CallRaw("GET", p.path + query, owner_.token, body, kMultipartType);
    EXPECT_EQ(r.status, 200) << r.body;
    return r;
  };
  auto insert = [&](const Preview& p, const std::string& code) {
    std::string empties;
    for (const char* c = p.texts; *c != '\0'; ++c) empties += *c == ',' ? ", ''" : "";
    db().Exec(std::string("INSERT INTO ") + p.table + " (" + p.column + ", comp_id" + p.texts + ") VALUES (?, ?" +
                  empties + ")",
              {code, a_});
  };

  for (const auto& p : previews) {
    SCOPED_TRACE(p.path);
    // An empty table: the first code, dated at UTC without "gmt".
    ApiResult first = preview(p);
    EXPECT_EQ(first.message(), "Data berhasil diambil");
    EXPECT_EQ(first.meta()["is_paginated"], true);
    EXPECT_TRUE(first.json["pagination"].is_null());
    EXPECT_EQ(first.data(), json({{"code", kb::utils::MakeCode(p.prefix, 1, 0)}}));
    // A code stored by other means moves the sequence at the next server start, not per request.
    insert(p, std::string(p.prefix) + "-01012020-00000041");
    EXPECT_EQ(preview(p).data()["code"], kb::utils::MakeCode(p.prefix, 1, 0));
  }
  app_->Restart();
  for (const auto& p : previews) {
    SCOPED_TRACE(p.path);
    // The counter after the newest code of the prefix.
    EXPECT_EQ(preview(p).data()["code"], kb::utils::MakeCode(p.prefix, 42, 0));
    // A newer code of another kind, and newer malformed codes of the prefix, never move it back.
    insert(p, p.foreign);
    insert(p, std::string(p.prefix) + "-01012026-00000900-1");
    insert(p, std::string(p.prefix) + "-01012026-x");
  }
  app_->Restart();
  for (const auto& p : previews) {
    SCOPED_TRACE(p.path);
    struct Ask {
      std::string query;
      std::string body;  // multipart
      int offset;
    } asks[] = {
        {"", "", 0},
        {"", Multipart({{"gmt", "7"}}), 7},
        {"", Multipart({{"gmt", "-11"}}), -11},
        {"", Multipart({{"gmt", "abc"}}), 0},
        {"", Multipart({{"gmt", "99999999999"}}), 0},
        {"?gmt=7", "", 0},  // the query string is not read
        {"?gmt=7", Multipart({{"other", "1"}}), 0},
    };
    for (const auto& a : asks) {
      EXPECT_EQ(preview(p, a.query, a.body).data()["code"], kb::utils::MakeCode(p.prefix, 42, a.offset))
          << a.body << a.query;
    }
    // Previews reserve nothing.
    EXPECT_EQ(Issued(p.prefix), 41);
    EXPECT_EQ(preview(p).data()["code"], kb::utils::MakeCode(p.prefix, 42, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Debts, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
