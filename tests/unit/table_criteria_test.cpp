/*
 * Checks how a criteria text such as "search:a,comp_id:3" becomes SQL conditions, bound values and
 * order settings, and when a list's total may come from stored row counts. The criteria tests run
 * ApplyCriteria on a fresh ListQuery through Apply, which flattens the outcome into strings that a
 * table of cases can state. Two key tables, one skipping empty values and one taking them, are
 * shared between the tests. The order rule is called directly, and the count rule is tested on
 * queries made by StartList.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/table.hpp"

namespace kb::model::table {
namespace {

// The conditions and bound texts or numbers a criteria text gives, as one string each.
struct Applied {
  // Kept in the order they were added, because the placeholders are filled by position.
  std::vector<std::string> conditions;
  std::vector<std::string> params;
  // Empty when the criteria applied, so a case expects success by giving "".
  std::string error;
  // Stays default-constructed when the criteria failed.
  CriteriaResult result;
};

// Conditions and parameters are copied whether or not ApplyCriteria succeeded. Look at the error
// first: with an error set, the result holds nothing from the text.
Applied Apply(std::string_view text, const CriteriaRules& rules) {
  ListQuery q;
  auto found = ApplyCriteria(q, text, rules);
  Applied out;
  out.conditions = q.conditions;
  // An integer is printed and the other kinds are read as text, so a bound 7 and a bound "7"
  // compare equal here. The tests pin the values, not the kinds.
  for (const auto& p : q.params) out.params.push_back(p.kind == db::Param::Kind::Int ? std::to_string(p.i) : p.s);
  if (found.ok()) {
    out.result = *found.value;
  } else {
    out.error = found.error;
  }
  return out;
}

using Strings = std::vector<std::string>;

// These entries leave the search form and the handling of empty values at their defaults: the
// value is lowered and wrapped, "B" giving "%b%", and an empty value is skipped.
constexpr CriteriaKey kKeys[] = {
    {"search", KeyEffect::Search, "LOWER(nama) LIKE ?"},
    {"comp_id", KeyEffect::EqualInteger, "comp_id = ?"},
    {"order", KeyEffect::OrderColumn},
    {"sort", KeyEffect::OrderDirection},
};
// With Empty::Take an empty value is used as it stands: "search:" binds "%%", "comp_id:" fails as
// an integer, and "order:" overwrites an earlier column.
constexpr CriteriaKey kTakingKeys[] = {
    {"search", KeyEffect::Search, "note LIKE ?", SearchForm::Contains, Empty::Take},
    {"comp_id", KeyEffect::EqualInteger, "comp_id = ?", {}, Empty::Take},
    {"order", KeyEffect::OrderColumn, {}, {}, Empty::Take},
};

// In "search_comp_id:7" one part names two keys, so 7 goes to both: as "%7%" for the search and as
// 7 for comp_id. The first-key-only rule stops after the search.
TEST(TableCriteria, RulesDecideWhichKeysAPartReaches) {
  struct Case {
    const char* name;
    std::string_view text;
    CriteriaRules rules;
    Strings conditions;
    Strings params;
    std::string error;
  } cases[] = {
      {"every key a part contains", "search_comp_id:7", {kKeys}, {"LOWER(nama) LIKE ?", "comp_id = ?"}, {"%7%", "7"}, ""},
      {"first key only", "search_comp_id:7", {kKeys, KeyMatch::Contains, true}, {"LOWER(nama) LIKE ?"}, {"%7%"}, ""},
      {"starts with the key and a colon", "xsearch:a,search:B", {kKeys, KeyMatch::StartsWithKeyColon},
       {"LOWER(nama) LIKE ?"}, {"%b%"}, ""},
      {"empty values skipped", "search:,comp_id:", {kKeys}, {}, {}, ""},
      {"an empty search taken as given", "search:", {kTakingKeys}, {"note LIKE ?"}, {"%%"}, ""},
      {"no integer fails with the list's text", "comp_id:x", {kKeys, KeyMatch::Contains, false, false, "gagal"},
       {}, {}, "gagal"},
      {"an empty integer taken fails too", "comp_id:", {kTakingKeys, KeyMatch::Contains, false, false, "gagal"},
       {}, {}, "gagal"},
      {"no integer matches nothing", "comp_id:x", {kKeys}, {"1 = 0"}, {}, ""},
      {"searches add up", "search:a,search:b", {kKeys}, {"LOWER(nama) LIKE ?", "LOWER(nama) LIKE ?"},
       {"%a%", "%b%"}, ""},
      {"the last search alone", "search:a,comp_id:3,search:b", {kKeys, KeyMatch::Contains, false, true},
       {"comp_id = ?", "LOWER(nama) LIKE ?"}, {"3", "%b%"}, ""},
  };
  // In the last case the earlier search must lose its condition and its parameter together. If
  // "%a%" stayed behind, it would be bound to "comp_id = ?" and shift the values after it.
  for (const auto& c : cases) {
    Applied got = Apply(c.text, c.rules);
    EXPECT_EQ(got.error, c.error) << c.name;
    // A failed list is judged by its error alone; what it had gathered by then is not compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(got.conditions, c.conditions) << c.name;
    EXPECT_EQ(got.params, c.params) << c.name;
  }
}

// An integer column's filter takes what PostgreSQL reads as a bigint and nothing MySQL alone would
// read (its leading digits): anything else fails the list before a statement is made.
TEST(TableCriteria, IntegerColumnFiltersReadWhatPostgresReadsAsABigint) {
  constexpr CriteriaKey keys[] = {{"comp_id", KeyEffect::EqualIntegerColumn, "comp_id = ?"}};
  // The fifth member is null, yet a bad value still fails: this key effect reports the text in the
  // last member, where EqualInteger with a null fifth member gives "1 = 0".
  const CriteriaRules rules{keys, KeyMatch::Contains, false, false, nullptr, kListFailed, "gagal"};
  struct Case {
    std::string_view value;
    std::optional<int64_t> read;
  } cases[] = {
      {"12", 12},
      {"+12", 12},
      {"-12", -12},
      {"0012", 12},
      {" 12 ", 12},
      {"\t\n\v\f\r12\r\n", 12},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"12abc", std::nullopt},
      {"12.0", std::nullopt},
      {"12e0", std::nullopt},
      {"1 2", std::nullopt},
      {"0x0C", std::nullopt},
      {"1_2", std::nullopt},
      {"+", std::nullopt},
      {" ", std::nullopt},
      {"+ 12", std::nullopt},
      {"\xC2\xA0" "12", std::nullopt},  // a no-break space is no blank
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The reader is tested alone and then through a whole list, so a fault in either shows up
    // separately.
    EXPECT_EQ(IntegerColumnValue(c.value), c.read);
    Applied got = Apply("comp_id:" + std::string(c.value), rules);
    if (c.read) {
      EXPECT_EQ(got.error, "");
      // The bound value is the number read, not the text typed: " 12 " and "0012" both bind 12.
      EXPECT_EQ(got.params, Strings{std::to_string(*c.read)});
    } else {
      EXPECT_EQ(got.error, "gagal");
    }
  }
  // An empty value is no filter.
  Applied empty = Apply("comp_id:", rules);
  // Empty and blank differ: "comp_id:" adds nothing, while "comp_id: " fails in the loop above.
  EXPECT_EQ(empty.error, "");
  EXPECT_TRUE(empty.conditions.empty());
}

TEST(TableCriteria, SearchFormsAndEveryPlaceholderBound) {
  constexpr CriteriaKey keys[] = {
      {"a", KeyEffect::Search, "LOWER(x) LIKE ? OR LOWER(y) LIKE ?"},
      {"b", KeyEffect::Search, "LOWER(x) LIKE ?", SearchForm::LowerPrefix},
      {"c", KeyEffect::Search, "x LIKE ?", SearchForm::Contains},
  };
  // The condition of "a" has two placeholders, so its value is bound twice. "Ab" becomes "%ab%" by
  // default, "ab%" as LowerPrefix and "%Ab%" as Contains, which keeps the letter case.
  Applied got = Apply("a:Ab,b:Ab,c:Ab", {keys, KeyMatch::ExactBeforeColon});
  EXPECT_EQ(got.params, (Strings{"%ab%", "%ab%", "ab%", "%Ab%"}));
  EXPECT_TRUE(got.result.searched);
  // A search skipped for being empty does not count as searched.
  EXPECT_FALSE(Apply("a:", {keys}).result.searched);
}

TEST(TableCriteria, OrderKeysKeepOrClearTheirValue) {
  // The trailing "order:" is empty and skipped under kKeys, so "nama" survives. Under kTakingKeys
  // the same part replaces it with "", which is still distinct from no order key at all.
  Applied kept = Apply("order:nama,sort:DESC,order:", {kKeys});
  EXPECT_EQ(kept.result.order_column, "nama");
  EXPECT_EQ(kept.result.order_direction, "DESC");
  EXPECT_EQ(Apply("order:nama,order:", {kTakingKeys}).result.order_column, "");
  EXPECT_FALSE(Apply("search:x", {kKeys}).result.order_column.has_value());
}

TEST(TableCriteria, TableOrderTakesOnlyListedColumnsAndADirection) {
  // A column name cannot be a bound parameter, so it has to be on this list before it enters the
  // SQL text.
  constexpr std::string_view sortable[] = {"id", "jml"};
  struct Case {
    std::string_view column, direction;
    std::optional<std::string> order;
  } cases[] = {
      {"jml", "asc", "stok.jml ASC"},     {"stok.jml", "DeSc", "stok.jml DESC"}, {"jml", "", std::nullopt},
      {"jml", "up", std::nullopt},        {"hpp", "asc", std::nullopt},          {"other.jml", "asc", std::nullopt},
      {"stok.", "asc", std::nullopt},     {"", "asc", std::nullopt},
  };
  // A prefix naming the list's own table is accepted, another table's is not. The direction is
  // matched without regard to case and written in capitals; an empty or unknown one gives no
  // order.
  for (const auto& c : cases) {
    EXPECT_EQ(TableOrder("stok", c.column, c.direction, sortable), c.order) << c.column << " " << c.direction;
  }
}

// A counted list's total reads the row counts of the scope's companies, narrowed by its own
// "comp_id" key; any other narrowing (or a value that is no integer) counts the rows.
TEST(TableCriteria, CountedListsSumTheRowCountsOnlyWhileNothingElseNarrows) {
  constexpr CriteriaKey keys[] = {
      {"search", KeyEffect::Search, "LOWER(nama) LIKE ?"},
      {"comp_id", KeyEffect::EqualInteger, "comp_id = ?"},
      {"outlet_id", KeyEffect::EqualInteger, "outlet_id = ?"},
      {"order", KeyEffect::OrderColumn},
  };
  const ListSource source{"brand", "id", nullptr, "comp_id", {keys}, "brand"};
  const auth::Scope scope = auth::Scope::Company(1);
  struct Case {
    const char* criteria;
    bool counted;
    Strings count_params;  // of the row counts' statement
  };
  const Case cases[] = {
      {"", true, {"brand", "1"}},
      {"order:nama", true, {"brand", "1"}},
      {"comp_id:1", true, {"brand", "1"}},
      {"comp_id:2", true, {"brand"}},  // outside the scope: no company, "1 = 0"
      {"comp_id:x", false, {}},
      {"outlet_id:3", false, {}},
      {"search:sam", false, {}},
      {"comp_id:1,search:sam", false, {}},
      {"search:sam,comp_id:1", false, {}},
  };
  for (const auto& c : cases) {
    auto start = StartList(source, scope, c.criteria);
    ASSERT_TRUE(start.ok()) << c.criteria;
    const ListQuery& q = start.value->query;
    auto [sql, params] = CountStatement(q);
    EXPECT_EQ(q.Counts(), c.counted) << c.criteria;
    // Without row counts, CountStatement must give the same SQL as CountSql, which counts the
    // rows.
    if (!c.counted) {
      EXPECT_EQ(sql, CountSql(q)) << c.criteria;
      continue;
    }
    EXPECT_NE(sql.find("FROM row_counts WHERE tbl = ?"), std::string::npos) << sql;
    Strings bound;
    for (const auto& p : params) bound.push_back(p.kind == db::Param::Kind::Int ? std::to_string(p.i) : p.s);
    // The table name is bound first, then the companies left after scope and filter meet:
    // "comp_id:1" within company 1 binds a single "1".
    EXPECT_EQ(bound, c.count_params) << c.criteria;
  }
  // Unscoped lists and lists grouped after the start count their rows.
  EXPECT_FALSE(StartList(source, auth::Scope::Unscoped(), "").value->query.Counts());
  // Counts() follows the query as it now stands, so ask it after the last change to the query.
  auto grouped = StartList(source, scope, "");
  grouped.value->query.group_by = "comp_id";
  EXPECT_FALSE(grouped.value->query.Counts());
}

}  // namespace
}  // namespace kb::model::table
