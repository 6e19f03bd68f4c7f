#include "model/trx_jasa.hpp"

#include <nlohmann/json.hpp>

#include "db/record.hpp"
#include "model/server.hpp"
#include "model/table.hpp"
#include "utils/criteria.hpp"

namespace kb::model {

namespace {

// Orders and their lines are deleted for good, so their writes carry no live-row condition.
const table::Table kOrders{TrxJasaTable};
const table::Table kLines{TrxJasaDetailTable};
// The names of the lines' writes that several operations send (db::Named).
constexpr const char* kLineInsert = "trx_jasa_detail.insert";
constexpr const char* kLineDelete = "trx_jasa_detail.delete";

// An order as the reads select it: the stored columns and the status name after status_jasa.
struct TrxJasaReadRow : TrxJasaTables {
  std::string Status_Jasa_Name;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    FieldsWithExtra<TrxJasaTables>(s, v, "status_jasa", "status_jasa_name", s.Status_Jasa_Name);
  }
};

ResponseTrxJasa ReadOrder(const db::Row& row) {
  TrxJasaReadRow read;
  db::ReadRecord(row, read);
  std::string status_name = std::move(read.Status_Jasa_Name);
  return ToResponse(std::move(read), std::move(status_name));
}

// The order columns of the reads, in TrxJasaReadRow's order: the status name from a left join,
// so an order whose status has no row is still read (with "").
const std::string& OrderColumns() {
  static const std::string columns = [] {
    std::string out;
    TrxJasaReadRow probe;
    TrxJasaReadRow::Fields(probe, [&](std::string_view name, const auto&) {
      if (!out.empty()) out += ", ";
      out += name == "status_jasa_name" ? std::string("status_jasa.nm AS status_jasa_name")
                                        : "trx_jasa." + std::string(name);
    });
    return out;
  }();
  return columns;
}
constexpr const char* kOrderFrom = "trx_jasa LEFT JOIN status_jasa ON trx_jasa.status_jasa = status_jasa.id";

// The line columns of the reads: every stored column, and the work status name from a left join,
// so that the lines read always add up to the order's total.
const std::string& LineColumns() {
  static const std::string columns = [] {
    std::string out;
    TrxJasaDetailOutput probe;
    TrxJasaDetailOutput::Fields(probe, [&](std::string_view name, const auto&) {
      if (!out.empty()) out += ", ";
      out += name == "status_work_name" ? std::string("status_work.nm AS status_work_name")
                                        : "trx_jasa_detail." + std::string(name);
    });
    return out;
  }();
  return columns;
}
constexpr const char* kLineFrom =
    "trx_jasa_detail LEFT JOIN status_work ON trx_jasa_detail.status_work = status_work.id";

// The date keys of the order list, applied after the table's own keys.
constexpr const char* kStartDate = "start_date";
constexpr const char* kEndDate = "end_date";

constexpr table::CriteriaKey kOrderKeys[] = {
    {"search", KeyEffect::Search, "LOWER(trx_jasa.jasa_trx_code) LIKE ?"},
    {"comp_id", KeyEffect::EqualInteger, "trx_jasa.comp_id = ?"},
    {"outlet_id", KeyEffect::EqualInteger, "trx_jasa.outlet_id = ?"},
    {"shift_id", KeyEffect::EqualInteger, "trx_jasa.shift_id = ?"},
    {"status_jasa", KeyEffect::EqualInteger, "trx_jasa.status_jasa = ?"},
};
constexpr table::CriteriaRules kOrderRules{kOrderKeys, KeyMatch::Contains, false, false, kListFailed};

constexpr table::CriteriaKey kLineKeys[] = {
    {"search", KeyEffect::Search, "LOWER(trx_jasa_detail.jasa_trx_code) LIKE ?"},
    {"comp_id", KeyEffect::EqualInteger, "trx_jasa_detail.comp_id = ?"},
    {"jasa_id", KeyEffect::EqualInteger, "trx_jasa_detail.jasa_id = ?"},
};
constexpr table::CriteriaRules kLineRules{kLineKeys, KeyMatch::Contains, false, false, kListFailed};

bool Digits(std::string_view text, std::initializer_list<size_t> at) {
  for (size_t i : at) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Midnight (UTC) of the day a date filter's value begins with ("2024-01-31", or a value cut at its
// first colon such as "2024-01-31 10"); with `next_day` the midnight after it, so that the end
// bound takes the whole day.
std::optional<utils::Time> DayBound(std::string_view value, bool next_day) {
  if (value.size() < 10 || value[4] != '-' || value[7] != '-' || !Digits(value, {0, 1, 2, 3, 5, 6, 8, 9})) {
    return std::nullopt;
  }
  if (value.size() > 10 && value[10] != ' ') return std::nullopt;
  auto day = utils::ParseTimestamp(std::string(value.substr(0, 10)) + " 00:00:00");
  if (!day) return std::nullopt;
  if (next_day) day->unix_seconds += 24 * 60 * 60;
  return day;
}

// Adds the date conditions of the criteria's start_date and end_date parts. kListFailed for a
// value that is no day.
// Adds the day bounds of start_date and end_date; `bounded` tells whether there was one.
Status ApplyDateBounds(ListQuery& q, std::string_view criteria, bool& bounded) {
  for (std::string_view part : utils::SplitCriteria(criteria)) {
    for (bool end : {false, true}) {
      if (!utils::PartContainsKey(part, end ? kEndDate : kStartDate)) continue;
      std::string_view value = utils::CriteriaValue(part);
      if (value.empty()) continue;
      auto bound = DayBound(value, end);
      if (!bound) return Fail(kListFailed);
      q.Where(end ? "trx_jasa.tgl < ?" : "trx_jasa.tgl >= ?", *bound);
      bounded = true;
    }
  }
  return OkStatus();
}

constexpr const char* kOrderListOrder = "trx_jasa.id DESC";
constexpr const char* kSearchedOrderListOrder = "trx_jasa.id + 0 DESC";  // the same order, no index for it

template <class R, class Read>
Result<ListPage<R>> ScopedList(db::Executor& ex, const table::ListSource& source, const auth::Scope& scope,
                               std::string_view criteria, const utils::Pagination& pagination, const char* order,
                               bool with_dates, Read&& read) {
  auto start = table::StartList(source, scope, criteria);
  if (!start.ok()) return Fail<ListPage<R>>(start.error);
  ListQuery& q = start.value->query;
  bool bounded = false;
  if (with_dates) {
    Status dates = ApplyDateBounds(q, criteria, bounded);
    if (!dates.ok()) return Fail<ListPage<R>>(dates.error);
  }
  q.order = order;
  // A searched or dated order list is sorted after its matches are found: in id order the database
  // may walk the company's orders from the newest one looking for matches that are all old (two
  // seconds for a search at a million orders, 0.2 s for an old day at 100,000). Found through the
  // code's trigram index or the (comp_id, tgl) index they cost what they are, which the total,
  // counting every match, costs anyway.
  if ((start.value->criteria.searched || bounded) && std::string_view(order) == kOrderListOrder) {
    q.order = kSearchedOrderListOrder;
  }
  return RunList<R>(ex, q, pagination, ListErrors{}, read);
}

// Sets the written columns into the record: table::ApplyColumns sets texts, integers and times,
// the figures are set here.
template <class R>
void ApplyWritten(R& row, const db::Columns& cols) {
  table::ApplyColumns(row, cols);
  R::Fields(row, [&](std::string_view name, auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<F, double>) {
      for (const auto& [col, value] : cols) {
        if (col == name) field = value.d;
      }
    }
  });
}

}  // namespace

