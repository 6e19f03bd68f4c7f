#pragma once
// The toolkit of the typed tables: reads, writes and deletes by id, the record's fields as insert
// and update columns, and the lists' criteria keys (the vocabulary of model/criteria_keys.hpp);
// model/list.hpp pages the lists. Each table's own file keeps its differences as data: the table,
// whether it is soft-deleted or company-scoped, its messages, its criteria keys and sortable columns.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "auth/scope.hpp"
#include "db/record.hpp"
#include "model/criteria_keys.hpp"
#include "model/later.hpp"
#include "model/list.hpp"
#include "model/server.hpp"
#include "utils/criteria.hpp"
#include "utils/result.hpp"
#include "utils/type_traits.hpp"

namespace kb::model::table {

struct Table {
  const char* name;              // constant table name
  bool soft_delete = false;      // rows carry deleted_at: reads skip deleted rows, a delete stamps it
  const char* company_column = nullptr;  // company-scoped tables: the column limited to the scope
  const char* key = "id";        // the key column, which an insert leaves to the database and gives back
};

// The answers of a read by id: no row, and any other failure.
struct ReadMessages {
  const char* missing = kNotFound;
  const char* failed = kReadFailed;
};

// "id = ?" plus the live and company conditions of the table, with their values. Installation-wide
// tables take Scope::Unscoped().
std::string ByIdCondition(const Table& t, int64_t id, const auth::Scope& scope, std::vector<db::Param>& params);

// The row with that id (live, and within the scope where the table is company-scoped).
template <class R>
Result<R> ReadById(db::Executor& ex, const Table& t, int64_t id, const auth::Scope& scope,
                   ReadMessages messages = {}) {
  try {
    std::vector<db::Param> params;
    std::string sql = "SELECT " + db::SelectList<R>() + " FROM " + t.name + " WHERE " +
                      ByIdCondition(t, id, scope, params) + " ORDER BY id LIMIT 1";
    auto rows = ex.Query(sql, params);
    if (rows.empty()) return Fail<R>(messages.missing);
    R record{};
    db::ReadRecord(rows.row(0), record);
    return Ok(std::move(record));
  } catch (const db::Error& e) {
    return Fail<R>(messages.failed, e);
  }
}

// ---- Writes: inserts, updates and removals of a table's rows ----
//
// Every INSERT, UPDATE and DELETE of the typed tables is built here, in four forms:
//   insert   Insert (the new id), Create (the record with its new id), CreateSent (the same, sent
//            ahead when asked); InsertStored, CreateStored and CreateStoredSent (the row as stored:
//            PostgreSQL RETURNING, one statement; MySQL the insert, then a read by the id)
//   many     CreateMany (every record in one statement)
//   update   Update, UpdateWhere, UpdateSent (the rows matched); WriteRead (the row read before,
//            with the written fields replaced)
//   remove   RemoveRow, RemoveWhere (the rows matched); RemoveById (the row as it was);
//            RemoveUnlessUsed (an installation-wide row no other row refers to)
// Columns come from the record (FieldsButId for a new row, ChangedFields for a partial update) or
// are listed by the caller. The Result forms catch the database's failure and answer `failure`
// with it as the cause. Two writes build their own text, since no column list says what they set:
// the stock rows' batch update (model/stok.cpp: a CASE per column) and a new service order's total
// (model/trx_jasa.cpp: a sum over its lines).

// Columns of a new row: every field but the key column. A field holding nothing (an empty
// optional) is left out, so that the column takes its default: NULL where it has none, the
// insert's time for the created_at stamps that default to it.
template <class R>
db::Columns FieldsButId(const R& record, std::string_view id_column = "id") {
  db::Columns cols;
  R::Fields(record, [&](std::string_view name, const auto& field) {
    if (name == id_column) return;
    db::Param value(field);
    if (value.kind != db::Param::Kind::Null) cols.emplace_back(name, std::move(value));
  });
  return cols;
}

// Columns of a partial update: the fields that hold a value other than 0, "" or false, and an
// optional field whenever it holds a value (0 included: a body that carries "outlet_id": 0 writes
// it). `skip` names the fields the caller writes itself.
template <class R>
db::Columns ChangedFields(const R& input, std::initializer_list<std::string_view> skip = {}) {
  db::Columns cols;
  R::Fields(input, [&](std::string_view name, const auto& field) {
    for (std::string_view s : skip) {
      if (s == name) return;
    }
    using F = std::remove_cvref_t<decltype(field)>;
    bool write = false;
    if constexpr (utils::IsOptional<F>::value) {
      write = field.has_value();
    } else {
      write = !db::detail::IsZero(field);
    }
    if (write) cols.emplace_back(name, db::Param(field));
  });
  return cols;
}

// When a write is sent: at once, or with the transaction's next statement or its COMMIT
// (db::Executor::Defer), where its failure fails the transaction with its failure text.
enum class Send { kNow, kWithNext };

// ---- insert

// Inserts one row; gives its new id (the table's key column).
int64_t Insert(db::Executor& ex, const Table& t, const db::Columns& cols);

namespace detail {
// Sets the record's key field (the table's key column).
template <class R>
void SetId(R& record, const Table& t, int64_t id) {
  R::Fields(record, [&](std::string_view name, auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_integral_v<F> && !std::is_same_v<F, bool>) {
      if (name == t.key) field = static_cast<F>(id);
    }
  });
}

// The row an insert gave back (RETURNING, or the read after it).
template <class R>
R InsertedRow(const db::ResultSet& rows, const Table& t) {
  if (rows.empty()) throw db::Error(db::ErrorKind::Other, std::string("inserted row of ") + t.name + " not read");
  R stored{};
  db::ReadRecord(rows.row(0), stored);
  return stored;
}
}  // namespace detail

