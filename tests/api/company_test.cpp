// Companies over HTTP on both databases: creation with its membership, opening drawer row and
// settings; the list and single read with the balance, limited to the caller's companies; update,
// delete and logo for owners only; cash top-ups (also twenty at once); image uploads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_fixture.hpp"
#include "refusal_walk.hpp"
#include "flows/drawer.hpp"
#include "model/auth.hpp"
#include "model/company_saldo.hpp"
#include "model/company_user.hpp"
#include "model/row_locks.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Multipart;
using kbtest::Part;
using kbtest::kMultipartType;

namespace {

// Begins with the eight-byte PNG signature, which is what the content check of an upload looks
// for; the text after it is filler, so the check reads the start of the file and does not decode
// an image. The length is given as 8, so the string holds exactly those bytes.
const std::string kCompanyPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";
// The JPEG counterpart, told by its leading bytes. The upload tests send it under a .png name, and
// the PNG bytes under a .jpeg name, to show that content and extension must agree.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg-body";


// Opened in binary mode so that the \r\n and \x1a bytes of the PNG signature come back unchanged
// and the result can be compared byte for byte with what was uploaded.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets a server and database of its own, for the backend given by the parameter, with
// one signed-up owner. Requests go through app_ as a client would send them, while db() looks at
// the tables directly, so a test can compare an answer with what was really stored.
class Company : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and gtest then leaves the test body out, so app_ stays null
    // without harm when the database server is absent.
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam());
    // Role 2 is what these tests pass to AddMember for a member who is not an owner. It must exist
    // before the first such membership is added.
    db().Exec("INSERT INTO m_role_company (id, nm, ket) VALUES (2, 'kasir', 'kasir')");
    owner_ = app_->CreateAccount("owner@toko.id");
  }
  kb::db::Database& db() { return app_->db().Db(); }
  // Reads the first column of the first row, so it is meant for queries that give a row in every
  // case, such as count(*). The placeholders in sql are filled from params in order.
  int64_t Count(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Int(0);
  }
  // Sends multipart even when no file is among the parts, because the route refuses a JSON body at
  // its file step, as CreationRefusalsWriteNothing shows.
  ApiResult Create(const std::vector<Part>& parts, const std::string& token) {
    return app_->CallRaw("POST", "/api/v1/toko/", token, Multipart(parts), kMultipartType);
  }
  // Sets up a company through the route itself, so it comes with the owner's membership, a drawer
  // row of 0 and three settings. App::CreateCompany gives a company without a drawer row, which
  // other tests use on purpose. The check is an EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  int64_t CreateViaApi(const std::string& name, const std::string& email, const App::Account& who) {
    auto r = Create({{"comp_name", name}, {"comp_email", email}}, who.token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data().value("comp_id", int64_t{0});
  }
  ApiResult TopUp(int64_t id, double saldo, const std::string& token, const std::string& ket = "setor") {
    return app_->Call("POST", "/api/v1/toko/" + std::to_string(id) + "/saldo", token,
                      {{"saldo", saldo}, {"keterangan", ket}});
  }
  // Files stored by the local store under the server's working folder.
  std::vector<std::filesystem::path> StoredFiles() {
    std::vector<std::filesystem::path> out;
    std::filesystem::path root = std::filesystem::path(app_->server().dir()) / "public/data_upload";
    // The folder does not exist until something has been stored, and the directory iterator would
    // throw on a missing path. No folder therefore counts as no files, which the refusal tests
    // rely on.
    if (!std::filesystem::exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      // The dated folders are walked but not counted; only the files themselves are.
      if (e.is_regular_file()) out.push_back(e.path());
    }
    return out;
  }
  std::unique_ptr<App> app_;
  App::Account owner_;
};

