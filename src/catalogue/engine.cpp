/*
 * Runs list, read by id, create, update and delete for whatever resource a Descriptor describes,
 * building the SQL and the answer from its columns and keys. A Row holds one Value per descriptor
 * column at the same index, and that shared index ties together binding, reading, writing and the
 * reference check. The HTTP handlers at the end parse the request, load the caller and pass its
 * auth::Scope down; the functions between them and the helpers take an executor and do the
 * database work. Create and Update do that work inside InTransaction, while List, Get and Delete
 * use the main model directly. A Row keeps a pointer to its Descriptor, and SelectList caches by
 * that address, so a Descriptor must stay in place and unchanged once used.
 */
#include "catalogue/engine.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include "auth/caller.hpp"
#include "auth/token.hpp"
#include "common/settings.hpp"
#include "controller/handler_steps.hpp"
#include "db/record.hpp"
#include "http/binding.hpp"
#include "model/list.hpp"
#include "model/server.hpp"
#include "model/shop_days.hpp"
#include "model/table.hpp"
#include "responses/responses.hpp"
#include "utils/criteria.hpp"
#include "utils/numbers.hpp"

namespace kb::catalogue {

namespace {

// Gives columns.size() when no column has the key; callers must compare with that before indexing.
size_t IndexOf(const Descriptor& d, std::string_view key) {
  for (size_t i = 0; i < d.columns.size(); ++i) {
    if (key == d.columns[i].key) return i;
  }
  return d.columns.size();
}

// ReadOnly, CreatedAt and CreatedBy columns count as stored too, so CreateTx writes them although
// no body can set them.
bool Stored(const Column& c) { return c.role != Role::Joined && c.role != Role::Constant; }

// Table names are quoted: some (groups) are reserved words on MySQL.
std::string Table(const db::Executor& ex, const Descriptor& d) {
  return db::QuoteName(ex.dialect(), d.table);
}

// A text with a dot or a parenthesis is taken as already qualified or as an expression and stays
// as it is; a bare name gets the quoted table in front. Without that, a name such as id would be
// ambiguous once a join brings in a second table.
std::string Qualify(const db::Executor& ex, const Descriptor& d, std::string_view column) {
  if (column.find('.') != std::string_view::npos || column.find('(') != std::string_view::npos) {
    return std::string(column);
  }
  return Table(ex, d) + "." + std::string(column);
}

enum class Shape { Plain, Detail };  // Detail: with the joined and constant columns

// The select list is a function of the descriptor, the dialect and the shape alone: each thread
// builds it once for each of them and keeps it, by the descriptor's address (the descriptors are
// the resources' constants, which live as long as the process).
const std::string& SelectList(const db::Executor& ex, const Descriptor& d, Shape shape) {
  // Being thread_local, the cache needs no lock. Map nodes do not move, so a returned reference
  // stays valid when later calls add other entries.
  thread_local std::map<std::tuple<const Descriptor*, db::Dialect, Shape>, std::string> built;
  auto [it, fresh] = built.try_emplace({&d, ex.dialect(), shape});
  if (!fresh) return it->second;
  std::string& out = it->second;
  for (const auto& c : d.columns) {
    if (c.role == Role::Constant) continue;
    // The columns skipped here must be the ones ReadRow skips, since ReadRow finds its values by
    // position in this list.
    if (c.role == Role::Joined && shape == Shape::Plain) continue;
    if (!out.empty()) out += ", ";
    out += c.role == Role::Joined ? std::string(c.column) : Qualify(ex, d, c.column);
  }
  return out;
}

// The type plays no part: the empty value of every type is a default Value with only its null mark
// cleared.
Value ZeroOf(Type) {
  Value v;
  v.null = false;
  return v;
}

// Non-nullable columns start as a present empty value and nullable ones as null, so a create whose
// body leaves a key out stores the empty value or null accordingly.
Row NewRow(const Descriptor& d, bool detail = false) {
  Row row;
  row.d = &d;
  row.detail = detail;
  row.values.resize(d.columns.size());
  for (size_t i = 0; i < d.columns.size(); ++i) {
    if (!d.columns[i].nullable) row.values[i] = ZeroOf(d.columns[i].type);
  }
  return row;
}

// Two positions advance here: i over the descriptor's columns and col over the result's. With
// columns id, a Joined name and code, a Plain read has code at i = 2 but col = 1. Columns that
// were not selected keep their NewRow value and use up no result position.
Row ReadRow(const Descriptor& d, const db::Row& r, Shape shape) {
  Row row = NewRow(d, shape == Shape::Detail);
  size_t col = 0;
  for (size_t i = 0; i < d.columns.size(); ++i) {
    const Column& c = d.columns[i];
    if (c.role == Role::Constant || (c.role == Role::Joined && shape == Shape::Plain)) continue;
    Value& v = row.values[i];
    if (r.IsNull(col)) {
      // A database NULL in a column described as non-nullable reads as the type's empty value, so
      // later steps need not expect null there.
      v = c.nullable ? Value{} : ZeroOf(c.type);
      ++col;
      continue;
    }
    v.null = false;
    switch (c.type) {
      case Type::Int: v.i = r.Int(col); break;
      case Type::Double: v.d = r.Double(col); break;
      case Type::Bool: v.b = r.Bool(col); break;
      case Type::Text: v.s = std::string(r.Text(col)); break;
      case Type::Time: {
        auto t = r.Time(col);
        // A time the driver cannot give as a value is treated just like a NULL.
        if (t) {
          v.t = *t;
        } else {
          v = c.nullable ? Value{} : ZeroOf(c.type);
        }
        break;
      }
    }
    ++col;
  }
  return row;
}

// Null is bound only for a nullable column; elsewhere the empty value takes its place. The
// recursion ends after one step because ZeroOf clears the null mark.
db::Param ParamOf(const Column& c, const Value& v) {
  if (v.null) {
    if (c.nullable) return nullptr;
    Value zero = ZeroOf(c.type);
    return ParamOf(c, zero);
  }
  switch (c.type) {
    case Type::Int: return v.i;
    case Type::Double: return v.d;
    case Type::Bool: return v.b;
    case Type::Text: return v.s;
    case Type::Time: return v.t;
  }
  return nullptr;
}

// Null, 0, false, an empty text and the exact Unix epoch all count as zero. UpdateByIdTx uses this
// to tell which plain fields to leave alone, and MayWrite to tell whether an update names a
// company.
bool IsZero(const Column& c, const Value& v) {
  if (v.null) return true;
  switch (c.type) {
    case Type::Int: return v.i == 0;
    case Type::Double: return v.d == 0;
    case Type::Bool: return !v.b;
    case Type::Text: return v.s.empty();
    case Type::Time: return v.t.unix_seconds == 0 && v.t.nanos == 0;
  }
  return true;
}

// Reads the body's values of the columns an answer of this kind binds.
Status BindRow(const http::Context& c, const Descriptor& d, bool update, Row& row) {
  http::Body body;
  Status st = body.Parse(c);
  const char* failure = update ? d.update_bind_failure : d.create_bind_failure;
  // A descriptor's own failure text hides the detailed parse error; the same replacement applies
  // to a field that does not fit its type below.
  if (!st.ok()) return failure != nullptr ? Fail(failure) : st;
  const char* record = update ? d.input_name : d.name;
  const char* replacement = update ? d.update_bind_failure : d.create_bind_failure;
  for (size_t i = 0; i < d.columns.size(); ++i) {
    const Column& col = d.columns[i];
    // Only Body columns are bound, so a request that sends an id, a creator or a creation time has
    // no effect on the row.
    if (col.role != Role::Body || (update && !col.in_input)) continue;
    const http::BodyValue* bv = body.Find(col.key);
    // A missing key and an explicit JSON null are alike: the value stays as the caller prepared
    // it, which is the NewRow value on a create and null on an update.
    if (bv == nullptr || bv->kind == http::BodyValue::Kind::Null) continue;
    Value& v = row.values[i];
    switch (col.type) {
      case Type::Int: st = http::AssignField(*bv, v.i, record, col.key); break;
      case Type::Double: st = http::AssignField(*bv, v.d, record, col.key); break;
      case Type::Bool: st = http::AssignField(*bv, v.b, record, col.key); break;
      case Type::Text: st = http::AssignField(*bv, v.s, record, col.key); break;
      case Type::Time: st = http::AssignField(*bv, v.t, record, col.key); break;
    }
    if (!st.ok()) return replacement != nullptr ? Fail(replacement) : st;
    // An empty form value of a number leaves it absent, as if the key were missing.
    if (col.type == Type::Text || body.Gives(col.key)) v.null = false;
  }
  return OkStatus();
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

bool Matches(std::string_view part, const Key& key) { return model::PartMatches(part, key.key, key.match); }

// The allow-listed text of an order column, or nothing.
std::optional<std::string> SortColumn(const Descriptor& d, std::string_view requested) {
  // The requested name is only compared; what goes into the ORDER BY is the descriptor's own text,
  // because a column name cannot be bound as a parameter. For a table brands, both "name" and
  // "brands.name" give "name" if that is sortable, and anything else gives nothing.
  if (requested.empty()) return std::nullopt;
  std::string prefix = std::string(d.table) + ".";
  std::string_view bare = requested.starts_with(prefix) ? requested.substr(prefix.size()) : requested;
  for (const char* allowed : d.sortable) {
    if (bare == allowed) return std::string(allowed);
  }
  return std::nullopt;
}

// Case is ignored and one of two fixed words comes back, so the request's text does not enter the
// SQL. An unknown word gives nothing, and GetList then uses the default direction.
std::optional<const char*> SortDirection(std::string_view requested) {
  std::string dir = Lower(requested);
  if (dir == "asc") return "ASC";
  if (dir == "desc") return "DESC";
  return std::nullopt;
}

// The caller may write rows of this resource naming this company.
bool MayWrite(const Descriptor& d, const auth::Caller& caller, const Row& row, bool update) {
  // Installation-wide rows belong to no company, so membership cannot decide and only an
  // administrator may write them.
  if (d.scope == Scope::Installation) return caller.IsAdmin();
  size_t idx = IndexOf(d, d.comp_column);
  if (idx == d.columns.size()) return true;
  const Value& comp = row.values[idx];
  if (update && IsZero(d.columns[idx], comp)) return true;  // not moved: the stored company was checked
  // A create always gets this far for a company resource with a company column: a null company is
  // refused, and a company left out of the body reaches IsMember as 0 when the column is not
  // nullable.
  return !comp.null && caller.IsMember(comp.i);
}

// Collects every condition that makes a row visible by id: not soft-deleted and, for company
// resources, within the caller's scope. A row failing one of them looks the same as a row that
// does not exist.
std::string ScopedById(const db::Executor& ex, const Descriptor& d, const auth::Scope& scope,
                       std::vector<db::Param>& params) {
  std::string where = Qualify(ex, d, "id") + " = ?";
  if (d.soft_delete) where += " AND " + Qualify(ex, d, "deleted_at") + " IS NULL";
  if (d.scope == Scope::Company) where += " AND " + scope.Condition(Qualify(ex, d, d.comp_column), params);
  return where;
}

// The row by id, plain (as a write reads it) or with its details (as the read route answers it).
std::string ByIdStatement(const db::Executor& ex, const Descriptor& d, int64_t id, const auth::Scope& scope,
                          Shape shape, std::vector<db::Param>& params) {
  // The id has to be pushed before ScopedById runs: parameters bind by position, and the condition
  // starts with the id's placeholder, followed by the scope's.
  params.push_back(id);
  std::string where = ScopedById(ex, d, scope, params);
  std::string from = Table(ex, d);
  if (shape == Shape::Detail && !d.get_join.empty()) from += " " + d.get_join;
  return "SELECT " + SelectList(ex, d, shape) + " FROM " + from + " WHERE " + where + " LIMIT 1";
}

// Callers supply both texts, so the read route and the read before a write can answer differently.
// The shape must be the same for the statement and for ReadRow, or the result columns would be
// read into the wrong fields.
Result<Row> ReadById(db::Executor& ex, const Descriptor& d, int64_t id, const auth::Scope& scope, Shape shape,
                     const char* not_found, const char* failure) {
  std::vector<db::Param> params;
  std::string sql = ByIdStatement(ex, d, id, scope, shape, params);
  try {
    auto set = ex.Query(sql, params);
    if (set.empty()) return Fail<Row>(not_found);
    return Ok(ReadRow(d, set.row(0), shape));
  } catch (const db::Error& e) {
    return Fail<Row>(failure, e);
  }
}

// A path id read leniently: what is no number reads as 0, and a number beyond 64 bits is held at
// the limit of its sign.
int64_t LenientId(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? text.substr(1) : text;
  if (digits.empty()) return 0;
  int64_t value = 0;
  // All characters are checked before any arithmetic, so a long number with a stray letter reads
  // as 0 and not as the limit.
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return 0;
  }
  for (char ch : digits) {
    int digit = ch - '0';
    // Digits are added or subtracted according to the sign, so INT64_MIN is reached without
    // overflow. For "-12" the value goes 0, -1, then -10 - 2 = -12. An overflow in either step
    // returns the limit of that sign.
    if (__builtin_mul_overflow(value, 10, &value) ||
        (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))) {
      return negative ? INT64_MIN : INT64_MAX;
    }
  }
  return value;
}

std::optional<int64_t> ReadId(http::Context& c, const Descriptor& d) {
  if (d.id_parse == IdParse::Lenient) return LenientId(c.Param("id"));
  return controller::PathId(c);
}

void AnswerFailure(http::Context& c, std::string_view message) { responses::ErrorMessage(c, message); }

// A null result means the failure has been answered already, so the handler must return without
// writing a second answer.
const auth::Caller* CallerOrAnswer(http::Context& c) {
  auto caller = auth::CurrentCaller(c);
  if (!caller.ok()) {
    AnswerFailure(c, caller.error);
    return nullptr;
  }
  return *caller.value;
}

// The references of the row to other company-scoped rows must name rows of the row's company. On
// an update only what the update changes is checked: the referring columns it writes, or all of
// them when it moves the row to another company.
Status CheckReferences(db::Executor& ex, const Descriptor& d, const Row& row, const std::vector<bool>* written) {
  const size_t comp = IndexOf(d, d.comp_column);
  if (d.scope != Scope::Company || comp == d.columns.size()) return OkStatus();
  // A create passes no written list and so checks every reference. This also guards the next loop,
  // which looks into the list only when moved is false, and then it is not null.
  const bool moved = written == nullptr || (*written)[comp];
  std::vector<model::Reference> refs;
  for (size_t i = 0; i < d.columns.size(); ++i) {
    const Column& c = d.columns[i];
    if (c.refers == nullptr || (!moved && !(*written)[i])) continue;
    const Value& v = row.values[i];
    refs.push_back({c.refers, v.null ? std::nullopt : std::optional<int64_t>(v.i)});
  }
  // The company comes from the row given, so an update must pass the row as it will be after the
  // write, not the bare input, whose company may be absent.
  return model::ReferencesInCompany(ex, row.values[comp].i, refs);
}

}  // namespace

