// The sale and purchase reads, line routes and deletions, over HTTP against both databases. Sales
// and purchases answer alike, so each test runs its cases for both kinds from one table of their
// differences. Documents and lines are written straight into the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "model/trx_code.hpp"

using kbtest::App;
using kbtest::ApiResult;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

// One row of the table that lets a single test body serve both document kinds. The table and
// column names are concatenated into SQL text, since a placeholder can't stand for an identifier,
// so they must stay fixed literals. The two flags choose between expectations where the answers
// differ.
struct DocKind {
  const char* name;
  std::string path;      // the routes' base, with the trailing slash
  const char* prefix;    // of its codes
  const char* header;    // header table
  const char* lines;     // line table
  const char* code_col;  // the lines' document code column
  // Doubles as the JSON key in request bodies, so the routes and the line table must share this
  // spelling.
  const char* price;     // the unit price column that sub_total is built on
  // The line-add test also branches on this to tell sales from purchases.
  bool answers_deleted;  // the deletion answers the header (else data null)
  bool omits_null_stamps;
};

// The order matters: several tests take kDocKinds[0] as the sale and kDocKinds[1] as the purchase
// outside the loop.
const DocKind kDocKinds[] = {
    {"sale", "/api/v1/trx_jual/", "JLI", "trx_jual", "trx_jual_detail", "trx_jual_code", "harga_jual_total", true, true},
    {"purchase", "/api/v1/trx_beli/", "BLI", "trx_beli", "trx_beli_detail", "trx_beli_code", "harga_beli", false,
     false},
};

// Every test starts with two companies under different owners, so a missing company check shows up
// as a foreign row being listed, changed or deleted. Loops over the kinds share one database
// within a test; the differing code prefixes and tables keep the kinds' rows apart.
class TrxDocuments : public kbtest::CompanyTest {
 protected:
  TrxDocuments() { setup_.owner_email = "owner@a.id"; }
  void Prepare() override {
    rival_ = app_->CreateAccount("rival@b.id");
    a_ = comp_;
    b_ = app_->CreateCompany("Toko B", rival_.id);
    // Layar is made before Baterai because the expected line lists put pa1_ first while Lines()
    // sorts by produk_id, which relies on ids rising with each insert.
    pa1_ = Product(a_, "Layar");
    pa2_ = Product(a_, "Baterai");
    pb_ = Product(b_, "Kabel");
  }
  // Gives the product a stock row of 10 pieces at cost 50. Later checks compare against exactly
  // these figures to show that line routes leave stock alone.
  int64_t Product(int64_t comp, const std::string& nama) {
    int64_t id = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, ?)", {comp, nama});
    db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, 10, 50)", {id});
    return id;
  }
  // Seven zeros plus n, so 1 gives "JLI-01012026-00000001" for a sale. Keep n to a single digit,
  // or the counter grows past eight digits.
  static std::string Code(const DocKind& k, int n) { return std::string(k.prefix) + "-01012026-0000000" + std::to_string(n); }
  // Writes only the header, with the payment and deletion stamps left unset; the null-stamp
  // expectations depend on that. No line is created, so a document is empty until Line() is
  // called.
  void Doc(const DocKind& k, const std::string& code, int64_t comp, const std::string& customer = "", int64_t customer_id = 0) {
    db().Exec(std::string("INSERT INTO ") + k.header + " (trx_code, comp_id, customer_nama, customer_id) VALUES (?, ?, ?, ?)",
              {code, comp, customer, customer_id});
  }
  // Derives sub_total from qty and price, so qty 2 at the default price stores 200. The company is
  // passed separately from the document's, which lets a test plant a line of company B under a
  // document of A.
  void Line(const DocKind& k, const std::string& code, int64_t produk, int64_t comp, int64_t qty = 1, double price = 100) {
    db().Exec(std::string("INSERT INTO ") + k.lines + " (" + k.code_col + ", produk_id, comp_id, qty, " + k.price +
                  ", sub_total) VALUES (?, ?, ?, ?, ?, ?)",
              {code, produk, comp, qty, price, static_cast<double>(qty) * price});
  }
  // The lines under a code: "produk_id:qty:sub_total" each, ordered.
  std::vector<std::string> Lines(const DocKind& k, const std::string& code) {
    auto rows = db().Query(std::string("SELECT produk_id, qty, sub_total FROM ") + k.lines + " WHERE " + k.code_col +
                               " = ? ORDER BY produk_id, qty",
                           {code});
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.rows(); ++i) {
      // sub_total is cut to a whole number, so 300.0 reads as "300". Use whole amounts in the
      // fixtures, as a fraction would vanish from the comparison.
      out.push_back(std::to_string(rows.row(i).Int(0)) + ":" + std::to_string(rows.row(i).Int(1)) + ":" +
                    std::to_string(static_cast<int64_t>(rows.row(i).Double(2))));
    }
    return out;
  }
  // Builds an expected entry in the format Lines() returns, such as "5:2:200"; the two must change
  // together.
  std::string L(int64_t produk, int64_t qty, int64_t sub_total) {
    return std::to_string(produk) + ":" + std::to_string(qty) + ":" + std::to_string(sub_total);
  }

  App::Account rival_;
  int64_t a_ = 0, b_ = 0, pa1_ = 0, pa2_ = 0, pb_ = 0;  // a_: the owner's company, b_: the rival's
};

