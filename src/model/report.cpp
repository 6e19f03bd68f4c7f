/*
 * Reports turnover of sales or service orders, one row per order with its line count and its
 * highest and average grand total. Both entry points take the same path: ReadCriteria splits the
 * request text, Conditions turns it into filters within the caller's scope, RowStatement adds
 * columns, grouping and order, and ReadRow maps the result. EachTurnoverRow hands all rows to a
 * callback, while GetServiceTurnoverPage counts the orders and then reads one page. The count has
 * to run before RowStatement, which replaces the table source and adds the grouping.
 */
#include "model/report.hpp"

#include <charconv>
#include <optional>

#include "model/server.hpp"
#include "model/shop_days.hpp"
#include "utils/criteria.hpp"
#include "utils/time.hpp"

namespace kb::model {
namespace {

// What differs between sales and service orders; the statement is the same.
struct TurnoverSource {
  const char* from;
  const char* date_column;
  const char* count;  // the line count of one document
  const char* group_by;
  const char* default_order;
};

const TurnoverSource& SourceOf(Turnover kind) {
  // The left joins keep orders that have no outlet or no lines. The outlet and company names are
  // part of the grouping because RowStatement may select either of them.
  static const TurnoverSource kSales{
      "trx_jual JOIN company ON company.id = trx_jual.comp_id"
      " LEFT JOIN outlet ON outlet.id = trx_jual.outlet_id"
      " LEFT JOIN trx_jual_detail ON trx_jual.trx_code = trx_jual_detail.trx_jual_code",
      "trx_jual.created_at", "COUNT(trx_jual.trx_code)",
      "trx_jual.comp_id, trx_jual.outlet_id, trx_jual.trx_code, trx_jual.comp_nama, trx_jual.outlet_nama,"
      " outlet.outlet_name, company.comp_name",
      "trx_jual.trx_code"};
  static const TurnoverSource kService{
      "trx_jasa JOIN company ON company.id = trx_jasa.comp_id"
      " LEFT JOIN outlet ON outlet.id = trx_jasa.outlet_id"
      " LEFT JOIN trx_jasa_detail ON trx_jasa.jasa_trx_code = trx_jasa_detail.jasa_trx_code",
      "trx_jasa.tgl", "COUNT(trx_jasa_detail.jasa_id)",
      "trx_jasa.comp_id, trx_jasa.outlet_id, trx_jasa.jasa_trx_code, trx_jasa.comp_nama, trx_jasa.outlet_nama,"
      " outlet.outlet_name, company.comp_name",
      "trx_jasa.jasa_trx_code"};
  return kind == Turnover::Sales ? kSales : kService;
}

const char* Table(Turnover kind) { return kind == Turnover::Sales ? "trx_jual" : "trx_jasa"; }

struct Criteria {
  std::string comp_id, outlet_id, start_date, end_date, order_by, order_direction;
};

enum class Match { Contains, Exact };

Criteria ReadCriteria(std::string_view text, Match match) {
  Criteria out;
  const std::pair<const char*, std::string Criteria::*> keys[] = {
      {"comp_id", &Criteria::comp_id},       {"order_by", &Criteria::order_by},
      {"order_direction", &Criteria::order_direction}, {"outlet_id", &Criteria::outlet_id},
      {"start_date", &Criteria::start_date}, {"end_date", &Criteria::end_date}};
  // The key loop does not stop at a match, so under Contains one part can fill several fields.
  // When two parts match the same key, the later value replaces the earlier one.
  for (std::string_view part : utils::SplitCriteria(text)) {
    for (const auto& [key, field] : keys) {
      if (match == Match::Contains ? !utils::PartContainsKey(part, key) : !utils::PartKeyEquals(part, key)) continue;
      // An exact part needs a ":" (a lone key is no part); an empty value is no value.
      if (match == Match::Exact && part.find(':') == std::string_view::npos) continue;
      out.*field = std::string(utils::CriteriaValue(part));
    }
  }
  // Under Exact, the text "null" means no outlet filter. Under Contains it stays as text, and
  // Conditions then refuses it as no integer.
  if (match == Match::Exact && out.outlet_id == "null") out.outlet_id.clear();
  return out;
}

std::optional<int64_t> Integer(std::string_view text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be one number that fits: "12" gives 12, while "12a", " 12", "+12", an
  // empty text and an overflowing number give nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The conditions of the criteria, the scope included; a value the columns cannot take gives the
// failure text (the statement would have failed the same way).
Result<ListQuery> Conditions(Turnover kind, const Criteria& criteria, const auth::Scope& scope,
                             const char* failure) {
  const std::string table = Table(kind);
  ListQuery q;
  q.Where(table + ".deleted_at IS NULL");
  // Added whether or not the criteria name a company, so a requested comp_id narrows the scope and
  // cannot replace it.
  q.Within(scope, table + ".comp_id");
  if (!criteria.comp_id.empty()) {
    auto id = Integer(criteria.comp_id);
    if (!id) return Fail<ListQuery>(std::string(failure) + "comp_id tidak valid");
    q.Where(table + ".comp_id = ?", *id);
  }
  if (!criteria.outlet_id.empty()) {
    auto id = Integer(criteria.outlet_id);
    if (!id) return Fail<ListQuery>(std::string(failure) + "outlet_id tidak valid");
    q.Where(table + ".outlet_id = ?", *id);
  }
  const std::string date = SourceOf(kind).date_column;
  // Each bound is optional, so a start date alone or an end date alone gives a range open on the
  // other side.
  for (bool end : {false, true}) {
    const std::string& value = end ? criteria.end_date : criteria.start_date;
    if (value.empty()) continue;
    Status dated = WhereShopDay(q, date, value, end, failure);
    if (!dated.ok()) return Fail<ListQuery>(dated.error);
  }
  return Ok(std::move(q));
}

// The selected columns and the order of the row statement.
void RowStatement(Turnover kind, const Criteria& criteria, ListQuery& q) {
  const TurnoverSource& src = SourceOf(kind);
  const bool named = !criteria.comp_id.empty();
  // Example: comp_id 3 alone shows the company's name, comp_id 3 with outlet_id 5 shows the
  // outlet's name, and outlet_id 5 without a company leaves the name empty.
  const char* name = !named                      ? "''"
                     : !criteria.outlet_id.empty() ? "outlet.outlet_name"
                                                   : "company.comp_name";
  const std::string table = Table(kind);
  q.from = src.from;
  // The join with the lines repeats an order's grand total on each line, so a sum would multiply
  // it. For an order of 100 with three lines, MAX and AVG both give 100, where SUM would give 300.
  q.columns = std::string(name) + " AS nama_perusahaan, " + src.count + " AS jumlah_transaksi, MAX(" + table +
              ".grand_total) AS total_omset, AVG(" + table + ".grand_total) AS rata_rata_omset";
  q.group_by = src.group_by;

  // The order column only from the selected results or the default column.
  std::string column = src.default_order;
  // The requested text is only compared with these fixed names and is not copied into the
  // statement; an unknown name leaves the default column. Ordering by name is ignored without a
  // company, since the name is then empty in every row.
  for (const char* allowed : {"nama_perusahaan", "jumlah_transaksi", "total_omset", "rata_rata_omset"}) {
    if (criteria.order_by == allowed && (named || criteria.order_by != "nama_perusahaan")) column = allowed;
  }
  if (criteria.order_by == src.default_order) column = src.default_order;
  std::string direction = "DESC";
  std::string dir = criteria.order_direction;
  // Lowercases ASCII letters, so "ASC" and "Asc" also sort ascending. Other text, or none, leaves
  // the order descending.
  for (char& ch : dir) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (dir == "asc") direction = "ASC";
  q.order = column + " " + direction;
  // Orders with equal totals have no fixed order among themselves, so one could appear on two
  // pages or on none; the order code breaks the tie. It is left out when it is already the sort
  // column.
  if (column != src.default_order) q.order += std::string(", ") + src.default_order + " DESC";  // stable pages
}

ReportOmsetRow ReadRow(const db::Row& row) {
  ReportOmsetRow out;
  // Read by position, so these indexes must follow the column order set in RowStatement.
  out.Nama_Perusahaan = std::string(row.Text(0));
  out.Jumlah_Transaksi = row.Double(1);
  out.Total_Omset = row.Double(2);
  out.Rata_Rata_Omset = row.Double(3);
  return out;
}

}  // namespace

Status EachTurnoverRow(db::Executor& ex, Turnover kind, std::string_view text, const auth::Scope& scope,
                       utils::FunctionRef<bool(const ReportOmsetRow&)> each) {
  const Criteria criteria = ReadCriteria(text, Match::Contains);
  auto q = Conditions(kind, criteria, scope, kReportFetchFailed);
  if (!q.ok()) return Fail(q.error);
  RowStatement(kind, criteria, *q.value);
  try {
    // No limit or offset is appended, so the parameters are those of the conditions alone. On a
    // database error the callback may already have received rows, so the caller must not take them
    // for a complete report.
    ex.QueryEach(PageSql(*q.value, utils::PageWindow{true}), q.value->params,
                 [&](const db::Row& row) { return each(ReadRow(row)); });
  } catch (const db::Error& e) {
    return Fail(kReportFetchFailed + std::string(e.what()), e);
  }
  return OkStatus();
}

Result<ListPage<ReportOmsetRow>> GetServiceTurnoverPage(db::Executor& ex, const utils::Pagination& pagination,
                                                        std::string_view text, const auth::Scope& scope) {
  const Criteria criteria = ReadCriteria(text, Match::Exact);
  auto q = Conditions(Turnover::Service, criteria, scope, kReportCountFailed);
  if (!q.ok()) return Fail<ListPage<ReportOmsetRow>>(q.error);
  ListPage<ReportOmsetRow> page;
  // The count reads the orders alone: one row per order, as the row statement groups them.
  q.value->from = "trx_jasa";
  try {
    // The conditions name only columns of the order table, which is what lets the count leave out
    // the joins. A filter on an outlet or line column would need its join here too.
    page.total = ex.Query(CountSql(*q.value), q.value->params).row(0).Int(0);
  } catch (const db::Error& e) {
    return Fail<ListPage<ReportOmsetRow>>(kReportCountFailed + std::string(e.what()), e);
  }
  RowStatement(Turnover::Service, criteria, *q.value);
  try {
    const utils::PageWindow window = utils::WindowFor(pagination);
    // Past the last page no row statement runs; the answer is an empty page that still carries the
    // total.
    if (!window.past_end) {
      std::vector<db::Param> params = q.value->params;
      if (!window.all_rows) {
        // Limit goes before offset and both follow the condition values, matching the placeholders
        // of the page statement.
        params.emplace_back(window.limit);
        params.emplace_back(window.offset);
      }
      auto set = ex.Query(PageSql(*q.value, window), params);
      for (size_t i = 0; i < set.rows(); ++i) page.rows.push_back(ReadRow(set.row(i)));
    }
  } catch (const db::Error& e) {
    return Fail<ListPage<ReportOmsetRow>>(kReportFetchFailed + std::string(e.what()), e);
  }
  // The count covers this page only: with 23 matching orders and 3 rows read, total is 23 and
  // count is 3.
  page.count = static_cast<int64_t>(page.rows.size());
  return Ok(std::move(page));
}

}  // namespace kb::model
