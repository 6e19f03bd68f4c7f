#pragma once
// The list machinery every paged list uses: a query made of its table and joins, its column list,
// its conditions with bound values and an allow-listed order; the total is counted with the same
// tables, joins and conditions, then one page is read. Every paged list, typed or catalogue, runs
// through RunList.
#include <string>
#include <string_view>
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
};

template <class R>
struct ListPage {
  std::vector<R> rows;
  int64_t total = 0;
  int64_t count = 0;  // rows on the page
};

// The count and page statements of a query.
std::string CountSql(const ListQuery& q);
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
    page.total = ex.Query(CountSql(q), q.params).row(0).Int(0);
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
