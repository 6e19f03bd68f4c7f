#pragma once
// The list machinery every paged list uses: a query made of its table and joins, its column list,
// its conditions with bound values and an allow-listed order; the total is counted with the same
// tables, joins and conditions, then one page is read. Every paged list, typed or catalogue, runs
// through RunList.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/scope.hpp"

#include "db/record.hpp"
#include "model/server.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

struct ListQuery {
  std::string from;     // "outlet" or "company c LEFT JOIN kas_laci k ON ..."
  std::string columns;  // select list, in the row record's field order
  std::vector<std::string> conditions;  // joined with AND; each may hold '?' placeholders
  std::vector<db::Param> params;        // the values of those placeholders, in order
  std::string order;                    // "id ASC": constant text or an allow-listed column only
  std::string group_by;                 // optional GROUP BY, counted as groups

  // Set by CountFrom when the conditions so far are exactly "the rows of `table` within `scope`":
  // the total is then the sum of that table's per-company row counts (table row_counts, kept by
  // the table's triggers in every writing transaction) instead of a count over the company's
  // rows, so a list's total costs the same at a thousand rows as at a million. It holds only while
  // the query has exactly `conditions` conditions: any condition added later that NarrowCount does
  // not account for sends the total back to counting the rows.
  struct Counted {
    const char* table;
    auth::Scope scope;
    size_t conditions;
  };
  std::optional<Counted> counted;

  void Where(std::string condition) { conditions.push_back(std::move(condition)); }
  void Where(std::string condition, db::Param value) {
    conditions.push_back(std::move(condition));
    params.push_back(std::move(value));
  }
  // Limits `column` (constant text) to the scope's companies.
  void Within(const auth::Scope& scope, std::string_view column) {
    conditions.push_back(scope.Condition(column, params));
  }
  std::string WhereClause() const;

  // See `counted`. An unscoped list (every company) counts its rows.
  void CountFrom(const char* table, const auth::Scope& scope) {
    if (!scope.IsUnscoped()) counted = Counted{table, scope, conditions.size()};
  }
  // The condition just added limits the company column to comp_id: the counted companies narrow
  // to it.
  void NarrowCount(int64_t comp_id) {
    if (counted && counted->conditions + 1 == conditions.size()) {
      counted->scope = counted->scope.Within(comp_id);
      ++counted->conditions;
    }
  }
  // Whether the total is read from the row counts.
  bool Counts() const { return counted && counted->conditions == conditions.size() && group_by.empty(); }
};

template <class R>
struct ListPage {
  std::vector<R> rows;
  int64_t total = 0;
  int64_t count = 0;  // rows on the page
};

// The count and page statements of a query. CountStatement gives the total's statement with its
// values: the row counts' sum when the query Counts(), else CountSql with the query's values.
std::string CountSql(const ListQuery& q);
std::pair<std::string, std::vector<db::Param>> CountStatement(const ListQuery& q);
std::string PageSql(const ListQuery& q, const utils::PageWindow& window);

// The failure texts of a list: of its count and of its page.
struct ListErrors {
  const char* count = kListFailed;
  const char* page = kListFailed;
};

// Counts and reads one page, each row made by read(const db::Row&) -> R. A failed statement gives
// the text of its step, with the database's error as the cause.
template <class R, class Read>
Result<ListPage<R>> RunList(db::Executor& ex, const ListQuery& q, const utils::Pagination& pagination,
                            ListErrors errors, Read&& read) {
  ListPage<R> page;
  try {
    auto [count_sql, count_params] = CountStatement(q);
    page.total = ex.Query(count_sql, count_params).row(0).Int(0);
  } catch (const db::Error& e) {
    return Fail<ListPage<R>>(errors.count, e);
  }
  try {
    utils::PageWindow window = utils::WindowFor(pagination);
    if (!window.past_end) {
      std::vector<db::Param> params = q.params;
      if (!window.all_rows) {
        params.emplace_back(window.limit);
        params.emplace_back(window.offset);
      }
      auto set = ex.Query(PageSql(q, window), params);
      page.rows.reserve(set.rows());
      for (size_t i = 0; i < set.rows(); ++i) page.rows.push_back(read(set.row(i)));
    }
  } catch (const db::Error& e) {
    return Fail<ListPage<R>>(errors.page, e);
  }
  page.count = static_cast<int64_t>(page.rows.size());
  return Ok(std::move(page));
}

// The same with R's own fields read in order; any statement failure gives list_error.
template <class R>
Result<ListPage<R>> RunList(db::Executor& ex, const ListQuery& q, const utils::Pagination& pagination,
                            const char* list_error = kListFailed) {
  return RunList<R>(ex, q, pagination, ListErrors{list_error, list_error}, [](const db::Row& row) {
    R record{};
    db::ReadRecord(row, record);
    return record;
  });
}

}  // namespace kb::model
