#include "model/dashboard.hpp"

#include <nlohmann/json.hpp>

#include <type_traits>
#include <unordered_map>
#include <utility>

#include "model/shop_days.hpp"
#include "utils/criteria.hpp"
#include "utils/numbers.hpp"
#include "utils/time.hpp"

namespace kb::model {

namespace {

using Params = std::vector<db::Param>;

// The instants a range of shop days covers: from its first midnight up to, not including, the
// midnight after its last day. A side left open (nothing) is one that no stored instant lies
// beyond: the first day 0001-01-01, the last day 9999-12-31 (model/shop_days.hpp).
struct Range {
  std::optional<utils::Time> from;
  std::optional<utils::Time> until;
  bool empty() const { return from && until && from->unix_seconds >= until->unix_seconds; }
};

// " AND <column> >= ? AND <column> < ?" for the sides the range bounds, their parameters added;
// " AND <column> IS NOT NULL" when it bounds neither, so that a row without the date stays out.
std::string InRange(const char* column, const Range& range, Params& params) {
  if (!range.from && !range.until) return std::string(" AND ") + column + " IS NOT NULL";
  std::string out;
  if (range.from) {
    out += std::string(" AND ") + column + " >= ?";
    params.emplace_back(*range.from);
  }
  if (range.until) {
    out += std::string(" AND ") + column + " < ?";
    params.emplace_back(*range.until);
  }
  return out;
}

// The company and range of the operations that require them.
struct Required {
  int64_t comp_id = 0;
  Range range;
};

Result<Required> ReadRequired(std::string_view filter, std::string_view failure) {
  std::string_view comp, start, end;
  for (std::string_view part : utils::SplitCriteria(filter)) {
    if (utils::PartContainsKey(part, "comp_id")) comp = utils::CriteriaValue(part);
    if (utils::PartContainsKey(part, "start_date")) start = utils::CriteriaValue(part);
    if (utils::PartContainsKey(part, "end_date")) end = utils::CriteriaValue(part);
  }
  if (comp.empty() || start.empty() || end.empty()) return Fail<Required>(kMissingFilter);
  auto id = utils::ParseSignedDecimal(comp);
  if (!id) return Fail<Required>(std::string(failure) + "invalid comp_id: " + std::string(comp));
  auto from = ShopDayBound(start, false, failure);
  if (!from.ok()) return Fail<Required>(from.error);
  auto until = ShopDayBound(end, true, failure);
  if (!until.ok()) return Fail<Required>(until.error);
  return Ok(Required{*id, Range{*from.value, *until.value}});
}

// Runs a statement and reads each row into a record; no row gives nothing. A reader that gives
// an optional record leaves out the rows it gives nothing for, and nothing left gives nothing. A
// refused statement fails with `failure` and the database's text; an unreachable database is left
// to the recovery.
template <class R, class Read>
Result<DashboardList<R>> RunRows(db::Executor& ex, const std::string& sql, const Params& params,
                                 std::string_view failure, Read&& read) {
  try {
    db::ResultSet rs = ex.Query(sql, params);
    std::vector<R> rows;
    rows.reserve(rs.rows());
    for (size_t i = 0; i < rs.rows(); ++i) {
      if constexpr (std::is_same_v<std::invoke_result_t<Read&, const db::Row&>, std::optional<R>>) {
        if (auto row = read(rs.row(i))) rows.push_back(std::move(*row));
      } else {
        rows.push_back(read(rs.row(i)));
      }
    }
    if (rows.empty()) return Ok(DashboardList<R>{});
    return Ok(DashboardList<R>(std::move(rows)));
  } catch (const db::Error& e) {
    if (e.unavailable()) throw;
    return Fail<DashboardList<R>>(std::string(failure) + e.what());
  }
}

// A day column as the charts answer it: the day at midnight UTC.
std::string DayText(std::string_view day) { return std::string(day) + "T00:00:00Z"; }

// A ranking over a required company and range: the statement is `before`, the company test, the
// range test of `day_column`, then `after`.
template <class R, class Read>
Result<DashboardList<R>> RequiredRanking(db::Executor& ex, std::string_view filter, const auth::Scope& scope,
                                         std::string_view failure, std::string_view before,
                                         const char* company_column, const char* day_column,
                                         std::string_view after, Read&& read) {
  auto req = ReadRequired(filter, failure);
  if (!req.ok()) return Fail<DashboardList<R>>(req.error);
  Params params;
  std::string sql(before);
  sql += scope.Within(req.value->comp_id).Condition(company_column, params);
  sql += InRange(day_column, req.value->range, params);
  sql += after;
  return RunRows<R>(ex, sql, params, failure, read);
}

// The total of the lines of sale `tj` (NULL for a sale without lines), one probe of the lines'
// code index (trx_jual_code, with sub_total) per sale. A sum over sales of this equals the sum
// over the sales joined with their lines, but as a correlated sub-select it keeps that shape
// whatever the planner estimates: a join over a long range was planned as a hash join reading
// every company's lines (in parallel on PostgreSQL), so its cost grew with rows outside the range.
constexpr std::string_view kSaleLinesTotal =
    "(SELECT SUM(tjd.sub_total) FROM trx_jual_detail tjd WHERE tjd.trx_jual_code = tj.trx_code)";
// The same for service order `tj`: its lines' harga_jual_total, through their code index.
constexpr std::string_view kOrderLinesTotal =
    "(SELECT SUM(tjd.harga_jual_total) FROM trx_jasa_detail tjd WHERE tjd.jasa_trx_code = tj.jasa_trx_code)";

// A chart row of a total summed per document: a day whose documents have no line gives NULL, and
// no row, as a day without documents does.
template <class R>
std::optional<R> DayTotal(const db::Row& r) {
  if (r.IsNull(0)) return std::nullopt;
  return R{r.Double(0), DayText(r.Text(1))};
}

constexpr const char* kInfoFailure = "failed to fetch dashboard info: ";
constexpr const char* kStatusFailure = "failed to fetch dashboard sum trx jasa detail by status jasa: ";
constexpr const char* kProdukFailure = "failed to fetch produk penjualan terbanyak: ";
constexpr const char* kProfitFailure = "failed to fetch profit teknisi: ";
constexpr const char* kServiceFailure = "failed to fetch service terbanyak: ";
constexpr const char* kTaskFailure = "failed to fetch teknisi task: ";
constexpr const char* kKerusakanFailure = "failed to parse kerusakan JSON: ";
constexpr const char* kPenjualanChartFailure = "failed to fetch penjualan chart: ";
constexpr const char* kJasaChartFailure = "failed to fetch chart jasa: ";
constexpr const char* kServiceChartFailure = "failed to fetch chart service: ";

// The narrowing of a chart or task statement: the companies read and the further conditions
// (" AND ..." each) with their parameters, in the order met.
struct Narrowing {
  auth::Scope scope;
  std::string conditions;
  Params params;
};

// Chart criteria: every part is looked at for comp_id, start_date, end_date and outlet_id, in
// this order; each one met narrows the rows (two companies leave none).
Result<Narrowing> ReadChartCriteria(std::string_view filter, const auth::Scope& scope, const char* day_column,
                                    const char* outlet_column, std::string_view failure) {
  Narrowing out{scope, {}, {}};
  for (std::string_view part : utils::SplitCriteria(filter)) {
    if (utils::PartContainsKey(part, "comp_id")) {
      std::string_view value = utils::CriteriaValue(part);
      auto id = utils::ParseSignedDecimal(value);
      if (!id) return Fail<Narrowing>("invalid comp_id: " + std::string(value));
      out.scope = out.scope.Within(*id);
    }
    for (bool end : {false, true}) {
      if (!utils::PartContainsKey(part, end ? "end_date" : "start_date")) continue;
      auto bound = ShopDayBound(utils::CriteriaValue(part), end, failure);
      if (!bound.ok()) return Fail<Narrowing>(bound.error);
      if (!*bound.value) {
        out.conditions += std::string(" AND ") + day_column + " IS NOT NULL";
        continue;
      }
      out.conditions += std::string(" AND ") + day_column + (end ? " < ?" : " >= ?");
      out.params.emplace_back(**bound.value);
    }
    if (utils::PartContainsKey(part, "outlet_id")) {
      std::string_view value = utils::CriteriaValue(part);
      auto id = utils::ParseSignedDecimal(value);
      if (!id) return Fail<Narrowing>("invalid outlet_id: " + std::string(value));
      out.conditions += std::string(" AND ") + outlet_column + " = ?";
      out.params.emplace_back(*id);
    }
  }
  return Ok(std::move(out));
}

// "SELECT <figures>, <day> AS tgl FROM <from> WHERE <companies><conditions> GROUP BY <day>
// ORDER BY tgl", the day being the shop's day of `day_column`.
template <class R, class Read>
Result<DashboardList<R>> DailyChart(db::Executor& ex, std::string_view filter, const auth::Scope& scope,
                                    std::string_view failure, std::string_view figures, std::string_view from,
                                    const char* company_column, const char* day_column, const char* outlet_column,
                                    Read&& read) {
  auto narrowing = ReadChartCriteria(filter, scope, day_column, outlet_column, failure);
  if (!narrowing.ok()) return Fail<DashboardList<R>>(narrowing.error);
  const std::string day = db::ShopDayOf(ex.dialect(), day_column);
  Params params;
  std::string sql = "SELECT " + std::string(figures) + ", " + day + " AS tgl FROM " + std::string(from) + " WHERE ";
  sql += narrowing.value->scope.Condition(company_column, params);
  sql += narrowing.value->conditions;
  for (auto& p : narrowing.value->params) params.push_back(std::move(p));
  sql += " GROUP BY " + day + " ORDER BY tgl";
  return RunRows<R>(ex, sql, params, failure, read);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A stored damage list: a JSON list of {"id": integer, "nm": text} (other keys ignored), or the
// JSON null for none.
Result<std::optional<std::vector<KerusakanItem>>> DecodeKerusakan(std::string_view text) {
  using Items = std::optional<std::vector<KerusakanItem>>;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Fail<Items>(std::string(kKerusakanFailure) + e.what());
  }
  if (doc.is_null()) return Ok(Items{});
  if (!doc.is_array()) return Fail<Items>(std::string(kKerusakanFailure) + "the damage list is no JSON list");
  std::vector<KerusakanItem> items;
  for (const auto& entry : doc) {
    if (!entry.is_object()) return Fail<Items>(std::string(kKerusakanFailure) + "a damage entry is no JSON object");
    KerusakanItem item;
    if (auto id = entry.find("id"); id != entry.end() && !id->is_null()) {
      if (!id->is_number_integer()) return Fail<Items>(std::string(kKerusakanFailure) + "a damage id is no integer");
      item.ID = id->get<int64_t>();
    }
    if (auto nm = entry.find("nm"); nm != entry.end() && !nm->is_null()) {
      if (!nm->is_string()) return Fail<Items>(std::string(kKerusakanFailure) + "a damage name is no text");
      item.Nm = nm->get<std::string>();
    }
    items.push_back(std::move(item));
  }
  return Ok(Items(std::move(items)));
}

}  // namespace

Result<DashboardInfoResp> GetDashboardInfo(db::Executor& ex, std::string_view filter, const auth::Scope& scope) {
  auto req = ReadRequired(filter, kInfoFailure);
  if (!req.ok()) return Fail<DashboardInfoResp>(req.error);
  if (req.value->range.empty()) return Ok(DashboardInfoResp{});
  const auth::Scope company = scope.Within(req.value->comp_id);
  const Range& range = req.value->range;
  Params params;
  auto in_company = [&](const char* column) { return company.Condition(column, params); };
  auto in_range = [&](const char* column) { return InRange(column, range, params); };
  // One statement, so that the figures read one snapshot; each sub-select is scalar and 0 when
  // nothing matches. The balance is the newest live drawer row (greatest created_at, then id)
  // dated before the end of the last day. The sales' total is summed sale by sale (kSaleLinesTotal),
  // so it reads the range's sales and their own lines, never the lines of other days or companies.
  std::string sql = "SELECT COALESCE((SELECT kl.total_saldo FROM kas_laci kl WHERE " + in_company("kl.comp_id");
  sql += " AND kl.deleted_at IS NULL" + InRange("kl.tgl", Range{std::nullopt, range.until}, params);
  sql += " ORDER BY kl.created_at DESC, kl.id DESC LIMIT 1), 0), ";
  sql += "COALESCE((SELECT SUM(" + std::string(kSaleLinesTotal) + ") FROM trx_jual tj WHERE " +
         in_company("tj.comp_id");
  sql += in_range("tj.created_at") + "), 0), ";
  sql += "COALESCE((SELECT COUNT(tjd.produk_id) FROM trx_jual_detail tjd WHERE tjd.produk_id != 0 AND " +
         in_company("tjd.comp_id");
  sql += in_range("tjd.created_at") + "), 0), ";
  sql += "COALESCE((SELECT SUM(th.sisa) FROM trx_hutang th WHERE " + in_company("th.comp_id");
  sql += in_range("th.created_at") + "), 0), ";
  sql += "COALESCE((SELECT SUM(tp.sisa) FROM trx_piutang tp WHERE " + in_company("tp.comp_id");
  sql += in_range("tp.created_at") + "), 0), ";
  sql += "COALESCE((SELECT SUM(pg.total_harga) FROM trx_pengeluaran pg WHERE " + in_company("pg.comp_id");
  sql += in_range("pg.tgl") + "), 0)";
  try {
    db::ResultSet rs = ex.Query(sql, params);
    DashboardInfoResp out;
    if (rs.empty()) return Ok(out);
    db::Row row = rs.row(0);
    out.Total_Kas = row.Double(0);
    out.Total_Penjualan = row.Double(1);
    out.Total_Produk = row.Double(2);
    out.Total_Hutang = row.Double(3);
    out.Total_Piutang = row.Double(4);
    out.Total_Pengeluaran = row.Double(5);
    return Ok(out);
  } catch (const db::Error& e) {
    if (e.unavailable()) throw;
    return Fail<DashboardInfoResp>(std::string(kInfoFailure) + e.what());
  }
}

Result<DashboardList<DashboardSumTrxJasa>> GetDashboardCountByStatusJasa(db::Executor& ex, std::string_view filter,
                                                                         const auth::Scope& scope) {
  // The company and range sit in the join, so that every status is listed.
  return RequiredRanking<DashboardSumTrxJasa>(
      ex, filter, scope, kStatusFailure,
      "SELECT sj.nm, COUNT(tj.id) FROM status_jasa sj LEFT JOIN trx_jasa tj ON tj.status_jasa = sj.id AND ",
      "tj.comp_id", "tj.created_at", " GROUP BY sj.id, sj.nm ORDER BY sj.id",
      [](const db::Row& r) { return DashboardSumTrxJasa{r.Int(1), std::string(r.Text(0))}; });
}

Result<DashboardList<DashboardProdukPenjualan>> GetProdukPenjualanTerbanyak(db::Executor& ex,
                                                                            std::string_view filter,
                                                                            const auth::Scope& scope) {
  return RequiredRanking<DashboardProdukPenjualan>(
      ex, filter, scope, kProdukFailure,
      "SELECT p.nama, COALESCE(SUM(tjd.qty), 0) AS total_qty_terjual FROM trx_jual tj "
      "JOIN trx_jual_detail tjd ON tj.trx_code = tjd.trx_jual_code JOIN produk p ON tjd.produk_id = p.id WHERE ",
      "tj.comp_id", "tj.created_at",
      " GROUP BY p.nama "
      "ORDER BY total_qty_terjual DESC, p.nama LIMIT 10",
      [](const db::Row& r) { return DashboardProdukPenjualan{std::string(r.Text(0)), r.Int(1)}; });
}

Result<DashboardList<DashboardProfitTeknisi>> GetProfitTeknisiFilter(db::Executor& ex, std::string_view filter,
                                                                     const auth::Scope& scope) {
  return RequiredRanking<DashboardProfitTeknisi>(
      ex, filter, scope, kProfitFailure,
      "SELECT tjd.teknisi_nama, COALESCE(SUM(tjd.teknisi_nom), 0) AS total_profit FROM trx_jasa_detail tjd WHERE ",
      "tjd.comp_id", "tjd.created_at",
      " AND tjd.teknisi_id IS NOT NULL AND tjd.jasa_id IS NOT NULL AND tjd.teknisi_id != 0 AND tjd.jasa_id != 0"
      " GROUP BY tjd.teknisi_nama "
      "ORDER BY total_profit DESC, tjd.teknisi_nama",
      [](const db::Row& r) { return DashboardProfitTeknisi{std::string(r.Text(0)), r.Double(1)}; });
}

Result<DashboardList<DashboardServiceTerbanyak>> GetServiceTerbanyak(db::Executor& ex, std::string_view filter,
                                                                     const auth::Scope& scope) {
  return RequiredRanking<DashboardServiceTerbanyak>(
      ex, filter, scope, kServiceFailure,
      "SELECT jasa.nama, COUNT(tjd.jasa_id) AS total_service FROM trx_jasa_detail tjd "
      "JOIN jasa ON tjd.jasa_id = jasa.id WHERE ",
      "tjd.comp_id", "tjd.created_at",
      " GROUP BY jasa.nama "
      "ORDER BY total_service DESC, jasa.nama LIMIT 10",
      [](const db::Row& r) { return DashboardServiceTerbanyak{std::string(r.Text(0)), r.Int(1)}; });
}

Result<DashboardList<DashboardTeknisiTask>> GetTeknisiTask(db::Executor& ex, std::string_view filter,
                                                           const auth::Scope& scope) {
  using Out = DashboardList<DashboardTeknisiTask>;
  std::optional<std::string_view> comp;
  std::string_view outlet, start, end;
  for (std::string_view part : utils::SplitCriteria(filter)) {
    const size_t colon = part.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trim(part.substr(0, colon));
    const std::string_view value = Trim(part.substr(colon + 1));
    if (key == "comp_id") comp = value;
    if (key == "outlet_id") outlet = value;
    if (key == "start_date") start = value;
    if (key == "end_date") end = value;
  }
  Narrowing n{scope, {}, {}};
  if (comp) {
    auto id = utils::ParseSignedDecimal(*comp);
    if (!id) return Fail<Out>(std::string(kTaskFailure) + "invalid comp_id: " + std::string(*comp));
    n.scope = scope.Within(*id);
  }
  if (!outlet.empty()) {
    auto id = utils::ParseSignedDecimal(outlet);
    if (!id) return Fail<Out>(std::string(kTaskFailure) + "invalid outlet_id: " + std::string(outlet));
    n.conditions += " AND tj.outlet_id = ?";
    n.params.emplace_back(*id);
  }
  for (bool is_end : {false, true}) {
    std::string_view day = is_end ? end : start;
    if (day.empty()) continue;
    auto bound = ShopDayBound(day, is_end, kTaskFailure);
    if (!bound.ok()) return Fail<Out>(bound.error);
    if (!*bound.value) {
      n.conditions += " AND tj.created_at IS NOT NULL";
      continue;
    }
    n.conditions += is_end ? " AND tj.created_at < ?" : " AND tj.created_at >= ?";
    n.params.emplace_back(**bound.value);
  }

  // One row per service line with its order (an order without lines gives one row of nulls);
  // total_task counts the technician's lines among the rows read.
  Params params;
  std::string sql =
      "SELECT tjd.teknisi_id, tjd.teknisi_nama, COUNT(tjd.jasa_trx_code) OVER (PARTITION BY tjd.teknisi_id), "
      "tj.keterangan, sw.nm, COALESCE(tj.kerusakan, '[]') FROM trx_jasa tj "
      "LEFT JOIN trx_jasa_detail tjd ON tj.jasa_trx_code = tjd.jasa_trx_code "
      "LEFT JOIN status_work sw ON tjd.status_work = sw.id WHERE ";
  sql += n.scope.Condition("tj.comp_id", params);
  sql += n.conditions;
  for (auto& p : n.params) params.push_back(std::move(p));
  sql += " ORDER BY tj.id, tjd.id";

  std::vector<DashboardTeknisiTask> technicians;
  try {
    db::ResultSet rs = ex.Query(sql, params);
    if (rs.empty()) return Ok(Out{});
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < rs.rows(); ++i) {
      db::Row row = rs.row(i);
      auto kerusakan = DecodeKerusakan(row.Text(5));
      if (!kerusakan.ok()) return Fail<Out>(kerusakan.error);
      std::string id(row.Text(0));
      auto [at, added] = index.try_emplace(id, technicians.size());
      if (added) technicians.push_back(DashboardTeknisiTask{id, std::string(row.Text(1)), row.Int(2), {}});
      technicians[at->second].Tasks.push_back(
          DashboardTask{std::string(row.Text(3)), std::string(row.Text(4)), std::move(*kerusakan.value)});
    }
  } catch (const db::Error& e) {
    if (e.unavailable()) throw;
    return Fail<Out>(std::string(kTaskFailure) + e.what());
  }
  return Ok(Out(std::move(technicians)));
}

