#include "model/produk.hpp"

#include <cctype>
#include <type_traits>

#include "db/record.hpp"
#include "model/references.hpp"
#include "model/server.hpp"
#include "utils/criteria.hpp"
#include "utils/numbers.hpp"

namespace kb::model {

namespace {

const std::string& ProdukColumns() {
  static const std::string columns = db::SelectList<ProdukRow>("produk");
  return columns;
}

void ReadProdukRow(const db::Row& row, ProdukRow& out) { db::ReadRecord(row, out); }

// Applies the written columns to the answer row (fields matched by column name).
void ApplyWritten(ProdukRow& row, const db::Columns& cols) {
  ProdukRow::Fields(row, [&](std::string_view name, auto& field) {
    for (const auto& [col, value] : cols) {
      if (col != name) continue;
      using F = std::remove_cvref_t<decltype(field)>;
      if constexpr (std::is_same_v<F, std::string>) {
        field = value.s;
      } else if constexpr (std::is_same_v<F, int64_t>) {
        field = value.i;
      } else if constexpr (std::is_same_v<F, std::optional<int64_t>>) {
        field = value.i;
      } else if constexpr (std::is_same_v<F, std::optional<json::Time>>) {
        field = value.t;
      }
    }
  });
}

// The list's criteria: "search" always, "comp_id" when with_comp. False when a comp_id value is
// no integer.
bool ApplyCriteria(ListQuery& q, std::string_view criteria, bool with_comp, bool& searched) {
  for (std::string_view part : utils::SplitCriteria(criteria)) {
    std::string_view value = utils::CriteriaValue(part);
    if (utils::PartContainsKey(part, "search") && !value.empty()) {
      q.Where("LOWER(produk.nama) LIKE ?", utils::LikeContains(value));
      searched = true;
    }
    if (with_comp && utils::PartContainsKey(part, "comp_id") && !value.empty()) {
      auto comp = utils::ParseSignedDecimal(value);
      if (!comp) return false;
      q.Where("produk.comp_id = ?", *comp);
    }
  }
  return true;
}

}  // namespace

std::string ProdukScopeCondition(const ProdukScope& scope, std::string_view column, std::vector<db::Param>& params) {
  std::string out;
  if (scope.caller != nullptr) out = auth::CompanyScope(*scope.caller, column, params);
  if (scope.comp_id) {
    if (!out.empty()) out += " AND ";
    out += std::string(column) + " = ?";
    params.emplace_back(*scope.comp_id);
  }
  if (scope.scope != nullptr) {
    if (!out.empty()) out += " AND ";
    out += scope.scope->Condition(column, params);
  }
  return out;
}

std::optional<json::Time> ParseDateTimeText(std::string_view text) {
  // Exactly "dddd-dd-dd dd:dd:dd"; ParseTimestamp then checks the ranges (a text without a zone is UTC),
  // and the instant must be one every store can hold.
  static constexpr std::string_view kLayout = "0000-00-00 00:00:00";
  if (text.size() != kLayout.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kLayout[i] == '0' ? !digit : text[i] != kLayout[i]) return std::nullopt;
  }
  auto t = json::ParseTimestamp(text);
  if (!t || !json::Storable(*t)) return std::nullopt;
  return t;
}

bool ProdukInScope(db::Executor& ex, int64_t produk_id, const ProdukScope& scope) {
  std::vector<db::Param> params{produk_id};
  std::string sql = "SELECT id FROM produk WHERE id = ?";
  std::string cond = ProdukScopeCondition(scope, "comp_id", params);
  if (!cond.empty()) sql += " AND " + cond;
  return !ex.Query(sql, params).empty();
}

Result<ProdukTables> CreateProdukTx(db::Executor& tx, ProdukTables row) {
  Status refs = ReferencesInCompany(tx, row.Comp_Id,
                                    {{&kOutletRows, row.Outlet_Id},
                                     {&kBrandRows, row.Brand_Id},
                                     {&kModelRows, row.Model_Id},
                                     {&kKategoriRows, row.Kateg_Id}});
  if (!refs.ok()) return Fail<ProdukTables>(refs.error);
  try {
    row.Id = db::InsertRow(tx, ProdukTable, db::AllColumns(static_cast<const ProdukRow&>(row)));
    return Ok(std::move(row));
  } catch (const db::Error&) {
    return Fail<ProdukTables>(kInsertFailed);
  }
}

