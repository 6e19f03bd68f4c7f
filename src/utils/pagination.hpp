#pragma once
// Paging of list answers: the paging request read from the query string, the window the list query
// reads, and the page block that places one page in the whole list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb::http {
class Context;
}

namespace kb::utils {

// The paging request of one list call. A list operation may change Page (for example back to 1 when
// a search is present); the page block is built from the request as the operation left it.
struct Pagination {
  int64_t Limit = 10;
  int64_t Page = 1;
};

// Reads the LAST value of "page" and "limit" (page=2&page=5 gives 5). A page replaces the default
// only when it is a signed decimal integer above 0; a limit replaces it whenever it is one (0 and
// negative numbers included: they ask for every row). Values that do not parse keep the defaults.
Pagination GeneratePaginationFromRequest(const http::Context& c);

// The page block of a list answer.
struct PaginationDetails {
  int64_t TotalRows = 0;
  int64_t PerPage = 0;
  int64_t CurrentPage = 0;
  int64_t LastPage = 0;
  int64_t From = 0;
  int64_t To = 0;
  std::optional<std::string> NextPage;  // null on the last page
  std::optional<std::string> PrevPage;  // null on page 1

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("total_data", s.TotalRows);
    v("per_page", s.PerPage);
    v("current_page", s.CurrentPage);
    v("last_page", s.LastPage);
    v("from", s.From);
    v("to", s.To);
    v("next_page_url", s.NextPage);
    v("prev_page_url", s.PrevPage);
  }
};

// Builds the page block.
//   limit > 0: last page = ceil(total / limit); page <= 0 gives all zeros; a page past the last
//     gives only last_page; otherwise from/to place the page and the links read
//     "<baseURL>/<nameModul>?page=<n>&limit=<limit>" (baseURL used as given, so a trailing slash
//     gives a double slash).
//   limit <= 0: the list read every row, so the block describes one page holding rows_on_page rows
//     (total_data = per_page = to = rows_on_page, current/last page and from 1, no links), or all
//     zeros when there are none.
// A negative total counts as 0. Never divides by zero and never overflows.
PaginationDetails CalculatePaginationDetails(int64_t totalRows, const Pagination& pagination,
                                             std::string_view baseURL, std::string_view nameModul,
                                             int64_t rows_on_page);

// What the page query must read.
struct PageWindow {
  bool all_rows = false;  // limit <= 0: no LIMIT/OFFSET, every matching row
  int64_t limit = 0;      // LIMIT when !all_rows
  int64_t offset = 0;     // OFFSET when !all_rows
  bool past_end = false;  // the offset cannot be represented: the page lies past any table, read nothing
};

// limit > 0: LIMIT limit OFFSET limit*(page-1); a page of 1 or below reads from the first row (a
// negative offset means none). An offset that overflows int64 sets past_end.
PageWindow WindowFor(const Pagination& pagination);

}  // namespace kb::utils
