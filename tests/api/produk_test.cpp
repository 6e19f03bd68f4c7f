// Products, stock rows and stock counts over HTTP on both databases: creation with the stock row
// and the picture (stored file and address), the list with stock and criteria, updates of product
// and stock, deletion refused and allowed, the stock routes, stock counts setting the stock (0
// included), figures below zero refused on every route, upload limits, tenancy; and the stock
// operations of sales and purchases called straight from concurrent transactions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_fixture.hpp"
#include "model/row_locks.hpp"
#include "model/stok.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Multipart;
using kbtest::Part;
using kbtest::kMultipartType;
using json = nlohmann::ordered_json;

namespace {

// The length 8 is spelled out to match the PNG signature exactly, and the text after it brings the
// picture to 16 bytes. That is enough for the upload's content check, which the plain-text
// pictures below do not pass, and short enough to compare byte by byte with the stored file.
const std::string kProdukPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";
const std::string kProdukNotAuthorized = "You are not authorized to access this resource.";

// Reads in binary mode because the PNG signature holds carriage return and line feed bytes, which
// a text stream may translate on some platforms. A file that cannot be opened gives an empty
// string, so a comparison with expected content fails instead of throwing.
std::string ReadStoredFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The keys come back in the order of the answer, because json is here the ordered variant, which
// keeps insertion order. Comparing this list with an expected one therefore checks the order of
// the fields as well as their names.
std::vector<std::string> KeysOf(const json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The exact fields of a product, in answer order, for creation and update. The list and the detail
// carry these same fields followed by jml and hpp, so a field added to the product answer has to
// be added here at the right place.
const std::vector<std::string> kProdukKeys = {"id",       "comp_id",  "outlet_id", "nama",       "ket",
                                              "brand_id", "brand",    "model_id",  "model",      "kateg_id",
                                              "kateg",    "use_stok", "p_status",  "gudang_id",  "created_at",
                                              "created_by", "masa_garansi", "image", "group_id"};

// Adds a second account with its own company to the base fixture, so that each test can try the
// first account's token on foreign rows and the reverse. The owner, its company, the application
// and the database handle come from the base class.
class Produk : public kbtest::CompanyTest {
 protected:
  // The account must exist before the company, since the company is created under that account's
  // id.
  void Prepare() override {
    other_ = app_->CreateAccount("other@toko.id");
    other_comp_ = app_->CreateCompany("Toko B", other_.id);
  }
  // Returns the raw result without checking it, so the same helper serves accepted and refused
  // creations. The caller has to look at the status before reading the product out of the data.
  ApiResult Create(const std::vector<Part>& parts, const App::Account& who) {
    return app_->CallRaw("POST", "/api/v1/produk/", who.token, Multipart(parts), kMultipartType);
  }
  // A product with its stock row, through the API.
  int64_t NewProduct(const std::string& nama, int64_t comp, int64_t jml = 5, double hpp = 1000,
                     const App::Account* who = nullptr) {
    // The figures travel as form text: std::to_string writes a double with six decimals, so 2.5 is
    // sent as "2.500000". A cost with more than six decimals would be rounded before it reaches
    // the API.
    auto r = Create({{"comp_id", std::to_string(comp)},
                     {"nama", nama},
                     {"jml", std::to_string(jml)},
                     {"hpp", std::to_string(hpp)}},
                    who != nullptr ? *who : owner_);
    // EXPECT rather than ASSERT, because the fatal form of the macro can only be used in a
    // function returning void. A failed creation is reported here and the test goes on.
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data()["produk"].value("id", int64_t{0});
  }
  // Quantity and cost of the product's stock row, or {-1, -1} without one.
  std::pair<int64_t, double> Stock(int64_t produk_id) {
    auto set = db().Query("SELECT jml, hpp FROM stok WHERE produk_id = ?", {produk_id});
    // The pair {-1, -1} cannot be mistaken for a row set through the API, where quantities and
    // costs below zero are refused, while {0, 0} is a real row with nothing in stock.
    if (set.empty()) return {-1, -1};
    return {set.row(0).Int(0), set.row(0).Double(1)};
  }
  // Walks the whole upload folder and not just the product folder, so a file left in a wrong place
  // is counted too. Tests compare the number of files to prove that refused requests keep none.
  std::vector<std::filesystem::path> StoredFiles() {
    std::vector<std::filesystem::path> out;
    std::filesystem::path root = std::filesystem::path(app_->server().dir()) / "public/data_upload";
    // The folder may not exist before the first upload, and the directory iterator throws on a
    // missing path. No folder counts as no files.
    if (!std::filesystem::exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) out.push_back(e.path());
    }
    return out;
  }
  // The base has to end with a slash, as the id is simply appended.
  std::string Item(const std::string& base, int64_t id) { return base + std::to_string(id); }

  // Owner of other_comp_; its token plays the stranger for the rows of comp_, and the other way
  // round.
  App::Account other_;
  int64_t other_comp_ = 0;
};

// Sends one full form and one minimal form, then compares three views of each result: the answer,
// the database row and the upload folder. The full form also carries an id and a creator, which
// the server must not take over.
TEST_P(Produk, CreationStoresProductStockAndPicture) {
  const int64_t outlet = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {comp_});
  const int64_t brand = db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Samsung')", {comp_});
  auto r = Create({{"comp_id", std::to_string(comp_)},
                   {"outlet_id", std::to_string(outlet)},
                   {"nama", "Layar Samsung A10"},
                   {"ket", "original"},
                   {"brand_id", std::to_string(brand)},
                   {"use_stok", "1"},
                   {"group_id", "2"},
                   {"masa_garansi", "2025-01-31 10:20:30"},
                   {"jml", "12"},
                   {"hpp", "150000.5"},
                   {"id", "999"},
                   {"created_by", "777"},
                   {"image", kProdukPng, "layar.png"}},
                  owner_);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil diambil");
  // A creation is marked as not paginated and its pagination is null, unlike the list, the detail
  // and the stock routes, which are marked as paginated.
  EXPECT_FALSE(r.meta()["is_paginated"].get<bool>());
  EXPECT_TRUE(r.json["pagination"].is_null());
  EXPECT_EQ(KeysOf(r.data()), (std::vector<std::string>{"produk", "stok"}));
  json p = r.data()["produk"];
  EXPECT_EQ(KeysOf(p), kProdukKeys);
  const int64_t id = p["id"];
  // The form asked for id 999; the row must get its id from the database.
  EXPECT_NE(id, 999);
  EXPECT_EQ(p["comp_id"], comp_);
  EXPECT_EQ(p["outlet_id"], outlet);
  EXPECT_EQ(p["brand_id"], brand);
  EXPECT_EQ(p["nama"], "Layar Samsung A10");
  // The names stay null in the answer to a creation even though brand_id was accepted and points
  // to an existing brand.
  EXPECT_TRUE(p["brand"].is_null());
  EXPECT_TRUE(p["model"].is_null());
  EXPECT_TRUE(p["kateg"].is_null());
  // The creator is the account behind the token, not the 777 sent in the form.
  EXPECT_EQ(p["created_by"], owner_.id);
  // A form date without a zone is taken as UTC, so the same clock time comes back with a Z.
  EXPECT_EQ(p["masa_garansi"], "2025-01-31T10:20:30Z");
  json s = r.data()["stok"];
  EXPECT_EQ(KeysOf(s), (std::vector<std::string>{"id", "jml", "produk_id", "hpp"}));
  EXPECT_EQ(s["jml"], 12);
  EXPECT_EQ(s["produk_id"], id);
  EXPECT_EQ(s["hpp"], 150000.5);