// One creation is followed through everything it writes: the answer, the logo on disk, then the
// rows in company, company_user, kas_laci and settings. A second creation without logo or e-mail
// shows which inputs may be left out.
TEST_P(Company, CreationWritesCompanyMembershipDrawerAndSettings) {
  auto r = Create({{"comp_name", "Toko Maju"},
                   {"comp_alamat", "Jl. Merdeka 1"},
                   {"comp_email", "maju@toko.id"},
                   {"comp_phone", "08123456"},
                   {"comp_image", kCompanyPng, "logo.png"}},
                  owner_.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil ditambahkan");
  EXPECT_TRUE(r.json["pagination"].is_null());
  const auto& d = r.data();
  // The keys are gathered in the order the answer gives them, so the comparison fails on a
  // reordered field as well as on a missing or an extra one.
  std::vector<std::string> keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"comp_id", "comp_name", "outlet_id", "outlet_name", "comp_alamat",
                                            "comp_email", "comp_image", "comp_phone", "saldo_awal", "saldo_akhir",
                                            "total_penerimaan", "total_pengeluaran", "total_saldo", "keterangan",
                                            "shift_id", "shift_name"}));
  const int64_t id = d["comp_id"];
  EXPECT_GT(id, 0);
  // The phone is stored in international form: the leading 0 of 08123456 gives way to +62, making
  // +628123456. A number that already starts with 62, such as 628777 below, only gains the plus
  // sign.
  EXPECT_EQ(d["comp_phone"], "+628123456");
  EXPECT_EQ(d["keterangan"], "Saldo Default Sistem");
  EXPECT_EQ(d["total_saldo"], 0);
  EXPECT_TRUE(d["outlet_id"].is_null());

  // The logo: stored under the local folder with a generated name, addressed under the client origin.
  const std::string image = d["comp_image"];
  const std::string prefix = "http://localhost:3001/public/data_upload/toko/";
  // rfind with position 0 can match only at the very start, so this is a test for the prefix. It
  // is an ASSERT because the checks below take the rest of the address for granted.
  ASSERT_EQ(image.rfind(prefix, 0), 0u) << image;
  auto files = StoredFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadFile(files[0]), kCompanyPng);
  // The address must end in the very file name found on disk, which ties the link handed to the
  // client to the stored file without knowing the generated name beforehand.
  EXPECT_EQ(image.substr(image.size() - files[0].filename().string().size()), files[0].filename().string());
  EXPECT_EQ(files[0].extension(), ".png");

  auto company = db().Query("SELECT comp_name, comp_phone, comp_image, created_at FROM company WHERE id = ?", {id});
  EXPECT_EQ(company.row(0).Text(0), "Toko Maju");
  EXPECT_EQ(company.row(0).Text(1), "+628123456");
  EXPECT_EQ(company.row(0).Text(2), image);
  EXPECT_FALSE(company.row(0).IsNull(3));
  auto member = db().Query("SELECT user_id, role_id, outlet_id, shift_id FROM company_user WHERE comp_id = ?", {id});
  ASSERT_EQ(member.rows(), 1u);
  EXPECT_EQ(member.row(0).Int(0), owner_.id);
  // The creator is entered with role 1, the role that UpdateDeleteAndImageNeedTheOwner finds able
  // to change the company, and is bound to no outlet and no shift.
  EXPECT_EQ(member.row(0).Int(1), 1);
  EXPECT_TRUE(member.row(0).IsNull(2));
  EXPECT_TRUE(member.row(0).IsNull(3));
  auto drawer = db().Query(
      "SELECT user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, total_saldo, keterangan, "
      "trx_code, outlet_id FROM kas_laci WHERE comp_id = ?",
      {id});
  ASSERT_EQ(drawer.rows(), 1u);
  EXPECT_EQ(drawer.row(0).Int(0), owner_.id);
  // Columns 1 to 5 are the five amounts from saldo_awal to total_saldo. This row of zeros is what
  // the first top-up starts from; a company without it refuses top-ups.
  for (size_t col = 1; col <= 5; ++col) EXPECT_EQ(drawer.row(0).Double(col), 0);
  EXPECT_EQ(drawer.row(0).Text(6), "Saldo Default Sistem");
  EXPECT_EQ(drawer.row(0).Text(7), "");
  EXPECT_TRUE(drawer.row(0).IsNull(8));
  auto settings = db().Query(
      "SELECT name, value, description, data_type, outlet_id FROM settings WHERE comp_id = ? ORDER BY id", {id});
  // Ordered by id, the settings come back in the order they were written, so the two arrays below
  // must be kept in that same order.
  ASSERT_EQ(settings.rows(), 3u);
  const char* names[] = {"margin_teknisi", "percentase_ppn", "margin_laba"};
  const char* values[] = {"50", "10", "30"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(settings.row(i).Text(0), names[i]);
    EXPECT_EQ(settings.row(i).Text(1), values[i]);
    EXPECT_EQ(settings.row(i).Text(2), "default setting");
    EXPECT_EQ(settings.row(i).Text(3), "text");
    EXPECT_TRUE(settings.row(i).IsNull(4));
  }

  // Without an image the address stays empty; the creator owns the new company and can read it.
  auto plain = Create({{"comp_name", "Toko Dua"}, {"comp_phone", "628777"}}, owner_.token);
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(plain.data()["comp_image"], "");
  EXPECT_EQ(plain.data()["comp_phone"], "+628777");
  EXPECT_EQ(app_->Call("GET", "/api/v1/toko/" + std::to_string(plain.data()["comp_id"].get<int64_t>()), owner_.token)
                .status,
            200);
}