ResponseTrxJasa ToResponse(TrxJasaTables row, std::string status_jasa_name) {
  ResponseTrxJasa out;
  out.Kerusakan_Value.text = nlohmann::json::accept(row.Kerusakan) ? row.Kerusakan : "null";
  static_cast<TrxJasaTables&>(out) = std::move(row);
  out.Status_Jasa_Name = std::move(status_jasa_name);
  return out;
}

Result<std::string> EncodeKerusakan(const std::optional<std::vector<KerusakanItem>>& items) {
  json::Writer w;
  json::Write(w, items);
  if (!w.ok()) return Fail<std::string>(w.error());
  return Ok(w.Take());
}

Result<std::optional<utils::Time>> ReadOrderDate(std::string_view text, std::string_view field) {
  using Out = std::optional<utils::Time>;
  if (text.empty()) return Ok(Out{});
  const std::string failure = std::string(kDateInvalid) + ": " + std::string(field);
  if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') return Fail<Out>(failure);
  auto t = utils::ParseTimestamp(text);
  if (!t || !utils::Storable(*t)) return Fail<Out>(failure);
  return Ok(Out{*t});
}

Result<ListPage<ResponseTrxJasa>> GetTrxJasaList(db::Executor& ex, const utils::Pagination& pagination,
                                                 std::string_view criteria, const auth::Scope& scope) {
  static const table::ListSource kList{kOrderFrom, OrderColumns(), nullptr, "trx_jasa.comp_id", kOrderRules, "trx_jasa"};
  return ScopedList<ResponseTrxJasa>(ex, kList, scope, criteria, pagination, kOrderListOrder, true,
                                     &ReadOrder);
}

