// Hostile input across the write routes and some list routes, on both databases: malformed JSON,
// wrong types, numbers a 64-bit field or a double cannot hold, invalid UTF-8, NUL bytes, bodies and
// heads above the limits, and a client too slow to finish its head. Every row gets its clear error
// answer, leaves every table of the database exactly as it was, and the server keeps serving.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "utils/time.hpp"

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using kbtest::Multipart;
using kbtest::kMultipartType;
using json = nlohmann::ordered_json;

namespace {

const std::string kJson = "application/json";
// Bodies of this type are written percent-encoded in the rows, so a byte such as %FF reaches the
// server as three plain characters and turns into invalid UTF-8 only once the form is decoded.
const std::string kForm = "application/x-www-form-urlencoded";

// How a row's bytes travel.
enum class Way {
  kClient,  // the ordinary client, with the owner's token unless signed_in is false
  kRaw,     // the bytes as they are, on a connection of their own (what a client library refuses to write)
  kTrickle,  // the bytes one at a time, slower than the server's head read time-out allows
};

// One hostile request and its answer: the status and the envelope's message (status 0: the
// connection was closed without an answer).
struct Row {
  // Label given to SCOPED_TRACE, so a failed check names the row it came from.
  const char* what;
  std::string method;
  // May hold placeholders such as {brand}, which are filled in only when the row is sent. Raw and
  // trickled rows leave method, path and content type empty, because their body holds the whole
  // request, head included.
  std::string path;
  std::string content_type;
  std::string body;
  int status;
  // Compared in full, not as a part of the text, so any change in the server's wording has to be
  // made in the row as well.
  std::string message;
  // Read only for client rows. The raw and trickled requests carry no token at all, and yet expect
  // a size or syntax answer, or none, rather than a refusal for not being signed in.
  bool signed_in = true;
  Way way = Way::kClient;
};

// Sends the bytes one at a time, 5 a second, until the server closes the connection; gives what it
// answered and the seconds it took.
std::pair<std::string, double> Trickle(int port, const std::string& bytes) {
  // A steady clock is used because a change of the system time during the long wait would spoil
  // the measured seconds.
  const auto start = std::chrono::steady_clock::now();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string answer;
  // If the connection fails, the answer stays empty and the time is close to zero. The empty
  // answer alone would look like the expected silent close, so it is the caller's lower bound on
  // the seconds that catches this case.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    bool open = true;
    for (size_t i = 0; open && i < bytes.size(); ++i) {
      // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
      // and end the whole test process. With it, send returns -1 and the loop stops.
      if (::send(fd, bytes.data() + i, 1, MSG_NOSIGNAL) != 1) break;
      pollfd p{fd, POLLIN, 0};
      // The poll does two jobs. Its 200 ms wait sets the pace of 5 bytes a second, and it returns
      // early when the server has answered or closed, so the end of the connection is noticed at
      // once.
      if (::poll(&p, 1, 200) > 0) {
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // A result of 0 is an orderly close and a negative one an error such as a reset; both end
        // the loop. Bytes that came before are kept, so a server that answers before closing is
        // told apart from one that closes silently.
        if (n <= 0) open = false;
        if (n > 0) answer.append(buf, static_cast<size_t>(n));
      }
    }
  }
  ::close(fd);
  return {answer, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// The answer of a raw exchange: status and the envelope's message ({0, ""} for none).
std::pair<int, std::string> ParseRaw(const std::string& raw) {
  // The blank line ends the head and the body starts 4 bytes after it. An answer cut off before
  // that point counts as no answer.
  auto end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return {0, ""};
  // The last argument turns exceptions off: a body that is not JSON gives a discarded value, which
  // is not an object, so the message stays empty and the row fails on its comparison instead of on
  // a throw.
  auto body = json::parse(raw.substr(end + 4), nullptr, false);
  std::string message;
  if (body.is_object() && body.contains("meta")) message = body["meta"].value("message", "");
  // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9:
  // "HTTP/1.1 413 ..." gives 413.
  return {std::stoi(raw.substr(9, 3)), message};
}

// Used to build a head that is too large out of many modest header lines: "X-Pad: " with 1000
// letters and the line end is 1009 bytes, and 70 of them make 70630.
std::string Repeat(const std::string& text, size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (size_t i = 0; i < n; ++i) out += text;
  return out;
}

// Holds one real record of each kind the rows refer to, so that the ids in a hostile request point
// at something that exists and could be changed if the request were let through.
class BadInput : public kbtest::CompanyTest {
 protected:
  // The order matters: the product and its stock must be there before the sale that uses them, and
  // the sale must succeed before its code can be read.
  void Prepare() override {
    staff_ = app_->CreateAccount("staff@toko.id").id;
    app_->AddMember(staff_, comp_, 1);
    // The service order rows send status_work 1, which is this record's id.
    db().Exec("INSERT INTO status_work (id, nm) VALUES (1, 'Antri')");
    jasa_ = db().Insert("INSERT INTO jasa (comp_id, nama) VALUES (?, 'Ganti LCD')", {comp_});
    produk_ = db().Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Kabel')", {comp_});
    db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (?, 5, 100)", {produk_});
    brand_ = db().Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Awal')", {comp_});
    // The debt starts wholly unpaid: 1000 in total less 0 paid leaves 1000 in sisa. A payment that
    // slipped through would therefore show up in the snapshot.
    debt_ = db().Insert("INSERT INTO trx_hutang (trx_code, nominal, jmlh_terbayar, sisa, comp_id, created_at) "
                        "VALUES ('BLI-01012026-00000001', 1000, 0, 1000, ?, ?)",
                        {comp_, kb::utils::NowUtc()});
    // The sale is made through the API rather than inserted, and its trx_code is taken from the
    // answer. It asks for 1 of the 5 pieces in stock.
    ApiResult sold = app_->Call("POST", "/api/v1/trx_jual/", owner_.token,
                                {{"comp_id", comp_},
                                 {"is_lunas", 1},
                                 {"grand_total", 5000},
                                 {"produks", {{{"prd_id", produk_}, {"qty", 1}, {"harga_jual_total", 5000}}}}});
    // Stops here with the answer's body in the report, rather than reading a trx_code from a
    // failed answer.
    ASSERT_EQ(sold.status, 200) << sold.body;
    sale_code_ = sold.data()["trx_code"].get<std::string>();
  }

  // Puts the fixture's ids in place of {comp}, {produk}, {brand}, {debt}, {jasa}, {staff}, {sale}.
  std::string Fill(std::string text) const {
    // Only these exact keys are replaced, so the braces of the JSON around them are left alone.
    // With a company id of 7, {"comp_id":{comp},"nama":"A"} becomes {"comp_id":7,"nama":"A"}. A
    // text without placeholders comes back unchanged.
    const std::map<std::string, std::string> values = {
        {"{comp}", std::to_string(comp_)},   {"{produk}", std::to_string(produk_)}, {"{brand}", std::to_string(brand_)},
        {"{debt}", std::to_string(debt_)},   {"{jasa}", std::to_string(jasa_)},     {"{staff}", std::to_string(staff_)},
        {"{sale}", sale_code_}};
    for (const auto& [key, value] : values) {
      // Goes on after the inserted value, so replaced text is not searched again for the same key.
      // The loop is needed because a key can occur more than once, as {comp} does in the row with
      // two documents.
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  }

  // Every row of every table, as text: a refused request must leave all of it as it was.
  std::map<std::string, std::string> Snapshot() {
    // The two databases differ here in how the current schema is named and in how identifiers are
    // quoted.
    const bool pg = GetParam() == Backend::Postgres;
    auto tables = db().Query(pg ? "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'"
                                : "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE()");
    std::map<std::string, std::string> out;
    // The table list comes from the database itself, so a table added to the schema later is
    // covered without a change here.
    for (size_t t = 0; t < tables.rows(); ++t) {
      const std::string name(tables.row(t).Text(0));
      // Quoted so that a table whose name is a reserved word can still be read.
      const std::string quoted = pg ? "\"" + name + "\"" : "`" + name + "`";
      // SQL promises no row order without ORDER BY, and a mere change of order would look like a
      // change of data when the texts are compared.
      auto rows = db().Query("SELECT * FROM " + quoted + " ORDER BY 1");
      // Creates the entry even for a table without rows, so an empty table is present with an
      // empty text and Changed does not take it for a new one.
      std::string& text = out[name];
      for (size_t r = 0; r < rows.rows(); ++r) {
        for (size_t c = 0; c < rows.columns(); ++c) {
          // NULL is written bare and values in quotes, which keeps a NULL apart from an empty text
          // and from the text NULL. A row of 1, NULL and Kabel becomes '1',NULL,'Kabel' and a line
          // end.
          text += rows.row(r).IsNull(c) ? std::string("NULL") : "'" + std::string(rows.row(r).Text(c)) + "'";
          text += c + 1 < rows.columns() ? "," : "\n";
        }
      }
    }
    return out;
  }

  // The tables whose rows differ between two snapshots.
  static std::string Changed(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after) {
    std::string names;
    // A table found only in the later snapshot counts as changed. The result is a list of names
    // such as "brand, stok", so a failed check tells where the write happened; an empty result
    // means no difference was found.
    for (const auto& [table, rows] : after) {
      auto it = before.find(table);
      if (it == before.end() || it->second != rows) names += (names.empty() ? "" : ", ") + table;
    }
    return names;
  }

  // Gives every answer the same shape, whichever way it was sent, so the test compares them alike.
  // Trickled rows do not come through here; the test runs them on threads of their own.
  std::pair<int, std::string> Send(const Row& row) {
    if (row.way == Way::kRaw) return ParseRaw(app_->server().Raw(Fill(row.body), 20000));
    // A row that is not signed in passes an empty token. Path and body are both filled, since
    // either may name a record.
    ApiResult r = app_->CallRaw(row.method, Fill(row.path), row.signed_in ? owner_.token : "", Fill(row.body),
                                row.content_type);
    return {r.status, r.message()};
  }

  // All of these are set by Prepare, and Fill must not be used before that, or the placeholders
  // would turn into 0 and an empty code.
  int64_t staff_ = 0, jasa_ = 0, produk_ = 0, brand_ = 0, debt_ = 0;
  std::string sale_code_;
};

// Runs once for each database. The slow rows are started first, the others run one after another
// with a check of the tables after each, and the slow ones are collected at the end.
TEST_P(BadInput, EveryRowAnswersItsErrorWritesNothingAndServingGoesOn) {
  // Built by count because a literal "\0" added to a string ends at its first byte and would add
  // nothing.
  const std::string nul(1, '\0');
  // As many closing brackets as opening ones, so the nesting is well formed and depth alone is the
  // reason to refuse it. A parser that recurses once per level could run out of stack on it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 12582913, one byte more than 12 MiB.
  const std::string too_long = std::to_string(12u * 1024 * 1024 + 1);
  // Rows that end at the message are signed-in client rows by default. The number rows sit at type
  // edges: 9223372036854775808 is 2^63, too big for int64 but not for an unsigned 64-bit value, so
  // its message shows every digit; 18446744073709551616 is 2^64, fits neither, and is shown as a
  // rounded double. In the overlong slash row the literal is split before the b, because b is a
  // hex digit and would otherwise be read as part of the escape \xaf.
  const Row rows[] = {
      // Malformed JSON.
      {"truncated, catalogue create", "POST", "/api/v1/brand/", kJson, R"({"comp_id":{comp},"nama":"Ab)", 400, "invalid JSON body"},
      {"trailing garbage, catalogue update", "PUT", "/api/v1/brand/{brand}", kJson, R"({"nama":"B"} x)", 400, "invalid JSON body"},
      {"two documents, sale", "POST", "/api/v1/trx_jual/", kJson, R"({"comp_id":{comp}}{"comp_id":{comp}})", 400, "invalid JSON body"},
      {"truncated, sign-in", "POST", "/api/v1/auth/login", kJson, R"({"email":"owner@toko.id","pass)", 400, "Invalid format", false},
      {"trailing garbage, registration", "POST", "/api/v1/auth/register", kJson,
       R"({"email":"new@toko.id","password":"rahasia1","nama":"Baru"}])", 400, "invalid JSON body", false},
      {"deep nesting inside the lines, sale", "POST", "/api/v1/trx_jual/", kJson,
       R"({"comp_id":{comp},"produks":)" + deep + "}", 400, "invalid JSON body: nested deeper than 64 levels"},
      {"deep nesting in a form's list, purchase", "POST", "/api/v1/trx_beli/", kForm, "comp_id={comp}&produks=" + deep,
       400, "invalid JSON body: nested deeper than 64 levels"},
      {"deep nesting, service order", "POST", "/api/v1/trx_jasa/", kJson, deep, 400, "invalid JSON body: nested deeper than 64 levels"},
      // Wrong types.
      {"text for a number, catalogue create", "POST", "/api/v1/brand/", kJson, R"({"comp_id":"{comp}","nama":"A"})",
       400, "json: cannot unmarshal string into field BrandTables.comp_id of type int64"},
      {"object for a text, catalogue update", "PUT", "/api/v1/brand/{brand}", kJson, R"({"nama":{"a":1}})", 400, "json: cannot unmarshal object into field InputBrand.nama of type string"},
      {"array for a record, sale line", "POST", "/api/v1/trx_jual/", kJson,
       R"({"comp_id":{comp},"produks":[[{produk},1]]})", 400, "json: cannot unmarshal value into field InputTrxJual.produks"},
      {"object for the list, sale", "POST", "/api/v1/trx_jual/", kJson,
       R"({"comp_id":{comp},"produks":{"prd_id":{produk},"qty":1}})", 400, "json: cannot unmarshal object into an array"},
      {"text for the list, purchase", "POST", "/api/v1/trx_beli/", kJson, R"({"comp_id":{comp},"produks":"semua"})",
       400, "json: cannot unmarshal string into an array"},
      {"array for the body, product", "POST", "/api/v1/produk/", kJson, R"([{"comp_id":{comp},"nama":"A"}])", 400, "json: cannot unmarshal array into an object"},
      {"object for a text, service line", "POST", "/api/v1/trx_jasa/", kJson,
       R"({"comp_id":{comp},"jasas":[{"jasa_id":{jasa},"jasa_nama":{"x":1},"status_work":1}]})", 400, "json: cannot unmarshal object into field jasas.jasa_nama of type string"},
      {"text for a number, payment", "POST", "/api/v1/py_hutang/", kJson,
       R"({"comp_id":{comp},"hutang_id":{debt},"nominal_bayar":"100"})", 400, "json: cannot unmarshal string into field PaymentHutangTables.nominal_bayar of type float64"},
      {"array for a text, company update", "PUT", "/api/v1/toko/{comp}", kJson, R"({"comp_name":["A","B"]})", 400, "json: cannot unmarshal array into field InputUpdateCompany.comp_name of type string"},
      {"number for a text, user update", "PUT", "/api/v1/user/{comp}/{staff}", kJson, R"({"nama":12})", 400, "json: cannot unmarshal number 12 into field InputUser.nama of type string"},
      {"object for a text, sign-in", "POST", "/api/v1/auth/login", kJson,
       R"({"email":"owner@toko.id","password":{"$ne":""}})", 400, "Invalid format", false},
      {"bool for a text, registration", "POST", "/api/v1/auth/register", kJson,
       R"({"email":true,"password":"rahasia1","nama":"Baru"})", 400, "json: cannot unmarshal bool into field RegisterInputUser.email of type string", false},
      {"text for a number, expense", "POST", "/api/v1/pengeluaran/", kJson, R"({"comp_id":{comp},"total_harga":"x"})",
       400, "json: cannot unmarshal string into field InputTrxPengeluaran.total_harga of type float64"},
      // Numbers beyond 64 bits, and numbers a double cannot hold.
      {"id beyond 64 bits, catalogue create", "POST", "/api/v1/brand/", kJson,
       R"({"comp_id":18446744073709551616,"nama":"A"})", 400, "json: cannot unmarshal number 1.8446744073709552e+19 into field BrandTables.comp_id of type int64"},
      {"quantity beyond 64 bits, sale", "POST", "/api/v1/trx_jual/", kJson,
       R"({"comp_id":{comp},"produks":[{"prd_id":{produk},"qty":99999999999999999999,"harga_jual_total":1}]})", 400,
       "json: cannot unmarshal number 1e+20 into field produks.qty of type int64"},
      {"product id one above the signed range, purchase", "POST", "/api/v1/trx_beli/", kJson,
       R"({"comp_id":{comp},"produks":[{"prd_id":9223372036854775808,"qty":1,"stok_dipakai":1,"harga_beli":1}]})",
       400, "json: cannot unmarshal number 9223372036854775808 into field produks.prd_id of type int64"},
      {"debt id beyond 64 bits in a form, payment", "POST", "/api/v1/py_hutang/", kForm,
       "comp_id={comp}&hutang_id=99999999999999999999&nominal_bayar=1", 400, "strconv.ParseInt: parsing \"99999999999999999999\": invalid syntax (field PaymentHutangTables.hutang_id)"},
      {"1e400, payment", "POST", "/api/v1/py_hutang/", kJson,
       R"({"comp_id":{comp},"hutang_id":{debt},"nominal_bayar":1e400})", 400, "invalid JSON body"},
      {"-1e400, expense", "POST", "/api/v1/pengeluaran/", kJson, R"({"comp_id":{comp},"total_harga":-1e400})", 400,
       "invalid JSON body"},
      {"NaN, expense", "POST", "/api/v1/pengeluaran/", kJson, R"({"comp_id":{comp},"total_harga":NaN})", 400, "invalid JSON body"},
      {"NaN in a form, expense", "POST", "/api/v1/pengeluaran/", kForm, "comp_id={comp}&total_harga=NaN", 400, "invalid number \"NaN\" for field InputTrxPengeluaran.total_harga: not a finite number"},
      {"Infinity, sale line", "POST", "/api/v1/trx_jual/", kJson,
       R"({"comp_id":{comp},"produks":[{"prd_id":{produk},"qty":1,"harga_jual_total":Infinity}]})", 400, "invalid JSON body"},
      {"Inf in a form, purchase", "POST", "/api/v1/trx_beli/", kForm, "comp_id={comp}&grand_total=-Inf", 400, "invalid number \"-Inf\" for field InputTrxBeli.grand_total: not a finite number"},
      {"1e400 in a form, product", "POST", "/api/v1/produk/", kMultipartType,
       Multipart({{"comp_id", "{comp}"}, {"nama", "A"}, {"hpp", "1e400"}}), 400, "strconv.ParseFloat: parsing \"1e400\": invalid syntax (field ProdukStock.hpp)"},
      {"-0 for the amount, payment", "POST", "/api/v1/py_hutang/", kJson,
       R"({"comp_id":{comp},"hutang_id":{debt},"nominal_bayar":-0})", 400, "Nominal bayar tidak valid"},
      // Invalid UTF-8 and overlong encodings.
      {"invalid UTF-8 in JSON, catalogue create", "POST", "/api/v1/brand/", kJson,
       "{\"comp_id\":{comp},\"nama\":\"\xff\xfe\"}", 400, "invalid JSON body"},
      {"overlong slash in JSON, company update", "PUT", "/api/v1/toko/{comp}", kJson,
       "{\"comp_name\":\"a\xc0\xaf" "b\"}", 400, "invalid JSON body"},
      {"invalid UTF-8 in a form, catalogue update", "PUT", "/api/v1/brand/{brand}", kForm, "nama=%FF%FE", 400, "invalid form value: field nama is not valid UTF-8"},
      {"overlong NUL in a form, company update", "PUT", "/api/v1/toko/{comp}", kForm, "comp_name=a%C0%80b", 400, "invalid form value: field comp_name is not valid UTF-8"},
      {"lone surrogate in multipart, product", "POST", "/api/v1/produk/", kMultipartType,
       Multipart({{"comp_id", "{comp}"}, {"nama", "a\xed\xa0\x80"}}), 400, "invalid form value: field nama is not valid UTF-8"},
      {"invalid UTF-8 in a form, registration", "POST", "/api/v1/auth/register", kForm,
       "email=new%40toko.id&password=rahasia1&nama=%E0%80%80", 400, "invalid form value: field nama is not valid UTF-8", false},
      {"invalid UTF-8 in a form, purchase", "POST", "/api/v1/trx_beli/", kForm, "comp_id={comp}&no_invoice=%FF",
       400, "invalid form value: field no_invoice is not valid UTF-8"},
      {"invalid UTF-8 in a form, expense", "POST", "/api/v1/pengeluaran/", kForm,
       "comp_id={comp}&total_harga=1&keterangan=%C3", 400, "invalid form value: field keterangan is not valid UTF-8"},
      {"invalid UTF-8 in the criteria, catalogue list", "GET", "/api/v1/brand/?search=%FF%FE", "", "", 400, "malformed request"},
      {"invalid UTF-8 in the criteria, sales list", "GET", "/api/v1/trx_jual/?search=%C0%AF", "", "", 400, "malformed request"},
      // NUL bytes in texts and in the path.
      {"NUL in a line's text, sale", "POST", "/api/v1/trx_jual/", kJson,
       R"({"comp_id":{comp},"produks":[{"prd_id":{produk},"prd_name":"a\u0000b","qty":1,"harga_jual_total":1}]})", 400,
       "invalid JSON body: a string holds a NUL character"},
      {"NUL in a service line, service order", "POST", "/api/v1/trx_jasa/", kJson,
       R"({"comp_id":{comp},"jasas":[{"jasa_id":{jasa},"jasa_nama":"a\u0000","status_work":1}]})", 400, "invalid JSON body: a string holds a NUL character"},
      {"NUL in a form, user update", "PUT", "/api/v1/user/{comp}/{staff}", kForm, "nama=a%00b", 400, "invalid form value: field nama holds a NUL character"},
      {"NUL in the id, catalogue update", "PUT", "/api/v1/brand/{brand}%00", kJson, R"({"nama":"B"})", 400, "malformed request"},
      {"NUL in the company id, user update", "PUT", "/api/v1/user/{comp}%00/{staff}", kJson, R"({"nama":"B"})", 400,
       "malformed request"},
      {"NUL in the code, sale delete", "DELETE", "/api/v1/trx_jual/{sale}%00x", "", "", 400, "malformed request"},
      {"NUL in the code, sale read", "GET", "/api/v1/trx_jual/{sale}%00", "", "", 400, "malformed request"},
      {"NUL in the criteria, sales list", "GET", "/api/v1/trx_jual/?search=a%00b", "", "", 400, "malformed request"},
      {"NUL in the criteria, dashboard", "GET", "/api/v1/dashboard/info?comp_id={comp}%00", "", "", 400, "malformed request"},
      // Sizes: body, head and request line above the limits; bytes a client library does not write;
      // a head sent too slowly.
      {"body above the limit, sale", "", "", "",
       "POST /api/v1/trx_jual/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " + too_long +
           "\r\n\r\n{\"comp_id\":{comp},\"produks\":[" + std::string(12u * 1024 * 1024, ' '),
       413, "request body too large", true, Way::kRaw},
      {"head above the limit, purchase", "", "", "",
       "POST /api/v1/trx_beli/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
           Repeat("X-Pad: " + std::string(1000, 'a') + "\r\n", 70) + "Content-Length: 2\r\n\r\n{}",
       431, "request headers too large", true, Way::kRaw},
      {"request line above the limit, catalogue list", "", "", "",
       "GET /api/v1/brand/?search=" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 431,
       "request headers too large", true, Way::kRaw},
      {"raw NUL in the request line, sale delete", "", "", "",
       "DELETE /api/v1/trx_jual/{sale}" + nul + "x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 400,
       "malformed request", true, Way::kRaw},
      {"raw NUL in a header value, catalogue create", "", "", "",
       "POST /api/v1/brand/ HTTP/1.1\r\nHost: x\r\nX-Note: a" + nul +
           "b\r\nContent-Type: application/json\r\nContent-Length: 29\r\nConnection: close\r\n\r\n"
           "{\"comp_id\":{comp},\"nama\":\"A\"}",
       400, "malformed request", true, Way::kRaw},
      {"head a byte at a time, catalogue create", "", "", "",
       "POST /api/v1/brand/ HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(300, 'a') +
           "\r\nContent-Type: application/json\r\nContent-Length: 29\r\n\r\n{\"comp_id\":{comp},\"nama\":\"A\"}",
       0, "", true, Way::kTrickle},
  };

  // Taken after Prepare and before the first hostile request. It stays the baseline for the whole
  // test, so a write by one row is first reported under that row and then again under those after
  // it.
  auto before = Snapshot();
  // The slow clients take the whole head time-out, so they trickle while the other rows run (which
  // also shows that a slow client holds up no one else).
  std::vector<std::pair<const Row*, std::future<std::pair<std::string, double>>>> trickles;
  for (const Row& row : rows) {
    if (row.way != Way::kTrickle) continue;
    // The async policy gives each slow client a thread at once; the default one may put the work
    // off until get() is called. The pointer stays valid because the rows outlive the futures. If
    // an ASSERT below leaves the test early, the futures' destructors still wait for these
    // threads.
    trickles.emplace_back(&row, std::async(std::launch::async, Trickle, app_->server().port(), Fill(row.body)));
  }
  for (const Row& row : rows) {
    if (row.way == Way::kTrickle) continue;
    SCOPED_TRACE(row.what);
    auto [status, message] = Send(row);
    // A wrong answer is only recorded, so the remaining rows still run. A server that has stopped
    // ends the test, since every later row would fail for that reason alone.
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(Changed(before, Snapshot()), "");
    ASSERT_TRUE(app_->server().running());
    // A plain request after each hostile one shows that the server still answers, not merely that
    // it reports itself as running.
    ASSERT_EQ(app_->Call("GET", "/api/v1/").message(), "Welcome to kiravbooks");
  }
  for (auto& [row, trickle] : trickles) {
    SCOPED_TRACE(row->what);
    // Blocks until the server has closed the connection or the bytes have run out.
    auto [answer, seconds] = trickle.get();
    auto [status, message] = ParseRaw(answer);
    EXPECT_EQ(status, row->status) << answer;
    EXPECT_EQ(message, row->message);
    // Closed at the head time-out (30 s from the first byte), not left open to the end of the bytes.
    EXPECT_GE(seconds, 29.0);
    // The 300 padding bytes alone take about 60 seconds at 5 a second, so a time below 40 means
    // that the server ended the exchange. The lower bound of 29 rules out an early refusal or a
    // failed connection.
    EXPECT_LT(seconds, 40.0);
  }
  // Needed once more because the slow requests may still have been open when the last comparison
  // in the loop was made.
  EXPECT_EQ(Changed(before, Snapshot()), "");
  EXPECT_EQ(app_->Call("GET", "/api/v1/").message(), "Welcome to kiravbooks");
}

// An amount of -0 is an amount of 0: stored and answered as 0, never as "-0".
TEST_P(BadInput, MinusZeroIsStoredAsZero) {
  // The body is sent as raw text so that the sign and the decimals reach the server exactly as
  // written.
  ApiResult r = app_->CallRaw("POST", "/api/v1/pengeluaran/", owner_.token,
                              Fill(R"({"comp_id":{comp},"total_harga":-0.0})"), kJson);
  ASSERT_EQ(r.status, 200) << r.body;
  // Searched for as text because -0.0 == 0.0 holds for doubles, so comparing numbers would hide
  // the sign. The colon before and the comma after pin the value to exactly 0, ruling out -0 and
  // 0.0.
  EXPECT_NE(r.body.find(R"("total_harga":0,)"), std::string::npos) << r.body;
  auto stored = app_->db().Db().Query("SELECT total_harga FROM trx_pengeluaran");
  // The query has no filter, so this also shows that the request stored exactly one expense.
  ASSERT_EQ(stored.rows(), 1u);
  // Read as text for the same reason as the answer: a stored "-0" would pass a comparison of
  // numbers.
  EXPECT_EQ(stored.row(0).Text(0), "0");
}

// The last argument names each run after its database, so a failure report shows which of the two
// it happened on.
INSTANTIATE_TEST_SUITE_P(BothDatabases, BadInput, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