// A Plain row never loaded its Joined and Constant columns, so they are left out instead of being
// answered as empty values.
bool Row::Shown(size_t i) const {
  Role role = d->columns[i].role;
  return detail || (role != Role::Joined && role != Role::Constant);
}

// Null is written only for a nullable column; elsewhere the type's empty value is written, by one
// more call with a non-null Value.
void Write(json::Writer& w, const Cell& cell) {
  const Value& v = *cell.value;
  if (v.null) {
    if (cell.column->nullable) return w.Null();
    Value zero = ZeroOf(cell.column->type);
    return Write(w, Cell{cell.column, &zero});
  }
  switch (cell.column->type) {
    case Type::Int: return w.Int(v.i);
    case Type::Double: return w.Double(v.d);
    case Type::Bool: return w.Bool(v.b);
    case Type::Text: return w.String(v.s);
    case Type::Time: return w.WriteTime(v.t);
  }
}

// Joins the non-empty query parameters into the criteria text GetList splits again: name=abc and
// comp_id=3 give "name:abc,comp_id:3". The parts follow the order of query_keys and not that of
// the URL.
std::string BuildSearchCriteriaList(const http::Context& c, const Descriptor& d) {
  std::string out;
  for (const char* key : d.query_keys) {
    auto value = c.GetQuery(key);
    if (!value || value->empty()) continue;
    if (!out.empty()) out += ",";
    out += key;
    out += ":";
    out += *value;
  }
  return out;
}

