/*
 * Turns a request's paging values into the row window for the list query and, once the total and
 * the rows read are known, into the page block with its links. WindowFor and
 * CalculatePaginationDetails both work from the Pagination they are handed, so they must get the
 * same values, or the block describes other rows than the query read. Both treat a limit of 0 or
 * below as one page holding every row.
 */
#include "utils/pagination.hpp"

#include <string>

#include "http/context.hpp"
#include "utils/numbers.hpp"

namespace kb::utils {
namespace {

std::string PageLink(std::string_view base, std::string_view name, int64_t page, int64_t limit) {
  std::string out;
  out.reserve(base.size() + name.size() + 48);
  out.append(base);
  out.push_back('/');
  out.append(name);
  out.append("?page=");
  out.append(std::to_string(page));
  out.append("&limit=");
  out.append(std::to_string(limit));
  return out;
}

}  // namespace

Pagination GeneratePaginationFromRequest(const http::Context& c) {
  const std::string* page_text = nullptr;
  const std::string* limit_text = nullptr;
  for (const auto& [key, value] : c.QueryPairs()) {
    // A later pair overwrites the pointer and only the surviving value is parsed, so page=2&page=x
    // keeps the default 1 and does not fall back to 2.
    if (key == "page") page_text = &value;
    if (key == "limit") limit_text = &value;
  }

  Pagination p;
  if (page_text != nullptr) {
    if (auto page = ParseSignedDecimal(*page_text); page && *page > 0) p.Page = *page;
  }
  if (limit_text != nullptr) {
    if (auto limit = ParseSignedDecimal(*limit_text)) p.Limit = *limit;
  }
  return p;
}

PaginationDetails CalculatePaginationDetails(int64_t totalRows, const Pagination& pagination,
                                             std::string_view baseURL, std::string_view nameModul,
                                             int64_t rows_on_page) {
  PaginationDetails d;
  const int64_t limit = pagination.Limit;
  const int64_t page = pagination.Page;

  if (limit <= 0) {
    // Every matching row was read as one page.
    if (rows_on_page <= 0) return d;
    d.TotalRows = d.PerPage = d.To = rows_on_page;
    d.CurrentPage = d.LastPage = d.From = 1;
    return d;
  }

  const int64_t total = totalRows < 0 ? 0 : totalRows;
  // Ceiling without total + limit - 1, which could overflow.
  const int64_t last_page = total / limit + (total % limit != 0 ? 1 : 0);

  if (page <= 0) return d;
  // An empty list ends here even for page 1, because last_page is 0, and so gives all zeros.
  if (page > last_page) {
    d.LastPage = last_page;
    return d;
  }

  // Here 1 <= page <= last_page, so limit*(page-1) < total and from cannot overflow.
  d.TotalRows = total;
  d.PerPage = limit;
  d.CurrentPage = page;
  d.LastPage = last_page;
  d.From = limit * (page - 1) + 1;
  int64_t end = 0;
  // With limit 10, page 3 and 25 rows, From is 21 and end is 30, cut to 25; a product that
  // overflows is past the total as well.
  d.To = (__builtin_mul_overflow(limit, page, &end) || end > total) ? total : end;
  if (page < last_page) d.NextPage = PageLink(baseURL, nameModul, page + 1, limit);
  if (page > 1) d.PrevPage = PageLink(baseURL, nameModul, page - 1, limit);
  return d;
}

PageWindow WindowFor(const Pagination& pagination) {
  PageWindow w;
  if (pagination.Limit <= 0) {
    w.all_rows = true;
    return w;
  }
  w.limit = pagination.Limit;
  if (pagination.Page <= 1) return w;  // page - 1 is then 0 or negative: start at the first row
  int64_t offset = 0;
  if (__builtin_mul_overflow(pagination.Limit, pagination.Page - 1, &offset)) {
    w.past_end = true;
    return w;
  }
  w.offset = offset;
  return w;
}

}  // namespace kb::utils
