// docs/api.md is what kb_api_doc writes from the route table, the records the routes bind and the
// notes; every route has a note, every note a route, every write route a request description.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/api_doc.hpp"
#include "auth/scope.hpp"
#include "http/request_doc.hpp"
#include "services/upload/upload.hpp"

namespace {

TEST(ApiReference, NotesAndRequestsCoverTheRouteTable) {
  const kb::app::ApiReference ref = kb::app::WriteApiReference();
  // ADD_FAILURE records a failure without ending the test, so one run lists every problem the
  // generator found. An empty list is the passing state.
  for (const auto& problem : ref.problems) ADD_FAILURE() << problem;
}

TEST(ApiReference, CommittedFileMatchesTheGenerator) {
  std::ifstream in(std::string(KB_SOURCE_DIR) + "/docs/api.md");
  ASSERT_TRUE(in) << "docs/api.md is missing; write it with scripts/api-doc";
  // The file is copied whole and compared as one text, so a changed blank or a missing final
  // newline counts as a difference. An empty file leaves this text empty and fails the comparison
  // below rather than the open check above.
  std::stringstream committed;
  committed << in.rdbuf();
  // Comparing inside EXPECT_TRUE keeps a mismatch down to the message below; EXPECT_EQ would print
  // both documents along with it.
  EXPECT_TRUE(committed.str() == kb::app::WriteApiReference().markdown)
      << "docs/api.md differs from what the route table and src/app/api_notes.cpp give; "
         "regenerate it with scripts/api-doc and commit the result";
}

// A part in angle brackets stands for any text, also none; anything else must be answered as listed.
TEST(ApiReference, RefusalPatternsMatchTheirVariableParts) {
  // The rows fix that a pattern must cover the whole answer, case included. Each literal piece
  // needs its own characters in order: "a<x>b<y>b" refuses "ab" because the one b cannot serve
  // both pieces, and takes "abb" with both variable parts empty. Likewise "a <x> b" needs both
  // blanks around an empty part.
  struct Case {
    const char* listed;
    const char* answered;
    bool matches;
  } cases[] = {
      {"Data tidak ditemukan", "Data tidak ditemukan", true},
      {"Data tidak ditemukan", "Data tidak ditemukan.", false},
      {"Data tidak ditemukan", "data tidak ditemukan", false},
      {"Format tanggal tidak valid: <field>", "Format tanggal tidak valid: tgl_masuk", true},
      {"Format tanggal tidak valid: <field>", "Format tanggal tidak valid", false},
      {"parsing time \"<text>\" for field <record>.<field>: <why>",
       "parsing time \"\" for field InputTrxHutang.date: invalid time", true},
      {"parsing time \"<text>\" for field <record>.<field>: <why>", "parsing time \"x\" for field date: bad", false},
      {"<cause>", "", true},
      {"a <x> b", "a b", false},
      {"a <x> b", "a  b", true},
      {"a<x>b<y>b", "ab", false},
      {"a<x>b<y>b", "abb", true},
      // Only lower-case names are placeholders; other angle brackets are text.
      {"field <Name>", "field x", false},
      {"field <Name>", "field <Name>", true},
  };
  // The listed pattern is the first argument and the answered text the second; swapped, the
  // placeholders would be read from the wrong side.
  for (const Case& c : cases) {
    EXPECT_EQ(kb::app::RefusalMatches(c.listed, c.answered), c.matches) << c.listed << " / " << c.answered;
  }
}

// A refusal a route answered is listed when its note or a common refusal that applies to the route
// has it; the check names every other one.
TEST(ApiReference, AnsweredRefusalsAreCheckedAgainstTheirRoutes) {
  const std::string not_authorized = kb::auth::kNotAuthorized;
  // This one text is expected as listed for the toko update and unlisted for the tags update, so
  // the rows hold only if the check looks at the route as well as the message.
  const std::string bind_text = "json: cannot unmarshal string into field InputUpdateCompany.comp_nama of type int64";
  struct Case {
    const char* why;
    // The route is the method and the pattern from the route table, with ":id" left in. A concrete
    // path such as "GET /api/v1/toko/5" matches no route, so its refusal counts as unlisted even
    // though the message is in that route's note.
    kb::middlewares::LoggedRefusal answered;
    bool listed;
  } cases[] = {
      {"in the note", {"GET /api/v1/toko/:id", 400, "Data tidak ditemukan"}, true},
      {"a pattern of the note", {"POST /api/v1/trx_jasa/", 400, "Format tanggal tidak valid: tgl_masuk"}, true},
      {"another route's text", {"GET /api/v1/toko/:id", 400, "Data gagal diupdate"}, false},
      {"the session check", {"GET /api/v1/toko/:id", 401, not_authorized}, true},
      {"no check on an open route", {"GET /api/v1/", 401, not_authorized}, false},
      {"the binder on a route that binds", {"PUT /api/v1/toko/:id", 400, bind_text}, true},
      {"the binder where the route answers its own text", {"PUT /api/v1/tags/:id", 400, bind_text}, false},
      {"the binder where nothing is read", {"DELETE /api/v1/toko/:id", 400, "EOF"}, false},
      {"the database on any route", {"DELETE /api/v1/toko/:id", 503, "database unavailable"}, true},
      {"a route that takes a file", {"POST /api/v1/auth/register", 400, kb::services::upload::kNotMultipart}, true},
      {"a store's failure", {"POST /api/v1/toko/", 400, "failed to upload file: status 403 SignatureDoesNotMatch"}, true},
      {"a body that is no form elsewhere", {"PUT /api/v1/toko/:id", 400, kb::services::upload::kNotMultipart}, false},
      {"a wrong password at sign-in", {"POST /api/v1/auth/login", 400, "password is incorrect"}, true},
      {"an unknown account at sign-in", {"POST /api/v1/auth/login", 400, "Data tidak ditemukan"}, true},
      {"a company without contact", {"POST /api/v1/toko/", 400, "email atau nomor HP perusahaan harus diisi"}, true},
      {"a path that is no route", {"GET /api/v1/toko/5", 400, "Data tidak ditemukan"}, false},
  };
  for (const Case& c : cases) {
    // Each refusal goes in alone, so an entry in the result can only come from this row.
    const std::vector<std::string> unlisted = kb::app::UnlistedRefusals({c.answered});
    EXPECT_EQ(unlisted.empty(), c.listed) << c.why;
    // EXPECT_EQ does not stop the test, so an unlisted row may still arrive here with an empty
    // result. The size check keeps unlisted[0] from being read then.
    if (!c.listed && unlisted.size() == 1) {
      // The entry has to name both the route and the message, since those two are what a reader
      // needs to find the note to extend.
      EXPECT_NE(unlisted[0].find(c.answered.route), std::string::npos) << unlisted[0];
      EXPECT_NE(unlisted[0].find(c.answered.message), std::string::npos) << unlisted[0];
    }
  }
}

// A record's description follows its Fields list: types, nested records, arrays and date layouts.
struct DocLine {
  // The integer and the floating member must come out under different type words, "integer" and
  // "number".
  int64_t Id = 0;
  double Price = 0;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    // The order of these calls is the order of the described fields, and the test reads them by
    // index: id is entry 0, price entry 1.
    v("id", s.Id);
    v("price", s.Price);
  }
};