TEST_P(Company, CreationRefusalsWriteNothing) {
  // A company that is already deleted but still holds its e-mail and phone. The cases below show
  // that both stay taken, so the duplicate check must not leave deleted rows out.
  auto deleted = db().Insert(
      "INSERT INTO company (comp_name, comp_email, comp_phone, comp_image, deleted_at) VALUES ('Lama', "
      "'lama@toko.id', '+62811', '', ?)",
      {kb::utils::NowUtc()});
  ASSERT_GT(deleted, 0);
  // The order of the checks shows in the third case: e-mail and phone are both taken and the
  // e-mail is the one named. In the second, 0811 matches the stored +62811 only because the phone
  // is put into its international form before it is compared.
  struct Case {
    std::vector<Part> parts;
    const char* message;
  } cases[] = {
      {{{"comp_name", "A"}, {"comp_email", "lama@toko.id"}}, "email perusahaan sudah terdaftar"},
      {{{"comp_name", "A"}, {"comp_phone", "0811"}}, "nomor HP perusahaan sudah terdaftar"},
      {{{"comp_name", "A"}, {"comp_email", "lama@toko.id"}, {"comp_phone", "0811"}},
       "email perusahaan sudah terdaftar"},
      {{{"comp_name", "A"}}, "email atau nomor HP perusahaan harus diisi"},
      {{{"comp_name", "A"}, {"comp_email", "baru@toko.id"}, {"comp_image", "GIF89a", "logo.gif"}},
       "file extension not allowed, only .png, .jpg, and .jpeg are allowed"},
  };
  for (const auto& c : cases) {
    auto r = Create(c.parts, owner_.token);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.message(), c.message);
    EXPECT_TRUE(r.data().is_null());
  }
  // A JSON body binds, then fails at the file step with the form reader's text, leaving nothing.
  auto json = app_->Call("POST", "/api/v1/toko/", owner_.token, {{"comp_name", "J"}, {"comp_email", "j@toko.id"}});
  EXPECT_EQ(json.status, 400);
  EXPECT_EQ(json.message(), "request Content-Type isn't multipart/form-data");
  // A number where text is due fails at binding, before the file step, so the message names the
  // field and not the Content-Type.
  auto bad = app_->Call("POST", "/api/v1/toko/", owner_.token, {{"comp_name", 5}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.message().find("InputCompany.comp_name"), std::string::npos) << bad.body;

  // The one company is the deleted row inserted above, as the count does not look at deleted_at.
  // The other tables must be empty, so a refusal leaves no half-made company behind, and no file
  // either.
  EXPECT_EQ(Count("SELECT count(*) FROM company"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM company_user"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM kas_laci"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM settings"), 0);
  EXPECT_TRUE(StoredFiles().empty());
}

// Visibility follows the caller's memberships. The owner has Alpha and Beta, another account has
// Gamma, and each filter, search or id below may narrow the owner's rows but never reach Gamma.
TEST_P(Company, ListAndReadShowOnlyTheCallersCompanies) {
  auto other = app_->CreateAccount("other@toko.id");
  int64_t mine = CreateViaApi("Alpha Cell", "alpha@toko.id", owner_);
  int64_t second = CreateViaApi("Beta Phone", "beta@toko.id", owner_);
  int64_t theirs = CreateViaApi("Gamma Abadi", "gamma@toko.id", other);
  // Gives Beta a balance of 500 while Alpha stays at 0, so that ordering by total_saldo has one
  // right answer.
  ASSERT_EQ(TopUp(second, 500, owner_.token).status, 200);
  // A second membership in Alpha: the company is listed once per live membership.
  auto staff = app_->CreateAccount("staff@toko.id");
  app_->AddMember(staff.id, mine, 2);

  auto list = app_->Call("GET", "/api/v1/toko/", owner_.token);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.message(), "Data berhasil diambil");
  EXPECT_TRUE(list.meta()["is_paginated"].get<bool>());
  // Three rows from two companies: Alpha for the owner's membership, Alpha again for the staff
  // member's, and Beta once.
  EXPECT_EQ(list.data().size(), 3u);
  EXPECT_EQ(list.json["pagination"]["total_data"], 3);
  for (const auto& row : list.data()) EXPECT_NE(row["comp_id"], theirs);

  // Only the direction DESC turns the order round here: "down" is no known direction and the names
  // come out ascending. The user_id filter picks the staff membership alone, so Alpha appears
  // once. A filter on another account's company answers 200 with no rows.
  struct Case {
    std::string query;
    std::vector<std::string> names;  // in order when the query orders
    bool ordered;
  } cases[] = {
      {"?order_by=total_saldo&order_direction=DESC", {"Beta Phone", "Alpha Cell", "Alpha Cell"}, true},
      {"?order_by=company.comp_name&order_direction=down", {"Alpha Cell", "Alpha Cell", "Beta Phone"}, true},
      {"?search=PHO", {"Beta Phone"}, false},
      {"?comp_id=" + std::to_string(second), {"Beta Phone"}, false},
      {"?comp_id=" + std::to_string(theirs), {}, false},
      {"?user_id=" + std::to_string(staff.id), {"Alpha Cell"}, false},
      {"?order_by=created_at", {"Alpha Cell", "Alpha Cell", "Beta Phone"}, false},
  };
  for (const auto& c : cases) {
    auto r = app_->Call("GET", "/api/v1/toko/" + c.query, owner_.token);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    std::vector<std::string> names;
    for (const auto& row : r.data()) names.push_back(row["comp_name"]);
    // Where the query promises no checked order, the names are sorted first, so the case compares
    // only which rows came. The expected names of such cases must be written in alphabetical
    // order.
    if (!c.ordered) std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.query;
    // The total counts the rows that pass the filter, not all the rows the caller may see.
    EXPECT_EQ(r.json["pagination"]["total_data"], static_cast<int64_t>(c.names.size())) << c.query;
  }
  // A filter that is no number cannot match an id column: the list's failure, with no page block.
  auto junk = app_->Call("GET", "/api/v1/toko/?comp_id=abc", owner_.token);
  EXPECT_EQ(junk.status, 400);
  EXPECT_EQ(junk.message(), "Data gagal diambil");
  EXPECT_TRUE(junk.json["pagination"].is_null());
  // A page of one, and a search that resets the page to 1.
  auto page = app_->Call("GET", "/api/v1/toko/?limit=1&page=2", owner_.token);
  EXPECT_EQ(page.data().size(), 1u);
  EXPECT_EQ(page.json["pagination"]["total_data"], 3);
  // Both Alpha rows match "cell", which at one row a page makes two pages. Page 3 would be empty,
  // so the single row below shows that the reset also governs which rows are read, not just the
  // page number reported.
  auto searched = app_->Call("GET", "/api/v1/toko/?limit=1&page=3&search=cell", owner_.token);
  EXPECT_EQ(searched.json["pagination"]["current_page"], 1);
  EXPECT_EQ(searched.data().size(), 1u);

  auto one = app_->Call("GET", "/api/v1/toko/" + std::to_string(second), owner_.token);
  ASSERT_EQ(one.status, 200);
  EXPECT_EQ(one.data()["total_saldo"], 500);
  EXPECT_EQ(one.data()["comp_id"], second);
  // A company of someone else answers with the same text as the id 999999 further down, so the
  // caller cannot tell from the answer that it exists.
  auto foreign = app_->Call("GET", "/api/v1/toko/" + std::to_string(theirs), owner_.token);
  EXPECT_EQ(foreign.status, 400);
  EXPECT_EQ(foreign.message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("GET", "/api/v1/toko/abc", owner_.token).message(), "Invalid ID format");
  EXPECT_EQ(app_->Call("GET", "/api/v1/toko/999999", owner_.token).message(), "Data tidak ditemukan");

  // A company with a membership and no drawer row reads with zero figures and comp_id 0.
  int64_t seeded = app_->CreateCompany("Seed", owner_.id);
  auto bare = app_->Call("GET", "/api/v1/toko/" + std::to_string(seeded), owner_.token);
  ASSERT_EQ(bare.status, 200) << bare.body;
  EXPECT_EQ(bare.data()["comp_id"], 0);
  EXPECT_EQ(bare.data()["keterangan"], "");
  EXPECT_EQ(bare.data()["shift_name"], "admin");
}

// The refused attempts come first, on an untouched company, then the owner's update, image and
// delete. The delete must stay last, since it makes the company unreachable for the other routes.
TEST_P(Company, UpdateDeleteAndImageNeedTheOwner) {
  int64_t id = CreateViaApi("Toko Asal", "asal@toko.id", owner_);
  auto cashier = app_->CreateAccount("kasir@toko.id");
  app_->AddMember(cashier.id, id, 2);
  auto stranger = app_->CreateAccount("lain@toko.id");
  const std::string path = "/api/v1/toko/" + std::to_string(id);
  const nlohmann::ordered_json change = {{"comp_name", "Toko Baru"}, {"comp_phone", "0899"}};

  // Refused callers change nothing and store no file.
  for (const auto* who : {&cashier, &stranger}) {
    auto up = app_->Call("PUT", path, who->token, change);
    EXPECT_EQ(up.status, 400);
    EXPECT_EQ(up.message(), "Data gagal diupdate");
    auto del = app_->Call("DELETE", path, who->token);
    EXPECT_EQ(del.status, 400);
    EXPECT_EQ(del.message(), "Data gagal dihapus");
    auto img = app_->CallRaw("POST", "/api/v1/toko/update_image/" + std::to_string(id), who->token,
                             Multipart({{"comp_image", kCompanyPng, "x.png"}}), kMultipartType);
    EXPECT_EQ(img.message(), "Data tidak ditemukan");
  }
  EXPECT_TRUE(StoredFiles().empty());
  for (const char* verb : {"PUT", "DELETE"}) {
    auto r = app_->Call(verb, "/api/v1/toko/abc", owner_.token, change);
    EXPECT_EQ(r.status, 400) << verb;
  }

  // An empty text counts as a field not sent, so this update has nothing to write and fails
  // instead of blanking the name.
  auto empty = app_->Call("PUT", path, owner_.token, {{"comp_name", ""}});
  EXPECT_EQ(empty.message(), "Data gagal diupdate");
  auto up = app_->Call("PUT", path, owner_.token, change);
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(up.message(), "Data berhasil diupdate");
  EXPECT_EQ(up.data()["comp_name"], "Toko Baru");
  EXPECT_EQ(up.data()["comp_phone"], "+62899");  // the phone rule holds for updates too
  // The e-mail was not in the request and must keep its value: an update writes only the fields it
  // is given.
  EXPECT_EQ(up.data()["comp_email"], "asal@toko.id");

  const std::string image_path = "/api/v1/toko/update_image/" + std::to_string(id);
  auto none = app_->CallRaw("POST", image_path, owner_.token, Multipart({{"comp_name", "x"}}), kMultipartType);
  EXPECT_EQ(none.message(), "File not found");
  auto img = app_->CallRaw("POST", image_path, owner_.token, Multipart({{"comp_image", kJpeg, "foto.jpeg"}}),
                           kMultipartType);
  ASSERT_EQ(img.status, 200) << img.body;
  EXPECT_EQ(img.message(), "Data berhasil diupdate");
  EXPECT_NE(img.data()["comp_image"].get<std::string>().find(".jpeg"), std::string::npos);
  EXPECT_EQ(Count("SELECT count(*) FROM company WHERE id = ? AND comp_image LIKE '%.jpeg'", {id}), 1);

  auto del = app_->Call("DELETE", path, owner_.token);
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(del.message(), "Data berhasil dihapus");
  EXPECT_TRUE(del.data().is_null());
  EXPECT_EQ(app_->Call("GET", path, owner_.token).message(), "Data tidak ditemukan");
  EXPECT_EQ(TopUp(id, 10, owner_.token).message(), "Data tidak ditemukan");
  // The company's other rows stay.
  EXPECT_EQ(Count("SELECT count(*) FROM company_user WHERE comp_id = ? AND deleted_at IS NULL", {id}), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM kas_laci WHERE comp_id = ?", {id}), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM settings WHERE comp_id = ?", {id}), 3);
  // A deleted company's e-mail stays taken.
  auto again = Create({{"comp_name", "X"}, {"comp_email", "asal@toko.id"}}, owner_.token);
  EXPECT_EQ(again.message(), "email perusahaan sudah terdaftar");
}