// Turns the criteria text into conditions on one ListQuery, then settles the order and runs it.
// Placeholders bind by position, so each condition and its parameters must be added together and
// in the same order. An unreadable number or date ends the call before any statement runs.
Result<ListResult> GetList(db::Executor& ex, const Descriptor& d, utils::Pagination& pagination,
                           std::string_view filter, const auth::Scope& scope) {
  model::ListQuery q;
  q.from = Table(ex, d);
  if (!d.list_join.empty()) q.from += " " + d.list_join;
  q.columns = SelectList(ex, d, Shape::Detail);
  if (d.soft_delete) q.Where(Qualify(ex, d, "deleted_at") + " IS NULL");
  if (d.scope == Scope::Company) {
    q.Within(scope, Qualify(ex, d, d.comp_column));
    if (d.counted) q.CountFrom(d.table, scope);
  }
  std::string order_column, order_direction;
  bool searched = false;
  auto parts = utils::SplitCriteria(filter);
  for (std::string_view part : parts) {
    // Each part is tested against all keys, because break leaves only the switch; one part can
    // therefore add several conditions if several keys match it.
    for (const Key& key : d.keys) {
      if (!Matches(part, key)) continue;
      std::string_view value = utils::CriteriaValue(part);
      switch (key.effect) {
        case KeyEffect::Search: {
          if (value.empty()) break;
          std::string cond;
          std::string pattern;
          pattern.reserve(value.size() + 2);
          // The value "Ab" becomes "%Ab%", or "Ab%" for a prefix key. Unless the key is
          // case-sensitive, the pattern is lower-cased to match the LOWER() put around the column
          // below.
          if (!key.prefix) pattern.push_back('%');
          pattern.append(value).push_back('%');
          if (!key.case_sensitive) pattern = Lower(pattern);
          for (const char* col : key.columns) {
            if (!cond.empty()) cond += " OR ";
            std::string column = Qualify(ex, d, col);
            cond += key.case_sensitive ? column + " LIKE ?" : "LOWER(" + column + ") LIKE ?";
            // The pattern is bound once per column: two columns give two placeholders joined by
            // OR, and so need two parameters.
            q.params.emplace_back(pattern);
          }
          q.conditions.push_back(cond);
          searched = true;
          break;
        }
        case KeyEffect::Equal:
          if (value.empty()) break;
          q.Where(Qualify(ex, d, key.columns.at(0)) + " = ?", std::string(value));
          break;
        case KeyEffect::EqualIntegerColumn: {
          if (value.empty()) break;
          // The failure text is the count's: the statement that failed first when the database
          // was left to refuse the comparison.
          auto number = model::IntegerColumnValue(value);
          if (!number) return Fail<ListResult>(d.count_failure != nullptr ? d.count_failure : d.list_failure);
          q.Where(Qualify(ex, d, key.columns.at(0)) + " = ?", *number);
          // The maintained row counts can still give the total when only the company narrows the
          // list, so that company is passed on to the count. The test compares bare names, so the
          // key must spell the column exactly as comp_column does.
          if (std::string_view(key.columns.at(0)) == d.comp_column) q.NarrowCount(*number);
          break;
        }
        case KeyEffect::EqualInteger: {
          if (value.empty()) break;
          auto number = utils::ParseSignedDecimal(value);
          if (!number) return Fail<ListResult>(d.list_failure);
          q.Where(Qualify(ex, d, key.columns.at(0)) + " = ?", *number);
          break;
        }
        case KeyEffect::DateFrom:
        case KeyEffect::DateUntil: {
          // The shop's days, bounded here as instants: a bare day would be compared in each
          // database session's own zone (UTC on MySQL).
          if (value.empty()) break;
          Status dated = model::WhereShopDay(q, Qualify(ex, d, key.columns.at(0)), value,
                                             key.effect == KeyEffect::DateUntil, "");
          if (!dated.ok()) return Fail<ListResult>(d.list_failure);
          break;
        }
        case KeyEffect::EqualTime: break;  // typed lists only
        // Order parts only overwrite these two variables, so when several are given the last one
        // counts.
        case KeyEffect::OrderColumn: order_column = std::string(value); break;
        case KeyEffect::OrderDirection: order_direction = std::string(value); break;
        case KeyEffect::OrderPair: {
          auto pair = utils::ParseOrderPart(part);
          order_column = std::string(pair.column);
          order_direction = std::string(pair.direction);
          break;
        }
        case KeyEffect::TipeLocal: {
          // Other values add no condition. "local" needs a company, taken from the first part that
          // contains the comp_id key.
          if (value != "local") break;
          std::optional<std::string_view> comp;
          for (std::string_view p : parts) {
            if (utils::PartContainsKey(p, "comp_id")) {
              comp = utils::CriteriaValue(p);
              break;
            }
          }
          // Without a company nothing is queried; rows_null makes List answer null even where the
          // descriptor's empty_page asks for an empty list.
          if (!comp || comp->empty()) {
            ListResult empty;
            empty.rows_null = true;
            return Ok(std::move(empty));
          }
          auto comp_id = model::IntegerColumnValue(*comp);
          if (!comp_id) return Fail<ListResult>(d.count_failure != nullptr ? d.count_failure : d.list_failure);
          q.Where(Qualify(ex, d, d.comp_column) + " = ?", *comp_id);
          break;
        }
      }
    }
  }

  auto column = SortColumn(d, order_column);
  auto direction = SortDirection(order_direction);
  // With order_needs_both, a column without a valid direction is dropped and the default order
  // applies in full. Without it, a column alone takes the default direction, and a direction alone
  // turns the default order.
  bool use_request = d.order_needs_both ? (column && direction) : column.has_value();
  if (use_request) {
    q.order = Qualify(ex, d, *column) + " " + (direction ? *direction : d.default_direction);
  } else if (d.default_order != nullptr) {
    q.order = Qualify(ex, d, d.default_order) + " " +
              (!d.order_needs_both && direction ? *direction : d.default_direction);
  }
  // The page the client was on may lie beyond the shorter search result. The change is made in the
  // caller's object, so the paging details List computes afterwards also show page 1.
  if (searched && d.search_resets_page) pagination.Page = 1;

  const char* page_failure = d.list_failure;
  // The texts go in the order count, then page. The rows are read as Detail because q.columns was
  // built with that shape.
  auto page = model::RunList<Row>(ex, q, pagination, {d.count_failure != nullptr ? d.count_failure : page_failure, page_failure},
                                  [&](const db::Row& r) { return ReadRow(d, r, Shape::Detail); });
  if (!page.ok()) return Fail<ListResult>(page.error);
  ListResult result;
  result.total = page.value->total;
  result.rows = std::move(page.value->rows);
  return Ok(std::move(result));
}