Result<ListPage<ProdukStock>> GetProdukListWithStok(db::Executor& ex, utils::Pagination& pagination,
                                                    std::string_view criteria, const auth::Caller& caller) {
  ListQuery q;
  q.from = "produk LEFT JOIN stok ON produk.id = stok.produk_id";
  q.columns = ProdukColumns() + ", stok.jml, stok.hpp";
  auth::ScopeList(q, caller, "produk.comp_id");
  bool searched = false;
  if (!ApplyCriteria(q, criteria, true, searched)) return Fail<ListPage<ProdukStock>>(kNotFound);
  if (searched) pagination.Page = 1;
  q.order = "produk.id DESC";
  auto rows = RunList<ProdukStockRow>(ex, q, pagination, kNotFound);
  if (!rows.ok()) return Fail<ListPage<ProdukStock>>(rows.error);
  ListPage<ProdukStock> page;
  page.total = rows.value->total;
  page.count = rows.value->count;
  page.rows.reserve(rows.value->rows.size());
  for (auto& r : rows.value->rows) page.rows.emplace_back(std::move(r));
  return Ok(std::move(page));
}

Result<ListPage<ProdukTables>> GetProdukList(db::Executor& ex, utils::Pagination& pagination,
                                             std::string_view criteria, const auth::Caller& caller) {
  ListQuery q;
  q.from = "produk";
  q.columns = ProdukColumns();
  auth::ScopeList(q, caller, "produk.comp_id");
  bool searched = false;
  ApplyCriteria(q, criteria, false, searched);
  if (searched) pagination.Page = 1;
  q.order = "produk.id DESC";
  auto rows = RunList<ProdukRow>(ex, q, pagination, kNotFound);
  if (!rows.ok()) return Fail<ListPage<ProdukTables>>(rows.error);
  ListPage<ProdukTables> page;
  page.total = rows.value->total;
  page.count = rows.value->count;
  for (auto& r : rows.value->rows) {
    ProdukTables p;
    static_cast<ProdukRow&>(p) = std::move(r);
    page.rows.push_back(std::move(p));
  }
  return Ok(std::move(page));
}