TEST_P(TrxDocuments, ListsAreScopedAndFilteredWithTheirOwnTotals) {
  for (const DocKind& k : kDocKinds) {
    SCOPED_TRACE(k.name);
    const std::string c1 = Code(k, 1), c2 = Code(k, 2), c3 = Code(k, 3);
    std::string lower_c1 = c1;
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    std::transform(lower_c1.begin(), lower_c1.end(), lower_c1.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    Doc(k, c1, a_, "Budi", 7);
    Doc(k, c2, a_, "Ani", 8);
    // It repeats the customer name and id of c1, so a name filter that ignored the company would
    // list two documents instead of one.
    Doc(k, c3, b_, "Budi", 7);  // another company's: never listed for A's owner

    struct Case {
      std::string query;
      std::vector<std::string> codes;  // newest first
      // Counts the matches over all pages, not the rows returned: limit=1 with page=2 returns only
      // c1 but still reports 2.
      int64_t total;
    } cases[] = {
        {"", {c2, c1}, 2},
        {"?comp_id=" + std::to_string(b_), {}, 0},
        {"?customer_nama=Budi", {c1}, 1},
        {"?customer_id=8", {c2}, 1},
        {"?trx_code=" + c1, {c1}, 1},
        // Any letter case, always from page 1, counted with the search.
        {"?search=" + lower_c1 + "&page=3", {c1}, 1},
        {"?limit=1&page=2", {c1}, 2},
        {"?limit=0", {c2, c1}, 2},
    };
    for (const auto& c : cases) {
      ApiResult r = app_->Call("GET", k.path + c.query, owner_.token);
      ASSERT_EQ(r.status, 200) << c.query << ": " << r.body;
      // An empty result must be an array too, as with company B's id in the query, which answers
      // 200 and no rows rather than an error.
      ASSERT_TRUE(r.data().is_array()) << c.query << ": " << r.body;
      std::vector<std::string> codes;
      for (const auto& row : r.data()) codes.push_back(row["trx_code"]);
      EXPECT_EQ(codes, c.codes) << c.query;
      EXPECT_EQ(r.json["pagination"]["total_data"], c.total) << c.query;
      // The search case asks for page 3 although it has one match, so answering page 1 proves the
      // requested page was dropped.
      if (c.query.find("search") != std::string::npos) {
        EXPECT_EQ(r.json["pagination"]["current_page"], 1);
      }
    }
    // A filter that is not a number fails the whole request instead of being ignored, and
    // pagination is then an empty array.
    ApiResult bad = app_->Call("GET", k.path + "?customer_id=abc", owner_.token);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.message(), "Data gagal diambil");
    EXPECT_EQ(bad.json["pagination"], json::array());
  }
}

