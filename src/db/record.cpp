/*
 * Turns lists of column and value pairs into INSERT and UPDATE statements and runs them through an
 * Executor, at once or deferred. Table, column and condition text goes into the SQL as it stands,
 * while values travel as parameters, so the order in which parameters are pushed must match the
 * order of the '?' marks. The builders in the unnamed namespace fill text and parameters together;
 * the functions after them deal with how PostgreSQL and MySQL differ in giving back a new row.
 */
#include "db/record.hpp"

#include <algorithm>

namespace kb::db {

namespace {

// Columns a and b on table t give "INSERT INTO t (a, b) VALUES (?, ?)". The text ends at the
// closing parenthesis, so callers can append a RETURNING clause.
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

// UPDATE table SET col = ?, ... WHERE <where>, with the set values in params (the caller adds the
// condition's own).
std::string UpdateStatement(std::string_view table, const Columns& cols, std::string_view where,
                            std::vector<Param>& params) {
  std::string sql = "UPDATE ";
  sql += table;
  sql += " SET ";
  // Two spare slots for the condition's parameters; a longer condition only costs a reallocation.
  params.reserve(cols.size() + 2);
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += cols[i].first;
    sql += " = ?";
    params.push_back(cols[i].second);
  }
  sql += " WHERE ";
  sql += where;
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
  // The row is read back by its new id, so on this path the table needs a key column named id.
  const int64_t id = ex.Insert(sql, params);
  return ex.Query("SELECT " + std::string(select_list) + " FROM " + std::string(table) + " WHERE id = ?", {id});
}

Pending InsertRowLater(Executor& ex, std::string_view table, const Columns& cols, const char* failure) {
  std::vector<Param> params;
  const std::string sql = InsertStatement(table, cols, params);
  return ex.DeferInsert(sql, params, failure);
}

Pending InsertReturningLater(Executor& ex, std::string_view table, const Columns& cols, std::string_view select_list,
                             const char* failure) {
  // The read needs the new id, so the insert cannot wait here; `failure` plays no part on this
  // path.
  if (ex.IsMySql()) return Pending::Of(InsertReturning(ex, table, cols, select_list));
  std::vector<Param> params;
  const std::string sql = InsertStatement(table, cols, params) + " RETURNING " + std::string(select_list);
  return ex.DeferQuery(sql, params, failure);
}

void InsertRows(Executor& ex, std::string_view table, std::span<const Columns> rows, const char* deferred_failure) {
  if (rows.empty()) return;
  // The columns any row names, in their first order; rows that name the same ones (the common
  // case) are matched position by position.
  std::vector<std::string_view> names;
  for (const auto& row : rows) {
    for (const auto& col : row) {
      if (std::find(names.begin(), names.end(), col.first) == names.end()) names.push_back(col.first);
    }
  }
  std::string sql = "INSERT INTO ";
  sql += table;
  sql += " (";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += names[i];
  }
  sql += ") VALUES ";
  std::vector<Param> params;
  // An upper bound, as a DEFAULT takes no parameter.
  params.reserve(rows.size() * names.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const Columns& row = rows[r];
    sql += r == 0 ? "(" : ", (";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) sql += ", ";
      const Param* value = nullptr;
      // Rows {a, b} and {b} give the names a, b. In the second row position 0 holds b and the
      // search finds no a, so a becomes DEFAULT; position 1 is past the row's end, and the search
      // finds b at 0. The values read (?, ?), (DEFAULT, ?) with three parameters.
      if (i < row.size() && row[i].first == names[i]) {
        value = &row[i].second;
      } else {
        for (const auto& col : row) {
          if (col.first == names[i]) {
            value = &col.second;
            break;
          }
        }
      }
      if (value == nullptr) {
        sql += "DEFAULT";
      } else {
        sql += "?";
        params.push_back(*value);
      }
    }
    sql += ")";
  }
  if (deferred_failure != nullptr) {
    ex.Defer(sql, params, deferred_failure);
  } else {
    ex.Query(sql, params);
  }
}


int64_t InsertRow(Executor& ex, std::string_view table, const Columns& cols, std::string_view key_column) {
  std::vector<Param> params;
  std::string sql = InsertStatement(table, cols, params);
  // Only RETURNING needs the key column's name; Insert is not given it.
  if (!ex.IsMySql()) {
    auto rows = ex.Query(sql + " RETURNING " + std::string(key_column), params);
    return rows.empty() ? 0 : rows.row(0).Int(0);
  }
  return ex.Insert(sql, params);
}

int64_t UpdateRow(Executor& ex, std::string_view table, const Columns& cols, std::string_view where,
                  std::span<const Param> where_params, const char* deferred_failure) {
  // A SET list without columns is not valid SQL.
  if (cols.empty()) return 0;
  std::vector<Param> params;
  const std::string sql = UpdateStatement(table, cols, where, params);
  // The condition's marks follow those of SET in the text: with two columns set and "id = ?", the
  // id must be the third parameter.
  for (const auto& p : where_params) params.push_back(p);
  if (deferred_failure == nullptr) return ex.Exec(sql, params);
  ex.Defer(sql, params, deferred_failure);
  return 0;
}

int64_t SoftDelete(Executor& ex, std::string_view table, int64_t id) {
  std::string sql = "UPDATE ";
  sql += table;
  // The NULL test keeps the first deletion time: a second call matches no row and gives 0.
  sql += " SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL";
  return ex.Exec(sql, {utils::NowUtc(), id});
}

}  // namespace kb::db