// The drawer is a chain of rows: a top-up never edits a balance but adds a row that starts where
// the newest one ended. The steps build such a chain, then the refusals must leave its length
// unchanged.
TEST_P(Company, TopUpAppendsAMovementFromTheNewestRow) {
  int64_t id = CreateViaApi("Kas", "kas@toko.id", owner_);
  auto member = app_->CreateAccount("anggota@toko.id");
  app_->AddMember(member.id, id, 2);
  auto stranger = app_->CreateAccount("asing@toko.id");

  // Each before equals the after of the step above it: 0 + 250 = 250, 250 + 100 = 350, then 350.5
  // and 351.5. These values are exact in binary, so the doubles can be compared with EXPECT_EQ.
  // The second step is the cashier's, as a member of any role may top up.
  struct Step {
    double saldo;
    const App::Account* who;
    double before, after;
  } steps[] = {
      {250, &owner_, 0, 250}, {100, &member, 250, 350}, {0.5, &owner_, 350, 350.5}, {1, &owner_, 350.5, 351.5}};
  for (const auto& s : steps) {
    auto r = TopUp(id, s.saldo, s.who->token, "setoran");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.message(), "Data berhasil diupdate");
    EXPECT_EQ(r.data()["total_saldo"].get<double>(), s.after);
    EXPECT_EQ(r.data()["saldo_awal"].get<double>(), s.before);
    EXPECT_EQ(r.data()["keterangan"], "setoran");
    auto row = db().Query(
        "SELECT saldo_awal, total_penerimaan, total_pengeluaran, saldo_akhir, total_saldo, user_id, trx_code, "
        "created_at, tgl FROM kas_laci WHERE comp_id = ? ORDER BY id DESC LIMIT 1",
        {id});
    EXPECT_EQ(row.row(0).Double(0), s.before);
    EXPECT_EQ(row.row(0).Double(1), s.saldo);
    EXPECT_EQ(row.row(0).Double(2), 0);
    EXPECT_EQ(row.row(0).Double(3), s.after);
    EXPECT_EQ(row.row(0).Double(4), s.after);
    EXPECT_EQ(row.row(0).Int(5), s.who->id);
    EXPECT_FALSE(row.row(0).IsNull(7));
    EXPECT_FALSE(row.row(0).IsNull(8));
  }
  // Earlier rows keep their figures.
  auto first = db().Query("SELECT total_saldo FROM kas_laci WHERE comp_id = ? ORDER BY id LIMIT 2", {id});
  EXPECT_EQ(first.row(0).Double(0), 0);
  EXPECT_EQ(first.row(1).Double(0), 250);

  // The refusal table of the top-up, walked in its order: each refusal answers its entry's status
  // and text and appends no row; a case that says what else it does wrong meets later entries too.
  using kb::flows::DrawerStep;
  const int64_t bare = app_->CreateCompany("Tanpa Kas", owner_.id);  // no drawer row
  const std::string path = "/api/v1/toko/" + std::to_string(id) + "/saldo";
  const std::string bare_path = "/api/v1/toko/" + std::to_string(bare) + "/saldo";
  // The order of the checks shows where a case breaks two rules: a negative amount to a company of
  // others is answered as no company, and an amount of 0 to a company without a drawer row is
  // answered as a bad amount.
  struct Refusal {
    DrawerStep step;
    const char* what;
    std::string path;
    const App::Account* who;
    nlohmann::ordered_json body;
  } refusals[] = {
      {DrawerStep::kNoCompany, "a company of others", path, &stranger, {{"saldo", 5}}},
      {DrawerStep::kNoCompany, "a company of others, a negative amount", path, &stranger, {{"saldo", -5}}},
      {DrawerStep::kNoCompany, "a path id that is no number", "/api/v1/toko/abc/saldo", &owner_, {{"saldo", 5}}},
      // A top-up adds money: 0 or less is no top-up.
      {DrawerStep::kNominal, "a negative amount", path, &owner_, {{"saldo", -50.5}}},
      {DrawerStep::kNominal, "an amount of 0", path, &owner_, {{"saldo", 0}}},
      {DrawerStep::kNominal, "an amount of 0 to a company without drawer row", bare_path, &owner_, {{"saldo", 0}}},
      {DrawerStep::kNoDrawer, "a company without drawer row", bare_path, &owner_, {{"saldo", 10}}},
      // A balance beyond the range of a number is refused, not stored.
      {DrawerStep::kBalanceBeyondRange, "a balance beyond the range of a number", path, &owner_, {{"saldo", 1.7e308}}},
  };
  kbtest::ExpectWalksTheTable(kb::flows::kDrawerRefusals, std::span<const Refusal>(refusals));
  // Must come after the steps and before the loop. The balance is now about 1.7e308, which a
  // double still holds, so the same amount once more would pass the largest double (about 1.8e308)
  // and meets the last refusal.
  ASSERT_EQ(TopUp(id, 1.7e308, owner_.token).status, 200);
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    // The expected status and text come from the table the flow itself uses, so this checks which
    // entry a request meets and does not repeat the wording here.
    const auto& entry = kb::flows::kDrawerRefusals[r.step];
    auto res = app_->Call("POST", r.path, r.who->token, r.body);
    EXPECT_EQ(res.status, entry.status) << res.body;
    EXPECT_EQ(res.message(), entry.Text());
  }
  // A body the binder cannot read.
  EXPECT_EQ(app_->Call("POST", path, owner_.token, {{"saldo", "lima"}}).status, 400);
  // One opening row, four steps and the one huge top-up make 6. A refused request that still added
  // a row would show here.
  EXPECT_EQ(Count("SELECT count(*) FROM kas_laci WHERE comp_id = ?", {id}), 6);
  EXPECT_EQ(Count("SELECT count(*) FROM kas_laci WHERE comp_id = ?", {bare}), 0);
}

