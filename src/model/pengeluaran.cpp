#include "model/pengeluaran.hpp"

#include "db/record.hpp"
#include "model/references.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {
namespace {

const table::Table kExpenses{TrxPengeluaranTable, false, "comp_id"};

constexpr std::string_view kSortable[] = {"id",      "user_id",     "user_name", "total_harga", "description",
                                          "tgl",     "comp_id",     "comp_name", "outlet_id",   "outlet_name"};

// A part is taken by the first key it contains, so a search text holding "order" or "sort" is an
// order part and no search. An empty search still searches (for every name).
constexpr table::CriteriaKey kExpenseKeys[] = {
    {"order", KeyEffect::OrderColumn},
    {"sort", KeyEffect::OrderDirection},
    {"search", KeyEffect::Search, "LOWER(user_name) LIKE ?", table::SearchForm::LowerPrefix, table::Empty::Take},
    {"comp_id", KeyEffect::EqualInteger, "comp_id = ?"},
    {"outlet_id", KeyEffect::EqualInteger, "outlet_id = ?"},
};
constexpr table::CriteriaRules kExpenseRules{kExpenseKeys, KeyMatch::Contains, true, false, kListFailed};

// The outlet and the user an expense names must be of its company (0 or none names nothing).
Status NamesInCompany(db::Executor& tx, int64_t comp_id, std::optional<int64_t> outlet_id, int64_t user_id) {
  return ReferencesInCompany(tx, comp_id, {{&kOutletRows, outlet_id}, {&kAccountRows, user_id}});
}

}  // namespace

Result<ListPage<TrxPengeluaranTables>> GetPengeluaranList(db::Executor& ex, utils::Pagination& pagination,
                                                          std::string_view criteria, const auth::Scope& scope) {
  static const table::ListSource kList{TrxPengeluaranTable, db::SelectList<TrxPengeluaranTables>(), nullptr,
                                       "comp_id", kExpenseRules, TrxPengeluaranTable};
  auto start = table::StartList(kList, scope, criteria);
  if (!start.ok()) return Fail<ListPage<TrxPengeluaranTables>>(start.error);
  auto& [q, found] = *start.value;
  if (found.searched) pagination.Page = 1;
  // Pages need a stable order: by id unless the criteria name an allowed one.
  q.order = found.TableOrder(TrxPengeluaranTable, kSortable).value_or("trx_pengeluaran.id ASC");
  return RunList<TrxPengeluaranTables>(ex, q, pagination, kListFailed);
}

Result<TrxPengeluaranTables> GetPengeluaranById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::ReadById<TrxPengeluaranTables>(ex, kExpenses, id, scope, {kListFailed, kListFailed});
}

Result<TrxPengeluaranTables> CreatePengeluaranTx(db::Executor& tx, TrxPengeluaranTables row,
                                                 const auth::Scope& scope) {
  if (!scope.Allows(row.Comp_Id)) return Fail<TrxPengeluaranTables>(auth::kNotAuthorized);
  if (row.Total_Harga < 0) return Fail<TrxPengeluaranTables>(kNominalInvalid);
  Status names = NamesInCompany(tx, row.Comp_Id, row.Outlet_Id, row.User_Id);
  if (!names.ok()) return Fail<TrxPengeluaranTables>(names.error);
  return table::Create(tx, kExpenses, std::move(row));
}

Result<TrxPengeluaranTables> UpdatePengeluaranByIdTx(db::Executor& tx, const InputTrxPengeluaran& input, int64_t id,
                                                     const auth::Scope& scope) {
  if (input.Total_Harga < 0) return Fail<TrxPengeluaranTables>(kNominalInvalid);
  if (input.Comp_Id != 0 && !scope.Allows(input.Comp_Id)) return Fail<TrxPengeluaranTables>(auth::kNotAuthorized);
  // A missing expense is no read failure: the write below then has no row and fails.
  auto read = table::ReadById<TrxPengeluaranTables>(tx, kExpenses, id, scope, {kUpdateFailed, kReadFailed});
  if (!read.ok()) return read;
  TrxPengeluaranTables row = std::move(*read.value);

  db::Columns cols = table::ChangedFields(input);
  if (cols.empty()) return Fail<TrxPengeluaranTables>(kUpdateFailed);

  // The outlet and user the expense names once written; when it moves to another company, the
  // stored ones must be of that company too.
  const bool moves = input.Comp_Id != 0 && input.Comp_Id != row.Comp_Id;
  if (moves || input.Outlet_Id || input.User_Id != 0) {
    const int64_t comp_id = input.Comp_Id != 0 ? input.Comp_Id : row.Comp_Id;
    std::optional<int64_t> outlet = input.Outlet_Id ? input.Outlet_Id : (moves ? row.Outlet_Id : std::nullopt);
    int64_t user = input.User_Id != 0 ? input.User_Id : (moves ? row.User_Id : 0);
    Status names = NamesInCompany(tx, comp_id, outlet, user);
    if (!names.ok()) return Fail<TrxPengeluaranTables>(names.error);
  }

  auto written = table::WriteRead(tx, kExpenses, id, std::move(row), cols, table::NoRow::Fails);
  // The toolkit sets text, integer and time fields of the answer; the amount is set here.
  if (written.ok() && input.Total_Harga != 0) written.value->Total_Harga = input.Total_Harga;
  return written;
}

Result<TrxPengeluaranTables> DeletePengeluaranById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::RemoveById<TrxPengeluaranTables>(ex, kExpenses, id, scope, {kNotFound, kReadFailed},
                                                 table::NoRow::Passes, kListFailed);
}

}  // namespace kb::model