Result<DashboardList<DashboardChartPenjualan>> GetPenjualanChart(db::Executor& ex, std::string_view filter,
                                                                 const auth::Scope& scope) {
  return DailyChart<DashboardChartPenjualan>(ex, filter, scope, kPenjualanChartFailure,
                                             "SUM(" + std::string(kSaleLinesTotal) + ")", "trx_jual tj", "tj.comp_id",
                                             "tj.created_at", "tj.outlet_id", &DayTotal<DashboardChartPenjualan>);
}

Result<DashboardList<DashboardChartJasa>> GetChartJasa(db::Executor& ex, std::string_view filter,
                                                       const auth::Scope& scope) {
  return DailyChart<DashboardChartJasa>(ex, filter, scope, kJasaChartFailure,
                                        "SUM(" + std::string(kOrderLinesTotal) + ")", "trx_jasa tj", "tj.comp_id",
                                        "tj.created_at", "tj.outlet_id", &DayTotal<DashboardChartJasa>);
}

Result<DashboardList<DashboardChartService>> GetChartService(db::Executor& ex, std::string_view filter,
                                                             const auth::Scope& scope) {
  return DailyChart<DashboardChartService>(
      ex, filter, scope, kServiceChartFailure,
      "COALESCE(SUM(CASE WHEN tjd.status_work = 2 THEN 1 ELSE 0 END), 0), "
      "COALESCE(SUM(CASE WHEN tjd.status_work = 1 THEN 1 ELSE 0 END), 0), "
      "COALESCE(SUM(CASE WHEN tjd.status_work = 3 THEN 1 ELSE 0 END), 0)",
      "trx_jasa_detail tjd", "tjd.comp_id", "tjd.created_at", "tjd.outlet_id", [](const db::Row& r) {
        return DashboardChartService{r.Double(0), r.Double(1), r.Double(2), DayText(r.Text(3))};
      });
}

}  // namespace kb::model