// If two requests could read the same newest row, both would start from the same balance and one
// amount would be lost. The total shows whether the sum is right, and the chain of rows shows
// whether every request waited for the one before it.
TEST_P(Company, ConcurrentTopUpsAddUpExactly) {
  int64_t id = CreateViaApi("Ramai", "ramai@toko.id", owner_);
  constexpr int kRequests = 20;
  std::vector<int> statuses(kRequests, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    // The index is captured by value because the loop variable moves on while the thread runs.
    // Each thread writes its own element of statuses, whose size is fixed beforehand, so no lock
    // is needed; the results are read only after the joins.
    threads.emplace_back([&, i] { statuses[i] = TopUp(id, i + 1, owner_.token).status; });
  }
  for (auto& t : threads) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);

  auto read = app_->Call("GET", "/api/v1/toko/" + std::to_string(id), owner_.token);
  // The amounts are 1 to 20, so the balance must be 20 * 21 / 2 = 210 in whatever order the
  // requests were served.
  EXPECT_EQ(read.data()["total_saldo"].get<double>(), kRequests * (kRequests + 1) / 2);
  // Every movement starts from the one before it.
  auto rows = db().Query("SELECT saldo_awal, total_penerimaan, saldo_akhir FROM kas_laci WHERE comp_id = ? ORDER BY id",
                         {id});
  ASSERT_EQ(rows.rows(), static_cast<size_t>(kRequests + 1));
  // Starts at 1 because row 0 is the opening row and has none before it. The order in which the
  // amounts arrived is not known, so only the link between neighbouring rows is checked.
  for (size_t i = 1; i < rows.rows(); ++i) {
    EXPECT_EQ(rows.row(i).Double(0), rows.row(i - 1).Double(2)) << i;
    EXPECT_EQ(rows.row(i).Double(2), rows.row(i).Double(0) + rows.row(i).Double(1)) << i;
  }
}

