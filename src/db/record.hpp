#pragma once
// Records and statements: a record lists its members with a static Fields(self, visitor) in column
// order (the JSON keys are the column names). These helpers read rows into records and build the
// column lists of inserts and non-zero updates from them. Table and column names are constants of
// the code, never request text.
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "utils/type_traits.hpp"

namespace kb::db {

using Columns = std::vector<std::pair<std::string_view, Param>>;

// A condition of a statement: SQL text that is true or false, its '?' bound to `params` in order.
// Empty: no condition (always true).
struct Condition {
  std::string sql;
  std::vector<Param> params;

  bool empty() const { return sql.empty(); }
  // A one-row read of 1 when the condition holds, else 0.
  std::string Check() const { return "SELECT CASE WHEN " + sql + " THEN 1 ELSE 0 END"; }
  // Both this and `other`.
  void And(const Condition& other) {
    if (other.empty()) return;
    sql = sql.empty() ? other.sql : "(" + sql + ") AND (" + other.sql + ")";
    params.insert(params.end(), other.params.begin(), other.params.end());
  }
};

namespace detail {

using utils::IsOptional;

template <class T>
void ReadValue(const Row& row, size_t col, T& out) {
  if constexpr (IsOptional<T>::value) {
    if (row.IsNull(col)) {
      out.reset();
    } else {
      typename T::value_type v{};
      ReadValue(row, col, v);
      out = std::move(v);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = std::string(row.Text(col));
  } else if constexpr (std::is_same_v<T, bool>) {
    out = row.Bool(col);
  } else if constexpr (std::is_integral_v<T>) {
    out = static_cast<T>(row.Int(col));
  } else if constexpr (std::is_floating_point_v<T>) {
    out = static_cast<T>(row.Double(col));
  } else if constexpr (std::is_same_v<T, utils::Time>) {
    // A NULL is no instant: read it into an optional field; never into the epoch.
    auto t = row.Time(col);
    if (!t) throw Error(ErrorKind::Other, "NULL date-time in column " + std::to_string(col + 1));
    out = *t;
  } else {
    static_assert(sizeof(T) == 0, "unsupported record field type");
  }
}

template <class T>
bool IsZero(const T& v) {
  if constexpr (IsOptional<T>::value) {
    return !v.has_value() || IsZero(*v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, utils::Time>) {
    return v.unix_seconds == 0 && v.nanos == 0;
  } else {
    return v == T{};
  }
}

inline bool Skipped(std::string_view name, std::initializer_list<std::string_view> skip) {
  for (auto s : skip) {
    if (s == name) return true;
  }
  return false;
}

}  // namespace detail

// Reads the row's columns, in order, into the record's fields.
template <class R>
void ReadRecord(const Row& row, R& record) {
  size_t col = 0;
  R::Fields(record, [&](std::string_view, auto& field) { detail::ReadValue(row, col++, field); });
}

template <class R>
std::vector<R> ReadAll(const ResultSet& set) {
  std::vector<R> out(set.rows());
  for (size_t i = 0; i < set.rows(); ++i) ReadRecord(set.row(i), out[i]);
  return out;
}

// Every field but the skipped ones, as columns to insert.
template <class R>
Columns AllColumns(const R& record, std::initializer_list<std::string_view> skip = {"id"}) {
  Columns cols;
  R::Fields(record, [&](std::string_view name, const auto& field) {
    if (!detail::Skipped(name, skip)) cols.emplace_back(name, Param(field));
  });
  return cols;
}

// The fields that hold a value other than zero, "", false or nothing: what an update writes.
template <class R>
Columns NonZeroColumns(const R& record, std::initializer_list<std::string_view> skip = {"id"}) {
  Columns cols;
  R::Fields(record, [&](std::string_view name, const auto& field) {
    if (!detail::Skipped(name, skip) && !detail::IsZero(field)) cols.emplace_back(name, Param(field));
  });
  return cols;
}

// Comma-separated column names of a record, optionally prefixed by a table alias ("o.id, o.name").
template <class R>
std::string SelectList(std::string_view alias = {}) {
  std::string out;
  R probe{};
  R::Fields(probe, [&](std::string_view name, const auto&) {
    if (!out.empty()) out += ", ";
    if (!alias.empty()) {
      out += alias;
      out += '.';
    }
    out += name;
  });
  return out;
}

// INSERT INTO table (cols...) VALUES (?...); gives the new id.
int64_t InsertRow(Executor& ex, std::string_view table, const Columns& cols);
// INSERT INTO table (cols...) VALUES (?...) that gives the stored row as `select_list` (constant
// text over the table's columns) reads it: one statement on PostgreSQL (RETURNING); on MySQL the
// insert and a read by the new id.
ResultSet InsertReturning(Executor& ex, std::string_view table, const Columns& cols, std::string_view select_list);
// The insert of InsertRow sent ahead (Executor::DeferInsert): in a transaction on PostgreSQL it goes
// out with the next statement or the COMMIT, and the answer's insert_id is the new id then.
Pending InsertRowLater(Executor& ex, std::string_view table, const Columns& cols, const char* failure);
// The insert of InsertReturning sent ahead (Executor::DeferQuery), its answer the stored row: one
// statement on PostgreSQL that goes out with the next statement or the COMMIT; on MySQL the insert
// and the read run at once (a failure throws).
Pending InsertReturningLater(Executor& ex, std::string_view table, const Columns& cols, std::string_view select_list,
                             const char* failure);
// INSERT INTO table (cols...) VALUES (?...), (?...), ... : every row in one statement. The columns
// are those any row names, in the order they first appear; a row that does not name one gives it
// DEFAULT (the column default), as a one-row insert without it would. Nothing is sent for no rows.
// With `deferred_failure` the statement is deferred (Executor::Defer) with that failure text.
void InsertRows(Executor& ex, std::string_view table, std::span<const Columns> rows,
                const char* deferred_failure = nullptr);
// The same for a table whose key column is not named "id"; key_column is constant text.
int64_t InsertRow(Executor& ex, std::string_view table, const Columns& cols, std::string_view key_column);
// UPDATE table SET cols... WHERE <where>; gives the rows matched (0 when there is nothing to set).
// With `deferred_failure` the statement is deferred (Executor::Defer) with that failure text, and
// 0 is given.
int64_t UpdateRow(Executor& ex, std::string_view table, const Columns& cols, std::string_view where,
                  std::span<const Param> where_params, const char* deferred_failure = nullptr);
inline int64_t UpdateRow(Executor& ex, std::string_view table, const Columns& cols, std::string_view where,
                         std::initializer_list<Param> where_params, const char* deferred_failure = nullptr) {
  return UpdateRow(ex, table, cols, where, std::span<const Param>(where_params.begin(), where_params.size()),
                   deferred_failure);
}
// Stamps deleted_at on a live row; gives the rows matched.
int64_t SoftDelete(Executor& ex, std::string_view table, int64_t id);

}  // namespace kb::db
