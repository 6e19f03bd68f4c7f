/*
 * Stores, lists, corrects and deletes stock counts, building its statements from constant text
 * with the values bound as parameters. List and by-id reads share one column list and one set of
 * joins, while an insert names the related rows through subqueries over the stored row. Writes go
 * by id alone through the table toolkit, so update and delete first read the count within the
 * scope. Database errors caught here become a Result with the failure text of the step that met
 * them. Nothing here begins or commits a transaction, or writes the stock row: both are the
 * caller's part.
 */
#include "model/stok_opname.hpp"

#include "db/record.hpp"
#include "model/references.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {

namespace {

// The columns stand in the order of StokOpnameResponse::Fields, with aliases matching its names. A
// column added here belongs in kStoredCountColumns and in Fields too.
constexpr const char* kCountColumns =
    "stok_opname.id, stok_opname.outlet_id, outlet.outlet_name, stok_opname.comp_id, company.comp_name, "
    "stok_opname.prd_id, produk.nama as prd_name, stok_opname.jumlah_tercatat, stok_opname.jumlah_dihitung, "
    "stok_opname.selisih, stok_opname.date, stok_opname.keterangan, stok_opname.created_by, "
    "login.nama as created_name, stok_opname.created_at, stok_opname.updated_at";

// LEFT JOIN keeps a count whose outlet, company, product or creator row is missing; an inner join
// would drop it from the list and make the read by id answer kNotFound.
constexpr const char* kCountFrom =
    "stok_opname LEFT JOIN company ON company.id = stok_opname.comp_id "
    "LEFT JOIN outlet ON outlet.id = stok_opname.outlet_id "
    "LEFT JOIN produk ON produk.id = stok_opname.prd_id "
    "LEFT JOIN login ON login.id = stok_opname.created_by";

// Neither soft_delete nor company_column is set: a removal really deletes the row, and an update's
// condition is just the id.
const table::Table kCounts{StokOpnameTable};

// The joined columns of kCountColumns over the count's own row, the form a stored insert reads it
// in: the names come from the related rows by their ids.
constexpr const char* kStoredCountColumns =
    "stok_opname.id, stok_opname.outlet_id, "
    "(SELECT outlet.outlet_name FROM outlet WHERE outlet.id = stok_opname.outlet_id) AS outlet_name, "
    "stok_opname.comp_id, (SELECT company.comp_name FROM company WHERE company.id = stok_opname.comp_id) AS comp_name, "
    "stok_opname.prd_id, (SELECT produk.nama FROM produk WHERE produk.id = stok_opname.prd_id) AS prd_name, "
    "stok_opname.jumlah_tercatat, stok_opname.jumlah_dihitung, stok_opname.selisih, stok_opname.date, "
    "stok_opname.keterangan, stok_opname.created_by, "
    "(SELECT login.nama FROM login WHERE login.id = stok_opname.created_by) AS created_name, "
    "stok_opname.created_at, stok_opname.updated_at";

// The order goes into the statement as text, not as a bound value, so a requested column must be
// one of these names. The joined names are not among them: ordering by outlet_name falls back to
// the id.
constexpr std::string_view kSortable[] = {
    "id",      "outlet_id", "comp_id",    "prd_id",     "jumlah_tercatat", "jumlah_dihitung",
    "selisih", "date",      "keterangan", "created_by", "created_at",      "updated_at"};

// A part acts on every key it contains; an empty search still searches (for "") and an empty
// order or sort still counts as given.
constexpr table::CriteriaKey kCountKeys[] = {
    {"search", KeyEffect::Search, "stok_opname.keterangan LIKE ?", table::SearchForm::Contains, table::Empty::Take},
    {"order", KeyEffect::OrderColumn, {}, {}, table::Empty::Take},
    {"sort", KeyEffect::OrderDirection, {}, {}, table::Empty::Take},
    {"comp_id", KeyEffect::EqualInteger, "stok_opname.comp_id = ?"},
    {"outlet_id", KeyEffect::EqualInteger, "stok_opname.outlet_id = ?"},
};
// No first-key or last-search limit: "search:comp_id" contains two keys, so it searches the notes
// for "comp_id" and then fails the list with kListFailed, because "comp_id" is no integer.
constexpr table::CriteriaRules kCountRules{kCountKeys, KeyMatch::Contains, false, false, kListFailed};

// The joined count by id, within the scope. Throws db::Error.
std::optional<StokOpnameResponse> ReadCount(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  std::vector<db::Param> params{id};
  std::string sql = std::string("SELECT ") + kCountColumns + " FROM " + kCountFrom + " WHERE stok_opname.id = ?";
  // The scope's values go into the same params after the id, matching the order of the
  // placeholders in the text.
  sql += " AND " + scope.Condition("stok_opname.comp_id", params);
  auto set = ex.Query(sql, params);
  if (set.empty()) return std::nullopt;
  StokOpnameResponse row;
  db::ReadRecord(set.row(0), row);
  return row;
}

// A product of the company that has a stock row. Throws db::Error.
bool CountableProduct(db::Executor& ex, int64_t prd_id, int64_t comp_id) {
  // One query covers three refusals: an unknown product, a product of another company and a
  // product without a stock row all give an empty result. It takes no lock on the stock row.
  return !ex.Query("SELECT stok.id FROM stok JOIN produk ON produk.id = stok.produk_id "
                   "WHERE stok.produk_id = ? AND produk.comp_id = ?",
                   {prd_id, comp_id})
              .empty();
}

}  // namespace