TEST_P(Company, ImageUploadChecksSizeExtensionAndContent) {
  int64_t id = CreateViaApi("Foto", "foto@toko.id", owner_);
  const std::string path = "/api/v1/toko/update_image/" + std::to_string(id);
  auto upload = [&](const std::string& content, const std::string& filename) {
    return app_->CallRaw("POST", path, owner_.token, Multipart({{"comp_image", content, filename}}), kMultipartType);
  };
  // Exactly 10 * 1024 * 1024 = 10485760 bytes with the signature included. This size must pass,
  // and the cases that add one more byte must not.
  std::string largest = kCompanyPng + std::string(10485760 - kCompanyPng.size(), 'x');
  const std::string size_message = "file size too large, maximum allowed is 10 MB";
  const std::string ext_message = "file extension not allowed, only .png, .jpg, and .jpeg are allowed";
  // The order of the checks can be read from the cases: too large wins over a wrong extension, and
  // the extension is looked at before the content. Extensions are matched by letter case, so .PNG
  // is refused, and only the last one counts, so photo.backup.jpg is a .jpg.
  struct Case {
    std::string content;
    std::string filename;
    std::string message;  // empty: stored
  } cases[] = {
      {largest + "x", "logo.png", size_message},
      {largest + "x", "logo.gif", size_message},
      {"plain text, not an image", "logo.png", "file content is not a PNG image"},
      {kJpeg, "logo.png", "file content is not a PNG image"},
      {kCompanyPng, "logo.jpeg", "file content is not a JPEG image"},
      {kCompanyPng, "logo.PNG", ext_message},
      {kCompanyPng, "logo", ext_message},
      {kCompanyPng, "logo.gif", ext_message},
      {largest, "logo.png", ""},
      {kJpeg, "photo.backup.jpg", ""},
      {kCompanyPng, "../../../etc/evil.png", ""},
  };
  size_t stored = 0;
  for (const auto& c : cases) {
    auto r = upload(c.content, c.filename);
    if (c.message.empty()) {
      ASSERT_EQ(r.status, 200) << c.filename << " " << r.body.substr(0, 300);
      ++stored;
    } else {
      EXPECT_EQ(r.status, 400) << c.filename;
      EXPECT_EQ(r.message(), c.message) << c.filename;
    }
    // Checked after each case, so a refused upload that left a file behind is caught at once. For
    // the name with ../ in it, the count also shows that the file landed under the upload folder,
    // as StoredFiles looks nowhere else.
    EXPECT_EQ(StoredFiles().size(), stored) << c.filename;
  }
  // Stored names are generated: <uuid>_<seconds><extension>, inside the dated folder of the word.
  for (const auto& f : StoredFiles()) {
    std::string name = f.filename().string();
    // A UUID in text form has 36 characters, so the underscore sits at index 36 and at least one
    // more character must follow it.
    EXPECT_EQ(name.size() > 37 && name[36] == '_', true) << name;
    EXPECT_TRUE(f.extension() == ".png" || f.extension() == ".jpg") << name;
    // Going up four folders from the file passes three dated levels and arrives at the word's own
    // folder.
    EXPECT_EQ(f.parent_path().parent_path().parent_path().parent_path().filename(), "toko");
  }
  bool largest_kept = false;
  for (const auto& f : StoredFiles()) largest_kept |= std::filesystem::file_size(f) == 10485760;
  EXPECT_TRUE(largest_kept);
}

