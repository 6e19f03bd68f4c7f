// Binding of JSON, url-encoded and multipart bodies into records.
#include <gtest/gtest.h>

#include "http/binding.hpp"

namespace {

// Element type of Input::lines, with one integer and one floating member so that type errors
// inside a list can be provoked.
struct Line {
  int64_t produk_id = 0;
  double harga = 0;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("produk_id", s.produk_id);
    v("harga", s.harga);
  }
};

// The target of most tests here, with one member for each kind the binder has to convert. The
// names given in Fields are the keys looked up in the body, and they return in error texts after
// the record name, as in "Input.comp_id".
struct Input {
  int64_t comp_id = 0;
  std::string nama;
  double saldo = 0;
  bool aktif = false;
  // Being optional, this can tell a JSON null from a number; the first test expects null to leave
  // it empty.
  std::optional<int64_t> outlet_id;
  std::vector<Line> lines;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.comp_id);
    v("nama", s.nama);
    v("saldo", s.saldo);
    v("aktif", s.aktif);
    v("outlet_id", s.outlet_id);
    v("lines", s.lines);
  }
};

// Runs one body through a real request context and returns either the bound record or the error
// text. A failed bind hands back no record, so tests cannot look at fields that were filled before
// the error.
kb::Result<Input> BindBody(const std::string& body, const std::string& type, const std::string& query = "") {
  kb::http::Request req;
  req.method = "POST";
  req.body = body;
  req.raw_query = query;
  req.headers.push_back({"Content-Type", type});
  kb::http::Context c(std::move(req));
  Input in;
  // A value set before binding shows whether a key missing from the body leaves its field alone;
  // the "{}" case reads it back.
  in.nama = "unchanged";
  kb::Status st = kb::http::Bind(c, in, "Input");
  if (!st.ok()) return kb::Fail<Input>(st.error);
  return kb::Ok(in);
}

TEST(Binding, JsonValuesAndTypeErrors) {
  // Besides the plain values, this body has an unknown key "x", which must be ignored, and the
  // content type carries a charset parameter, which must not keep it from being read as JSON.
  auto ok = BindBody(R"({"comp_id":3,"nama":"Toko","saldo":1.5,"aktif":true,"outlet_id":null,"x":1,
                        "lines":[{"produk_id":7,"harga":2500}]})",
                     "application/json; charset=utf-8");
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ok.value->comp_id, 3);
  EXPECT_EQ(ok.value->nama, "Toko");
  EXPECT_EQ(ok.value->saldo, 1.5);
  EXPECT_TRUE(ok.value->aktif);
  EXPECT_FALSE(ok.value->outlet_id.has_value());
  ASSERT_EQ(ok.value->lines.size(), 1u);
  EXPECT_EQ(ok.value->lines[0].harga, 2500);

  auto absent = BindBody("{}", "application/json");
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(absent.value->nama, "unchanged");

  // JSON values are not converted between types: "3" is no integer, and neither is 1.5. The number
  // 1e999 is too large for a double and fails as invalid JSON, without a field name. An empty body
  // is reported as "EOF", apart from malformed text.
  struct Case {
    const char* body;
    const char* error_part;
  } failures[] = {
      {R"({"comp_id":"3"})", "Input.comp_id"},   {R"({"comp_id":1.5})", "Input.comp_id"},
      {R"({"nama":5})", "Input.nama"},           {R"({"saldo":1e999})", "invalid JSON"},
      {R"({"lines":[{"harga":"x"}]})", "harga"}, {"[1,2]", "cannot unmarshal array"},
      {"{", "invalid JSON"},                     {"", "EOF"},
  };
  for (const auto& f : failures) {
    auto r = BindBody(f.body, "application/json");
    EXPECT_FALSE(r.ok()) << f.body;
    EXPECT_NE(r.error.find(f.error_part), std::string::npos) << f.body << " -> " << r.error;
  }
}

