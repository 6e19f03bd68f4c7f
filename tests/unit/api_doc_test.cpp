// docs/api.md is what kb_api_doc writes from the route table, the records the routes bind and the
// notes; every route has a note, every note a route, every write route a request description.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/api_doc.hpp"
#include "http/request_doc.hpp"

namespace {

TEST(ApiReference, NotesAndRequestsCoverTheRouteTable) {
  const kb::app::ApiReference ref = kb::app::WriteApiReference();
  for (const auto& problem : ref.problems) ADD_FAILURE() << problem;
}

TEST(ApiReference, CommittedFileMatchesTheGenerator) {
  std::ifstream in(std::string(KB_SOURCE_DIR) + "/docs/api.md");
  ASSERT_TRUE(in) << "docs/api.md is missing; write it with scripts/api-doc";
  std::stringstream committed;
  committed << in.rdbuf();
  EXPECT_TRUE(committed.str() == kb::app::WriteApiReference().markdown)
      << "docs/api.md differs from what the route table and src/app/api_notes.cpp give; "
         "regenerate it with scripts/api-doc and commit the result";
}

// A record's description follows its Fields list: types, nested records, arrays and date layouts.
struct DocLine {
  int64_t Id = 0;
  double Price = 0;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("price", s.Price);
  }
};

struct Document {
  std::string Code;
  std::optional<kb::utils::Time> Date;
  bool Paid = false;
  std::vector<DocLine> Lines;
  std::string Due;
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
  kb::http::RequestDoc doc = kb::http::TextDates(kb::http::BodyOf<Document>(), {"due"}, kb::http::kDateTimeTextLayout);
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
  ASSERT_EQ(doc.fields[3].fields.size(), 2u);
  EXPECT_EQ(doc.fields[3].fields[0].type, "integer");
  EXPECT_EQ(doc.fields[3].fields[1].type, "number");
}

TEST(ApiReference, DateTextOfNoFieldFails) {
  EXPECT_THROW(kb::http::TextDates(kb::http::BodyOf<Document>(), {"tgl"}, kb::http::kDateTimeTextLayout),
               std::logic_error);
  EXPECT_THROW(kb::http::TextDates(kb::http::BodyOf<Document>(), {"paid"}, kb::http::kDateTimeTextLayout),
               std::logic_error);
}

}  // namespace