// The data layer of memberships and of the drawer's newest row, on a database of its own.
class CompanyDataLayer : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    database_ = std::make_unique<kbtest::TestDatabase>(GetParam());
    auto& db = database_->Db();
    // Both roles are written here, since nothing but the bare test database is set up for this
    // fixture.
    db.Exec("INSERT INTO m_role_company (id, nm) VALUES (1, 'admin'), (2, 'kasir')");
    db.Exec("INSERT INTO m_shift (id, nm) VALUES (1, 'pagi')");
    user_ = db.Insert("INSERT INTO login (email, nama) VALUES ('u@x.id', 'U')", {});
    for (const char* name : {"Satu", "Dua", "Tiga"}) {
      comps_.push_back(db.Insert("INSERT INTO company (comp_name) VALUES (?)", {name}));
    }
    outlet_ = db.Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {comps_[0]});
  }
  kb::db::Database& db() { return database_->Db(); }
  std::unique_ptr<kbtest::TestDatabase> database_;
  int64_t user_ = 0, outlet_ = 0;
  std::vector<int64_t> comps_;
};

// Follows one account's memberships from none, through create, joined read and update, to delete.
// The steps share the rows, so their order matters: the updates work on the membership in
// comps_[2], which stays there because the attempted move is rolled back.
TEST_P(CompanyDataLayer, MembershipReadsWritesAndDeletes) {
  namespace m = kb::model;
  const auto user = static_cast<uint64_t>(user_);
  auto empty = m::GetCompanyAssignWithRelationsForLogin(db(), user);
  EXPECT_EQ(empty.error, "record not found");

  // The membership in the company with the highest id is written first and the one in the lowest
  // second. Membership ids and company ids then run in opposite directions, so the sign-in check
  // can tell which of them decides.
  m::CompanyAssignTables later;
  later.Comp_Id = comps_[2];
  later.User_Id = user;
  later.Role_Id = 2;
  later.Shift_Id = 1;
  auto created = m::CreateCompanyAssignTx(db(), later, kb::auth::Scope::Unscoped());
  ASSERT_TRUE(created.ok()) << created.error;
  // A copy with another company, an outlet and no shift. The two rows cover both sides of the
  // optional joins: one lacks the shift, the other the outlet.
  m::CompanyAssignTables first = later;
  first.Comp_Id = comps_[0];
  first.Outlet_Id = outlet_;
  first.Shift_Id.reset();
  first.Role_Id = 1;
  auto lowest = m::CreateCompanyAssignTx(db(), first, kb::auth::Scope::Unscoped());
  ASSERT_TRUE(lowest.ok());
  EXPECT_GT(lowest.value->Id, created.value->Id);

  // Sign-in takes the membership of the lowest company id, with the joined names.
  auto login = m::GetCompanyAssignWithRelationsForLogin(db(), user);
  ASSERT_TRUE(login.ok());
  ASSERT_EQ(login.value->size(), 1u);
  // The missing shift is answered as id 0 with an empty name, not as null, and the membership is
  // still returned. The comparison with the whole text also fixes the order of the keys.
  EXPECT_EQ(kb::json::Encode((*login.value)[0]),
            R"({"comp_id":)" + std::to_string(comps_[0]) + R"(,"comp_name":"Satu","outlet_id":)" +
                std::to_string(outlet_) + R"(,"outlet_name":"Pusat","shift_id":0,"shift_name":"","role_id":1,)"
                R"("role_name":"admin"})");
  auto by_id = m::GetCompanyAssignWithRelationsById(db(), created.value->Id);
  ASSERT_TRUE(by_id.ok());
  EXPECT_EQ(by_id.value->Outlet_Id, 0);
  EXPECT_EQ(by_id.value->Outlet_Name, "");
  EXPECT_EQ(by_id.value->Shift_Name, "pagi");
  EXPECT_EQ(m::GetCompanyAssignWithRelations(db(), comps_[2]).value->Role_Name, "kasir");
  EXPECT_EQ(m::GetCompanyAssignWithRelationsByUserIdAndCompId(db(), user, comps_[1]).error, "record not found");

  // Nothing to write: the row as it is. A move to another company: written, then not found. Each
  // write takes the membership as locked on its own transaction.
  auto update = [&](const m::CompanyAssignInput& input, bool commit) {
    auto tx = db().Begin();
    auto locked = m::RowLocks::Membership(*tx, user, comps_[2]);
    EXPECT_TRUE(locked.has_value());
    auto written = locked ? m::UpdateCompanyAssignTx(*locked, input) : kb::Fail<m::CompanyAssignTables>("none");
    if (commit && written.ok()) {
      EXPECT_EQ(tx->Commit(), "");
    } else {
      tx->Rollback();
    }
    return written;
  };
  auto same = update(m::CompanyAssignInput{}, true);
  ASSERT_TRUE(same.ok()) << same.error;
  EXPECT_EQ(same.value->Role_Id, 2);
  m::CompanyAssignInput change;
  change.Role_Id = 1;
  // An outlet of 0 means no outlet: after the update the field holds no value, not a 0.
  change.Outlet_Id = 0;
  auto changed = update(change, true);
  ASSERT_TRUE(changed.ok()) << changed.error;
  EXPECT_EQ(changed.value->Role_Id, 1);
  EXPECT_FALSE(changed.value->Outlet_Id.has_value());
  m::CompanyAssignInput move;
  move.Comp_Id = comps_[1];
  // The row is read back under the company it was locked with, and it has just left that company,
  // so the write reports not found. The rollback undoes the move, which the next two checks
  // confirm from both sides: no membership in comps_[1], still one in comps_[2].
  EXPECT_EQ(update(move, false).error, "record not found");
  {
    auto tx = db().Begin();
    EXPECT_FALSE(m::RowLocks::Membership(*tx, user, comps_[1]).has_value());
    tx->Rollback();
  }
  EXPECT_EQ(db().Query("SELECT count(*) FROM company_user WHERE comp_id = ?", {comps_[2]}).row(0).Int(0), 1);

  // Delete stamps every live membership of the account; deleted ones are still read.
  EXPECT_TRUE(m::DeleteCompanyAssign(db(), user).ok());
  // Deleting twice, or deleting for an account that has no membership, also succeeds: no row to
  // stamp is not an error.
  EXPECT_TRUE(m::DeleteCompanyAssign(db(), user).ok());
  EXPECT_TRUE(m::DeleteCompanyAssign(db(), 424242).ok());
  EXPECT_EQ(db().Query("SELECT count(*) FROM company_user WHERE deleted_at IS NULL").row(0).Int(0), 0);
  EXPECT_TRUE(m::GetCompanyAssignWithRelationsForLogin(db(), user).ok());
}