TEST_P(TrxDocuments, OneDocumentCarriesItsLinesWithTheirProducts) {
  for (const DocKind& k : kDocKinds) {
    SCOPED_TRACE(k.name);
    // Four situations: a document with lines, one without, one whose line points to a deleted
    // product, and one of company B.
    const std::string full = Code(k, 1), empty = Code(k, 2), broken = Code(k, 3), theirs = Code(k, 4);
    Doc(k, full, a_);
    Line(k, full, pa1_, a_, 1);
    Line(k, full, pa1_, a_, 2);  // two lines of one product: both answered
    Line(k, full, pa2_, a_, 3);
    Line(k, full, pb_, b_, 4);  // a line of another company under the code is not the document's
    Doc(k, empty, a_);
    Doc(k, broken, a_);
    // The line is written while the product exists, then the stock row and the product are
    // removed, in that order because the stock row refers to the product. What remains is a line
    // without a product, and the read below then reports the whole document as not found.
    const int64_t gone = Product(a_, "Hapus");
    Line(k, broken, gone, a_);
    db().Exec("DELETE FROM stok WHERE produk_id = ?", {gone});
    db().Exec("DELETE FROM produk WHERE id = ?", {gone});
    Doc(k, theirs, b_);

    ApiResult r = app_->Call("GET", k.path + full, owner_.token);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json["meta"]["is_paginated"], true);
    EXPECT_TRUE(r.json["pagination"].is_null());
    // The header sits under "trx_beli" for sales as well, so clients read both kinds by the same
    // key.
    const json header = r.data()["trx_beli"];
    EXPECT_EQ(header["trx_code"], full);
    // Sales leave their null stamps out; purchases answer every key.
    for (const char* stamp : {"updated_at", "deleted_at"}) {
      if (k.omits_null_stamps) {
        EXPECT_FALSE(header.contains(stamp)) << stamp << ": " << r.body;
      } else {
        EXPECT_TRUE(header.contains(stamp)) << stamp << ": " << r.body;
      }
    }
    // The payment dates are left out of a sale in the same way, while created_at is present
    // although Doc() never sets it.
    if (k.omits_null_stamps) {
      EXPECT_FALSE(header.contains("tgl_bayar"));
      EXPECT_FALSE(header.contains("tgl_lunas"));
      EXPECT_TRUE(header.contains("created_at"));
    } else {
      // For a purchase the key being present is not enough: its value must be null.
      EXPECT_TRUE(header["deleted_at"].is_null());
    }
    const json lines = r.data()["produks"];
    // Four lines were written under the code; the one of company B is dropped, which leaves three.
    ASSERT_EQ(lines.size(), 3u) << r.body;
    // A multiset keeps the check independent of line order yet still notices a line answered
    // twice, which a plain set would hide.
    std::multiset<std::string> seen;
    for (const auto& line : lines) {
      EXPECT_EQ(line["produk"]["id"], line["produk_id"]) << r.body;
      seen.insert(line["produk"]["nama"].get<std::string>() + "x" + std::to_string(line["qty"].get<int64_t>()));
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"Layarx1", "Layarx2", "Bateraix3"}));

    // Having no lines is a valid state and answers an empty array, unlike the broken document,
    // which is refused.
    ApiResult none = app_->Call("GET", k.path + empty, owner_.token);
    ASSERT_EQ(none.status, 200) << none.body;
    EXPECT_EQ(none.data()["produks"], json::array());

    // All three get the same answer, so a caller can't tell another company's document from a code
    // that doesn't exist.
    for (const std::string& code : {broken, theirs, std::string("NOPE-1")}) {
      ApiResult missing = app_->Call("GET", k.path + code, owner_.token);
      EXPECT_EQ(missing.status, 400) << code;
      EXPECT_EQ(missing.message(), "Data tidak ditemukan") << code;
      EXPECT_TRUE(missing.data().is_null()) << code;
    }
  }
}