Result<Row> GetById(db::Executor& ex, const Descriptor& d, int64_t id, const auth::Scope& scope) {
  return ReadById(ex, d, id, scope, Shape::Detail, d.get_not_found, d.get_failure);
}

// Expects CreatedAt and CreatedBy to be filled in already, as Create does, since it stores
// whatever the row holds. The row comes back with its new id.
Result<Row> CreateTx(db::Executor& tx, const Descriptor& d, Row row) {
  Status refs = CheckReferences(tx, d, row, nullptr);
  if (!refs.ok()) return Fail<Row>(refs.error);
  db::Columns cols;
  for (size_t i = 0; i < d.columns.size(); ++i) {
    const Column& c = d.columns[i];
    if (c.role == Role::Id || !Stored(c)) continue;
    cols.emplace_back(c.column, ParamOf(c, row.values[i]));
  }
  try {
    // The table description holds only a pointer to this text, so the string must live until the
    // insert returns.
    const std::string name = Table(tx, d);
    int64_t id = model::table::Insert(tx, model::table::Table{name.c_str()}, cols);
    size_t idx = IndexOf(d, "id");
    if (idx < row.values.size()) {
      row.values[idx].null = false;
      row.values[idx].i = id;
    }
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<Row>(model::kInsertFailed, e);
  }
}

