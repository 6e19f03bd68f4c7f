#include "model/stok_opname.hpp"

#include <array>
#include <cctype>

#include "db/record.hpp"
#include "model/references.hpp"
#include "model/server.hpp"
#include "utils/criteria.hpp"
#include "utils/numbers.hpp"

namespace kb::model {

namespace {

constexpr const char* kCountColumns =
    "stok_opname.id, stok_opname.outlet_id, outlet.outlet_name, stok_opname.comp_id, company.comp_name, "
    "stok_opname.prd_id, produk.nama as prd_name, stok_opname.jumlah_tercatat, stok_opname.jumlah_dihitung, "
    "stok_opname.selisih, stok_opname.date, stok_opname.keterangan, stok_opname.created_by, "
    "login.nama as created_name, stok_opname.created_at, stok_opname.updated_at";

constexpr const char* kCountFrom =
    "stok_opname LEFT JOIN company ON company.id = stok_opname.comp_id "
    "LEFT JOIN outlet ON outlet.id = stok_opname.outlet_id "
    "LEFT JOIN produk ON produk.id = stok_opname.prd_id "
    "LEFT JOIN login ON login.id = stok_opname.created_by";

constexpr std::array<std::string_view, 12> kSortable = {
    "id",      "outlet_id", "comp_id",    "prd_id",     "jumlah_tercatat", "jumlah_dihitung",
    "selisih", "date",      "keterangan", "created_by", "created_at",      "updated_at"};

// The joined count by id (scoped when caller is set). Throws db::Error.
std::optional<StokOpnameResponse> ReadCount(db::Executor& ex, int64_t id, const auth::Caller* caller) {
  std::vector<db::Param> params{id};
  std::string sql = std::string("SELECT ") + kCountColumns + " FROM " + kCountFrom + " WHERE stok_opname.id = ?";
  if (caller != nullptr) sql += " AND " + auth::CompanyScope(*caller, "stok_opname.comp_id", params);
  auto set = ex.Query(sql, params);
  if (set.empty()) return std::nullopt;
  StokOpnameResponse row;
  db::ReadRecord(set.row(0), row);
  return row;
}

// A product of the company that has a stock row. Throws db::Error.
bool CountableProduct(db::Executor& ex, int64_t prd_id, int64_t comp_id) {
  return !ex.Query("SELECT stok.id FROM stok JOIN produk ON produk.id = stok.produk_id "
                   "WHERE stok.produk_id = ? AND produk.comp_id = ?",
                   {prd_id, comp_id})
              .empty();
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

Result<StokOpnameResponse> CreateStokOpnameTx(db::Executor& tx, const StokOpnameTables& row) {
  try {
    if (!CountableProduct(tx, row.Prd_Id, row.Comp_Id)) return Fail<StokOpnameResponse>(kNotFound);
  } catch (const db::Error&) {
    return Fail<StokOpnameResponse>(kReadFailed);
  }
  Status refs = ReferencesInCompany(tx, row.Comp_Id, {{&kOutletRows, row.Outlet_Id}});
  if (!refs.ok()) return Fail<StokOpnameResponse>(refs.error);
  int64_t id = 0;
  try {
    id = db::InsertRow(tx, StokOpnameTable, db::AllColumns(row));
  } catch (const db::Error&) {
    return Fail<StokOpnameResponse>(kListFailed);
  }
  try {
    auto stored = ReadCount(tx, id, nullptr);
    if (!stored) return Fail<StokOpnameResponse>(kReadFailed);
    return Ok(std::move(*stored));
  } catch (const db::Error&) {
    return Fail<StokOpnameResponse>(kReadFailed);
  }
}

Result<ListPage<StokOpnameResponse>> GetStokOpnameList(db::Executor& ex, utils::Pagination& pagination,
                                                       std::string_view criteria, const auth::Caller& caller) {
  ListQuery q;
  q.from = kCountFrom;
  q.columns = kCountColumns;
  auth::ScopeList(q, caller, "stok_opname.comp_id");
  std::string_view order_column, direction;
  bool order_given = false, sort_given = false, searched = false;
  for (std::string_view part : utils::SplitCriteria(criteria)) {
    std::string_view value = utils::CriteriaValue(part);
    if (utils::PartContainsKey(part, "search")) {
      q.Where("stok_opname.keterangan LIKE ?", "%" + std::string(value) + "%");
      searched = true;
    }
    if (utils::PartContainsKey(part, "order")) {
      order_column = value;
      order_given = true;
    }
    if (utils::PartContainsKey(part, "sort")) {
      direction = value;
      sort_given = true;
    }
    for (const char* key : {"comp_id", "outlet_id"}) {
      if (!utils::PartContainsKey(part, key) || value.empty()) continue;
      auto number = utils::ParseSignedDecimal(value);
      if (!number) return Fail<ListPage<StokOpnameResponse>>(kListFailed);
      q.Where(std::string("stok_opname.") + key + " = ?", *number);
    }
  }
  if (searched) pagination.Page = 1;
  q.order = "stok_opname.id ASC";
  if (order_given && sort_given) {
    std::string_view bare = order_column.starts_with("stok_opname.") ? order_column.substr(12) : order_column;
    std::string dir = Lower(direction);
    for (std::string_view allowed : kSortable) {
      if (allowed == bare && (dir == "asc" || dir == "desc")) {
        q.order = "stok_opname." + std::string(allowed) + (dir == "asc" ? " ASC" : " DESC");
      }
    }
  }
  return RunList<StokOpnameResponse>(ex, q, pagination, kListFailed);
}

Result<StokOpnameResponse> GetStokOpnameById(db::Executor& ex, int64_t id, const auth::Caller* caller) {
  try {
    auto row = ReadCount(ex, id, caller);
    if (!row) return Fail<StokOpnameResponse>(kNotFound);
    return Ok(std::move(*row));
  } catch (const db::Error&) {
    return Fail<StokOpnameResponse>(kReadFailed);
  }
}

Result<StokOpnameResponse> UpdateStokOpnameByIdTx(db::Executor& tx, const InputStokOpname& input, int64_t id,
                                                  const auth::Caller* caller) {
  auto read = GetStokOpnameById(tx, id, caller);
  if (!read.ok()) return read;
  StokOpnameResponse row = std::move(*read.value);
  const int64_t prd_id = input.Prd_Id != 0 ? input.Prd_Id : row.Prd_Id;
  const int64_t comp_id = input.Comp_Id != 0 ? input.Comp_Id : row.Comp_Id;
  if (input.Prd_Id != 0 || input.Comp_Id != 0) {
    try {
      if (!CountableProduct(tx, prd_id, comp_id)) return Fail<StokOpnameResponse>(kNotFound);
    } catch (const db::Error&) {
      return Fail<StokOpnameResponse>(kReadFailed);
    }
  }
  // The outlet written (or the stored one when the count moves to another company) and a written
  // creator must be of the count's company as it will be.
  const std::optional<int64_t> outlet = input.Outlet_Id ? input.Outlet_Id : row.Outlet_Id;
  Status refs = ReferencesInCompany(tx, comp_id,
                                    {{&kOutletRows, input.Comp_Id != 0 || input.Outlet_Id ? outlet : std::nullopt},
                                     {&kAccountRows, input.Created_By}});
  if (!refs.ok()) return Fail<StokOpnameResponse>(refs.error);
  db::Columns cols;
  if (input.Comp_Id != 0) cols.emplace_back("comp_id", input.Comp_Id);
  if (input.Outlet_Id) cols.emplace_back("outlet_id", *input.Outlet_Id);
  if (input.Prd_Id != 0) cols.emplace_back("prd_id", input.Prd_Id);
  if (input.Jumlah_Tercatat) cols.emplace_back("jumlah_tercatat", *input.Jumlah_Tercatat);
  if (input.Jumlah_Dihitung) cols.emplace_back("jumlah_dihitung", *input.Jumlah_Dihitung);
  if (input.Selisih) cols.emplace_back("selisih", *input.Selisih);
  if (input.Date) cols.emplace_back("date", *input.Date);
  if (!input.Keterangan.empty()) cols.emplace_back("keterangan", input.Keterangan);
  if (input.Created_By != 0) cols.emplace_back("created_by", input.Created_By);
  if (cols.empty()) return Fail<StokOpnameResponse>(kUpdateFailed);
  try {
    if (db::UpdateRow(tx, StokOpnameTable, cols, "id = ?", {id}) == 0) return Fail<StokOpnameResponse>(kUpdateFailed);
  } catch (const db::Error&) {
    return Fail<StokOpnameResponse>(kUpdateFailed);
  }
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

Result<StokOpnameTables> DeleteStokOpnameById(db::Executor& ex, int64_t id, const auth::Caller* caller) {
  StokOpnameTables row;
  try {
    std::vector<db::Param> params{id};
    std::string sql = "SELECT " + db::SelectList<StokOpnameTables>() + " FROM stok_opname WHERE id = ?";
    if (caller != nullptr) sql += " AND " + auth::CompanyScope(*caller, "comp_id", params);
    auto set = ex.Query(sql, params);
    if (set.empty()) return Fail<StokOpnameTables>(kNotFound);
    db::ReadRecord(set.row(0), row);
  } catch (const db::Error&) {
    return Fail<StokOpnameTables>(kReadFailed);
  }
  try {
    ex.Exec("DELETE FROM stok_opname WHERE id = ?", {id});
  } catch (const db::Error&) {
    return Fail<StokOpnameTables>(kListFailed);
  }
  return Ok(std::move(row));
}

}  // namespace kb::model