// The steps build on each other: the quantity set first is what the refusals must preserve, and
// the final move carries it along. Inserting a step in between changes the expected lists after
// it.
TEST_P(TrxDocuments, LineUpdatesWriteOnlyWhatTheyCarryWhereTheCallerMay) {
  for (const DocKind& k : kDocKinds) {
    SCOPED_TRACE(k.name);
    const std::string doc = Code(k, 1), other = Code(k, 2), theirs = Code(k, 3);
    Doc(k, doc, a_);
    Doc(k, other, a_);
    Doc(k, theirs, b_);
    Line(k, doc, pa1_, a_, 1, 100);
    Line(k, doc, pa1_, a_, 2, 100);
    Line(k, doc, pa2_, a_, 5, 10);
    Line(k, theirs, pb_, b_, 1, 100);
    // The route names a document and a product, not a single line, so one request reaches every
    // line of that product under that code.
    const std::string put = k.path + "d/" + doc + "/" + std::to_string(pa1_);

    // Both lines of the product take the quantity; sub_total stays; the answer holds only it.
    ApiResult r = app_->Call("PUT", put, owner_.token, {{"qty", 3}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.data()["qty"], 3);
    // Fields the body didn't carry come back as zero, not as stored: the lines still hold pa1_ and
    // their totals.
    EXPECT_EQ(r.data()["produk_id"], 0);
    EXPECT_EQ(r.data()["sub_total"], 0);
    // The quantities 1 and 2 both became 3, but the totals stay 100 and 200 where a recalculation
    // would have given 300 for each.
    EXPECT_EQ(Lines(k, doc), (std::vector<std::string>{L(pa1_, 3, 100), L(pa1_, 3, 200), L(pa2_, 5, 50)}));

    // Refusals change nothing.
    struct Refusal {
      const char* what;
      // Points to the account whose token is sent, so the same table covers the owner and the
      // rival.
      const App::Account* who;
      std::string path;
      json body;
      const char* message;
    } refusals[] = {
        {"negative qty", &owner_, put, {{"qty", -1}}, "Qty tidak valid"},
        {"negative price", &owner_, put, {{k.price, -5}}, "Harga tidak valid"},
        {"no whole product id", &owner_, k.path + "d/" + doc + "/abc", {{"qty", 4}}, "Invalid ID format"},
        {"a date that is no instant", &owner_, put, {{"qty", 4}, {"updated_at", "kemarin"}}, nullptr},
        {"moved to B's product", &owner_, put, {{"produk_id", pb_}}, "Data tidak ditemukan"},
        {"moved to an unknown product", &owner_, put, {{"produk_id", 999999}}, "Data tidak ditemukan"},
        {"moved under B's document", &owner_, put, {{k.code_col, theirs}}, "Data tidak ditemukan"},
        {"moved to company B", &owner_, put, {{"comp_id", b_}}, "You are not authorized to access this resource."},
        {"B changes A's lines", &rival_, put, {{"qty", 9}}, "Data tidak ditemukan"},
        {"B moves its lines under A's document", &rival_, k.path + "d/" + theirs + "/" + std::to_string(pb_),
         {{k.code_col, doc}}, "Data tidak ditemukan"},
    };
    for (const auto& t : refusals) {
      ApiResult refused = app_->Call("PUT", t.path, t.who->token, t.body);
      EXPECT_EQ(refused.status, 400) << t.what << ": " << refused.body;
      if (t.message != nullptr) {  // nullptr: the binding's own text
        EXPECT_EQ(refused.message(), t.message) << t.what;
      }
    }
    // One look after the whole table is enough for the quantities: a 4 or 9 that slipped through
    // would show here, as would a line moved away.
    EXPECT_EQ(Lines(k, doc), (std::vector<std::string>{L(pa1_, 3, 100), L(pa1_, 3, 200), L(pa2_, 5, 50)}));
    EXPECT_EQ(Lines(k, theirs), (std::vector<std::string>{L(pb_, 1, 100)}));

    // A product the document does not hold: nothing changes.
    ApiResult absent = app_->Call("PUT", k.path + "d/" + doc + "/" + std::to_string(pb_), owner_.token, {{"qty", 7}});
    // An update that matches no line is still a success, while naming the same product as the
    // target of a move is refused. The line of pb_ under B's document must not be picked up
    // instead.
    EXPECT_EQ(absent.status, 200) << absent.body;
    EXPECT_EQ(Lines(k, theirs), (std::vector<std::string>{L(pb_, 1, 100)}));

    // Moves within the company pass: both lines to another product and another document of A.
    ApiResult moved = app_->Call("PUT", put, owner_.token, {{"produk_id", pa2_}, {k.code_col, other}});
    ASSERT_EQ(moved.status, 200) << moved.body;
    EXPECT_EQ(Lines(k, doc), (std::vector<std::string>{L(pa2_, 5, 50)}));
    // The moved lines keep quantity 3 and their old totals; only the product and the document code
    // change.
    EXPECT_EQ(Lines(k, other), (std::vector<std::string>{L(pa2_, 3, 100), L(pa2_, 3, 200)}));
  }
  // The kinds' own fields.
  Line(kDocKinds[0], Code(kDocKinds[0], 1), pa1_, a_);
  ApiResult laba = app_->Call("PUT", "/api/v1/trx_jual/d/" + Code(kDocKinds[0], 1) + "/" + std::to_string(pa1_),
                              owner_.token, {{"laba", 2500}});
  EXPECT_EQ(laba.status, 200) << laba.body;
  // The loop moved the earlier lines of pa1_ to pa2_, so the freshly inserted line is the only one
  // of this product and the count must be exactly 1.
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual_detail WHERE produk_id = ? AND laba = 2500", {pa1_}), 1);
  // A sale line's own key and package flag are never written.
  ApiResult key = app_->Call("PUT", "/api/v1/trx_jual/d/" + Code(kDocKinds[0], 1) + "/" + std::to_string(pa1_),
                             owner_.token, {{"trx_jual_detail_id", 999999}, {"is_package", true}, {"qty", 4}});
  EXPECT_EQ(key.status, 200) << key.body;
  // The protected fields travel with a valid qty, so the request succeeds and the key is ignored,
  // not refused; the answer shows 0 instead of the 999999 sent.
  EXPECT_EQ(key.data()["trx_jual_detail_id"], 0);
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual_detail WHERE trx_jual_detail_id = 999999 OR is_package = ?", {true}),
            0);
  // Proves the rest of that same body was written, so the zero count above isn't just an update
  // that did nothing.
  EXPECT_EQ(Count("SELECT count(*) FROM trx_jual_detail WHERE produk_id = ? AND qty = 4", {pa1_}), 1);
  Line(kDocKinds[1], Code(kDocKinds[1], 1), pa1_, a_);
  const std::string beli = "/api/v1/trx_beli/d/" + Code(kDocKinds[1], 1) + "/" + std::to_string(pa1_);
  ApiResult stok = app_->Call("PUT", beli, owner_.token, {{"stok_dipakai", -1}});
  EXPECT_EQ(stok.message(), "Stok dipakai tidak valid") << stok.body;
  stok = app_->Call("PUT", beli, owner_.token, {{"stok_dipakai", 20}});
  EXPECT_EQ(stok.status, 200) << stok.body;
  EXPECT_EQ(Count("SELECT count(*) FROM trx_beli_detail WHERE produk_id = ? AND stok_dipakai = 20", {pa1_}), 1);
  // The 20 accepted above is more than the 10 in stock, yet the figure stays on the line and jml
  // keeps its value.
  EXPECT_EQ(Count("SELECT jml FROM stok WHERE produk_id = ?", {pa1_}), 10);
}