TEST_P(CompanyDataLayer, NewestDrawerRowIsTheLatestStampThenTheGreatestId) {
  namespace m = kb::model;
  const int64_t comp = comps_[0];
  // The newest row as a transaction of its own locks it.
  auto newest_row = [&] {
    auto tx = db().Begin();
    auto newest = m::GetSaldoTerakhirByCompIdTx(*tx, comp, kb::auth::Scope::Company(comp));
    tx->Rollback();
    return newest;
  };
  EXPECT_EQ(newest_row().error, "Data tidak ditemukan");
  const kb::utils::Time t = kb::utils::TimeFromUnix(1797206400, 0);
  // Writes a drawer row with a chosen stamp, which lets the test place rows in time freely. The
  // balance doubles as a label: each row has its own figure.
  auto add = [&](double saldo, kb::utils::Time at) {
    m::KasLaciTables row;
    row.Comp_Id = comp;
    row.User_Id = user_;
    row.Saldo_Akhir = row.Total_Saldo = saldo;
    row.Keterangan = "k";
    row.Created_At = at;
    auto r = m::CreateCompanySaldoTx(db(), row, kb::auth::Scope::Company(comp));
    EXPECT_TRUE(r.ok()) << r.error;
    return r.value ? r.value->Id : 0;
  };
  // Three rows share the stamp t + 60 and the row of 20 is a minute older. Among the three the
  // greatest id decides, so the row of 40 is the newest.
  add(10, kb::utils::TimeFromUnix(t.unix_seconds + 60, 0));
  add(20, t);
  int64_t tie_low = add(30, kb::utils::TimeFromUnix(t.unix_seconds + 60, 0));
  int64_t tie_high = add(40, kb::utils::TimeFromUnix(t.unix_seconds + 60, 0));
  ASSERT_LT(tie_low, tie_high);
  auto newest = newest_row();
  ASSERT_TRUE(newest.ok()) << newest.error;
  EXPECT_EQ(newest.value->Id, tie_high);
  EXPECT_EQ(newest.value->Total_Saldo, 40);
  // A later movement is never stamped before the newest row, even when the clock reads earlier.
  m::KasLaciTables future = *newest.value;
  future.Created_At = kb::utils::TimeFromUnix(kb::utils::NowUtc().unix_seconds + 3600, 0);
  // The stamp of the row lies an hour ahead of the clock, so the next stamp must equal it. Taking
  // the clock as it is would sort the new movement before the row it starts from.
  EXPECT_EQ(m::DrawerStampAfter(future).unix_seconds, future.Created_At->unix_seconds);
  // One second of slack, since the clock may move on to the next second between the two readings.
  EXPECT_GE(m::DrawerStampAfter(*newest.value).unix_seconds, kb::utils::NowUtc().unix_seconds - 1);
  // A deleted newest row no longer counts.
  db().Exec("UPDATE kas_laci SET deleted_at = ? WHERE id = ?", {kb::utils::NowUtc(), tie_high});
  // With the row of 40 gone, the tie is between 10 and 30, and the row of 30 has the greater id.
  EXPECT_EQ(newest_row().value->Id, tie_low);
  // Only live memberships of live companies give a line.
  EXPECT_EQ(m::GetCompanyWithSaldoById(db(), comp, kb::auth::Scope::Company(comp)).error, "Data tidak ditemukan");
  db().Exec("INSERT INTO company_user (comp_id, user_id, role_id) VALUES (?, ?, 1)", {comp, user_});
  auto read = m::GetCompanyWithSaldoById(db(), comp, kb::auth::Scope::Company(comp));
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.value->Total_Saldo, 30);
  db().Exec("UPDATE company SET deleted_at = ? WHERE id = ?", {kb::utils::NowUtc(), comp});
  EXPECT_EQ(m::GetCompanyWithSaldoById(db(), comp, kb::auth::Scope::Company(comp)).error, "Data tidak ditemukan");
}

// Runs every test of the suite once per database. The generator puts the backend's name into the
// test name in place of an index, so a failure tells at once which database it came from.
INSTANTIATE_TEST_SUITE_P(BothDatabases, CompanyDataLayer, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

INSTANTIATE_TEST_SUITE_P(BothDatabases, Company, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