Result<ListPage<TrxJasaDetailOutput>> GetTrxJasaDetailList(db::Executor& ex, const utils::Pagination& pagination,
                                                           std::string_view criteria, const auth::Scope& scope) {
  static const table::ListSource kList{kLineFrom, LineColumns(), nullptr, "trx_jasa_detail.comp_id", kLineRules};
  return ScopedList<TrxJasaDetailOutput>(ex, kList, scope, criteria, pagination,
                                         "trx_jasa_detail.created_at DESC, trx_jasa_detail.id DESC", false,
                                         [](const db::Row& row) {
                                           TrxJasaDetailOutput line;
                                           db::ReadRecord(row, line);
                                           return line;
                                         });
}

namespace {

// The read of the order bearing the code within the scope, with its values.
std::string OrderByCode(std::string_view code, const auth::Scope& scope, std::vector<db::Param>& params) {
  params.emplace_back(std::string(code));
  return "SELECT " + OrderColumns() + " FROM " + kOrderFrom + " WHERE trx_jasa.jasa_trx_code = ? AND " +
         scope.Condition("trx_jasa.comp_id", params) + " ORDER BY trx_jasa.id LIMIT 1";
}

}  // namespace

Result<ResponseTrxJasa> GetTrxJasaByCode(db::Executor& ex, std::string_view code, const auth::Scope& scope) {
  try {
    std::vector<db::Param> params;
    const std::string sql = OrderByCode(code, scope, params);
    auto set = ex.Query(sql, params);
    if (set.empty()) return Fail<ResponseTrxJasa>(kNotFound);
    return Ok(ReadOrder(set.row(0)));
  } catch (const db::Error& e) {
    return Fail<ResponseTrxJasa>(kReadFailed, e);
  }
}

Result<Later<ResponseTrxJasa>> GetTrxJasaByCodeLater(db::Executor& tx, std::string_view code,
                                                     const auth::Scope& scope) {
  try {
    std::vector<db::Param> params;
    const std::string sql = OrderByCode(code, scope, params);
    const db::Named name("trx_jasa.read");
    return Ok(Later<ResponseTrxJasa>(tx.DeferQuery(sql, params, kReadFailed), [](const db::ResultSet& set) {
      if (set.empty()) throw db::Error(db::ErrorKind::Other, "the service order was not read back");
      return ReadOrder(set.row(0));
    }));
  } catch (const db::Error& e) {
    return Fail<Later<ResponseTrxJasa>>(kReadFailed, e);
  }
}

Result<std::vector<TrxJasaDetailOutput>> GetTrxJasaDetailByCode(db::Executor& ex, std::string_view code,
                                                                const auth::Scope& scope) {
  try {
    std::vector<db::Param> params{std::string(code)};
    std::string sql = "SELECT " + LineColumns() + " FROM " + kLineFrom +
                      " WHERE trx_jasa_detail.jasa_trx_code = ? AND " +
                      scope.Condition("trx_jasa_detail.comp_id", params) + " ORDER BY trx_jasa_detail.id";
    return Ok(db::ReadAll<TrxJasaDetailOutput>(ex.Query(sql, params)));
  } catch (const db::Error& e) {
    return Fail<std::vector<TrxJasaDetailOutput>>(kListFailed, e);
  }
}

Status CreateTrxJasaTx(db::Executor& tx, const TrxJasaTables& td) {
  const db::Named name("trx_jasa.insert");
  return table::CreateMany(tx, kOrders, std::span<const TrxJasaTables>(&td, 1), kInsertFailed,
                           table::Send::kWithNext);
}

Status SetNewTrxJasaTotalTx(db::Executor& tx, std::string_view code, int64_t comp_id) {
  try {
    const db::Param values[] = {std::string(code), std::string(code), comp_id};
    const db::Named name("trx_jasa.total");
    tx.Defer("UPDATE trx_jasa SET grand_total = (SELECT COALESCE(SUM(jasa_nominal + harga_jual_total), 0) "
             "FROM trx_jasa_detail WHERE jasa_trx_code = ?) WHERE jasa_trx_code = ? AND comp_id = ?",
             values, kUpdateFailed);
  } catch (const db::Error& e) {
    return Fail(kUpdateFailed, e);
  }
  return OkStatus();
}

Result<TrxJasaDetailTables> CreateTrxJasaDetailTx(const Locked<TrxJasaTables>& order, TrxJasaDetailTables td) {
  const db::Named name(kLineInsert);
  return table::Create(order.tx(), kLines, std::move(td));
}

Status CreateTrxJasaDetailsTx(db::Executor& tx, std::span<const TrxJasaDetailTables> lines) {
  const db::Named name(kLineInsert);
  return table::CreateMany(tx, kLines, lines, kInsertFailed, table::Send::kWithNext);
}