Result<ProdukTables> ReadProdukById(db::Executor& ex, int64_t id, const ProdukScope& scope, bool lock) {
  try {
    std::vector<db::Param> params{id};
    std::string sql = "SELECT " + ProdukColumns() + " FROM produk WHERE produk.id = ?";
    std::string cond = ProdukScopeCondition(scope, "produk.comp_id", params);
    if (!cond.empty()) sql += " AND " + cond;
    if (lock) sql += " FOR UPDATE";
    auto set = ex.Query(sql, params);
    if (set.empty()) return Fail<ProdukTables>(kNotFound);
    ProdukTables row;
    ReadProdukRow(set.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error&) {
    return Fail<ProdukTables>(kReadFailed);
  }
}

Result<ProdukTables> GetProdukById(db::Executor& ex, int64_t id, const ProdukScope& scope) {
  auto row = ReadProdukById(ex, id, scope);
  if (!row.ok()) return Fail<ProdukTables>(kNotFound);
  return row;
}

Result<ProdukStock> GetProdukWithStokById(db::Executor& ex, int64_t id, const ProdukScope& scope) {
  try {
    std::vector<db::Param> params{id};
    std::string sql = "SELECT " + ProdukColumns() +
                      ", stok.jml, stok.hpp FROM produk LEFT JOIN stok ON produk.id = stok.produk_id "
                      "WHERE produk.id = ?";
    std::string cond = ProdukScopeCondition(scope, "produk.comp_id", params);
    if (!cond.empty()) sql += " AND " + cond;
    auto set = ex.Query(sql + " LIMIT 1", params);
    if (set.empty()) return Fail<ProdukStock>(kNotFound);
    ProdukStockRow row;
    db::ReadRecord(set.row(0), row);
    return Ok(ProdukStock(std::move(row)));
  } catch (const db::Error&) {
    return Fail<ProdukStock>(kReadFailed);
  }
}

Result<ProdukTables> UpdateProdukByIdTx(db::Executor& tx, const InputProduk& input, int64_t id,
                                        const ProdukScope& scope) {
  auto row = ReadProdukById(tx, id, scope);
  if (!row.ok()) return row;
  db::Columns cols;
  auto number = [&](std::string_view column, int64_t value) {
    if (value != 0) cols.emplace_back(column, value);
  };
  auto text = [&](std::string_view column, const std::string& value) {
    if (!value.empty()) cols.emplace_back(column, value);
  };
  number("comp_id", input.Comp_Id);
  if (input.Outlet_Id) cols.emplace_back("outlet_id", *input.Outlet_Id);
  text("nama", input.Nama);
  text("ket", input.Ket);
  number("brand_id", input.Brand_Id);
  number("model_id", input.Model_Id);
  number("kateg_id", input.Kateg_Id);
  number("use_stok", input.Use_Stok);
  number("p_status", input.P_Status);
  number("gudang_id", input.Gudang_Id);
  number("created_by", input.Created_By);
  if (!input.Masa_Garansi.empty()) {
    auto garansi = ParseDateTimeText(input.Masa_Garansi);
    if (!garansi) return Fail<ProdukTables>(kUpdateFailed);
    cols.emplace_back("masa_garansi", *garansi);
  }
  number("group_id", input.Group_Id);
  if (cols.empty()) return Fail<ProdukTables>(kUpdateFailed);
  // The references the update writes, or all of them when it moves the product to another company,
  // must name rows of the product's company as it will be.
  ProdukTables after = *row.value;
  ApplyWritten(after, cols);
  const bool moved = input.Comp_Id != 0;
  auto changed = [&](bool written, std::optional<int64_t> value) {
    return moved || written ? value : std::nullopt;
  };
  Status refs = ReferencesInCompany(tx, after.Comp_Id,
                                    {{&kOutletRows, changed(input.Outlet_Id.has_value(), after.Outlet_Id)},
                                     {&kBrandRows, changed(input.Brand_Id != 0, after.Brand_Id)},
                                     {&kModelRows, changed(input.Model_Id != 0, after.Model_Id)},
                                     {&kKategoriRows, changed(input.Kateg_Id != 0, after.Kateg_Id)}});
  if (!refs.ok()) return Fail<ProdukTables>(refs.error);
  try {
    if (db::UpdateRow(tx, ProdukTable, cols, "id = ?", {id}) == 0) return Fail<ProdukTables>(kUpdateFailed);
  } catch (const db::Error&) {
    return Fail<ProdukTables>(kUpdateFailed);
  }
  return Ok(std::move(after));
}

Result<ProdukTables> DeleteProdukByIdTx(db::Executor& tx, int64_t id, const ProdukScope& scope) {
  // The product's lock keeps new stock counts (whose key checks wait for it) out until the end.
  auto row = ReadProdukById(tx, id, scope, true);
  if (!row.ok()) return row;
  try {
    // Records that name the product keep it. Sale and purchase lines are to be checked here as
    // well once their tables exist.
    if (!tx.Query("SELECT id FROM stok_opname WHERE prd_id = ? LIMIT 1", {id}).empty()) {
      return Fail<ProdukTables>(kDeleteFailed);
    }
    tx.Exec("DELETE FROM stok WHERE produk_id = ?", {id});
    if (tx.Exec("DELETE FROM produk WHERE id = ?", {id}) == 0) return Fail<ProdukTables>(kDeleteFailed);
  } catch (const db::Error&) {
    return Fail<ProdukTables>(kDeleteFailed);
  }
  return row;
}

Result<ProdukTables> UpdateProdukImage(db::Executor& ex, int64_t id, const std::string& image,
                                       const ProdukScope& scope) {
  auto row = ReadProdukById(ex, id, scope);
  if (!row.ok()) return row;
  try {
    if (ex.Exec("UPDATE produk SET image = ? WHERE id = ?", {image, id}) == 0) {
      return Fail<ProdukTables>(kUpdateFailed);
    }
  } catch (const db::Error&) {
    return Fail<ProdukTables>(kUpdateFailed);
  }
  row.value->Image = image;
  return row;
}

}  // namespace kb::model
