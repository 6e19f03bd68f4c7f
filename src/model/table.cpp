/*
 * Builds the toolkit's statements from a Table description and turns a request's criteria text
 * into query conditions. A list starts in StartList, which sets the fixed and scope conditions and
 * hands the query to ApplyCriteria; that splits the text into parts, matches them to the rules'
 * keys and appends conditions with their values, leaving order and paging to the caller. Table
 * names, columns and conditions come from the callers as text, while values are bound, so
 * placeholders and params must stay in the same order. Updates and removals know no scope: a
 * caller that needs one checks it first.
 */
#include "model/table.hpp"

#include <algorithm>
#include <cctype>

#include "utils/numbers.hpp"
#include "utils/time.hpp"

namespace kb::model {

bool PartMatches(std::string_view part, std::string_view key, KeyMatch match) {
  switch (match) {
    case KeyMatch::Contains: return utils::PartContainsKey(part, key);
    case KeyMatch::ExactBeforeColon: return utils::PartKeyEquals(part, key);
    case KeyMatch::StartsWithKeyColon: return utils::PartStartsWithKey(part, key);
  }
  // Reached only by a value outside the enum.
  return false;
}

std::optional<int64_t> IntegerColumnValue(std::string_view value) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const size_t first = value.find_first_not_of(kBlanks);
  // Text of blanks alone ends here; substr with npos as its start would throw.
  if (first == std::string_view::npos) return std::nullopt;
  // For " 42 " the first non-blank is at 1 and the last at 2, so the length is 2 - 1 + 1 = 2 and
  // "42" is parsed.
  value = value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
  return utils::ParseSignedDecimal(value);
}

}  // namespace kb::model