// Reads the row first, merges the given fields into a copy, checks references on that copy and
// then writes only the changed columns.
Result<Row> UpdateByIdTx(db::Executor& tx, const Descriptor& d, const Row& input, int64_t id,
                         const auth::Scope& scope) {
  // This read is what keeps an update within the caller's scope: the statement below gets the id
  // but no scope.
  auto before = ReadById(tx, d, id, scope, Shape::Plain, model::kNotFound, d.read_failure);
  if (!before.ok()) return before;
  db::Columns cols;
  Row after = *before.value;
  std::vector<bool> written(d.columns.size(), false);
  for (size_t i = 0; i < d.columns.size(); ++i) {
    const Column& c = d.columns[i];
    if (c.role != Role::Body || !c.in_input) continue;
    const Value& v = input.values[i];
    // Where the request can hold null, presence decides, so a given 0 is written. Elsewhere 0,
    // false or an empty text cannot be told from a missing key and leaves the stored value.
    bool write = (c.nullable && c.input_nullable) ? !v.null : !IsZero(c, v);
    if (!write) continue;
    cols.emplace_back(c.column, ParamOf(c, v));
    after.values[i] = v;
    written[i] = true;
  }
  // If the descriptor does not insist on a change, an empty update succeeds without a statement
  // and answers the stored row.
  if (cols.empty() && d.update_needs_change) return Fail<Row>(model::kUpdateFailed);
  Status refs = CheckReferences(tx, d, after, &written);
  if (!refs.ok()) return Fail<Row>(refs.error);
  if (!cols.empty()) {
    try {
      const std::string name = Table(tx, d);
      int64_t matched = model::table::Update(tx, model::table::Table{name.c_str(), d.soft_delete}, id, cols);
      if (matched == 0 && d.update_needs_change) return Fail<Row>(model::kUpdateFailed);
    } catch (const db::Error& e) {
      return Fail<Row>(model::kUpdateFailed, e);
    }
  }
  // RowBefore answers the values from before this write, so the client does not see its own
  // changes in the answer.
  return Ok(d.update_answer == UpdateAnswer::RowAfter ? std::move(after) : std::move(*before.value));
}