// Inserts the record's fields (FieldsButId) and answers the record with its new id.
template <class R>
Result<R> Create(db::Executor& ex, const Table& t, R record, const char* failure = kInsertFailed) {
  try {
    detail::SetId(record, t, Insert(ex, t, FieldsButId(record, t.key)));
    return Ok(std::move(record));
  } catch (const db::Error& e) {
    return Fail<R>(failure, e);
  }
}

// Create, sent as `send` says: at once, its failure answering `failure`, or ahead
// (db::Executor::DeferInsert, tables keyed by "id"): in a transaction it goes out with the next
// statement or the COMMIT, and the record with its new id comes with that answer; a failure there
// fails the transaction with `failure`. `cols` are the record's columns as the insert names them
// (FieldsButId, with a reserved word quoted where the table has one).
template <class R>
Result<Later<R>> CreateSent(db::Executor& ex, const Table& t, R record, const db::Columns& cols, Send send,
                            const char* failure = kInsertFailed) {
  try {
    if (send == Send::kNow) {
      detail::SetId(record, t, Insert(ex, t, cols));
      return Ok(Later<R>(db::Pending::Of(db::ResultSet{}),
                         [row = std::move(record)](const db::ResultSet&) { return row; }));
    }
    db::Pending answer = db::InsertRowLater(ex, t.name, cols, failure);
    return Ok(Later<R>(std::move(answer), [t, record = std::move(record)](const db::ResultSet& rows) {
      R out = record;
      detail::SetId(out, t, rows.insert_id);
      return out;
    }));
  } catch (const db::Error& e) {
    return Fail<Later<R>>(failure, e);
  }
}
template <class R>
Result<Later<R>> CreateSent(db::Executor& ex, const Table& t, R record, Send send,
                            const char* failure = kInsertFailed) {
  const db::Columns cols = FieldsButId(record, t.key);
  return CreateSent(ex, t, std::move(record), cols, send, failure);
}

// Inserts one row; gives it as stored, read into R (its columns, or `select_list` where the table
// needs its names quoted or qualified).
template <class R>
R InsertStored(db::Executor& ex, const Table& t, const db::Columns& cols, std::string_view select_list = {}) {
  const std::string list = select_list.empty() ? db::SelectList<R>() : std::string(select_list);
  return detail::InsertedRow<R>(db::InsertReturning(ex, t.name, cols, list), t);
}

// Inserts the record's fields (FieldsButId) and answers the row as stored: the column defaults of
// the fields left out, the database's own precision of what was written.
template <class R>
Result<R> CreateStored(db::Executor& ex, const Table& t, const R& record, const char* failure = kInsertFailed) {
  try {
    return Ok(InsertStored<R>(ex, t, FieldsButId(record, t.key)));
  } catch (const db::Error& e) {
    return Fail<R>(failure, e);
  }
}

// InsertStored sent ahead (db::InsertReturningLater): the row as stored, read as `select_list`
// names it, comes with the answer of the round trip that carries the insert (on MySQL the insert
// and its read run at once). `cols` and the failures as CreateSent's.
template <class R>
Result<Later<R>> CreateStoredSent(db::Executor& ex, const Table& t, const db::Columns& cols,
                                  std::string_view select_list, const char* failure = kInsertFailed) {
  try {
    db::Pending answer = db::InsertReturningLater(ex, t.name, cols, select_list, failure);
    return Ok(Later<R>(std::move(answer), [t](const db::ResultSet& rows) { return detail::InsertedRow<R>(rows, t); }));
  } catch (const db::Error& e) {
    return Fail<Later<R>>(failure, e);
  }
}