TEST_P(TrxDocuments, LineAddsComputeTheirTotalAndLeaveStockAlone) {
  for (const DocKind& k : kDocKinds) {
    SCOPED_TRACE(k.name);
    // No header is ever written for the code ending in 9; it stands for a document that doesn't
    // exist.
    const std::string doc = Code(k, 1), theirs = Code(k, 2), unknown = Code(k, 9);
    Doc(k, doc, a_);
    Doc(k, theirs, b_);
    const std::string post = k.path + "d/" + doc;
    // One body serves both kinds, so each receives a field that belongs to the other. The
    // sub_total of 999 is wrong on purpose: the answer must be 150 * 2 = 300.
    json line = {{"produk_id", pa1_}, {"produk_name", "Layar"}, {k.price, 150}, {"qty", 2},
                 {"comp_id", a_},     {"sub_total", 999},       {"laba", 5},   {"stok_dipakai", 2}};

    ApiResult r = app_->Call("POST", post, owner_.token, line);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.data()["sub_total"], 300);
    // The body holds no document code, so this value can only come from the path.
    EXPECT_EQ(r.data()[k.code_col], doc);
    if (k.answers_deleted) {  // sales: the line's own key, and laba 0
      EXPECT_GT(r.data()["trx_jual_detail_id"].get<int64_t>(), 0);
      EXPECT_EQ(r.data()["laba"], 0);
    } else {
      EXPECT_FALSE(r.data().contains("trx_jual_detail_id"));
    }
    EXPECT_EQ(Lines(k, doc), (std::vector<std::string>{L(pa1_, 2, 300)}));
    // A code that no document has still takes the line.
    EXPECT_EQ(app_->Call("POST", k.path + "d/" + unknown, owner_.token, line).status, 200);

    // Copies the valid line and overwrites the given keys, so each refusal differs from an
    // accepted request only in what its label names. The base line itself is never altered.
    auto with = [&](json changes) {
      json out = line;
      out.update(changes);
      return out;
    };
    // The case for a foreign company also switches to that company's product, so the product and
    // company agree and the refusal rests on the caller's rights.
    struct Refusal {
      const char* what;
      std::string path;
      json body;
      const char* message;
    } refusals[] = {
        {"qty 0", post, with({{"qty", 0}}), "Qty tidak valid"},
        {"negative price", post, with({{k.price, -1}}), "Harga tidak valid"},
        {"a company not the caller's", post, with({{"comp_id", b_}, {"produk_id", pb_}}),
         "You are not authorized to access this resource."},
        {"another company's product", post, with({{"produk_id", pb_}}), "Data tidak ditemukan"},
        {"an unknown product", post, with({{"produk_id", 999999}}), "Data tidak ditemukan"},
        {"under another company's document", k.path + "d/" + theirs, line, "Data tidak ditemukan"},
        {"a body of the wrong type", post, with({{"qty", "dua"}}), nullptr},
    };
    for (const auto& t : refusals) {
      ApiResult refused = app_->Call("POST", t.path, owner_.token, t.body);
      EXPECT_EQ(refused.status, 400) << t.what << ": " << refused.body;
      if (t.message != nullptr) {
        EXPECT_EQ(refused.message(), t.message) << t.what;
      }
    }
    // The two are the line under doc and the one under the unknown code; the count spans the whole
    // table, so a row left by a refused request would raise it.
    EXPECT_EQ(Count(std::string("SELECT count(*) FROM ") + k.lines), 2);
  }
  // A purchase line refuses a negative stock figure; no line add moves stock or cost.
  ApiResult stok = app_->Call("POST", "/api/v1/trx_beli/d/" + Code(kDocKinds[1], 1), owner_.token,
                              {{"produk_id", pa1_}, {"qty", 1}, {"comp_id", a_}, {"stok_dipakai", -3}});
  EXPECT_EQ(stok.message(), "Stok dipakai tidak valid") << stok.body;
  // By now two lines of 2 pieces were added for each kind, and stock and cost still match what
  // Product() wrote.
  EXPECT_EQ(Count("SELECT count(*) FROM stok WHERE produk_id = ? AND jml = 10 AND hpp = 50", {pa1_}), 1);
}