  // The picture: stored under the product folder, its address answered and stored.
  const std::string image = p["image"];
  const std::string prefix = "http://localhost:3001/public/data_upload/produk/";
  // rfind with start position 0 can match at the very beginning only, which makes it a "starts
  // with" test; 0 is the position found.
  ASSERT_EQ(image.rfind(prefix, 0), 0u) << image;
  auto files = StoredFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadStoredFile(files[0]), kProdukPng);
  // The stored file name is not known in advance, so the tail of the address, as long as the file
  // name, is compared with it. This ties the address to the one file on disk.
  EXPECT_EQ(image.substr(image.size() - files[0].filename().string().size()), files[0].filename().string());
  auto row = db().Query("SELECT image, created_by, masa_garansi, created_at FROM produk WHERE id = ?", {id});
  ASSERT_EQ(row.rows(), 1u);
  EXPECT_EQ(row.row(0).Text(0), image);
  EXPECT_EQ(row.row(0).Int(1), owner_.id);
  // The stored instant in seconds: midnight UTC of 2025-01-31 is 1738281600, and 10:20:30 adds
  // 37230, which gives 1738318830. A shift by the time zone of the session or the machine would
  // show up here.
  EXPECT_EQ(row.row(0).Time(2)->unix_seconds, 1738318830);
  EXPECT_FALSE(row.row(0).IsNull(3));
  EXPECT_EQ(Stock(id), (std::pair<int64_t, double>{12, 150000.5}));

  // Without a picture and without a warranty date: an empty address, null date, zero stock kept.
  auto plain = Create({{"comp_id", std::to_string(comp_)}, {"nama", "Kabel"}}, owner_);
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(plain.data()["produk"]["image"], "");
  EXPECT_TRUE(plain.data()["produk"]["masa_garansi"].is_null());
  EXPECT_TRUE(plain.data()["produk"]["outlet_id"].is_null());
  const int64_t plain_id = plain.data()["produk"]["id"];
  EXPECT_EQ(Stock(plain_id), (std::pair<int64_t, double>{0, 0}));
  // An outlet that was not sent is stored as null and not as 0; the update test shows that 0 is a
  // value of its own.
  EXPECT_TRUE(db().Query("SELECT outlet_id FROM produk WHERE id = ?", {plain_id}).row(0).IsNull(0));
  auto detail = app_->Call("GET", Item("/api/v1/produk/", plain_id), owner_.token);
  // A missing warranty date reads as an empty string in the detail, while the answer to the
  // creation gave null for the same product.
  EXPECT_EQ(detail.data()["masa_garansi"], "");
  // Still the one file of the first product: a creation without a picture writes nothing to the
  // folder.
  EXPECT_EQ(StoredFiles().size(), 1u);
}

// Each case breaks one thing in the request and must end with status 400 and null data. The cases
// cover the content type, the company, the readable values, the picture and the length of the
// name, which is refused with the general failure message.
TEST_P(Produk, RefusedCreationsStoreNothing) {
  const std::string ext_message = "file extension not allowed, only .png, .jpg, and .jpeg are allowed";
  const std::string comp = std::to_string(comp_);
  struct Case {
    const char* what;
    std::string body;
    std::string content_type;
    std::string message;  // exact, or the prefix when it ends with "*"
  } cases[] = {
      {"json body", json{{"comp_id", comp_}, {"nama", "X"}}.dump(), "application/json",
       "request Content-Type isn't multipart/form-data"},
      {"url-encoded body", "comp_id=" + comp + "&nama=X", "application/x-www-form-urlencoded",
       "request Content-Type isn't multipart/form-data"},
      {"another company", Multipart({{"comp_id", std::to_string(other_comp_)}, {"nama", "X"}}), kMultipartType,
       kProdukNotAuthorized},
      {"no company", Multipart({{"nama", "X"}}), kMultipartType, kProdukNotAuthorized},
      {"bad warranty date", Multipart({{"comp_id", comp}, {"masa_garansi", "31-01-2025"}}), kMultipartType,
       "parsing time \"31-01-2025\"*"},
      {"warranty out of range", Multipart({{"comp_id", comp}, {"masa_garansi", "2025-02-30 00:00:00"}}),
       kMultipartType, "parsing time*"},
      {"quantity not a number", Multipart({{"comp_id", comp}, {"jml", "lima"}}), kMultipartType, "*"},
      {"picture not an image", Multipart({{"comp_id", comp}, {"image", "plain text", "x.png"}}), kMultipartType,
       "file content is not a PNG image"},
      {"picture of another kind", Multipart({{"comp_id", comp}, {"image", kProdukPng, "x.gif"}}), kMultipartType,
       ext_message},
      {"name too long", Multipart({{"comp_id", comp}, {"nama", std::string(300, 'n')}}), kMultipartType,
       "Data gagal ditambahkan"},
  };
  // Nothing is cleaned up between cases, so the counts of zero after each one also prove that no
  // earlier case left a row or a file behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = app_->CallRaw("POST", "/api/v1/produk/", owner_.token, c.body, c.content_type);
    EXPECT_EQ(r.status, 400) << r.body;
    // With "parsing time*" the first 12 characters of the answer are compared and the rest is
    // free. A lone "*" leaves an empty prefix that matches all texts, which is why the message is
    // also checked for not being empty. An expected message must hold at least one character for
    // back() to be valid.
    if (c.message.back() == '*') {
      EXPECT_EQ(r.message().rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << r.message();
      EXPECT_FALSE(r.message().empty());
    } else {
      EXPECT_EQ(r.message(), c.message);
    }
    EXPECT_TRUE(r.data().is_null());
    EXPECT_EQ(Count("SELECT count(*) FROM produk"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM stok"), 0);
    EXPECT_TRUE(StoredFiles().empty());
  }
}

TEST_P(Produk, FailedCreationRemovesItsStoredPicture) {
  // The picture is stored before the transaction; a step after it (here the stock row) fails, and
  // the rollback takes the file with it.
  db().Exec("ALTER TABLE stok ADD CONSTRAINT no_seven CHECK (jml <> 7)");
  // The quantity 7 is valid for the API and breaks only the constraint added above, so the failure
  // comes from the database when the stock row is written, after the picture has been stored.
  auto r = Create({{"comp_id", std::to_string(comp_)}, {"jml", "7"}, {"image", kProdukPng, "a.png"}}, owner_);
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_EQ(r.message(), "Data gagal ditambahkan");
  // The product must be gone as well, which shows that product and stock row are written as one
  // unit.
  EXPECT_EQ(Count("SELECT count(*) FROM produk"), 0);
  EXPECT_TRUE(StoredFiles().empty());
  // A refused product (a reference of another company) keeps no file either.
  auto refused = Create({{"comp_id", std::to_string(comp_)}, {"brand_id", "999"}, {"image", kProdukPng, "a.png"}}, owner_);
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_TRUE(StoredFiles().empty());
}

TEST_P(Produk, PictureSizeLimitOnCreateAndPictureUpdate) {
  // Exactly 10 MB, as 10 * 1024 * 1024 = 10485760 bytes. The text starts with the PNG signature,
  // so the content check passes and the size alone decides: this length is accepted, and one byte
  // more is refused.
  const std::string largest = kProdukPng + std::string(10485760 - kProdukPng.size(), 'x');
  const std::string too_large = "file size too large, maximum allowed is 10 MB";
  auto over = Create({{"comp_id", std::to_string(comp_)}, {"image", largest + "x", "big.png"}}, owner_);
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.message(), too_large);
  EXPECT_EQ(Count("SELECT count(*) FROM produk"), 0);
  EXPECT_TRUE(StoredFiles().empty());

  auto ok = Create({{"comp_id", std::to_string(comp_)}, {"image", largest, "big.png"}}, owner_);
  // Only the first 300 characters go into the failure output, to keep a long body out of the log.
  ASSERT_EQ(ok.status, 200) << ok.body.substr(0, 300);
  auto files = StoredFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(files[0]), 10485760u);
  const int64_t id = ok.data()["produk"]["id"];

  // The picture update: the same limits; a good file replaces the address.
  const std::string path = Item("/api/v1/produk/update_image/", id);
  auto upload = [&](const std::vector<Part>& parts, const App::Account& who) {
    return app_->CallRaw("POST", path, who.token, Multipart(parts), kMultipartType);
  };
  // The uploads from here to the successful one are refused for size, content, a missing file
  // part, the content type and a foreign owner. None may leave a file, which the total further
  // down confirms.
  EXPECT_EQ(upload({{"image", largest + "x", "big.png"}}, owner_).message(), too_large);
  EXPECT_EQ(upload({{"image", "not an image", "a.png"}}, owner_).message(), "file content is not a PNG image");
  EXPECT_EQ(upload({{"nama", "no file"}}, owner_).message(), "Data gagal ditambahkan");
  EXPECT_EQ(app_->Call("POST", path, owner_.token, {{"image", "x"}}).message(),
            "request Content-Type isn't multipart/form-data");
  // Another company's product reads as missing, and no file is kept for it.
  EXPECT_EQ(upload({{"image", kProdukPng, "a.png"}}, other_).message(), "Data tidak ditemukan");
  EXPECT_EQ(upload({{"image", kProdukPng, "a.png"}}, owner_).json["meta"]["message"], "Data berhasil diambil");
  EXPECT_EQ(app_->CallRaw("POST", "/api/v1/produk/update_image/abc", owner_.token,
                          Multipart({{"image", kProdukPng, "a.png"}}), kMultipartType)
                .message(),
            "Invalid ID format");
  // One file from the creation and one from the accepted update: the former picture stays on disk
  // when the address changes, and the refused uploads added nothing.
  EXPECT_EQ(StoredFiles().size(), 2u);
  std::string stored = db().Query("SELECT image FROM produk WHERE id = ?", {id}).row(0).Text(0).data();
  EXPECT_NE(stored.find(".png"), std::string::npos);
  // Looks for the file whose name ends the stored address and requires it to have the 16 bytes of
  // the new picture. Matching the old 10 MB file would fail the size comparison, so this proves
  // the address moved. The length test comes first because the subtraction in substr would wrap
  // around for a name longer than the address.
  bool found = false;
  for (const auto& f : StoredFiles()) found |= stored.size() >= f.filename().string().size() &&
                                              stored.substr(stored.size() - f.filename().string().size()) ==
                                                  f.filename().string() &&
                                              std::filesystem::file_size(f) == kProdukPng.size();
  EXPECT_TRUE(found) << stored;
}