// ---- many

// Inserts every record in one statement (FieldsButId each); nothing is sent for none. A column that
// some records name and others leave out takes its default in those. Sent as `send` says.
template <class R>
Status CreateMany(db::Executor& ex, const Table& t, std::span<const R> records, const char* failure = kInsertFailed,
                  Send send = Send::kNow) {
  std::vector<db::Columns> rows;
  rows.reserve(records.size());
  for (const R& record : records) rows.push_back(FieldsButId(record, t.key));
  try {
    db::InsertRows(ex, t.name, rows, send == Send::kWithNext ? failure : nullptr);
    return OkStatus();
  } catch (const db::Error& e) {
    return Fail(failure, e);
  }
}

// ---- update

// Writes the columns into the row with that id (a live row, on soft-deleted tables); gives the
// rows matched (0 when there is nothing to write).
int64_t Update(db::Executor& ex, const Table& t, int64_t id, const db::Columns& cols);

// Writes the columns into the rows that `where` (constant text, its '?' bound to `params`) matches,
// live rows only on soft-deleted tables; gives the rows matched (0 when there is nothing to write).
int64_t UpdateWhere(db::Executor& ex, const Table& t, const db::Columns& cols, std::string_view where,
                    std::span<const db::Param> params);
inline int64_t UpdateWhere(db::Executor& ex, const Table& t, const db::Columns& cols, std::string_view where,
                           std::initializer_list<db::Param> params) {
  return UpdateWhere(ex, t, cols, where, std::span<const db::Param>(params.begin(), params.size()));
}

// Writes the columns into the row with that id as Update does, sent as `send` says. Sent at once,
// its failure answers `failure`; deferred, it fails the transaction with that text.
Status UpdateSent(db::Executor& ex, const Table& t, int64_t id, const db::Columns& cols, Send send,
                  const char* failure = kUpdateFailed);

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
  } else if constexpr (std::is_same_v<F, std::optional<utils::Time>>) {
    if (p.kind == db::Param::Kind::Null) {
      field.reset();
    } else {
      field = p.t;
    }
  } else if constexpr (std::is_integral_v<F>) {
    field = static_cast<F>(p.i);
  } else if constexpr (std::is_floating_point_v<F>) {
    field = static_cast<F>(p.kind == db::Param::Kind::Double ? p.d : static_cast<double>(p.i));
  }
}
}  // namespace detail

// Sets the written columns into the record (the answer of an update is the row as read with the
// written fields replaced). Fields are matched by name; string, integer, floating and time fields.
template <class R>
void ApplyColumns(R& record, const db::Columns& cols) {
  R::Fields(record, [&](std::string_view name, auto& field) {
    for (const auto& [col, value] : cols) {
      if (col == name) detail::AssignParam(field, value);
    }
  });
}

// Whether a write or delete that matched no row fails.
enum class NoRow { Passes, Fails };

// The update of a row read before: writes the columns (`failure` when the statement fails, or
// matches no row under NoRow::Fails) and gives the row with the written fields replaced, the
// answer of an update that answers what it wrote.
template <class R>
Result<R> WriteRead(db::Executor& ex, const Table& t, int64_t id, R row, const db::Columns& cols,
                    NoRow no_row = NoRow::Passes, const char* failure = kUpdateFailed) {
  try {
    if (Update(ex, t, id, cols) == 0 && no_row == NoRow::Fails) return Fail<R>(failure);
  } catch (const db::Error& e) {
    return Fail<R>(failure, e);
  }
  ApplyColumns(row, cols);
  return Ok(std::move(row));
}

// ---- remove

// The row with that id. Soft tables: stamps deleted_at on it while it is live; others: deletes it.
// Gives the rows matched.
int64_t RemoveRow(db::Executor& ex, const Table& t, int64_t id);

// The rows that `where` (constant text, its '?' bound to `params`) matches, as RemoveRow removes
// one (live rows only on soft tables). Gives the rows matched.
int64_t RemoveWhere(db::Executor& ex, const Table& t, std::string_view where, std::span<const db::Param> params);
inline int64_t RemoveWhere(db::Executor& ex, const Table& t, std::string_view where,
                           std::initializer_list<db::Param> params) {
  return RemoveWhere(ex, t, where, std::span<const db::Param>(params.begin(), params.size()));
}

// Reads the row within the scope (messages), then removes it (`failure` when the statement fails,
// or matches no row under NoRow::Fails). Gives the row as it was.
template <class R>
Result<R> RemoveById(db::Executor& ex, const Table& t, int64_t id, const auth::Scope& scope, ReadMessages messages = {},
                     NoRow no_row = NoRow::Passes, const char* failure = kDeleteFailed) {
  auto row = ReadById<R>(ex, t, id, scope, messages);
  if (!row.ok()) return row;
  try {
    if (RemoveRow(ex, t, id) == 0 && no_row == NoRow::Fails) return Fail<R>(failure);
  } catch (const db::Error& e) {
    return Fail<R>(failure, e);
  }
  return row;
}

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