TEST_P(TrxDocuments, DeletionsRemoveWhatTheyNameAndNothingElse) {
  for (const DocKind& k : kDocKinds) {
    SCOPED_TRACE(k.name);
    const std::string doc = Code(k, 1), theirs = Code(k, 2);
    Doc(k, doc, a_);
    Doc(k, theirs, b_);
    Line(k, doc, pa1_, a_, 1);
    Line(k, doc, pa1_, a_, 2);
    Line(k, doc, pa2_, a_, 3);
    Line(k, theirs, pb_, b_, 1);
    // Written for both kinds under the document's own code; the prefixes differ, so the count at
    // the end is 1 each time.
    db().Exec("INSERT INTO trx_piutang (trx_code, nominal, sisa, comp_id) VALUES (?, 100, 100, ?)", {doc, a_});

    // Lines: both of the product go, the other stays; another company's stay.
    ApiResult bad = app_->Call("DELETE", k.path + "d/" + doc + "/x", owner_.token);
    EXPECT_EQ(bad.message(), "Invalid ID format");
    // The owner of A names a real line of B, which must read as missing and survive.
    ApiResult rival = app_->Call("DELETE", k.path + "d/" + theirs + "/" + std::to_string(pb_), owner_.token);
    EXPECT_EQ(rival.message(), "Data tidak ditemukan") << rival.body;
    ApiResult lines = app_->Call("DELETE", k.path + "d/" + doc + "/" + std::to_string(pa1_), owner_.token);
    ASSERT_EQ(lines.status, 200) << lines.body;
    EXPECT_TRUE(lines.data().is_null());
    EXPECT_EQ(Lines(k, doc), (std::vector<std::string>{L(pa2_, 3, 300)}));
    EXPECT_EQ(Lines(k, theirs), (std::vector<std::string>{L(pb_, 1, 100)}));

    // The document: the header goes, its lines and debt stay; unknown and foreign codes are missing.
    for (const std::string& code : {theirs, std::string("NOPE-1")}) {
      ApiResult missing = app_->Call("DELETE", k.path + code, owner_.token);
      EXPECT_EQ(missing.status, 400) << code;
      EXPECT_EQ(missing.message(), "Data tidak ditemukan") << code;
    }
    ApiResult gone = app_->Call("DELETE", k.path + doc, owner_.token);
    ASSERT_EQ(gone.status, 200) << gone.body;
    // A sale answers the header it just removed, again without its null stamps; a purchase answers
    // null.
    if (k.answers_deleted) {
      EXPECT_EQ(gone.data()["trx_code"], doc);
      EXPECT_FALSE(gone.data().contains("tgl_lunas"));
    } else {
      EXPECT_TRUE(gone.data().is_null());
    }
    // The remaining line is still in the table, so it is the missing header that makes the
    // document unreadable. A repeated deletion is refused, not treated as a success.
    EXPECT_EQ(app_->Call("GET", k.path + doc, owner_.token).message(), "Data tidak ditemukan");
    EXPECT_EQ(app_->Call("DELETE", k.path + doc, owner_.token).message(), "Data tidak ditemukan");
    // The owner's attempt on this code was refused above, and the header of B must still be there.
    EXPECT_EQ(Count(std::string("SELECT count(*) FROM ") + k.header + " WHERE trx_code = ?", {theirs}), 1);
    EXPECT_EQ(Lines(k, doc), (std::vector<std::string>{L(pa2_, 3, 300)}));
    EXPECT_EQ(Count("SELECT count(*) FROM trx_piutang WHERE trx_code = ?", {doc}), 1);
  }
}