// The first read applies the scope, which the removal by id does not, and supplies the row that
// Delete may answer with.
Result<Row> DeleteById(db::Executor& ex, const Descriptor& d, int64_t id, const auth::Scope& scope) {
  auto row = ReadById(ex, d, id, scope, Shape::Plain, model::kNotFound, d.read_failure);
  if (!row.ok()) return row;
  // Rows the system relies on, and rows others still refer to, stay.
  if (std::find(d.fixed_ids.begin(), d.fixed_ids.end(), id) != d.fixed_ids.end()) return Fail<Row>(d.delete_failure);
  try {
    const std::string name = Table(ex, d);
    int64_t n = model::table::RemoveRow(ex, model::table::Table{name.c_str(), d.soft_delete}, id);
    // Zero includes a row that went away between the read and this statement.
    if (n == 0) return Fail<Row>(d.delete_failure);
  } catch (const db::Error& e) {
    return Fail<Row>(d.delete_failure, e);
  }
  return row;
}

void List(http::Context& c, const Descriptor& d) {
  const auth::Caller* caller = nullptr;
  {
    // CallerOrAnswer is not used here because list failures have their own form: status 400 with
    // an empty list as data.
    auto loaded = auth::CurrentCaller(c);
    if (!loaded.ok()) {
      responses::ErrorResponses(c, 400, "Error", loaded.error, false, json::EmptyList{}, nullptr);
      return;
    }
    caller = *loaded.value;
  }
  utils::Pagination pagination = utils::GeneratePaginationFromRequest(c);
  std::string filter = BuildSearchCriteriaList(c, d);
  auto result = GetList(model::Model.Main(), d, pagination, filter, auth::Scope::Of(*caller));
  if (!result.ok()) {
    responses::ErrorResponses(c, 400, "Error", result.error, false, json::EmptyList{}, nullptr);
    return;
  }
  const ListResult& list = *result.value;
  // Must follow GetList, which supplies the total and may have reset the page.
  auto details = utils::CalculatePaginationDetails(list.total, pagination, common::Mainclientorigin, d.page_word,
                                                   static_cast<int64_t>(list.rows.size()));
  if (list.rows_null || (list.rows.empty() && d.empty_page == EmptyPage::Null)) {
    responses::SuccesResponses(c, 200, "Success", "Data berhasil diambil", true, details, nullptr);
  } else {
    responses::SuccesResponses(c, 200, "Success", "Data berhasil diambil", true, details, list.rows);
  }
}

