#include "db/record.hpp"

namespace kb::db {

namespace {

std::string InsertStatement(std::string_view table, const Columns& cols, std::vector<Param>& params) {
  std::string sql = "INSERT INTO ";
  sql += table;
  sql += " (";
  std::string marks;
  params.reserve(cols.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0) {
      sql += ", ";
      marks += ", ";
    }
    sql += cols[i].first;
    marks += "?";
    params.push_back(cols[i].second);
  }
  sql += ") VALUES (" + marks + ")";
  return sql;
}

}  // namespace

int64_t InsertRow(Executor& ex, std::string_view table, const Columns& cols) {
  std::vector<Param> params;
  const std::string sql = InsertStatement(table, cols, params);
  return ex.Insert(sql, params);
}

ResultSet InsertReturning(Executor& ex, std::string_view table, const Columns& cols, std::string_view select_list) {
  std::vector<Param> params;
  const std::string sql = InsertStatement(table, cols, params);
  if (!ex.IsMySql()) return ex.Query(sql + " RETURNING " + std::string(select_list), params);
  const int64_t id = ex.Insert(sql, params);
  return ex.Query("SELECT " + std::string(select_list) + " FROM " + std::string(table) + " WHERE id = ?", {id});
}

void InsertRows(Executor& ex, std::string_view table, std::span<const Columns> rows) {
  if (rows.empty()) return;
  std::vector<Param> params;
  std::string sql = InsertStatement(table, rows[0], params);
  std::string marks;
  for (size_t i = 0; i < rows[0].size(); ++i) marks += i == 0 ? "?" : ", ?";
  for (size_t r = 1; r < rows.size(); ++r) {
    sql += ", (" + marks + ")";
    for (const auto& col : rows[r]) params.push_back(col.second);
  }
  ex.Query(sql, params);
}

int64_t InsertRow(Executor& ex, std::string_view table, const Columns& cols, std::string_view key_column) {
  std::vector<Param> params;
  std::string sql = InsertStatement(table, cols, params);
  if (!ex.IsMySql()) {
    auto rows = ex.Query(sql + " RETURNING " + std::string(key_column), params);
    return rows.empty() ? 0 : rows.row(0).Int(0);
  }
  return ex.Insert(sql, params);
}

int64_t UpdateRow(Executor& ex, std::string_view table, const Columns& cols, std::string_view where,
                  std::initializer_list<Param> where_params) {
  if (cols.empty()) return 0;
  std::string sql = "UPDATE ";
  sql += table;
  sql += " SET ";
  std::vector<Param> params;
  params.reserve(cols.size() + where_params.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += cols[i].first;
    sql += " = ?";
    params.push_back(cols[i].second);
  }
  sql += " WHERE ";
  sql += where;
  for (const auto& p : where_params) params.push_back(p);
  return ex.Exec(sql, params);
}

int64_t SoftDelete(Executor& ex, std::string_view table, int64_t id) {
  std::string sql = "UPDATE ";
  sql += table;
  sql += " SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL";
  return ex.Exec(sql, {utils::NowUtc(), id});
}

}  // namespace kb::db