// Deleting the newest document leaves the code counter where it was: its code is not issued again.
TEST_P(TrxDocuments, DeletedNewestCodeIsNotIssuedAgain) {
  // Pairs each row with the code series it draws from; a mismatch would store a code of one kind
  // in the other's header table.
  const std::pair<const DocKind*, kb::model::CodeKind> kinds[] = {{&kDocKinds[0], kb::model::CodeKind::Jual},
                                                               {&kDocKinds[1], kb::model::CodeKind::Beli}};
  for (const auto& [k, code_kind] : kinds) {
    SCOPED_TRACE(k->name);
    // The kind is copied by an init-capture because a structured binding can't be captured
    // directly by a lambda in C++17.
    auto next = [&, kind = code_kind] {
      // Each code is drawn in its own committed transaction, so the advanced counter is stored
      // before the document is written and deleted.
      auto tx = db().Begin();
      auto code = kb::model::NextCodeTx(*tx, kind);
      EXPECT_EQ(tx->Commit(), "");
      // A failure becomes an empty string, which the callers assert against before parsing, since
      // stoll throws on text without digits.
      return code.ok() ? *code.value : std::string();
    };
    // Reads the digits after the last dash, so "JLI-01012026-00000012" gives 12; leading zeros
    // don't matter.
    auto counter = [](const std::string& code) { return std::stoll(code.substr(code.rfind('-') + 1)); };
    const std::string first = next();
    ASSERT_FALSE(first.empty());
    Doc(*k, first, a_);
    ASSERT_EQ(app_->Call("DELETE", k->path + first, owner_.token).status, 200);
    const std::string second = next();
    ASSERT_FALSE(second.empty());
    // A counter derived from the remaining documents would give the first number again; exactly
    // one more rules out both reuse and a gap.
    EXPECT_EQ(counter(second), counter(first) + 1) << first << " then " << second;
  }
}

// Runs each test once per database, with the backend's name in the test name so a failure shows
// which one it came from.
INSTANTIATE_TEST_SUITE_P(BothDatabases, TrxDocuments, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
