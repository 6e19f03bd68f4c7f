// Binding of JSON, url-encoded and multipart bodies into records.
#include <gtest/gtest.h>

#include "http/binding.hpp"

namespace {

struct Line {
  int64_t produk_id = 0;
  double harga = 0;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("produk_id", s.produk_id);
    v("harga", s.harga);
  }
};

struct Input {
  int64_t comp_id = 0;
  std::string nama;
  double saldo = 0;
  bool aktif = false;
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

kb::Result<Input> BindBody(const std::string& body, const std::string& type, const std::string& query = "") {
  kb::http::Request req;
  req.method = "POST";
  req.body = body;
  req.raw_query = query;
  req.headers.push_back({"Content-Type", type});
  kb::http::Context c(std::move(req));
  Input in;
  in.nama = "unchanged";
  kb::Status st = kb::http::Bind(c, in, "Input");
  if (!st.ok()) return kb::Fail<Input>(st.error);
  return kb::Ok(in);
}

TEST(Binding, JsonValuesAndTypeErrors) {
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

TEST(Binding, FormsRefuseNonFiniteNumbers) {
  auto ok = BindBody("comp_id=4&nama=A+B&saldo=2.25&aktif=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ok.value->comp_id, 4);
  EXPECT_EQ(ok.value->nama, "A B");
  EXPECT_EQ(ok.value->saldo, 2.25);
  for (const char* bad : {"saldo=NaN", "saldo=inf", "saldo=-Infinity", "comp_id=abc", "aktif=yes"}) {
    auto r = BindBody(bad, "application/x-www-form-urlencoded");
    EXPECT_FALSE(r.ok()) << bad;
  }
  // Query values take part in form binding, after the body's own.
  auto q = BindBody("nama=body", "application/x-www-form-urlencoded", "nama=query&comp_id=9");
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q.value->nama, "body");
  EXPECT_EQ(q.value->comp_id, 9);
}

TEST(Binding, MultipartFieldsAndFiles) {
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"nama\"\r\n\r\nToko Baru\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n"
      "\x89PNG\r\n\x1a\n-binary\r\n"
      "--XyZ--\r\n";
  kb::http::Request req;
  req.method = "POST";
  req.body = body;
  req.headers.push_back({"Content-Type", "multipart/form-data; boundary=XyZ"});
  kb::http::Context c(std::move(req));
  kb::http::Body parsed;
  ASSERT_TRUE(parsed.Parse(c).ok());
  ASSERT_NE(parsed.Find("nama"), nullptr);
  EXPECT_EQ(parsed.Find("nama")->text, "Toko Baru");
  const kb::http::FormFile* file = parsed.File("image");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->filename, "a.png");
  EXPECT_EQ(file->content, std::string("\x89PNG\r\n\x1a\n-binary"));

  kb::http::Request broken;
  broken.body = "--XyZ\r\nContent-Disposition: form-data; name=\"nama\"\r\n\r\nno end";
  broken.headers.push_back({"Content-Type", "multipart/form-data; boundary=XyZ"});
  kb::http::Context bc(std::move(broken));
  kb::http::Body b2;
  EXPECT_FALSE(b2.Parse(bc).ok());
}

}  // namespace