namespace kb::model::table {

// Appends its values to params in the order of its placeholders, the id first, so a caller puts
// earlier values in before the call and later ones after it.
std::string ByIdCondition(const Table& t, int64_t id, const auth::Scope& scope, std::vector<db::Param>& params) {
  std::string where = "id = ?";
  params.emplace_back(id);
  if (t.soft_delete) where += " AND deleted_at IS NULL";
  if (t.company_column != nullptr && !scope.IsUnscoped()) {
    where += " AND ";
    where += scope.Condition(t.company_column, params);
  }
  return where;
}

int64_t Insert(db::Executor& ex, const Table& t, const db::Columns& cols) {
  // Compared as string_view because == on two const char* compares addresses, not text.
  if (std::string_view(t.key) == "id") return db::InsertRow(ex, t.name, cols);
  return db::InsertRow(ex, t.name, cols, t.key);
}

namespace {

// The condition of a write by id: the row with that id, live on soft-deleted tables.
const char* ByIdWhere(const Table& t) { return t.soft_delete ? "id = ? AND deleted_at IS NULL" : "id = ?"; }

}  // namespace

// On a soft-deleted table a row already deleted matches nothing and gives 0.
int64_t Update(db::Executor& ex, const Table& t, int64_t id, const db::Columns& cols) {
  const db::Param key[] = {id};
  return db::UpdateRow(ex, t.name, cols, ByIdWhere(t), key);
}

Status UpdateSent(db::Executor& ex, const Table& t, int64_t id, const db::Columns& cols, Send send,
                  const char* failure) {
  try {
    const db::Param key[] = {id};
    // The last argument picks the timing: a failure text defers the write and goes with it,
    // nullptr sends it at once.
    db::UpdateRow(ex, t.name, cols, ByIdWhere(t), key, send == Send::kWithNext ? failure : nullptr);
    return OkStatus();
  } catch (const db::Error& e) {
    return Fail(failure, e);
  }
}

int64_t UpdateWhere(db::Executor& ex, const Table& t, const db::Columns& cols, std::string_view where,
                    std::span<const db::Param> params) {
  if (!t.soft_delete) return db::UpdateRow(ex, t.name, cols, where, params);
  // The parentheses keep an OR in the caller's condition together: in "a = ? OR b = ? AND
  // deleted_at IS NULL" the AND binds tighter, and deleted rows matching a would be written.
  std::string live_where(1, '(');
  live_where.append(where).append(") AND deleted_at IS NULL");
  return db::UpdateRow(ex, t.name, cols, live_where, params);
}

int64_t RemoveRow(db::Executor& ex, const Table& t, int64_t id) {
  if (t.soft_delete) return db::SoftDelete(ex, t.name, id);
  return ex.Exec(std::string("DELETE FROM ") + t.name + " WHERE id = ?", {id});
}

int64_t RemoveWhere(db::Executor& ex, const Table& t, std::string_view where, std::span<const db::Param> params) {
  // Going through UpdateWhere limits this to live rows, so a row deleted earlier keeps its first
  // deleted_at.
  if (t.soft_delete) return UpdateWhere(ex, t, {{"deleted_at", utils::NowUtc()}}, where, params);
  std::string sql = std::string("DELETE FROM ") + t.name + " WHERE ";
  sql.append(where);
  return ex.Exec(sql, params);
}

Status RemoveUnlessUsed(db::Executor& ex, const Table& t, int64_t id, const Guard& guard, ReadMessages messages) {
  try {
    // Existence comes first, so a missing row answers messages.missing even when its id is in the
    // fixed range.
    auto row = ex.Query(std::string("SELECT id FROM ") + t.name + " WHERE id = ?", {id});
    if (row.empty()) return Fail(messages.missing);
  } catch (const db::Error& e) {
    return Fail(messages.failed, e);
  }
  // With last_fixed_id 3, ids 1 to 3 are refused and 4 goes on; the default 0 refuses none.
  if (id >= 1 && id <= guard.last_fixed_id) return Fail(guard.failure);
  try {
    // Stops at the first statement that finds a row. A failing statement also answers
    // guard.failure, and the row stays.
    for (const char* sql : guard.references) {
      if (!ex.Query(sql, {id}).empty()) return Fail(guard.failure);
    }
    RemoveRow(ex, t, id);
  } catch (const db::Error& e) {
    return Fail(guard.failure, e);
  }
  return OkStatus();
}

namespace {

// Adds the key's condition with the value bound to each of its '?'.
void Condition(ListQuery& q, std::string_view condition, const db::Param& value) {
  q.Where(std::string(condition));
  // "a LIKE ? OR b LIKE ?" gets the value twice. Every '?' character is counted, even one inside
  // quotes, so a condition may use it only as a placeholder.
  for (char ch : condition) {
    if (ch == '?') q.params.push_back(value);
  }
}

std::string SearchPattern(SearchForm form, std::string_view value) {
  switch (form) {
    case SearchForm::LowerContains: return utils::LikeContains(value);
    case SearchForm::LowerPrefix: return utils::LikePrefix(value);
    case SearchForm::Contains: {
      // "kopi" becomes "%kopi%" and an empty value "%%". A % or _ in the value stays a wildcard.
      std::string pattern(1, '%');
      pattern.append(value).push_back('%');
      return pattern;
    }
  }
  return {};
}

}  // namespace

// Conditions are added in the order of the parts, and within a part in the order of the keys. A
// failure returns at once and leaves the conditions added so far in q, so the query must not be
// run then.
Result<CriteriaResult> ApplyCriteria(ListQuery& q, std::string_view text, const CriteriaRules& rules) {
  CriteriaResult out;
  const CriteriaKey* last_search = nullptr;
  std::string last_pattern;
  for (std::string_view part : utils::SplitCriteria(text)) {
    for (const CriteriaKey& key : rules.keys) {
      if (!PartMatches(part, key.key, rules.match)) continue;
      std::string_view value = utils::CriteriaValue(part);
      if (!value.empty() || key.empty == Empty::Take) {
        switch (key.effect) {
          case KeyEffect::Search:
            out.searched = true;
            // Held back until all parts are seen; each later search replaces the one kept.
            if (rules.last_search_only) {
              last_search = &key;
              last_pattern = SearchPattern(key.form, value);
            } else {
              Condition(q, key.condition, SearchPattern(key.form, value));
            }
            break;
          case KeyEffect::Equal:
            Condition(q, key.condition, value);
            break;
          case KeyEffect::EqualInteger: {
            // The column is an integer: text that is no integer cannot be compared.
            auto number = utils::ParseSignedDecimal(value);
            if (number) {
              Condition(q, key.condition, *number);
              // Besides its condition, a company number narrows the count that may stand in for
              // the list's total, so the key named "comp_id" must compare the list's company
              // column.
              if (key.key == "comp_id") q.NarrowCount(*number);
            } else if (rules.not_integer != nullptr) {
              return Fail<CriteriaResult>(rules.not_integer);
            } else {
              // Without a failure text, a value such as "12a" gives an empty list instead of an
              // error.
              q.Where("1 = 0");
            }
            break;
          }
          case KeyEffect::EqualIntegerColumn: {
            // Unlike EqualInteger, this trims blanks around the number and has no match-nothing
            // fallback.
            auto number = IntegerColumnValue(value);
            if (!number) return Fail<CriteriaResult>(rules.not_integer_column);
            Condition(q, key.condition, *number);
            if (key.key == "comp_id") q.NarrowCount(*number);
            break;
          }
          case KeyEffect::EqualTime: {
            // Bound as a date-time, so that no request text reaches the database's own reading.
            auto t = utils::ParseRfc3339(value);
            // Each form is tried only when the one before it did not parse; a time that parses but
            // is not storable fails like unreadable text.
            if (!t) t = utils::ParseTimestamp(value);
            if (!t) t = utils::ParseLocalDay(value);
            if (!t || !utils::Storable(*t)) return Fail<CriteriaResult>(rules.not_time);
            Condition(q, key.condition, *t);
            break;
          }
          case KeyEffect::OrderColumn:
            // A later order part replaces an earlier one.
            out.order_column = std::string(value);
            break;
          case KeyEffect::OrderDirection:
            out.order_direction = std::string(value);
            break;
          case KeyEffect::OrderPair:
            // Keeps a view of the part, not a copy, so the criteria text must outlive the result.
            out.order_pairs.push_back(part);
            break;
          // Listed so that the switch names these effects; a key carrying one adds nothing here.
          case KeyEffect::TipeLocal:
          case KeyEffect::DateFrom:
          case KeyEffect::DateUntil:
            break;  // catalogue keys only
        }
      }
      // Also reached when the value was empty and skipped: the first matching key uses up the part
      // either way.
      if (rules.first_key_only) break;
    }
  }
  // The kept search comes last, after the conditions of all other keys, and its values are
  // appended with it.
  if (last_search != nullptr) Condition(q, last_search->condition, last_pattern);
  return Ok(std::move(out));
}

std::optional<std::string> CriteriaResult::OrderClause(std::span<const std::string_view> sortable) const {
  return utils::OrderClause(order_column.value_or(""), order_direction.value_or(""), sortable);
}

std::optional<std::string> CriteriaResult::TableOrder(std::string_view table,
                                                      std::span<const std::string_view> sortable) const {
  // The table:: prefix reaches the free function; the bare name would find this member. The
  // parameter named table does not interfere, since lookup before :: ignores variables. A missing
  // direction becomes "", which gives no order.
  return table::TableOrder(table, order_column.value_or(""), order_direction.value_or(""), sortable);
}

Result<ListStart> StartList(const ListSource& source, const auth::Scope& scope, std::string_view criteria) {
  ListStart out;
  out.query.from = source.from;
  out.query.columns = source.columns;
  if (source.live != nullptr) out.query.Where(source.live);
  // The scope's condition goes in before the criteria, and a "comp_id" part adds its own condition
  // beside it instead of replacing it.
  if (source.scope_column != nullptr) out.query.Within(scope, source.scope_column);
  if (source.counted != nullptr) out.query.CountFrom(source.counted, scope);
  auto found = ApplyCriteria(out.query, criteria, source.rules);
  if (!found.ok()) return Fail<ListStart>(found.error);
  out.criteria = std::move(*found.value);
  return Ok(std::move(out));
}

std::optional<std::string> TableOrder(std::string_view table, std::string_view column, std::string_view direction,
                                      std::span<const std::string_view> sortable) {
  // "stok.jml" with table "stok" loses its first 5 characters and leaves "jml". The size test
  // comes first so that the index of the dot is in range.
  if (column.size() > table.size() && column.starts_with(table) && column[table.size()] == '.') {
    column.remove_prefix(table.size() + 1);
  }
  std::string dir(direction);
  // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
  // char.
  std::transform(dir.begin(), dir.end(), dir.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  if (dir != "asc" && dir != "desc") return std::nullopt;
  for (std::string_view allowed : sortable) {
    // The text is built from the allowed name, not from the request's. Columns are compared
    // exactly, so "JML" does not match "jml".
    if (allowed == column) return std::string(table) + "." + std::string(allowed) + (dir == "asc" ? " ASC" : " DESC");
  }
  return std::nullopt;
}

}  // namespace kb::model::table
