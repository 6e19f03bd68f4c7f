#pragma once
// The shared shape of the small tables that are read, written and deleted by id (outlets, contact
// profiles, settings, roles, shifts) and of their lists' criteria. Each table's own file keeps its
// differences as data: the table, whether it is soft-deleted or company-scoped, its messages, its
// criteria keys and sortable columns.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "auth/caller.hpp"
#include "db/record.hpp"
#include "model/list.hpp"
#include "model/server.hpp"
#include "utils/criteria.hpp"
#include "utils/result.hpp"

namespace kb::model::table {

struct Table {
  const char* name;              // constant table name
  bool soft_delete = false;      // rows carry deleted_at: reads skip deleted rows, a delete stamps it
  const char* company_column = nullptr;  // company-scoped tables: the column limited to the caller's companies
};

// The answers of a read by id: no row, and any other failure.
struct ReadMessages {
  const char* missing = kNotFound;
  const char* failed = kReadFailed;
};

// "id = ?" plus the live and company conditions of the table, with their values.
std::string ByIdCondition(const Table& t, int64_t id, const auth::Caller* caller, std::vector<db::Param>& params);

// The row with that id (live, and of the caller's companies where the table is so scoped).
template <class R>
Result<R> ReadById(db::Executor& ex, const Table& t, int64_t id, const auth::Caller* caller,
                   ReadMessages messages = {}) {
  try {
    std::vector<db::Param> params;
    std::string sql = "SELECT " + db::SelectList<R>() + " FROM " + t.name + " WHERE " +
                      ByIdCondition(t, id, caller, params) + " ORDER BY id LIMIT 1";
    auto rows = ex.Query(sql, params);
    if (rows.empty()) return Fail<R>(messages.missing);
    R record{};
    db::ReadRecord(rows.row(0), record);
    return Ok(std::move(record));
  } catch (const db::Error&) {
    return Fail<R>(messages.failed);
  }
}

// Columns of an insert: every field but the id and the stamps that are not set, so that those
// take the column defaults.
template <class R>
db::Columns InsertColumns(const R& record) {
  db::Columns cols;
  R::Fields(record, [&](std::string_view name, const auto& field) {
    if (name == "id") return;
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<F, std::optional<json::Time>>) {
      if (!field) return;
    }
    cols.emplace_back(name, db::Param(field));
  });
  return cols;
}

// Inserts the record and gives the stored row as read back by its new id.
template <class R>
Result<R> InsertAndRead(db::Executor& ex, const Table& t, const R& record, const char* failure = kInsertFailed) {
  try {
    int64_t id = db::InsertRow(ex, t.name, InsertColumns(record));
    auto stored = ReadById<R>(ex, Table{t.name}, id, nullptr, {failure, failure});
    return stored;
  } catch (const db::Error&) {
    return Fail<R>(failure);
  }
}

namespace detail {
template <class F>
void AssignParam(F& field, const db::Param& p) {
  if constexpr (std::is_same_v<F, std::string>) {
    field = p.s;
  } else if constexpr (std::is_same_v<F, std::optional<int64_t>>) {
    if (p.kind == db::Param::Kind::Null) {
      field.reset();
    } else {
      field = p.i;
    }
  } else if constexpr (std::is_integral_v<F>) {
    field = static_cast<F>(p.i);
  }
}
}  // namespace detail

// Sets the written columns into the record (the answer of an update is the row as read with the
// written fields replaced). Fields are matched by name; string and integer fields only.
template <class R>
void ApplyColumns(R& record, const db::Columns& cols) {
  R::Fields(record, [&](std::string_view name, auto& field) {
    for (const auto& [col, value] : cols) {
      if (col == name) detail::AssignParam(field, value);
    }
  });
}

// Writes the columns into the row with that id; gives the rows matched (0 when nothing to write).
int64_t WriteColumns(db::Executor& ex, const Table& t, int64_t id, const db::Columns& cols);

// Soft tables: stamps deleted_at; others: removes the row. Gives the rows matched.
int64_t RemoveRow(db::Executor& ex, const Table& t, int64_t id);

// The delete of an installation-wide row that other rows refer to: reads the row (messages.missing,
// messages.failed), refuses ids 1..last_fixed_id (rows the system relies on) and rows that any of
// the `references` statements (one '?', the id) still finds, then removes it. Refusals and a failed
// delete give `failure`; nothing is removed then.
struct Guard {
  int64_t last_fixed_id = 0;
  std::span<const char* const> references;
  const char* failure = kDeleteFailed;
};
Status RemoveUnlessUsed(db::Executor& ex, const Table& t, int64_t id, const Guard& guard, ReadMessages messages = {});

// A list's criteria: for each part of the text, each key whose test the part passes contributes
// its value (the text between the first and second ':'); an empty value contributes nothing.
enum class Use {
  Equals,          // condition "<column> = ?" with the value as text
  Contains,        // condition "LOWER(<column>) LIKE ?" with "%value%" lower-cased: a search
  Prefix,          // condition "LOWER(<column>) LIKE ?" with "value%" lower-cased: a search
  OrderColumn,     // the requested order column (a later part overrides an earlier one)
  OrderDirection,  // the requested order direction
};
enum class KeyTest { Contains, StartsWith };

struct CriteriaKey {
  std::string_view key;
  Use use;
  std::string_view condition = {};  // Equals/Contains/Prefix: the statement text with one '?'
};

struct CriteriaRules {
  std::span<const CriteriaKey> keys;
  KeyTest test = KeyTest::Contains;
  bool first_key_only = false;  // a part belongs to the first key it passes only
};

struct CriteriaResult {
  bool searched = false;  // a Contains or Prefix condition was added
  std::optional<std::string> order_column;
  std::optional<std::string> order_direction;
};

CriteriaResult ApplyCriteria(ListQuery& q, std::string_view text, const CriteriaRules& rules);

}  // namespace kb::model::table