Result<StokOpnameResponse> CreateStokOpnameTx(db::Executor& tx, const StokOpnameTables& row, const auth::Scope& scope) {
  if (!scope.Allows(row.Comp_Id)) return Fail<StokOpnameResponse>(auth::kNotAuthorized);
  // Selisih is stored as the client gave it, neither checked nor worked out, and may be negative:
  // 10 recorded, 7 counted and -3 passes.
  if (row.Jumlah_Tercatat < 0 || row.Jumlah_Dihitung < 0) return Fail<StokOpnameResponse>(kJumlahInvalid);
  try {
    if (!CountableProduct(tx, row.Prd_Id, row.Comp_Id)) return Fail<StokOpnameResponse>(kNotFound);
  } catch (const db::Error& e) {
    return Fail<StokOpnameResponse>(kReadFailed, e);
  }
  Status refs = ReferencesInCompany(tx, row.Comp_Id, {{&kOutletRows, row.Outlet_Id}});
  if (!refs.ok()) return Fail<StokOpnameResponse>(refs.error);
  try {
    // An empty Created_At is left out of the columns, so the database default fills it, and the
    // answer carries that stored value.
    return Ok(table::InsertStored<StokOpnameResponse>(tx, kCounts, table::FieldsButId(row), kStoredCountColumns));
  } catch (const db::Error& e) {
    return Fail<StokOpnameResponse>(kListFailed, e);
  }
}

Result<ListPage<StokOpnameResponse>> GetStokOpnameList(db::Executor& ex, utils::Pagination& pagination,
                                                       std::string_view criteria, const auth::Scope& scope) {
  // Built once, on the first call, and shared by later ones; it must hold nothing that depends on
  // the request.
  static const table::ListSource kList{kCountFrom, kCountColumns, nullptr, "stok_opname.comp_id", kCountRules};
  auto start = table::StartList(kList, scope, criteria);
  if (!start.ok()) return Fail<ListPage<StokOpnameResponse>>(start.error);
  auto& [q, found] = *start.value;
  // The matches may fill fewer pages than the one asked for. The pagination is the caller's
  // object, so the caller sees the reset too.
  if (found.searched) pagination.Page = 1;
  // The column is qualified because the joined tables have an id of their own. "order:date" with
  // "sort:DESC" gives "stok_opname.date DESC".
  q.order = found.TableOrder("stok_opname", kSortable).value_or("stok_opname.id ASC");
  return RunList<StokOpnameResponse>(ex, q, pagination, kListFailed);
}

Result<StokOpnameResponse> GetStokOpnameById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  try {
    auto row = ReadCount(ex, id, scope);
    if (!row) return Fail<StokOpnameResponse>(kNotFound);
    return Ok(std::move(*row));
  } catch (const db::Error& e) {
    return Fail<StokOpnameResponse>(kReadFailed, e);
  }
}