// One member for each kind of description: text, an optional time, a flag, a list of records, and
// a date kept as plain text.
struct Document {
  std::string Code;
  std::optional<kb::utils::Time> Date;
  bool Paid = false;
  std::vector<DocLine> Lines;
  std::string Due;
  // Without this constant the layout of Date would not have to mention YYYY-MM-DD, which the test
  // looks for. Due is a std::string, so its layout comes from TextDates instead.
  static constexpr bool kFormDatesAreDays = true;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("code", s.Code);
    v("date", s.Date);
    v("paid", s.Paid);
    v("lines", s.Lines);
    v("due", s.Due);
  }
};

TEST(ApiReference, DescribesRecordFieldsByType) {
  // BodyOf sees Due only as a string; TextDates then marks the named field as a date and gives it
  // a layout. Code is a std::string too but is not named, so it stays a plain "string" without
  // one.
  kb::http::RequestDoc doc = kb::http::TextDates(kb::http::BodyOf<Document>(), {"due"}, kb::http::kDateTimeTextLayout);
  // The loop below indexes five entries, so a different count has to end the test here.
  ASSERT_EQ(doc.fields.size(), 5u);
  struct Case {
    const char* name;
    const char* type;
    bool has_layout;
  } cases[] = {{"code", "string", false},
               {"date", "date-time", true},
               {"paid", "boolean", false},
               {"lines", "array of objects", false},
               {"due", "string (date)", true}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(doc.fields[i].name, cases[i].name);
    EXPECT_EQ(doc.fields[i].type, cases[i].type) << cases[i].name;
    EXPECT_EQ(!doc.fields[i].layout.empty(), cases[i].has_layout) << cases[i].name;
  }
  // A form of a day-dated record gives its date-times as days.
  EXPECT_NE(doc.fields[1].layout.find("YYYY-MM-DD"), std::string::npos);
  // The element record's own fields hang below the "lines" entry. The count is asserted first
  // because both entries are read by index.
  ASSERT_EQ(doc.fields[3].fields.size(), 2u);
  EXPECT_EQ(doc.fields[3].fields[0].type, "integer");
  EXPECT_EQ(doc.fields[3].fields[1].type, "number");
}

TEST(ApiReference, DateTextOfNoFieldFails) {
  // TextDates may only name text fields the record has. "tgl" is no field at all, and "paid" below
  // exists but is a boolean; both throw instead of leaving a wrong description.
  EXPECT_THROW(kb::http::TextDates(kb::http::BodyOf<Document>(), {"tgl"}, kb::http::kDateTimeTextLayout),
               std::logic_error);
  EXPECT_THROW(kb::http::TextDates(kb::http::BodyOf<Document>(), {"paid"}, kb::http::kDateTimeTextLayout),
               std::logic_error);
}

}  // namespace