// Three products of the caller and one of the other company. The foreign one also matches the
// search word, so a list that forgot to limit itself to the caller's companies would show it.
TEST_P(Produk, ListWithStockCriteriaAndTenancy) {
  const int64_t a = NewProduct("Layar Samsung", comp_, 3, 100);
  const int64_t b = NewProduct("Baterai samsung", comp_, 0, 0);
  const int64_t c = NewProduct("Kabel Data", comp_, 9, 2.5);
  NewProduct("Samsung Toko B", other_comp_, 1, 1, &other_);
  db().Exec("DELETE FROM stok WHERE produk_id = ?", {c});  // a product without a stock row lists 0 and 0

  auto all = app_->Call("GET", "/api/v1/produk/", owner_.token);
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_TRUE(all.meta()["is_paginated"].get<bool>());
  json rows = all.data();
  ASSERT_EQ(rows.size(), 3u);
  // Newest first: c was created last and a first, and the ids expected in the table below follow
  // the same order.
  EXPECT_EQ(rows[0]["id"], c);
  EXPECT_EQ(rows[2]["id"], a);
  std::vector<std::string> keys = kProdukKeys;
  keys.push_back("jml");
  keys.push_back("hpp");
  EXPECT_EQ(KeysOf(rows[0]), keys);
  // The product was created with quantity 9 and cost 2.5; with the stock row deleted it must stay
  // in the list and read 0 for both, rather than drop out.
  EXPECT_EQ(rows[0]["jml"], 0);
  EXPECT_EQ(rows[0]["hpp"], 0);
  EXPECT_EQ(rows[2]["jml"], 3);
  EXPECT_EQ(rows[2]["hpp"], 100);
  EXPECT_EQ(rows[2]["masa_garansi"], "");
  EXPECT_EQ(all.json["pagination"]["total_data"], 3);

  // The ids are expected in list order, and total and page are the figures of the pagination, both
  // 0 when nothing matches. With limit=2&page=2 the three rows split into c, b and then a, so page
  // 2 holds a alone while the total stays 3. The outlet_id and id_jenis_jasa criteria do not
  // narrow this list.
  struct Case {
    std::string query;
    std::vector<int64_t> ids;
    int64_t total;
    int64_t page;
  } cases[] = {
      {"?search=SAMSUNG", {b, a}, 2, 1},
      {"?search=samsung&page=2", {b, a}, 2, 1},  // a search starts from page 1
      {"?comp_id=" + std::to_string(comp_), {c, b, a}, 3, 1},
      {"?comp_id=" + std::to_string(other_comp_), {}, 0, 0},
      {"?outlet_id=77&id_jenis_jasa=5", {c, b, a}, 3, 1},
      {"?limit=2&page=2", {a}, 3, 2},
      {"?search=tidak-ada", {}, 0, 0},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.query);
    auto r = app_->Call("GET", "/api/v1/produk/" + cs.query, owner_.token);
    ASSERT_EQ(r.status, 200) << r.body;
    std::vector<int64_t> ids;
    for (const auto& row : r.data()) ids.push_back(row["id"]);
    EXPECT_EQ(ids, cs.ids);
    EXPECT_EQ(r.json["pagination"]["total_data"], cs.total);
    EXPECT_EQ(r.json["pagination"]["current_page"], cs.page);
  }
  // A company id that is no number is an error with status 400 and an empty array as pagination. A
  // valid id of a foreign company, as in the table, is a normal answer without rows.
  auto bad = app_->Call("GET", "/api/v1/produk/?comp_id=abc", owner_.token);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.message(), "Data tidak ditemukan");
  EXPECT_EQ(bad.json["pagination"], json::array());

  // The detail: the same row; another company's product reads as missing.
  auto one = app_->Call("GET", Item("/api/v1/produk/", a), owner_.token);
  ASSERT_EQ(one.status, 200);
  EXPECT_TRUE(one.meta()["is_paginated"].get<bool>());
  // The whole object is compared, so the detail must give the same fields, order and formats as
  // the list row, jml and hpp included.
  EXPECT_EQ(one.data(), rows[2]);
  // The answer is the same for a foreign product and for id 0, so a caller cannot learn from it
  // that the foreign product exists.
  EXPECT_EQ(app_->Call("GET", Item("/api/v1/produk/", a), other_.token).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("GET", "/api/v1/produk/0", owner_.token).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("GET", "/api/v1/produk/1x", owner_.token).message(), "Invalid ID format");
}

