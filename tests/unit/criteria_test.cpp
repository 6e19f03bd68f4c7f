/*
 * Checks the small text format that carries list filters from a query string to a query's
 * conditions. BuildSearchCriteria joins the chosen keys as "key:value" parts with commas,
 * SplitCriteria cuts that text again, and the other helpers read a single part. Nothing is escaped
 * on the way, so a comma or colon inside a value changes how the text comes apart, and several
 * cases pin exactly that. OrderClause and LikeContains or LikePrefix then turn values into pieces
 * of SQL. The parts are views, so the text they were cut from has to outlive them.
 */
#include "utils/criteria.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/context.hpp"

namespace kb::utils {
namespace {

// The keys the criteria cases read, in this order.
constexpr std::array<std::string_view, 2> kCriteriaSearchAndCompany{"search", "comp_id"};

// The query is given as it stands in the URL, still percent-encoded; decoding happens when the
// values are read, which is why "%2C" can end up as a comma in the criteria text.
http::Context WithQuery(const std::string& raw_query) {
  http::Request r;
  r.method = "GET";
  r.path = "/api/v1/outlet";
  r.raw_query = raw_query;
  return http::Context(std::move(r));
}

// ---------------------------------------------------------------------------------------------
// Building the text

TEST(CriteriaBuild, FirstValueOfEachKeyInTheGivenOrder) {
  struct Case {
    std::string query;
    std::string want;
  };
  // The key list passed in decides both which parameters are read and their order. Only the first
  // value of a key counts, so "search=&search=x" gives no search part at all instead of falling
  // back to x.
  const std::vector<Case> cases = {
      {"", ""},
      {"comp_id=3&search=kopi", "search:kopi,comp_id:3"},  // key order, not query order
      {"search=a&search=b", "search:a"},
      {"search=&search=x&comp_id=3", "comp_id:3"},  // the first value is empty: no part
      {"comp_id=3", "comp_id:3"},
      {"other=1&page=2", ""},
      {"search=kopi+susu", "search:kopi susu"},
      {"search=a%2Cb", "search:a,b"},  // no escaping: the comma survives into the text
      {"search=10%3A30", "search:10:30"},
  };
  for (const auto& tc : cases) {
    const http::Context c = WithQuery(tc.query);
    EXPECT_EQ(BuildSearchCriteria(c, kCriteriaSearchAndCompany), tc.want) << tc.query;
  }
}

// ---------------------------------------------------------------------------------------------
// Taking it apart

TEST(CriteriaSplit, CutsAtEveryComma) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(SplitCriteria(""), V{});
  EXPECT_EQ(SplitCriteria("search:kopi"), V{"search:kopi"});
  // The extra parentheses keep the macro from taking the commas in the braces as separate
  // arguments.
  EXPECT_EQ(SplitCriteria("search:kopi,comp_id:3"), (V{"search:kopi", "comp_id:3"}));
  EXPECT_EQ(SplitCriteria("search:a,b"), (V{"search:a", "b"}));
  // Empty pieces are kept, also behind a trailing comma, so four parts come back. Only a wholly
  // empty text gives none.
  EXPECT_EQ(SplitCriteria("a,,b,"), (V{"a", "", "b", ""}));
}

TEST(CriteriaValue, TextBetweenFirstAndSecondColon) {
  struct Case {
    std::string_view part;
    std::string_view want;
  };
  // Text after a second colon is dropped, so a search for 10:30 comes back as just "10".
  const std::vector<Case> cases = {
      {"search:kopi", "kopi"},
      {"search:10:30", "10"},
      {"order:name:desc", "name"},
      {"search:", ""},
      {"search::x", ""},
      {":x", "x"},
      {"b", ""},  // no ':' at all: treated like an empty value
      {"", ""},
  };
  for (const auto& tc : cases) EXPECT_EQ(CriteriaValue(tc.part), tc.want) << tc.part;
}

TEST(CriteriaValue, CommaInSearchLeavesAPartWithoutValue) {
  const http::Context c = WithQuery("search=a%2Cb&comp_id=3");
  // The text needs a name of its own: the parts below are views into it and would dangle if it
  // were a temporary.
  const std::string text = BuildSearchCriteria(c, kCriteriaSearchAndCompany);
  const auto parts = SplitCriteria(text);
  // Two parameters give three parts, because "search:a,b,comp_id:3" is also cut at the comma
  // inside the search value. The stray "b" has no colon and reads as an empty value.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(CriteriaValue(parts[0]), "a");
  EXPECT_EQ(parts[1], "b");
  EXPECT_EQ(CriteriaValue(parts[1]), "");
  EXPECT_EQ(CriteriaValue(parts[2]), "3");
}

TEST(CriteriaKeyTests, ContainsEqualsAndStartsWith) {
  struct Case {
    std::string_view part;
    std::string_view key;
    bool contains;
    bool equals;
    bool starts;
  };
  // The three tests grow stricter from left to right. Contains finds the key anywhere in the part,
  // even in a value; equals compares the text before the first colon; starts also needs the colon.
  // So "comp_id" alone passes the first two but not the third, and "my_comp_id:3" only the first.
  const std::vector<Case> cases = {
      {"comp_id:3", "comp_id", true, true, true},
      {"comp_id:", "comp_id", true, true, true},
      {"search:comp_id", "comp_id", true, false, false},  // a value naming another key
      {"comp_id", "comp_id", true, true, false},          // no ':'
      {"my_comp_id:3", "comp_id", true, false, false},
      {"comp_idx:3", "comp_id", true, false, false},
      {"comp_i:3", "comp_id", false, false, false},
      {"Comp_id:3", "comp_id", false, false, false},  // keys are compared exactly
      {"search:kopi", "comp_id", false, false, false},
      {"", "search", false, false, false},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(PartContainsKey(tc.part, tc.key), tc.contains) << tc.part << " / " << tc.key;
    EXPECT_EQ(PartKeyEquals(tc.part, tc.key), tc.equals) << tc.part << " / " << tc.key;
    EXPECT_EQ(PartStartsWithKey(tc.part, tc.key), tc.starts) << tc.part << " / " << tc.key;
  }
}

TEST(CriteriaOrderPart, SecondAndThirdPieces) {
  struct Case {
    std::string_view part;
    std::string_view column;
    std::string_view direction;
  };
  // Pieces that are missing come back empty rather than failing, and anything behind the third is
  // ignored.
  const std::vector<Case> cases = {
      {"order:name:desc", "name", "desc"},
      {"order:name", "name", ""},
      {"order::asc", "", "asc"},
      {"order:name:desc:extra", "name", "desc"},
      {"order", "", ""},
      {"", "", ""},
  };
  for (const auto& tc : cases) {
    const OrderPart got = ParseOrderPart(tc.part);
    EXPECT_EQ(got.column, tc.column) << tc.part;
    EXPECT_EQ(got.direction, tc.direction) << tc.part;
  }
}

// ---------------------------------------------------------------------------------------------
// Ordering rule

TEST(CriteriaOrderClause, OnlyAllowListedColumns) {
  // The columns a caller may sort by, each written as it is to appear in the SQL.
  const std::array<std::string_view, 3> sortable = {"id", "name", "outlets.created_at"};
  struct Case {
    std::string_view column;
    std::string_view direction;
    std::optional<std::string> want;
  };
  // A column has to equal a list entry exactly, with case, blanks and table prefix; otherwise
  // there is no clause. The direction is not refused but reduced: "desc" in any case gives DESC
  // and all other texts here give ASC, so request text such as "sideways" does not reach the SQL.
  const std::vector<Case> cases = {
      {"name", "DESC", "name DESC"},
      {"name", "desc", "name DESC"},
      {"name", "DeSc", "name DESC"},
      {"name", "asc", "name ASC"},
      {"name", "ASC", "name ASC"},
      {"name", "sideways", "name ASC"},
      {"name", "", "name ASC"},
      {"name", " desc", "name ASC"},
      {"name", "descending", "name ASC"},
      {"outlets.created_at", "desc", "outlets.created_at DESC"},
      {"created_at", "desc", std::nullopt},  // written differently from the list
      {"NAME", "asc", std::nullopt},
      {"unknown", "asc", std::nullopt},
      {"", "desc", std::nullopt},
      {"id;drop table", "asc", std::nullopt},
      {"id desc, (select 1)", "", std::nullopt},
      {"name ", "asc", std::nullopt},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(OrderClause(tc.column, tc.direction, sortable), tc.want) << tc.column << " " << tc.direction;
  }
  // With an empty list no column is sortable, not every column.
  EXPECT_EQ(OrderClause("id", "desc", {}), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// LIKE patterns

TEST(CriteriaLike, LowerCasedAsciiWithWildcards) {
  struct Case {
    std::string_view value;
    std::string contains;
    std::string prefix;
  };
  // The characters @, [, ` and { stand directly beside the letter ranges in ASCII and catch a
  // range check that is off by one. The UTF-8 literal is split before "ay" because a is a hex
  // digit and would be read as part of the \x87 escape.
  const std::vector<Case> cases = {
      {"Kopi", "%kopi%", "kopi%"},
      {"KOPI Susu", "%kopi susu%", "kopi susu%"},
      {"50%_off", "%50%_off%", "50%_off%"},  // wildcards inside the value are kept
      {"\xC3\x87" "ay", "%\xC3\x87" "ay%", "\xC3\x87" "ay%"},  // UTF-8 bytes untouched
      {"", "%%", "%"},
      {"@[`{Z", "%@[`{z%", "@[`{z%"},  // only A-Z move
  };
  for (const auto& tc : cases) {
    // A % or _ in the value still works as a wildcard in the pattern, so a search for "50%_off"
    // matches more than that literal text.
    EXPECT_EQ(LikeContains(tc.value), tc.contains) << tc.value;
    EXPECT_EQ(LikePrefix(tc.value), tc.prefix) << tc.value;
  }
}

}  // namespace
}  // namespace kb::utils