Result<StokOpnameResponse> UpdateStokOpnameByIdTx(db::Executor& tx, const InputStokOpname& input, int64_t id,
                                                  const auth::Scope& scope) {
  // A quantity that is not given counts as 0 here and passes.
  if (input.Jumlah_Tercatat.value_or(0) < 0 || input.Jumlah_Dihitung.value_or(0) < 0) {
    return Fail<StokOpnameResponse>(kJumlahInvalid);
  }
  // The update below has no scope condition, so a count outside the scope must be stopped by this
  // read.
  auto read = GetStokOpnameById(tx, id, scope);
  if (!read.ok()) return read;
  StokOpnameResponse row = std::move(*read.value);
  // The checks take the pair as it will be stored: with product 5 of company 2 stored and only
  // Comp_Id 3 given, product 5 must belong to company 3.
  const int64_t prd_id = input.Prd_Id != 0 ? input.Prd_Id : row.Prd_Id;
  const int64_t comp_id = input.Comp_Id != 0 ? input.Comp_Id : row.Comp_Id;
  if (input.Prd_Id != 0 || input.Comp_Id != 0) {
    try {
      if (!CountableProduct(tx, prd_id, comp_id)) return Fail<StokOpnameResponse>(kNotFound);
    } catch (const db::Error& e) {
      return Fail<StokOpnameResponse>(kReadFailed, e);
    }
  }
  // The outlet written (or the stored one when the count moves to another company) and a written
  // creator must be of the count's company as it will be.
  const std::optional<int64_t> outlet = input.Outlet_Id ? input.Outlet_Id : row.Outlet_Id;
  // The condition groups as (company or outlet given) ? outlet : nothing. With outlet 4 stored and
  // only Comp_Id 3 given, outlet 4 is checked against company 3; with neither given, no outlet is
  // passed.
  Status refs = ReferencesInCompany(tx, comp_id,
                                    {{&kOutletRows, input.Comp_Id != 0 || input.Outlet_Id ? outlet : std::nullopt},
                                     {&kAccountRows, input.Created_By}});
  if (!refs.ok()) return Fail<StokOpnameResponse>(refs.error);
  db::Columns cols;
  if (input.Comp_Id != 0) cols.emplace_back("comp_id", input.Comp_Id);
  if (input.Outlet_Id) cols.emplace_back("outlet_id", *input.Outlet_Id);
  if (input.Prd_Id != 0) cols.emplace_back("prd_id", input.Prd_Id);
  // The optional tells "not given" from 0, so a count of 0 units is written.
  if (input.Jumlah_Tercatat) cols.emplace_back("jumlah_tercatat", *input.Jumlah_Tercatat);
  if (input.Jumlah_Dihitung) cols.emplace_back("jumlah_dihitung", *input.Jumlah_Dihitung);
  if (input.Selisih) cols.emplace_back("selisih", *input.Selisih);
  if (input.Date) cols.emplace_back("date", *input.Date);
  // An empty note means "not given", so this update cannot clear a stored note.
  if (!input.Keterangan.empty()) cols.emplace_back("keterangan", input.Keterangan);
  if (input.Created_By != 0) cols.emplace_back("created_by", input.Created_By);
  if (cols.empty()) return Fail<StokOpnameResponse>(kUpdateFailed);
  try {
    // The row was read above, so 0 matched rows means that it is gone by now.
    if (table::Update(tx, kCounts, id, cols) == 0) return Fail<StokOpnameResponse>(kUpdateFailed);
  } catch (const db::Error& e) {
    return Fail<StokOpnameResponse>(kUpdateFailed, e);
  }
  // These assignments repeat the conditions of the column list above; a field added to one must be
  // added to the other, or the answer differs from the row.
  row.Comp_Id = comp_id;
  row.Prd_Id = prd_id;
  if (input.Outlet_Id) row.Outlet_Id = input.Outlet_Id;
  if (input.Jumlah_Tercatat) row.Jumlah_Tercatat = *input.Jumlah_Tercatat;
  if (input.Jumlah_Dihitung) row.Jumlah_Dihitung = *input.Jumlah_Dihitung;
  if (input.Selisih) row.Selisih = *input.Selisih;
  if (input.Date) row.Date = input.Date;
  if (!input.Keterangan.empty()) row.Keterangan = input.Keterangan;
  if (input.Created_By != 0) row.Created_By = input.Created_By;
  return Ok(std::move(row));
}

Result<StokOpnameTables> DeleteStokOpnameById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  StokOpnameTables row;
  try {
    std::vector<db::Param> params{id};
    // No joins here, so the column names need no table prefix.
    std::string sql = "SELECT " + db::SelectList<StokOpnameTables>() + " FROM stok_opname WHERE id = ?";
    sql += " AND " + scope.Condition("comp_id", params);
    auto set = ex.Query(sql, params);
    if (set.empty()) return Fail<StokOpnameTables>(kNotFound);
    db::ReadRecord(set.row(0), row);
  } catch (const db::Error& e) {
    return Fail<StokOpnameTables>(kReadFailed, e);
  }
  try {
    // The number of matched rows is not looked at: if the count went away after the read, the
    // answer is still the row as read.
    table::RemoveRow(ex, kCounts, id);
  } catch (const db::Error& e) {
    return Fail<StokOpnameTables>(kListFailed, e);
  }
  return Ok(std::move(row));
}

}  // namespace kb::model