// A list's criteria: for each part of the text, each key the part matches (by the rules' test)
// acts on its value (the text between the first and second ':'), in the order of the keys.
enum class SearchForm {
  LowerContains,  // "LOWER(col) LIKE ?" against "%value%" lower-cased
  LowerPrefix,    // "LOWER(col) LIKE ?" against "value%" lower-cased
  Contains,       // "col LIKE ?" against "%value%" as given
};
enum class Empty {
  Skip,  // an empty value does nothing
  Take,  // an empty value acts as any other: a search for "", an order reset, an integer that fails
};

struct CriteriaKey {
  std::string_view key;
  KeyEffect effect;                  // Search, Equal, EqualInteger, EqualIntegerColumn, EqualTime, OrderColumn,
                                     // OrderDirection, OrderPair
  std::string_view condition = {};   // Search and the Equal effects: the statement text; each '?' takes the value
  SearchForm form = SearchForm::LowerContains;
  Empty empty = Empty::Skip;
};

struct CriteriaRules {
  std::span<const CriteriaKey> keys;
  KeyMatch match = KeyMatch::Contains;
  bool first_key_only = false;    // a part acts on the first key it matches only
  bool last_search_only = false;  // of several search parts, the last one alone applies
  // An EqualInteger value that is no integer fails the list with this text; nullptr: the condition
  // matches no row.
  const char* not_integer = nullptr;
  // An EqualTime value that is no date-time (RFC 3339, a database timestamp text, or year-month-day
  // read as that day's midnight in the server's time zone) fails the list with this text.
  const char* not_time = kListFailed;
  // An EqualIntegerColumn value that names no integer fails the list with this text.
  const char* not_integer_column = kListFailed;
};

struct CriteriaResult {
  bool searched = false;  // a Search condition was added
  std::optional<std::string> order_column;
  std::optional<std::string> order_direction;
  std::vector<std::string_view> order_pairs;  // the OrderPair parts, in order

  // The requested order as utils::OrderClause makes it from `sortable`, or nothing.
  std::optional<std::string> OrderClause(std::span<const std::string_view> sortable) const;
  // The requested order as TableOrder (below) makes it, or nothing.
  std::optional<std::string> TableOrder(std::string_view table, std::span<const std::string_view> sortable) const;
};

// Adds the criteria's conditions to the query; fails with the rules' texts (see above).
Result<CriteriaResult> ApplyCriteria(ListQuery& q, std::string_view text, const CriteriaRules& rules);

// What a paged list reads: its tables and columns, the condition every row passes, the column
// limited to the scope (company-scoped lists), and its criteria rules.
struct ListSource {
  std::string from;
  std::string columns;
  const char* live = nullptr;          // a condition without values, such as "deleted_at IS NULL"
  const char* scope_column = nullptr;  // nullptr: an installation-wide list
  CriteriaRules rules;
  // The table whose row counts (ListQuery::counted) give the total while no criteria narrow the
  // list but its "comp_id" key: set only where `from` and `live` select exactly the table's rows
  // and "comp_id" compares scope_column.
  const char* counted = nullptr;
};

struct ListStart {
  ListQuery query;
  CriteriaResult criteria;
};

// The list's query with its own conditions and the criteria's (order and paging still to set), or
// the failure of the criteria. Installation-wide lists take Scope::Unscoped().
Result<ListStart> StartList(const ListSource& source, const auth::Scope& scope, std::string_view criteria);

// A list in a fixed order: the started list (or the failure of its criteria), its order, one page.
template <class R>
Result<ListPage<R>> ListInOrder(db::Executor& ex, const ListSource& source, const auth::Scope& scope,
                                std::string_view criteria, const utils::Pagination& pagination, const char* order) {
  auto start = StartList(source, scope, criteria);
  if (!start.ok()) return Fail<ListPage<R>>(start.error);
  ListQuery q = std::move(start.value->query);
  q.order = order;
  return RunList<R>(ex, q, pagination);
}

// The order of a list whose requests name a column with or without its table ("stok.jml" or "jml")
// and a direction asc or desc in any letter case: "<table>.<column> ASC|DESC" when the column is
// one of `sortable` and the direction is given, else nothing.
std::optional<std::string> TableOrder(std::string_view table, std::string_view column, std::string_view direction,
                                      std::span<const std::string_view> sortable);

}  // namespace kb::model::table
