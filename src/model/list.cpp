/*
 * Builds the SQL of a list's total and of its page from one ListQuery, with the '?' order matching
 * the bound values.
 */
#include "model/list.hpp"

namespace kb::model {

std::string ListQuery::WhereClause() const {
  if (conditions.empty()) return {};
  std::string out = " WHERE ";
  for (size_t i = 0; i < conditions.size(); ++i) {
    if (i > 0) out += " AND ";
    // The parentheses keep an OR inside one condition from escaping the ANDs around it.
    out += "(" + conditions[i] + ")";
  }
  return out;
}

std::string CountSql(const ListQuery& q) {
  if (!q.group_by.empty()) {
    // Grouped, a plain count(*) would give one count per group; the outer select counts the
    // groups.
    return "SELECT count(*) FROM (SELECT 1 AS one FROM " + q.from + q.WhereClause() + " GROUP BY " + q.group_by +
           ") grouped";
  }
  return "SELECT count(*) FROM " + q.from + q.WhereClause();
}

std::pair<std::string, std::vector<db::Param>> CountStatement(const ListQuery& q) {
  if (!q.Counts()) return {CountSql(q), q.params};
  std::vector<db::Param> params{q.counted->table};
  // SUM over no rows is NULL, so COALESCE makes it 0.
  std::string sql = "SELECT COALESCE(SUM(n), 0) FROM row_counts WHERE tbl = ? AND ";
  sql += q.counted->scope.Condition("comp_id", params);
  return {std::move(sql), std::move(params)};
}

std::string PageSql(const ListQuery& q, const utils::PageWindow& window) {
  std::string sql = "SELECT " + q.columns + " FROM " + q.from + q.WhereClause();
  if (!q.group_by.empty()) sql += " GROUP BY " + q.group_by;
  if (!q.order.empty()) sql += " ORDER BY " + q.order;
  // These come last because RunList appends limit, then offset, after the query's own values.
  if (!window.all_rows) sql += " LIMIT ? OFFSET ?";
  return sql;
}

}  // namespace kb::model
