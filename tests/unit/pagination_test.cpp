/*
 * Checks the steps between a paging query and the JSON page block. A raw query string is parsed
 * into a Pagination, that becomes the window of rows to read, and the total plus the rows read
 * become the counts and links. The steps are tested apart: the window and details tests build
 * their Pagination by hand, so a parsing error does not show up there. Each table row carries
 * literal expected values, and the failing input is printed with the assertion. Limits of zero or
 * below, pages below one and the edges of int64 go through all three steps.
 */
#include "utils/pagination.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/context.hpp"
#include "responses/json_writer.hpp"

namespace kb::utils {
namespace {

// At these ends page - 1, limit * page and similar sums leave the type. Signed overflow is
// undefined in C++, so the code under test has to notice the case before it computes.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The query is handed over still encoded, so percent escapes and plus signs are decoded by the
// code under test and not by the helper. Method and path stay the same for each case.
http::Context WithPageQuery(const std::string& raw_query) {
  http::Request r;
  r.method = "GET";
  r.path = "/api/v1/outlet";
  r.raw_query = raw_query;
  return http::Context(std::move(r));
}

// ---------------------------------------------------------------------------------------------
// Reading the paging request

struct RequestCase {
  std::string query;
  int64_t limit;
  int64_t page;
};

// The defaults are limit 10 and page 1. A page must parse in full and be at least 1, or the
// default replaces it; a limit may be any int64, so 0 and -5 pass through and mean "all rows" in
// the later steps. With a repeated key there is no fallback to an earlier good value:
// "page=3&page=x" gives 1, not 3. Keys are case-sensitive.
TEST(PaginationFromRequest, ReadsLastValidValuesAndKeepsDefaults) {
  const std::vector<RequestCase> cases = {
      {"", 10, 1},
      {"page=0&limit=abc", 10, 1},
      {"page=2&page=3", 10, 3},
      {"page=3&page=x", 10, 1},  // the last value counts even when it does not parse
      {"limit=5&limit=abc", 10, 1},
      {"page=-4", 10, 1},
      {"page=2x", 10, 1},
      {"page=", 10, 1},
      {"page= 3", 10, 1},
      {"page=+3", 10, 1},  // a bare + in a query is a blank
      {"page=%2B3", 10, 3},  // decoded before parsing
      {"Page=3&LIMIT=4", 10, 1},
      {"limit=0", 0, 1},
      {"limit=-5", -5, 1},
      {"limit=%2B20&page=2", 20, 2},
      {"limit=%2B", 10, 1},
      {"limit=-", 10, 1},
      {"limit=1.5", 10, 1},
      {"limit=99999999999999999999", 10, 1},  // beyond int64: does not parse
      {"limit=-9223372036854775808", kMin, 1},
      {"limit=-9223372036854775809", 10, 1},
      {"page=9223372036854775807", 10, kMax},
      {"page=9223372036854775808", 10, 1},
      {"sort=name&search=kopi&page=2", 10, 2},
  };
  for (const auto& tc : cases) {
    const http::Context c = WithPageQuery(tc.query);
    const Pagination p = GeneratePaginationFromRequest(c);
    EXPECT_EQ(p.Limit, tc.limit) << tc.query;
    EXPECT_EQ(p.Page, tc.page) << tc.query;
  }
}

// ---------------------------------------------------------------------------------------------
// The page block

struct DetailsCase {
  const char* what;
  int64_t total;
  int64_t limit;
  int64_t page;
  // Decides the result only when limit is 0 or below. With a positive limit the block follows from
  // total, limit and page: the "huge total and limit" row passes 1 here and still expects To to be
  // kMax.
  int64_t rows_on_page;
  // Filled by position in the order TotalRows, PerPage, CurrentPage, LastPage, From, To, NextPage,
  // PrevPage. Reordering the integer fields of the struct would still compile and shift these
  // expectations.
  PaginationDetails want;
};

// Compares field by field with non-fatal checks, so one wrong case reports all its wrong fields at
// once. A field added to PaginationDetails goes unchecked until it gets a line here.
void ExpectSame(const PaginationDetails& got, const PaginationDetails& want, const char* what) {
  EXPECT_EQ(got.TotalRows, want.TotalRows) << what;
  EXPECT_EQ(got.PerPage, want.PerPage) << what;
  EXPECT_EQ(got.CurrentPage, want.CurrentPage) << what;
  EXPECT_EQ(got.LastPage, want.LastPage) << what;
  EXPECT_EQ(got.From, want.From) << what;
  EXPECT_EQ(got.To, want.To) << what;
  EXPECT_EQ(got.NextPage, want.NextPage) << what;
  EXPECT_EQ(got.PrevPage, want.PrevPage) << what;
}

// For a positive limit, LastPage is total / limit rounded up, From is (page - 1) * limit + 1 and
// To is limit * page capped at total. With 25 rows by 10, page 3 gives 3, 21 and min(30, 25) = 25.
// A page past the last zeroes the block except LastPage.
TEST(PaginationDetailsCalc, ArithmeticAndLinks) {
  const std::string base = "https://shop.example";
  const auto link = [&](int64_t page, int64_t limit) {
    return base + "/outlet?page=" + std::to_string(page) + "&limit=" + std::to_string(limit);
  };
  // In the overflow row total is 2^63 - 1, limit 2 and page 2^62. From is (2^62 - 1) * 2 + 1 =
  // 2^63 - 1, which still fits, but limit * page is 2^63 and does not, so To has to be capped
  // without forming that product.
  const std::vector<DetailsCase> cases = {
      {"middle page", 25, 10, 2, 10, {25, 10, 2, 3, 11, 20, link(3, 10), link(1, 10)}},
      {"last partial page", 25, 10, 3, 5, {25, 10, 3, 3, 21, 25, std::nullopt, link(2, 10)}},
      {"first page", 25, 10, 1, 10, {25, 10, 1, 3, 1, 10, link(2, 10), std::nullopt}},
      {"whole last page", 30, 10, 3, 10, {30, 10, 3, 3, 21, 30, std::nullopt, link(2, 10)}},
      {"single page", 4, 10, 1, 4, {4, 10, 1, 1, 1, 4, std::nullopt, std::nullopt}},
      {"page past the last", 25, 10, 7, 0, {0, 0, 0, 3, 0, 0, std::nullopt, std::nullopt}},
      {"empty table", 0, 10, 1, 0, {0, 0, 0, 0, 0, 0, std::nullopt, std::nullopt}},
      {"page zero", 25, 10, 0, 0, {}},
      {"negative page", 25, 10, -3, 0, {}},
      {"lowest page", 25, 10, kMin, 0, {}},
      {"negative total counts as none", -5, 10, 1, 0, {}},
      // limit 0 or below: every row is one page, described by the rows actually read.
      {"limit 0", 25, 0, 1, 25, {25, 25, 1, 1, 1, 25, std::nullopt, std::nullopt}},
      {"negative limit, any page", 99, -1, 4, 7, {7, 7, 1, 1, 1, 7, std::nullopt, std::nullopt}},
      {"limit 0, no rows", 0, 0, 1, 0, {}},
      {"lowest limit, no rows", 3, kMin, 1, 0, {}},
      // No overflow at the edges of int64.
      {"huge total and limit", kMax, kMax, 1, 1, {kMax, kMax, 1, 1, 1, kMax, std::nullopt, std::nullopt}},
      {"limit*page overflows on the last page", kMax, 2, int64_t{1} << 62, 1,
       {kMax, 2, int64_t{1} << 62, int64_t{1} << 62, kMax, kMax, std::nullopt,
        link((int64_t{1} << 62) - 1, 2)}},
      {"huge page past the last", 25, 10, kMax, 0, {0, 0, 0, 3, 0, 0, std::nullopt, std::nullopt}},
  };
  for (const auto& tc : cases) {
    const PaginationDetails got =
        CalculatePaginationDetails(tc.total, Pagination{tc.limit, tc.page}, base, "outlet", tc.rows_on_page);
    ExpectSame(got, tc.want, tc.what);
  }
}

// The link is base, one "/", the word and the query, joined without tidying. A base that ends in a
// slash therefore yields two, and an empty base yields a link relative to the host.
TEST(PaginationDetailsCalc, LinksUseBaseAndWordAsGiven) {
  const PaginationDetails d =
      CalculatePaginationDetails(25, Pagination{10, 2}, "http://localhost:3000/", "roles/general", 10);
  EXPECT_EQ(d.NextPage, "http://localhost:3000//roles/general?page=3&limit=10");
  EXPECT_EQ(d.PrevPage, "http://localhost:3000//roles/general?page=1&limit=10");

  const PaginationDetails empty_base = CalculatePaginationDetails(25, Pagination{10, 2}, "", "shift", 10);
  EXPECT_EQ(empty_base.NextPage, "/shift?page=3&limit=10");
}

TEST(PaginationDetailsCalc, EncodesKeysInOrderWithNullLinks) {
  const PaginationDetails middle = CalculatePaginationDetails(25, Pagination{10, 2}, "http://a", "users", 10);
  EXPECT_EQ(json::Encode(middle),
            R"({"total_data":25,"per_page":10,"current_page":2,"last_page":3,"from":11,"to":20,)"
            R"("next_page_url":"http://a/users?page=3\u0026limit=10",)"
            R"("prev_page_url":"http://a/users?page=1\u0026limit=10"})");

  const PaginationDetails past = CalculatePaginationDetails(25, Pagination{10, 7}, "http://a", "users", 0);
  EXPECT_EQ(json::Encode(past),
            R"({"total_data":0,"per_page":0,"current_page":0,"last_page":3,"from":0,"to":0,)"
            R"("next_page_url":null,"prev_page_url":null})");
}

// ---------------------------------------------------------------------------------------------
// The window the page query reads

struct WindowCase {
  int64_t limit;
  int64_t page;
  PageWindow want;
};

// The offset is (page - 1) * limit, so page 3 by 10 starts at 20. When that product does not fit
// int64 the window is marked past_end instead: kMax with page 2 gives offset kMax, with page 3 it
// would be twice that.
TEST(PaginationWindow, LimitOffsetAllRowsAndPastEnd) {
  const std::vector<WindowCase> cases = {
      {10, 1, {false, 10, 0, false}},
      {10, 3, {false, 10, 20, false}},
      {10, 0, {false, 10, 0, false}},     // no negative offset
      {10, kMin, {false, 10, 0, false}},  // page - 1 is not computed for such pages
      {0, 5, {true, 0, 0, false}},
      {-3, 1, {true, 0, 0, false}},
      {kMin, kMax, {true, 0, 0, false}},
      {kMax, 2, {false, kMax, kMax, false}},
      {kMax, 3, {false, kMax, 0, true}},
      {10, kMax, {false, 10, 0, true}},
      {2, (int64_t{1} << 62) + 1, {false, 2, 0, true}},  // 2 * 2^62 is one past int64
  };
  for (const auto& tc : cases) {
    const PageWindow w = WindowFor(Pagination{tc.limit, tc.page});
    const std::string what = "limit " + std::to_string(tc.limit) + " page " + std::to_string(tc.page);
    EXPECT_EQ(w.all_rows, tc.want.all_rows) << what;
    EXPECT_EQ(w.past_end, tc.want.past_end) << what;
    EXPECT_EQ(w.limit, tc.want.limit) << what;
    // With all_rows or past_end set the offset carries no meaning, so the zeros in those table
    // rows are fillers and are not asserted. The limit is compared in each case.
    if (!w.past_end && !w.all_rows) {
      EXPECT_EQ(w.offset, tc.want.offset) << what;
    }
  }
}

}  // namespace
}  // namespace kb::utils