Result<double> RecomputeTrxJasaTotalTx(const Locked<TrxJasaTables>& order, std::optional<int64_t> status_jasa) {
  db::Tx& tx = order.tx();
  const int64_t order_id = order->Id;
  const std::string& code = order->Jasa_Trx_Code;
  double sum = 0;
  try {
    // A later statement than the caller's writes: it sees them, and every line committed before
    // the caller took the order's lock.
    const db::Named name("trx_jasa_detail.sum");
    auto set = tx.Query("SELECT SUM(jasa_nominal + harga_jual_total) FROM trx_jasa_detail WHERE jasa_trx_code = ?",
                        {code});
    sum = set.row(0).Double(0);  // no lines: NULL, which reads 0
  } catch (const db::Error& e) {
    return Fail<double>(kListFailed, e);
  }
  // The order row is locked by this transaction (the Locked proof), so the update matches it: its
  // count needs no answer, and it goes out with the next statement or the COMMIT.
  db::Columns cols{{"grand_total", sum}};
  if (status_jasa) cols.emplace_back("status_jasa", *status_jasa);
  const db::Named name("trx_jasa.total");
  if (Status set = table::UpdateSent(tx, kOrders, order_id, cols, table::Send::kWithNext); !set.ok()) {
    return Fail<double>(set.error);
  }
  return Ok(sum);
}

Result<TrxJasaTables> UpdateTrxJasaFieldsTx(const Locked<TrxJasaTables>& order, const UpdateTrxJasa& change) {
  TrxJasaTables row = *order;
  db::Columns cols = table::ChangedFields(change, {"tgl", "tgl_bayar", "tgl_lunas"});
  struct DateField {
    const char* name;
    const std::string& text;
  } dates[] = {{"tgl", change.Tgl}, {"tgl_bayar", change.Tgl_Bayar}, {"tgl_lunas", change.Tgl_Lunas}};
  for (const auto& d : dates) {
    if (d.text.empty()) continue;
    auto t = ReadOrderDate(d.text, d.name);
    if (!t.ok()) {
      NoteCause(t.error);
      return Fail<TrxJasaTables>(kUpdateFailed);
    }
    cols.emplace_back(d.name, **t.value);
  }
  if (cols.empty()) return Ok(std::move(row));
  try {
    const db::Named name("trx_jasa.update");
    table::Update(order.tx(), kOrders, row.Id, cols);
  } catch (const db::Error& e) {
    return Fail<TrxJasaTables>(kUpdateFailed, e);
  }
  ApplyWritten(row, cols);
  return Ok(std::move(row));
}

Status DeleteTrxJasaRowsTx(const Locked<TrxJasaTables>& order) {
  db::Tx& tx = order.tx();
  try {
    db::Named::Sent("trx_jasa.delete", [&] { return table::RemoveRow(tx, kOrders, order->Id); });
    db::Named::Sent(kLineDelete,
                    [&] { return table::RemoveWhere(tx, kLines, "jasa_trx_code = ?", {order->Jasa_Trx_Code}); });
  } catch (const db::Error& e) {
    return Fail(kDeleteFailed, e);
  }
  return OkStatus();
}

Result<TrxJasaDetailTables> GetTrxJasaDetailTx(const Locked<TrxJasaTables>& order, int64_t id) {
  static const std::string columns = db::SelectList<TrxJasaDetailTables>();
  try {
    const db::Named name("trx_jasa_detail.read");
    auto set = order.tx().Query("SELECT " + columns + " FROM trx_jasa_detail WHERE jasa_trx_code = ? AND id = ?",
                        {order->Jasa_Trx_Code, id});
    if (set.empty()) return Fail<TrxJasaDetailTables>(kNotFound);
    TrxJasaDetailTables row;
    db::ReadRecord(set.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<TrxJasaDetailTables>(kReadFailed, e);
  }
}

Result<TrxJasaDetailTables> UpdateTrxJasaDetailTx(const Locked<TrxJasaTables>& order, TrxJasaDetailTables row,
                                                  const db::Columns& cols) {
  try {
    const db::Named name("trx_jasa_detail.update");
    if (table::UpdateWhere(order.tx(), kLines, cols, "id = ? AND jasa_trx_code = ?", {row.Id, order->Jasa_Trx_Code}) ==
        0) {
      return Fail<TrxJasaDetailTables>(kUpdateFailed);
    }
  } catch (const db::Error& e) {
    return Fail<TrxJasaDetailTables>(kUpdateFailed, e);
  }
  ApplyWritten(row, cols);
  return Ok(std::move(row));
}

Status DeleteTrxJasaDetailTx(const Locked<TrxJasaTables>& order, int64_t id) {
  try {
    const db::Named name(kLineDelete);
    table::RemoveWhere(order.tx(), kLines, "id = ? AND jasa_trx_code = ?", {id, order->Jasa_Trx_Code});
  } catch (const db::Error& e) {
    return Fail(kDeleteFailed, e);
  }
  return OkStatus();
}

}  // namespace kb::model