// Wraps the inner text in the given number of arrays, so Nested(2, "1") is [[1]].
std::string Nested(int levels, const std::string& inner = "") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(Binding, JsonNestingLimitAndNulEscapes) {
  const std::string quote_in_string = R"("\"[[[[[[[[")";  // an escaped quote does not end the string
  const std::string backslash_then_quote = R"("\\")";    // an escaped backslash does
  // Objects and arrays count towards the same limit of 64: 32 arrays, one object and 31 arrays
  // make 64 and pass, one array more makes 65 and fails. Brackets inside strings do not count, so
  // the scan has to follow escapes. After the string holding one escaped backslash, 63 arrays plus
  // Nested(1) reach 64, and plus Nested(2) reach 65.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {Nested(63), true},
      {Nested(64), true},
      {Nested(65), false},
      {Nested(32, "{\"a\":" + Nested(31, "1") + "}"), true},
      {Nested(32, "{\"a\":" + Nested(32, "1") + "}"), false},
      {"[\"" + std::string(200, '[') + "\"]", true},
      {"[\"" + std::string(200, '{') + "\"]", true},
      {Nested(63, quote_in_string), true},
      {Nested(63, backslash_then_quote + "," + Nested(1)), true},
      {Nested(63, backslash_then_quote + "," + Nested(2)), false},
      {std::string(64, ']') + Nested(65), false},  // stray closers do not buy depth
      {R"({"nama":"head\u0000tail"})", false},
      {R"({"head\u0000tail":1})", false},
      {R"({"a":[{"b":"\u0000"}]})", false},
      {R"({"nama":"\\u0000"})", true},  // a backslash followed by the text u0000
      {R"({"nama":"\u0001\u00a0"})", true},
      {"", true},
      {"{", true},  // malformed text is left to the parser
  };
  for (const auto& c : cases) {
    kb::Status st = kb::http::ScreenJson(c.text);
    // The text is cut to 120 characters because some rows are long runs of brackets.
    EXPECT_EQ(st.ok(), c.ok) << c.text.substr(0, 120) << " -> " << st.error;
  }
  // The table only checks pass or fail; these two pin the exact wording, which tells the depth
  // refusal from the NUL one.
  EXPECT_EQ(kb::http::ScreenJson(Nested(65)).error, "invalid JSON body: nested deeper than 64 levels");
  EXPECT_EQ(kb::http::ScreenJson(R"({"nama":"a\u0000"})").error, "invalid JSON body: a string holds a NUL character");
}

TEST(Binding, DeepOrNulJsonBodiesAreRefusedBeforeBinding) {
  // Deep enough to exhaust the stack of anything that walks it recursively.
  auto deep = BindBody(Nested(70000), "application/json");
  EXPECT_FALSE(deep.ok());
  EXPECT_NE(deep.error.find("nested deeper than 64 levels"), std::string::npos) << deep.error;
  // The same depth below a known field: the limit has to hold inside an object's value too, not
  // only when the body starts with arrays.
  auto deep_field = BindBody(R"({"comp_id":1,"lines":)" + Nested(70000) + "}", "application/json");
  EXPECT_FALSE(deep_field.ok());

  auto nul = BindBody(R"({"nama":"nulhead\u0000tail"})", "application/json");
  EXPECT_FALSE(nul.ok());
  EXPECT_NE(nul.error.find("NUL"), std::string::npos) << nul.error;
  auto text = BindBody(R"({"nama":"tab\tand\u00e9"})", "application/json");
  ASSERT_TRUE(text.ok()) << text.error;
  EXPECT_EQ(text.value->nama, "tab\tand\xc3\xa9");
}