// One product goes through a chain of updates, each starting from what the previous one left. The
// expected values therefore depend on the order of the steps.
TEST_P(Produk, UpdateWritesProductAndStock) {
  const int64_t id = NewProduct("Lama", comp_, 5, 1000);
  const std::string path = Item("/api/v1/produk/", id);

  // The creator 99 is not taken over, and the unreadable warranty date does not fail the request:
  // the stored date is still null further down.
  auto r = app_->Call("PUT", path, owner_.token,
                      {{"nama", "Baru"}, {"jml", 7}, {"hpp", 1500}, {"created_by", 99}, {"masa_garansi", "x"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil diupdate");
  EXPECT_FALSE(r.meta()["is_paginated"].get<bool>());
  EXPECT_EQ(KeysOf(r.data()), kProdukKeys);
  EXPECT_EQ(r.data()["nama"], "Baru");
  EXPECT_EQ(r.data()["created_by"], owner_.id);
  EXPECT_EQ(Stock(id), (std::pair<int64_t, double>{7, 1500}));

  // An empty message stands for success and "*" for a refusal with free text. The cases run in
  // order on the same row, so stock_after builds up: quantity 0 with cost 0 turns {7, 1500} into
  // {0, 1500}, then a cost alone makes it {0, 2000}, then a quantity alone {4, 2000}. A body with
  // stock fields but no product field is refused and changes nothing.
  struct Case {
    const char* what;
    json body;
    std::string message;
    std::pair<int64_t, double> stock_after;
  } cases[] = {
      {"stock fields only", {{"jml", 3}, {"hpp", 9}}, "Data gagal diupdate", {7, 1500}},
      {"empty body", json::object(), "Data gagal diupdate", {7, 1500}},
      {"quantity 0 is written, cost 0 keeps", {{"ket", "a"}, {"jml", 0}, {"hpp", 0}}, "", {0, 1500}},
      {"no quantity keeps it", {{"ket", "b"}, {"hpp", 2000}}, "", {0, 2000}},
      {"quantity given", {{"ket", "c"}, {"jml", 4}}, "", {4, 2000}},
      {"another company's comp_id", {{"comp_id", other_comp_}, {"jml", 1}}, kProdukNotAuthorized, {4, 2000}},
      {"wrong type", {{"nama", 5}}, "*", {4, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto u = app_->Call("PUT", path, owner_.token, c.body);
    if (c.message.empty()) {
      EXPECT_EQ(u.status, 200) << u.body;
    } else {
      EXPECT_EQ(u.status, 400);
      if (c.message != "*") {
        EXPECT_EQ(u.message(), c.message);
      }
    }
    // Checked after refusals too, so that a stock change made before the request was refused would
    // be noticed.
    EXPECT_EQ(Stock(id), c.stock_after);
  }
  EXPECT_EQ(db().Query("SELECT ket FROM produk WHERE id = ?", {id}).row(0).Text(0), "c");
  EXPECT_TRUE(db().Query("SELECT masa_garansi FROM produk WHERE id = ?", {id}).row(0).IsNull(0));

  // outlet_id: 0 is written when given, kept when absent.
  const int64_t outlet = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {comp_});
  // Sets a real outlet first, so that the next update, which does not mention it, has a value to
  // keep.
  ASSERT_EQ(app_->Call("PUT", path, owner_.token, {{"outlet_id", outlet}}).status, 200);
  ASSERT_EQ(app_->Call("PUT", path, owner_.token, {{"nama", "Tetap"}}).status, 200);
  EXPECT_EQ(db().Query("SELECT outlet_id FROM produk WHERE id = ?", {id}).row(0).Int(0), outlet);
  auto zero = app_->Call("PUT", path, owner_.token, {{"outlet_id", 0}});
  ASSERT_EQ(zero.status, 200) << zero.body;
  EXPECT_EQ(zero.data()["outlet_id"], 0);
  // Read from the table as well as from the answer: 0 is stored in place of the former outlet, not
  // skipped as if it were absent.
  EXPECT_EQ(db().Query("SELECT outlet_id FROM produk WHERE id = ?", {id}).row(0).Int(0), 0);

  // A form body works too.
  auto form = app_->CallRaw("PUT", path, owner_.token, "nama=Form&jml=11&outlet_id=", "application/x-www-form-urlencoded");
  ASSERT_EQ(form.status, 200) << form.body;
  EXPECT_EQ(Stock(id).first, 11);
  EXPECT_EQ(db().Query("SELECT outlet_id FROM produk WHERE id = ?", {id}).row(0).Int(0), 0);

  // Another company's product, a missing one, and one whose stock row was deleted change nothing.
  EXPECT_EQ(app_->Call("PUT", path, other_.token, {{"nama", "Curi"}}).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("PUT", "/api/v1/produk/0", owner_.token, {{"nama", "x"}}).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("PUT", "/api/v1/produk/x1", owner_.token, {{"nama", "x"}}).message(), "Invalid ID format");
  db().Exec("DELETE FROM stok WHERE produk_id = ?", {id});
  EXPECT_EQ(app_->Call("PUT", path, owner_.token, {{"nama", "Tanpa stok"}}).message(), "Data tidak ditemukan");
  // The name is still the one from the form update. Without a stock row the whole update is
  // refused, so the product is not changed on its own.
  EXPECT_EQ(db().Query("SELECT nama FROM produk WHERE id = ?", {id}).row(0).Text(0), "Form");
}

// Uses two products, one with a stock count pointing to it and one without, to show that the count
// alone decides whether deletion is allowed.
TEST_P(Produk, DeleteRefusedWhileCountedOtherwiseRemovesStockToo) {
  const int64_t counted = NewProduct("Dihitung", comp_);
  const int64_t plain = NewProduct("Biasa", comp_);
  auto count = app_->Call("POST", "/api/v1/stok_opname/", owner_.token,
                          {{"comp_id", comp_}, {"prd_id", counted}, {"jumlah_dihitung", 4}});
  ASSERT_EQ(count.status, 200) << count.body;

  auto refused = app_->Call("DELETE", Item("/api/v1/produk/", counted), owner_.token);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), "Data gagal dihapus");
  EXPECT_EQ(Count("SELECT count(*) FROM produk WHERE id = ?", {counted}), 1);
  // The count set the stock to 4, and that row must survive the refused deletion. A deletion that
  // removed the stock first and then failed on the product would show here.
  EXPECT_EQ(Stock(counted).first, 4);

  EXPECT_EQ(app_->Call("DELETE", Item("/api/v1/produk/", plain), other_.token).message(), "Data tidak ditemukan");
  auto removed = app_->Call("DELETE", Item("/api/v1/produk/", plain), owner_.token);
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(removed.message(), "Data berhasil dihapus");
  EXPECT_FALSE(removed.meta()["is_paginated"].get<bool>());
  EXPECT_TRUE(removed.data().is_null());
  EXPECT_EQ(Count("SELECT count(*) FROM produk WHERE id = ?", {plain}), 0);
  // The stock row goes with the product, although the request names the product alone.
  EXPECT_EQ(Count("SELECT count(*) FROM stok WHERE produk_id = ?", {plain}), 0);
  EXPECT_EQ(app_->Call("DELETE", Item("/api/v1/produk/", plain), owner_.token).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("DELETE", "/api/v1/produk/abc", owner_.token).message(), "Invalid ID format");

  // Once its count is deleted, the counted product can go.
  const int64_t count_id = count.data()["id"];
  // The order matters: the count has to be deleted before the product, since the same product was
  // refused above while the count existed.
  ASSERT_EQ(app_->Call("DELETE", Item("/api/v1/stok_opname/", count_id), owner_.token).status, 200);
  EXPECT_EQ(app_->Call("DELETE", Item("/api/v1/produk/", counted), owner_.token).status, 200);
  // Counts the whole table, so the rows of both products are covered.
  EXPECT_EQ(Count("SELECT count(*) FROM stok"), 0);
}

TEST_P(Produk, StockRoutes) {
  const int64_t id = NewProduct("Baut", comp_, 5, 200);
  const int64_t theirs = NewProduct("Mur", other_comp_, 5, 200, &other_);
  // The stock routes take the product id in the path, not the id of the stock row.
  const std::string path = Item("/api/v1/stok/", id);

  // A second row for a product, a row for a missing product or another company's: refused.
  for (json body : {json{{"produk_id", id}, {"jml", 1}}, json{{"produk_id", 987654}, {"jml", 1}},
                    json{{"produk_id", theirs}, {"jml", 1}}, json::object()}) {
    SCOPED_TRACE(body.dump());
    auto r = app_->Call("POST", "/api/v1/stok/", owner_.token, body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.message(), "Data gagal ditambahkan");
  }
  // Two rows, the ones made along with the two products; the four refused bodies added none.
  EXPECT_EQ(Count("SELECT count(*) FROM stok"), 2);

  // Changes: the answer is the row before; 0 quantities are written, a cost of 0 keeps the cost, and
  // the row never moves to another product.
  auto before = app_->Call("PUT", path, owner_.token, {{"jml", 12}});
  ASSERT_EQ(before.status, 200) << before.body;
  EXPECT_EQ(before.message(), "Data berhasil diambil");
  EXPECT_TRUE(before.meta()["is_paginated"].get<bool>());
  // The answer shows 5, the quantity before the change, while the table already holds 12.
  EXPECT_EQ(before.data()["jml"], 5);
  EXPECT_EQ(before.data()["produk_id"], id);
  EXPECT_EQ(Stock(id), (std::pair<int64_t, double>{12, 200}));
  // The cases build on one another, starting from {12, 200}. A cost of 0 next to quantity 3 gives
  // {3, 200}, and a cost alone then gives {3, 250.25}. An empty body is accepted here and changes
  // nothing, unlike on the product route. In the last case the quantity 2 lands on the product in
  // the path, not on the one named in the body.
  struct Case {
    json body;
    std::pair<int64_t, double> after;
  } cases[] = {
      {{{"jml", 0}}, {0, 200}},
      {{{"hpp", 0}, {"jml", 3}}, {3, 200}},
      {{{"hpp", 250.25}}, {3, 250.25}},
      {json::object(), {3, 250.25}},
      {{{"produk_id", theirs}, {"jml", 2}}, {2, 250.25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    EXPECT_EQ(app_->Call("PUT", path, owner_.token, c.body).status, 200);
    EXPECT_EQ(Stock(id), c.after);
  }
  // Neither quantity nor cost of the foreign product moved, though its id was sent in a body.
  EXPECT_EQ(Stock(theirs), (std::pair<int64_t, double>{5, 200}));
  EXPECT_EQ(app_->Call("PUT", path, owner_.token, {{"jml", "dua"}}).message(), "Invalid format");
  EXPECT_EQ(app_->CallRaw("PUT", path, owner_.token, "{bad", "application/json").message(), "Invalid format");
  EXPECT_EQ(app_->Call("PUT", Item("/api/v1/stok/", theirs), owner_.token, {{"jml", 1}}).message(),
            "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("PUT", "/api/v1/stok/q", owner_.token, {{"jml", 1}}).message(), "Invalid ID format");
  EXPECT_EQ(Stock(theirs).first, 5);

  // Deletion by product id; then the product has no row, and a new one can be made.
  EXPECT_EQ(app_->Call("DELETE", Item("/api/v1/stok/", theirs), owner_.token).message(), "Data tidak ditemukan");
  auto del = app_->Call("DELETE", path, owner_.token);
  ASSERT_EQ(del.status, 200);
  EXPECT_TRUE(del.meta()["is_paginated"].get<bool>());
  EXPECT_TRUE(del.data().is_null());
  // A quantity of -1 means that the row is gone, not that it was set to 0.
  EXPECT_EQ(Stock(id).first, -1);
  EXPECT_EQ(app_->Call("DELETE", path, owner_.token).message(), "Data tidak ditemukan");
  EXPECT_EQ(app_->Call("PUT", path, owner_.token, {{"jml", 1}}).message(), "Data tidak ditemukan");
  auto made = app_->Call("POST", "/api/v1/stok/", owner_.token, {{"produk_id", id}, {"jml", 0}, {"hpp", 0}, {"id", 5}});
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_TRUE(made.meta()["is_paginated"].get<bool>());
  EXPECT_EQ(KeysOf(made.data()), (std::vector<std::string>{"id", "jml", "produk_id", "hpp"}));
  // The id 5 in the body is not used for the new row.
  EXPECT_NE(made.data()["id"], 5);
  EXPECT_EQ(Stock(id), (std::pair<int64_t, double>{0, 0}));
}

// The count a creation answers is the count as a read of it gives it: the stored stamps and the
// names of its outlet, company, product and creator ("" for an outlet it does not name).
TEST_P(Produk, StockCountCreationAnswersTheStoredCount) {
  const int64_t id = NewProduct("Casing", comp_, 10, 500);
  const int64_t outlet = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Cabang 2')", {comp_});
  // outlet_id is held as json so that a case can expect either a number or null; the name then has
  // to be "Cabang 2" or an empty string.
  struct Case {
    const char* what;
    json body;
    json outlet_id;
    std::string outlet_name;
  } cases[] = {
      {"with an outlet", {{"comp_id", comp_}, {"outlet_id", outlet}, {"prd_id", id}, {"jumlah_dihitung", 4}}, outlet,
       "Cabang 2"},
      {"without an outlet", {{"comp_id", comp_}, {"prd_id", id}, {"jumlah_dihitung", 3}, {"keterangan", "sore"}},
       nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = app_->Call("POST", "/api/v1/stok_opname/", owner_.token, c.body);
    ASSERT_EQ(made.status, 200) << made.body;
    json d = made.data();
    EXPECT_EQ(d["outlet_id"], c.outlet_id);
    EXPECT_EQ(d["outlet_name"], c.outlet_name);
    EXPECT_EQ(d["comp_name"], "Toko A");
    EXPECT_EQ(d["prd_name"], "Casing");
    // For this account the creator's name is its e-mail address.
    EXPECT_EQ(d["created_name"], "owner@toko.id");
    auto read = app_->Call("GET", Item("/api/v1/stok_opname/", d["id"].get<int64_t>()), owner_.token);
    ASSERT_EQ(read.status, 200) << read.body;
    // Compares the two complete objects, so the creation has to answer the stored time stamps in
    // the same format as a later read. An answer built from the request alone would differ.
    EXPECT_EQ(d, read.data());
  }
}

// Follows one count through creation, updates, a move to another product and deletion, watching
// the stock after each step. Two more products, one of them foreign, show that stock changes
// nowhere else.
TEST_P(Produk, StockCountsSetTheStock) {
  const int64_t id = NewProduct("Casing", comp_, 10, 500);
  const int64_t second = NewProduct("Tempered", comp_, 2, 50);
  const int64_t theirs = NewProduct("Asing", other_comp_, 1, 1, &other_);
  const int64_t outlet = db().Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Cabang 1')", {comp_});

  auto r = app_->Call("POST", "/api/v1/stok_opname/", owner_.token,
                      {{"comp_id", comp_},
                       {"outlet_id", outlet},
                       {"prd_id", id},
                       {"jumlah_tercatat", 10},
                       {"jumlah_dihitung", 7},
                       {"selisih", 5},
                       {"date", "2025-03-01T09:00:00+07:00"},
                       {"keterangan", "Hitung rutin"},
                       {"created_by", 42}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.message(), "Data berhasil diambil");
  EXPECT_TRUE(r.meta()["is_paginated"].get<bool>());
  json d = r.data();
  EXPECT_EQ(KeysOf(d), (std::vector<std::string>{"id", "outlet_id", "outlet_name", "comp_id", "comp_name", "prd_id",
                                               "prd_name", "jumlah_tercatat", "jumlah_dihitung", "selisih", "date",
                                               "keterangan", "created_by", "created_name", "created_at",
                                               "updated_at"}));
  EXPECT_EQ(d["outlet_name"], "Cabang 1");
  EXPECT_EQ(d["comp_name"], "Toko A");
  EXPECT_EQ(d["prd_name"], "Casing");
  EXPECT_EQ(d["jumlah_tercatat"], 10);
  // The difference is stored as sent and not computed: 10 recorded minus 7 counted would be 3, but
  // the request said 5.
  EXPECT_EQ(d["selisih"], 5);
  // The creator comes from the token; the 42 in the body is not used.
  EXPECT_EQ(d["created_by"], owner_.id);
  EXPECT_EQ(d["created_name"], "owner@toko.id");
  EXPECT_TRUE(d["updated_at"].is_null());
  // The offset in the date is respected: 09:00 at +07:00 is 02:00 UTC, which is 1740787200 for
  // midnight plus 7200 seconds.
  EXPECT_EQ(db().Query("SELECT date FROM stok_opname WHERE id = ?", {d["id"].get<int64_t>()}).row(0).Time(0)->unix_seconds,
            1740794400);
  // The counted 7 replaces the quantity 10, and the cost of 500 is left alone.
  EXPECT_EQ(Stock(id), (std::pair<int64_t, double>{7, 500}));
  const int64_t count_id = d["id"];

  // Refused counts store nothing and leave the stock.
  struct Refusal {
    const char* what;
    json body;
    std::string message;
  } refusals[] = {
      {"another company", {{"comp_id", other_comp_}, {"prd_id", theirs}, {"jumlah_dihitung", 1}}, kProdukNotAuthorized},
      {"a product of another company", {{"comp_id", comp_}, {"prd_id", theirs}, {"jumlah_dihitung", 1}},
       "Data tidak ditemukan"},
      {"a missing product", {{"comp_id", comp_}, {"prd_id", 99999}, {"jumlah_dihitung", 1}}, "Data tidak ditemukan"},
      {"no product", {{"comp_id", comp_}, {"jumlah_dihitung", 1}}, "Data tidak ditemukan"},
      {"a date that is no date", {{"comp_id", comp_}, {"prd_id", id}, {"date", "kemarin"}}, "*"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    auto f = app_->Call("POST", "/api/v1/stok_opname/", owner_.token, c.body);
    EXPECT_EQ(f.status, 400);
    if (c.message != "*") {
      EXPECT_EQ(f.message(), c.message);
    }
    // The one row is the accepted count from above, so none of the refused requests stored
    // another.
    EXPECT_EQ(Count("SELECT count(*) FROM stok_opname"), 1);
  }
  EXPECT_EQ(Stock(id).first, 7);
  EXPECT_EQ(Stock(theirs).first, 1);

  // A count of 0 sets 0.
  auto zero = app_->Call("POST", "/api/v1/stok_opname/", owner_.token,
                         {{"comp_id", comp_}, {"prd_id", second}, {"jumlah_dihitung", 0}, {"keterangan", "habis"}});
  ASSERT_EQ(zero.status, 200) << zero.body;
  // Only the quantity drops to 0; the cost of 50 is kept for later.
  EXPECT_EQ(Stock(second), (std::pair<int64_t, double>{0, 50}));

  // Updates: the stock follows a given counted quantity (0 included); a note alone changes no stock.
  const std::string path = Item("/api/v1/stok_opname/", count_id);
  // The updates run in order on the same count: 7 becomes 3, the note alone leaves 3, and the last
  // one sets 0.
  struct Update {
    json body;
    int64_t stock_after;
  } updates[] = {
      {{{"jumlah_dihitung", 3}}, 3},
      {{{"keterangan", "Koreksi"}}, 3},
      {{{"jumlah_dihitung", 0}, {"selisih", 0}}, 0},
  };
  for (const auto& u : updates) {
    SCOPED_TRACE(u.body.dump());
    auto a = app_->Call("PUT", path, owner_.token, u.body);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(a.meta()["is_paginated"].get<bool>());
    EXPECT_EQ(Stock(id).first, u.stock_after);
  }
  // The zeros must have been written over the earlier figures, and the note from the second update
  // must have outlived the third, which did not mention it.
  auto stored = db().Query("SELECT jumlah_dihitung, selisih, keterangan FROM stok_opname WHERE id = ?", {count_id});
  EXPECT_EQ(stored.row(0).Int(0), 0);
  EXPECT_EQ(stored.row(0).Int(1), 0);
  EXPECT_EQ(stored.row(0).Text(2), "Koreksi");

  // Moving the count to another product sets that one; the answer still names the former product.
  auto moved = app_->Call("PUT", path, owner_.token, {{"prd_id", second}, {"jumlah_dihitung", 6}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.data()["prd_id"], second);
  // The id and the name in this answer do not belong together: prd_id is the new product and
  // prd_name still the former one. A fresh read, a few lines down, gives the new name.
  EXPECT_EQ(moved.data()["prd_name"], "Casing");
  EXPECT_EQ(moved.data()["jumlah_dihitung"], 6);
  EXPECT_EQ(Stock(second).first, 6);
  EXPECT_EQ(app_->Call("GET", path, owner_.token).data()["prd_name"], "Tempered");

  // The caller is part of each case, because the last one is a valid body that fails only through
  // its sender: the other account finds no such count.
  struct Refused {
    json body;
    std::string message;
    const App::Account* who;
  } refused[] = {
      {json::object(), "Data gagal diupdate", &owner_},
      {{{"prd_id", theirs}, {"jumlah_dihitung", 9}}, "Data tidak ditemukan", &owner_},
      {{{"comp_id", other_comp_}}, kProdukNotAuthorized, &owner_},
      {{{"jumlah_dihitung", "x"}}, "Invalid format", &owner_},
      {{{"jumlah_dihitung", 9}}, "Data tidak ditemukan", &other_},
  };
  for (const auto& f : refused) {
    SCOPED_TRACE(f.body.dump());
    auto a = app_->Call("PUT", path, f.who->token, f.body);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.message(), f.message);
  }
  // The stock still stands at 6, although three of the refused bodies asked for a quantity of 9 or
  // an unreadable one.
  EXPECT_EQ(Stock(second).first, 6);
  EXPECT_EQ(Stock(theirs).first, 1);

  // List and reads, limited to the caller's companies.
  auto list = app_->Call("GET", "/api/v1/stok_opname/", owner_.token);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.data().size(), 2u);
  EXPECT_EQ(list.json["pagination"]["total_data"], 2);
  // The word appears only in the note of the count that set 0, so the search covers notes. The
  // requested page 3 is dropped and the answer is page 1, as in the product list.
  auto search = app_->Call("GET", "/api/v1/stok_opname/?search=habis&page=3", owner_.token);
  ASSERT_EQ(search.data().size(), 1u);
  EXPECT_EQ(search.data()[0]["prd_name"], "Tempered");
  EXPECT_EQ(search.json["pagination"]["total_data"], 1);
  EXPECT_EQ(search.json["pagination"]["current_page"], 1);
  EXPECT_EQ(app_->Call("GET", "/api/v1/stok_opname/?outlet_id=" + std::to_string(outlet), owner_.token).data().size(),
            1u);
  // A foreign company gives an empty list here, both by token and by criterion, while the
  // unreadable id below is an error.
  EXPECT_TRUE(app_->Call("GET", "/api/v1/stok_opname/", other_.token).data().empty());
  EXPECT_TRUE(app_->Call("GET", "/api/v1/stok_opname/?comp_id=" + std::to_string(other_comp_), owner_.token)
                  .data()
                  .empty());
  EXPECT_EQ(app_->Call("GET", "/api/v1/stok_opname/?comp_id=x", owner_.token).message(), "Data gagal diambil");
  EXPECT_EQ(app_->Call("GET", path, other_.token).message(), "Data tidak ditemukan");

  // Deletion keeps the stock as the count left it.
  EXPECT_EQ(app_->Call("DELETE", path, other_.token).message(), "Data tidak ditemukan");
  auto del = app_->Call("DELETE", path, owner_.token);
  ASSERT_EQ(del.status, 200);
  EXPECT_EQ(del.message(), "Data berhasil dihapus");
  EXPECT_TRUE(del.meta()["is_paginated"].get<bool>());
  // Deleting a count does not bring back the quantity from before it: the stock stays at the 6 it
  // had set.
  EXPECT_EQ(Stock(second).first, 6);
  EXPECT_EQ(app_->Call("DELETE", path, owner_.token).message(), "Data tidak ditemukan");
}

// Figures below zero that no shop can mean, on every route that writes them, JSON, url-encoded
// and multipart alike: stock quantities and counted quantities below 0 ("Jumlah tidak valid"),
// average costs below 0 and cash top-ups of 0 or less ("Nominal tidak valid"); values beyond the
// numbers' range are refused by the reader. Each refusal leaves every stock row, product, count,
// drawer row and stored picture as it was. 0 stock, a cost of 0, a count of 0, a negative
// difference and a top-up of 1 still pass.
TEST_P(Produk, FiguresBelowZeroAreRefusedAndStoreNothing) {
  const int64_t id = NewProduct("Layar", comp_, 100, 1000);
  // This product loses its stock row on the next line, so that creating one through the stock
  // route would be possible. The refusals for it below then come from the figures and not from a
  // row that already exists.
  const int64_t bare = NewProduct("Tanpa stok", comp_, 0, 0);
  ASSERT_EQ(app_->Call("DELETE", Item("/api/v1/stok/", bare), owner_.token).status, 200);
  auto count = app_->Call("POST", "/api/v1/stok_opname/", owner_.token,
                          {{"comp_id", comp_}, {"prd_id", id}, {"jumlah_tercatat", 100}, {"jumlah_dihitung", 100}});
  ASSERT_EQ(count.status, 200) << count.body;
  const std::string count_path = Item("/api/v1/stok_opname/", count.data()["id"].get<int64_t>());
  // Written straight into the table to give the drawer a balance of 10. A top-up of 1 must lead to
  // 11 at the end, and the refused -11 would have taken it below zero.
  db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
            "total_saldo, keterangan) VALUES (?, ?, 0, 10, 10, 0, 10, 'Modal')",
            {comp_, owner_.id});
  const std::string stok_path = Item("/api/v1/stok/", id);
  const std::string produk_path = Item("/api/v1/produk/", id);
  const std::string saldo_path = "/api/v1/toko/" + std::to_string(comp_) + "/saldo";
  const std::string comp = std::to_string(comp_);

  // Everything a refused write could have touched, row by row.
  auto state = [&] {
    // Reads each column as text, so one helper serves numbers and strings alike. The results are
    // only compared with other snapshots from the same database, so differences in number
    // formatting between the two do not matter.
    auto rows = [&](const std::string& sql) {
      json out = json::array();
      auto set = db().Query(sql);
      for (size_t i = 0; i < set.rows(); ++i) {
        json row = json::array();
        for (size_t col = 0; col < set.columns(); ++col) row.push_back(std::string(set.row(i).Text(col)));
        out.push_back(row);
      }
      return out;
    };
    return json{{"stok", rows("SELECT produk_id, jml, hpp FROM stok ORDER BY produk_id")},
                {"produk", rows("SELECT id, nama FROM produk ORDER BY id")},
                {"stok_opname",
                 rows("SELECT id, jumlah_tercatat, jumlah_dihitung, selisih, keterangan FROM stok_opname ORDER BY id")},
                {"kas_laci", rows("SELECT id, total_saldo FROM kas_laci ORDER BY id")},
                {"files", StoredFiles().size()}};
  };
  // Taken after all the preparation; a step that changes these tables later on has to come after
  // the loop over the refusals.
  const json before = state();
  // Makes sure the snapshot holds real rows before it is used. If the queries found nothing,
  // comparing empty with empty would pass for each case.
  ASSERT_EQ(before["stok"].size(), 1u) << before;
  ASSERT_EQ(before["stok"][0][1], "100") << before;
  ASSERT_EQ(before["kas_laci"].size(), 1u) << before;

  const std::string form = "application/x-www-form-urlencoded";
  // Marks refusals whose text is left open; the loop then requires merely some message.
  const std::string any = "*";  // a reader's refusal: its own text
  // Carries a valid picture, so the figures are the reason for the refusal and the file count in
  // the snapshot shows whether the picture was left behind.
  const auto new_produk = [&](const std::string& jml, const std::string& hpp) {
    return Multipart({{"comp_id", comp}, {"nama", "Baru"}, {"jml", jml}, {"hpp", hpp}, {"image", kProdukPng, "b.png"}});
  };
  // Bodies are raw text because some figures fit no C++ number. -9223372036854775808 is the lowest
  // 64-bit integer: it can be read and then fails as below zero, while one less fails in the
  // reader. Likewise 9223372036854775808 is one above the highest, and 1e400 is beyond the range
  // of a double, which ends near 1.8e308.
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    std::string content_type;
    std::string message;
  } cases[] = {
      {"POST", "/api/v1/stok_opname/",
       json{{"comp_id", comp_}, {"prd_id", id}, {"jumlah_tercatat", 100}, {"jumlah_dihitung", -1}}.dump(),
       "application/json", "Jumlah tidak valid"},
      {"POST", "/api/v1/stok_opname/",
       R"({"comp_id":)" + comp + R"(,"prd_id":)" + std::to_string(id) + R"(,"jumlah_dihitung":-9223372036854775808})",
       "application/json", "Jumlah tidak valid"},
      {"POST", "/api/v1/stok_opname/",
       json{{"comp_id", comp_}, {"prd_id", id}, {"jumlah_tercatat", -1}, {"jumlah_dihitung", 5}}.dump(),
       "application/json", "Jumlah tidak valid"},
      {"POST", "/api/v1/stok_opname/", "comp_id=" + comp + "&prd_id=" + std::to_string(id) + "&jumlah_dihitung=-1",
       form, "Jumlah tidak valid"},
      {"POST", "/api/v1/stok_opname/",
       R"({"comp_id":)" + comp + R"(,"prd_id":)" + std::to_string(id) + R"(,"jumlah_dihitung":-9223372036854775809})",
       "application/json", any},
      {"PUT", count_path, json{{"jumlah_dihitung", -1}}.dump(), "application/json", "Jumlah tidak valid"},
      {"PUT", count_path, "jumlah_tercatat=-5&keterangan=x", form, "Jumlah tidak valid"},
      {"PUT", stok_path, json{{"jml", -1}}.dump(), "application/json", "Jumlah tidak valid"},
      {"PUT", stok_path, R"({"jml":-9223372036854775808})", "application/json", "Jumlah tidak valid"},
      {"PUT", stok_path, "jml=-1", form, "Jumlah tidak valid"},
      {"PUT", stok_path, json{{"jml", 5}, {"hpp", -0.01}}.dump(), "application/json", "Nominal tidak valid"},
      {"PUT", stok_path, R"({"jml":9223372036854775808})", "application/json", "Invalid format"},
      {"PUT", stok_path, R"({"hpp":1e400})", "application/json", "Invalid format"},
      {"POST", "/api/v1/stok/", json{{"produk_id", bare}, {"jml", -1}}.dump(), "application/json",
       "Jumlah tidak valid"},
      {"POST", "/api/v1/stok/", json{{"produk_id", bare}, {"jml", 1}, {"hpp", -1}}.dump(), "application/json",
       "Nominal tidak valid"},
      {"POST", "/api/v1/produk/", new_produk("-1", "100"), kMultipartType, "Jumlah tidak valid"},
      {"POST", "/api/v1/produk/", new_produk("-9223372036854775808", "100"), kMultipartType, "Jumlah tidak valid"},
      {"POST", "/api/v1/produk/", new_produk("1", "-1"), kMultipartType, "Nominal tidak valid"},
      {"POST", "/api/v1/produk/", new_produk("1", "1e400"), kMultipartType, any},
      {"POST", "/api/v1/produk/", new_produk("-9223372036854775809", "1"), kMultipartType, any},
      {"PUT", produk_path, json{{"nama", "Ganti"}, {"jml", -1}}.dump(), "application/json", "Jumlah tidak valid"},
      {"PUT", produk_path, "nama=Ganti&hpp=-1", form, "Nominal tidak valid"},
      {"POST", saldo_path, json{{"saldo", -11}}.dump(), "application/json", "Nominal tidak valid"},
      {"POST", saldo_path, json{{"saldo", 0}, {"keterangan", "kosong"}}.dump(), "application/json",
       "Nominal tidak valid"},
      {"POST", saldo_path, json{{"keterangan", "tanpa saldo"}}.dump(), "application/json", "Nominal tidak valid"},
      {"POST", saldo_path, "saldo=-0.5", form, "Nominal tidak valid"},
      {"POST", saldo_path, R"({"saldo":-1e400})", "application/json", any},
  };
  for (const auto& c : cases) {
    // The body is cut to 120 characters for the trace, as multipart bodies are long and contain
    // the picture's bytes.
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.substr(0, 120));
    auto r = app_->CallRaw(c.method, c.path, owner_.token, c.body, c.content_type);
    EXPECT_EQ(r.status, 400) << r.body;
    if (c.message == any) {
      EXPECT_FALSE(r.message().empty()) << r.body;
    } else {
      EXPECT_EQ(r.message(), c.message) << r.body;
    }
    EXPECT_TRUE(r.data().is_null()) << r.body;
    // The snapshot is compared after each case, so a refusal that still wrote something is
    // reported under its own trace.
    EXPECT_EQ(state(), before);
  }

  // The lowest figures a shop can mean.
  struct Pass {
    // These requests run in order and change the data, so they come after the refusals. The stock
    // row for the bare product can be created here because it still has none.
    const char* method;
    std::string path;
    json body;
  } passes[] = {
      {"PUT", stok_path, {{"jml", 0}, {"hpp", 0}}},
      {"POST", "/api/v1/stok/", {{"produk_id", bare}, {"jml", 0}, {"hpp", 0}}},
      {"POST", "/api/v1/stok_opname/",
       {{"comp_id", comp_}, {"prd_id", id}, {"jumlah_tercatat", 0}, {"jumlah_dihitung", 0}, {"selisih", -3}}},
      {"PUT", count_path, {{"jumlah_tercatat", 0}, {"jumlah_dihitung", 0}, {"selisih", -100}}},
      {"PUT", produk_path, {{"nama", "Layar"}, {"jml", 0}, {"hpp", 0}}},
      {"POST", saldo_path, {{"saldo", 1}}},
  };
  for (const auto& p : passes) {
    SCOPED_TRACE(std::string(p.method) + " " + p.path + " " + p.body.dump());
    auto r = app_->Call(p.method, p.path, owner_.token, p.body);
    EXPECT_EQ(r.status, 200) << r.body;
  }
  EXPECT_EQ(Stock(id), (std::pair<int64_t, double>{0, 1000}));  // a cost of 0 keeps the cost
  EXPECT_EQ(Stock(bare), (std::pair<int64_t, double>{0, 0}));
  auto zero = Create({{"comp_id", comp}, {"nama", "Nol"}, {"jml", "0"}, {"hpp", "0"}}, owner_);
  ASSERT_EQ(zero.status, 200) << zero.body;
  EXPECT_EQ(Stock(zero.data()["produk"]["id"].get<int64_t>()), (std::pair<int64_t, double>{0, 0}));
  // Takes the drawer row with the highest id: the balance of 10 plus the accepted top-up of 1.
  auto drawer = db().Query("SELECT total_saldo FROM kas_laci WHERE comp_id = ? ORDER BY id DESC LIMIT 1", {comp_});
  EXPECT_EQ(drawer.row(0).Double(0), 11);
}

// The operations that sales and purchases call, on transactions of the test's own: a document's
// stock lock proves its products and outlet are its company's, a transaction sees its own earlier
// change, one write never takes rows that two transactions locked, twenty concurrent changes of two
// products add up exactly, and transactions locking the two products in opposite line orders all
// finish.
TEST_P(Produk, StockOperationsSerialiseConcurrentChanges) {
  // Both products start at 100 units with cost 10, the base for all figures below.
  const int64_t id = NewProduct("Rame", comp_, 100, 10);
  const int64_t other = NewProduct("Rame 2", comp_, 100, 10);
  // Inserted directly, so it has no stock row. It must nevertheless be refused as not found and
  // not with the message for missing stock, which shows that the company is checked first.
  const int64_t foreign = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Lain')", {other_comp_});
  // A database object of the test's own with the application's settings. Its transactions are
  // separate from the handle that Stock reads through, so Stock sees their changes only once
  // committed.
  kb::db::Database pool(app_->db().Config());
  using kb::model::RowLocks;

  {
    auto tx = pool.Begin();
    auto first = RowLocks::DocumentStock(*tx, comp_, std::nullopt, {id});
    ASSERT_TRUE(first.ok()) << first.error;
    // The quantity is read before the row is moved into the write on the next line, and the row
    // must not be used through the old result after that.
    const int64_t jml = (*first.value)[0]->Jml;
    const kb::model::StockWrite emptied{std::move((*first.value)[0]), jml - 100, 0};
    ASSERT_TRUE(kb::model::SetStocksTx(std::span(&emptied, 1)).ok());
    // Locking the same product again inside the same transaction must neither block nor return the
    // old figures: the uncommitted 0 is visible here.
    auto second = RowLocks::DocumentStock(*tx, comp_, std::nullopt, {id});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ((*second.value)[0]->Jml, 0);
    // At this level a cost of 0 is written as given; keeping the old cost on 0 is a behaviour of
    // the routes.
    EXPECT_EQ((*second.value)[0]->Hpp, 0);
    // Nothing was committed, so the check below must find 100 and 10 again.
    tx->Rollback();
  }
  EXPECT_EQ(Stock(id), (std::pair<int64_t, double>{100, 10}));
  {
    // Rows locked by two transactions are never written in one statement, on either.
    auto one = pool.Begin();
    // The two transactions lock different products, so the second does not have to wait for the
    // first; with the same product this single thread would block itself.
    auto two = pool.Begin();
    auto mine = RowLocks::DocumentStock(*one, comp_, std::nullopt, {id});
    auto theirs = RowLocks::DocumentStock(*two, comp_, std::nullopt, {other});
    ASSERT_TRUE(mine.ok() && theirs.ok());
    std::vector<kb::model::StockWrite> mixed;
    mixed.push_back({std::move((*mine.value)[0]), 1, 1});
    mixed.push_back({std::move((*theirs.value)[0]), 1, 1});
    EXPECT_EQ(kb::model::SetStocksTx(mixed).error, "Data gagal diambil");
    // Both are committed rather than rolled back, so that a partial write by the refused call
    // would become visible in the checks that follow.
    EXPECT_EQ(one->Commit(), "");
    EXPECT_EQ(two->Commit(), "");
  }
  EXPECT_EQ(Stock(id), (std::pair<int64_t, double>{100, 10}));
  EXPECT_EQ(Stock(other), (std::pair<int64_t, double>{100, 10}));
  {
    // Each case names the products and the outlet of a document and the expected error. The fourth
    // has no products at all and shows that the outlet is checked even then.
    const struct {
      std::vector<int64_t> products;
      std::optional<int64_t> outlet;
      const char* error;
    } refused[] = {
        {{id, foreign}, std::nullopt, "Data tidak ditemukan"},  // another company's product
        {{id, 424242}, std::nullopt, "Data tidak ditemukan"},   // no product
        {{id}, 424242, "Data tidak ditemukan"},                 // no such outlet
        {{}, 424242, "Data tidak ditemukan"},
        {{other, id}, std::nullopt, "Data gagal diambil"},      // a product without stock row
    };
    for (const auto& c : refused) {
      auto tx = pool.Begin();
      // The stock row is removed inside the transaction, which only the last case needs, and the
      // rollback puts it back. The concurrent part below relies on that row being there.
      tx->Exec("DELETE FROM stok WHERE produk_id = ?", {other});
      EXPECT_EQ(RowLocks::DocumentStock(*tx, comp_, c.outlet, c.products).error, c.error) << c.products.size();
      tx->Rollback();
    }
  }

  constexpr int kThreads = 20;
  // One slot per thread, sized beforehand: each thread writes to its own element, so no lock is
  // needed, and the results are checked on the main thread after the join.
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it while threads run; the rest is
    // shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      auto tx = pool.Begin();
      // Even threads sell one unit; odd threads buy two at cost 40 (a weighted average).
      std::vector<int64_t> ids = i % 4 < 2 ? std::vector<int64_t>{id, other} : std::vector<int64_t>{other, id};
      // The order of ids changes every two threads, so 0 and 1 name id first and 2 and 3 name
      // other first. Both orders thus include sellers and buyers. If rows were locked in the order
      // given, two transactions could each hold what the other waits for.
      auto locked = RowLocks::DocumentStock(*tx, comp_, std::nullopt, ids);
      if (!locked.ok()) {
        errors[i] = locked.error;
        return;
      }
      std::vector<kb::model::StockWrite> writes;
      // Each write is computed from the figures of its own locked row, so the loop does not depend
      // on the order in which the rows come back. Quantity and cost are copied first because the
      // row is then moved into the write.
      for (auto& row : *locked.value) {
        const int64_t jml = row->Jml;
        const double hpp = row->Hpp;
        // A sale takes one unit and keeps the cost. A purchase weighs old and new units: with 100
        // units at 10, buying 2 at 40 gives (1000 + 80) / 102, about 10.59. Correct results need
        // the row to stay locked from reading until commit.
        writes.push_back(i % 2 == 0
                             ? kb::model::StockWrite{std::move(row), jml - 1, hpp}
                             : kb::model::StockWrite{std::move(row), jml + 2, (jml * hpp + 2 * 40.0) / (jml + 2)});
      }
      if (kb::Status st = kb::model::SetStocksTx(writes); !st.ok()) {
        errors[i] = st.error;
        return;
      }
      // An empty string means the commit succeeded, so all slots must be empty in the end.
      errors[i] = tx->Commit();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(errors[i], "") << i;
  for (int64_t product : {id, other}) {
    auto stock = Stock(product);
    // Ten sales of one unit and ten purchases of two: 100 - 10 + 20 = 110. A lost update would
    // give another figure.
    EXPECT_EQ(stock.first, 100 - 10 + 20) << product;
    // The exact average depends on the order in which the threads got the lock, since sales change
    // the weight of the old units. Any mix of units at 10 and 40 must lie strictly between the
    // two, so only the bounds are checked.
    EXPECT_GT(stock.second, 10);
    EXPECT_LT(stock.second, 40);
  }
}

// Runs each test of the fixture once per database. The function supplies the suffix of the test
// name, which GoogleTest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothDatabases, Produk, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