// Builds its statement with the same function and shape as GetById, so equal id and scope give
// equal text and parameters. An id that does not parse gives nothing and no answer is written
// here; Get reports it.
std::optional<db::SpeculativeRead> GetStatement(http::Context& c, const Descriptor& d, const auth::Scope& scope) {
  auto id = d.id_parse == IdParse::Lenient ? std::optional<int64_t>(LenientId(c.Param("id")))
                                           : controller::ParseId(c.Param("id"));
  if (!id) return std::nullopt;
  std::vector<db::Param> params;
  std::string sql = ByIdStatement(model::Model.Main(), d, *id, scope, Shape::Detail, params);
  return db::SpeculativeRead::Of(std::move(sql), std::move(params));
}

void Get(http::Context& c, const Descriptor& d) {
  auto id = ReadId(c, d);
  if (!id) return;
  const auth::Caller* caller = CallerOrAnswer(c);
  if (caller == nullptr) return;
  // The row may have come with the session check already (GetSessionCheck).
  auth::WithKeptRead main(c, model::Model.Main());
  auto row = GetById(main, d, *id, auth::Scope::Of(*caller));
  if (!row.ok()) return AnswerFailure(c, row.error);
  responses::SuccesResponses(c, 200, "Success", d.get.message, d.get.paginated, nullptr, *row.value);
}