TEST(Binding, FormsRefuseNonFiniteNumbers) {
  // Form values arrive as text and are converted by the field's type: "+" becomes a blank, and "1"
  // counts as true for a bool.
  auto ok = BindBody("comp_id=4&nama=A+B&saldo=2.25&aktif=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ok.value->comp_id, 4);
  EXPECT_EQ(ok.value->nama, "A B");
  EXPECT_EQ(ok.value->saldo, 2.25);
  // One bad value fails the whole form. The number spellings NaN, inf and -Infinity are ones that
  // C's strtod accepts, so they need a refusal of their own.
  for (const char* bad : {"saldo=NaN", "saldo=inf", "saldo=-Infinity", "comp_id=abc", "aktif=yes", "nama=a%00b"}) {
    auto r = BindBody(bad, "application/x-www-form-urlencoded");
    EXPECT_FALSE(r.ok()) << bad;
  }
  EXPECT_EQ(BindBody("nama=a%00b", "application/x-www-form-urlencoded").error,
            "invalid form value: field nama holds a NUL character");
  // The body is empty here, so the NUL can only come from the query string: values taken from
  // there pass the same check.
  EXPECT_FALSE(BindBody("", "application/x-www-form-urlencoded", "nama=a%00").ok());
  // Only the value that is bound counts: a later duplicate is ignored as before.
  EXPECT_TRUE(BindBody("nama=a&nama=b%00", "application/x-www-form-urlencoded").ok());
  // Query values take part in form binding, after the body's own.
  auto q = BindBody("nama=body", "application/x-www-form-urlencoded", "nama=query&comp_id=9");
  ASSERT_TRUE(q.ok());
  // Both sources have nama and the body's wins; comp_id stands only in the query, which fills it
  // in.
  EXPECT_EQ(q.value->nama, "body");
  EXPECT_EQ(q.value->comp_id, 9);
}

// A form carries a list of records as the JSON text of the array in one field; its elements bind
// by the JSON rules (typed values), and a field that is no JSON array fails the whole body.
TEST(Binding, FormListsAreJsonArrayText) {
  const std::string form = "application/x-www-form-urlencoded";
  // Decoded, the field is [{"produk_id":7,"harga":2.5},{"produk_id":8}]; the second element leaves
  // harga out, which is allowed.
  auto ok = BindBody("comp_id=4&lines=%5B%7B%22produk_id%22%3A7%2C%22harga%22%3A2.5%7D%2C%7B%22produk_id%22%3A8%7D%5D",
                     form);
  ASSERT_TRUE(ok.ok()) << ok.error;
  ASSERT_EQ(ok.value->lines.size(), 2u);
  EXPECT_EQ(ok.value->lines[0].produk_id, 7);
  EXPECT_EQ(ok.value->lines[0].harga, 2.5);
  EXPECT_EQ(ok.value->lines[1].produk_id, 8);
  // An empty field stands for no list and succeeds, although empty text is no JSON array.
  auto empty = BindBody("comp_id=4&lines=", form);
  ASSERT_TRUE(empty.ok()) << empty.error;
  EXPECT_TRUE(empty.value->lines.empty());

  struct Case {
    const char* body;
    const char* error_part;
  } failures[] = {
      {"lines=7", "JSON array"},
      {"lines=%7B%22produk_id%22%3A7%7D", "JSON array"},             // one object, not a list
      {"lines=%5B%7B%22produk_id%22%3A%227%22%7D%5D", "produk_id"},  // a text where a number goes
      {"lines=%5B%22%5Cu0000%22%5D", "NUL"},
  };
  for (const auto& f : failures) {
    auto r = BindBody(f.body, form);
    EXPECT_FALSE(r.ok()) << f.body;
    EXPECT_NE(r.error.find(f.error_part), std::string::npos) << f.body << " -> " << r.error;
  }
}

// Parses a multipart body with the boundary XyZ.
kb::Status ParseMultipart(const std::string& body, kb::http::Body& parsed) {
  kb::http::Request req;
  req.method = "POST";
  req.body = body;
  req.headers.push_back({"Content-Type", "multipart/form-data; boundary=XyZ"});
  kb::http::Context c(std::move(req));
  // The context ends with this function while the callers go on reading the parsed body, so what
  // Body keeps must not point into the request.
  return parsed.Parse(c);
}

TEST(Binding, MultipartFieldsAndFiles) {
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"nama\"\r\n\r\nToko Baru\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n"
      "\x89PNG\r\n\x1a\n-binary\r\n"
      "--XyZ--\r\n";
  kb::http::Body parsed;
  ASSERT_TRUE(ParseMultipart(body, parsed).ok());
  ASSERT_NE(parsed.Find("nama"), nullptr);
  EXPECT_EQ(parsed.Find("nama")->text, "Toko Baru");
  const kb::http::FormFile* file = parsed.File("image");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->filename, "a.png");
  // The content keeps its own line breaks, but the CRLF in front of the next boundary belongs to
  // the delimiter and is left off.
  EXPECT_EQ(file->content, std::string("\x89PNG\r\n\x1a\n-binary"));

  // A NUL in a field value fails the form; a file's bytes are its own.
  std::string nul_body = body;
  // The explicit length matters: built from the literal alone, the string would end at the NUL and
  // the test would send only "Toko".
  nul_body.replace(nul_body.find("Toko Baru"), 9, std::string("Toko\0Baru", 9));
  kb::http::Body nul_value;
  EXPECT_EQ(ParseMultipart(nul_body, nul_value).error, "invalid form value: field nama holds a NUL character");
  std::string nul_file = body;
  nul_file.replace(nul_file.find("-binary"), 7, std::string("-\0inary", 7));
  kb::http::Body with_file;
  ASSERT_TRUE(ParseMultipart(nul_file, with_file).ok());
  // Fifteen bytes: eight up to and including the newline after \x1a, then the seven put in above.
  // Without the length the expected text would stop at the NUL.
  EXPECT_EQ(with_file.File("image")->content, std::string("\x89PNG\r\n\x1a\n-\0inary", 15));

  kb::http::Body broken;
  // The closing boundary is missing, so a body cut off in transit fails instead of giving a
  // shortened field.
  EXPECT_FALSE(ParseMultipart("--XyZ\r\nContent-Disposition: form-data; name=\"nama\"\r\n\r\nno end", broken).ok());
}

}  // namespace