void Create(http::Context& c, const Descriptor& d) {
  Row row = NewRow(d);
  Status bound = BindRow(c, d, false, row);
  if (!bound.ok()) return AnswerFailure(c, bound.error);
  const auth::Caller* caller = CallerOrAnswer(c);
  if (caller == nullptr) return;
  if (!MayWrite(d, *caller, row, false)) return AnswerFailure(c, auth::kNotAuthorized);
  // Stamped after binding and from the loaded caller, so neither value can come from the body.
  for (size_t i = 0; i < d.columns.size(); ++i) {
    Value& v = row.values[i];
    if (d.columns[i].role == Role::CreatedAt) {
      v.null = false;
      v.t = utils::NowUtc();
    } else if (d.columns[i].role == Role::CreatedBy) {
      v.null = false;
      v.i = caller->user_id;
    }
  }
  Row stored;
  controller::InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        // The row is moved away, so this step can do its work only once; running it again would
        // need a copy.
        auto created = CreateTx(tx, d, std::move(row));
        if (!created.ok()) return Fail(created.error);
        stored = std::move(*created.value);
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", d.create.message, d.create.paginated, nullptr, stored); },
      {d.create_commit == CommitFailure::TransactionFailed ? controller::kTransactionFailed : nullptr});
}

void Update(http::Context& c, const Descriptor& d) {
  Row input = NewRow(d);
  for (auto& v : input.values) v = Value{};  // absent until the body gives it
  std::optional<int64_t> id;
  // The flag decides which error the client gets when both the body and the id are bad.
  if (!d.body_before_id) {
    id = ReadId(c, d);
    if (!id) return;
  }
  Status bound = BindRow(c, d, true, input);
  if (!bound.ok()) return AnswerFailure(c, bound.error);
  if (d.body_before_id) {
    id = ReadId(c, d);
    if (!id) return;
  }
  const auth::Caller* caller = CallerOrAnswer(c);
  if (caller == nullptr) return;
  // Checks only the company the body names, if any; the company the row has now is checked by the
  // scoped read in UpdateByIdTx.
  if (!MayWrite(d, *caller, input, true)) return AnswerFailure(c, auth::kNotAuthorized);
  Row answer;
  controller::InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto updated = UpdateByIdTx(tx, d, input, *id, auth::Scope::Of(*caller));
        if (!updated.ok()) return Fail(updated.error);
        answer = std::move(*updated.value);
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", d.update.message, d.update.paginated, nullptr, answer); },
      {d.update_commit == CommitFailure::TransactionFailed ? controller::kTransactionFailed : nullptr});
}

void Delete(http::Context& c, const Descriptor& d) {
  auto id = ReadId(c, d);
  if (!id) return;
  const auth::Caller* caller = CallerOrAnswer(c);
  if (caller == nullptr) return;
  // Installation resources get no scope condition in ScopedById, so this test is their only
  // barrier; for company resources the scoped read in DeleteById does the job.
  if (d.scope == Scope::Installation && !caller->IsAdmin()) return AnswerFailure(c, auth::kNotAuthorized);
  auto removed = DeleteById(model::Model.Main(), d, *id, auth::Scope::Of(*caller));
  if (!removed.ok()) return AnswerFailure(c, removed.error);
  if (d.delete_answers_row) {
    responses::SuccesResponses(c, 200, "Success", d.remove.message, d.remove.paginated, nullptr, *removed.value);
  } else {
    responses::SuccesResponses(c, 200, "Success", d.remove.message, d.remove.paginated, nullptr, nullptr);
  }
}

}  // namespace kb::catalogue
