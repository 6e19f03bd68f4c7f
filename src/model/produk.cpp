/*
 * Reads and writes products for the companies of the caller's scope. The reads add the scope as an
 * SQL condition, so another company's product simply gives no row. An update or a new image first
 * reads the product through ReadProdukById, because the write itself goes by id alone, and answers
 * with that row changed in memory. Creates and updates also check that the rows a product refers
 * to belong to its company. Deletion instead takes a product that is already locked and works on
 * the transaction of that lock.
 */
#include "model/produk.hpp"

#include <cctype>

#include "db/record.hpp"
#include "model/references.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {

namespace {

const table::Table kProduk{ProdukTable};
const table::Table kStockRows{"stok"};  // model/stok.hpp: a product's stock row, deleted with it

// Built on the first call and shared by the reads. The produk prefix keeps the column names
// unambiguous when stok is joined.
const std::string& ProdukColumns() {
  static const std::string columns = db::SelectList<ProdukRow>("produk");
  return columns;
}

void ReadProdukRow(const db::Row& row, ProdukRow& out) { db::ReadRecord(row, out); }

// "search": the name contains the value, any letter case (sets the page to 1); "comp_id". A part
// acts on every key it contains.
constexpr table::CriteriaKey kListKeys[] = {
    {"search", KeyEffect::Search, "LOWER(produk.nama) LIKE ?"},
    {"comp_id", KeyEffect::EqualInteger, "produk.comp_id = ?"},
};
// A comp_id value that is no integer ends the list with kNotFound, the same code a failed
// statement gives below.
constexpr table::CriteriaRules kWithStokRules{kListKeys, KeyMatch::Contains, false, false, kNotFound};

}  // namespace

// For example, "2024-1-05 10:00:00" has 18 characters and fails on length; "2024-01-05T10:00:00"
// has the right 19 but fails at index 10, where the layout has a space.
std::optional<utils::Time> ParseDateTimeText(std::string_view text) {
  // Exactly "dddd-dd-dd dd:dd:dd"; ParseTimestamp then checks the ranges (a text without a zone is UTC),
  // and the instant must be one every store can hold.
  static constexpr std::string_view kLayout = "0000-00-00 00:00:00";
  if (text.size() != kLayout.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    // std::isdigit is undefined for a negative char, which a byte above 127 can be; hence the
    // cast.
    bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kLayout[i] == '0' ? !digit : text[i] != kLayout[i]) return std::nullopt;
  }
  auto t = utils::ParseTimestamp(text);
  if (!t || !utils::Storable(*t)) return std::nullopt;
  return t;
}

// The id is bound first because the scope's condition, with its own values, comes later in the
// text. A db::Error is not caught here and reaches the caller.
bool ProdukInScope(db::Executor& ex, int64_t produk_id, const auth::Scope& scope) {
  std::vector<db::Param> params{produk_id};
  std::string sql = "SELECT id FROM produk WHERE id = ?";
  sql += " AND " + scope.Condition("comp_id", params);
  return !ex.Query(sql, params).empty();
}

Result<ProdukTables> CreateProdukTx(db::Executor& tx, ProdukTables row, const auth::Scope& scope) {
  if (!scope.Allows(row.Comp_Id)) return Fail<ProdukTables>(auth::kNotAuthorized);
  // Checked before the insert, so a reference to another company's row stops the create with
  // nothing written.
  Status refs = ReferencesInCompany(tx, row.Comp_Id,
                                    {{&kOutletRows, row.Outlet_Id},
                                     {&kBrandRows, row.Brand_Id},
                                     {&kModelRows, row.Model_Id},
                                     {&kKategoriRows, row.Kateg_Id}});
  if (!refs.ok()) return Fail<ProdukTables>(refs.error);
  try {
    // The cast narrows the record to its ProdukRow part, whose fields are the columns to insert;
    // the new id goes into the row that is returned.
    row.Id = table::Insert(tx, kProduk, table::FieldsButId(static_cast<const ProdukRow&>(row)));
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<ProdukTables>(kInsertFailed, e);
  }
}

Result<ListPage<ProdukStock>> GetProdukListWithStok(db::Executor& ex, utils::Pagination& pagination,
                                                    std::string_view criteria, const auth::Scope& scope) {
  // The left join keeps products that have no stock row.
  static const table::ListSource kList{"produk LEFT JOIN stok ON produk.id = stok.produk_id",
                                       ProdukColumns() + ", stok.jml, stok.hpp", nullptr, "produk.comp_id",
                                       kWithStokRules};
  auto start = table::StartList(kList, scope, criteria);
  if (!start.ok()) return Fail<ListPage<ProdukStock>>(start.error);
  auto& [q, found] = *start.value;
  if (found.searched) pagination.Page = 1;
  q.order = "produk.id DESC";
  return RunList<ProdukStock>(ex, q, pagination, {kNotFound, kNotFound}, [](const db::Row& r) {
    ProdukStockRow row;
    db::ReadRecord(r, row);
    return ProdukStock(std::move(row));
  });
}

// No row gives kNotFound and a failed statement kReadFailed, so callers can tell the two apart;
// GetProdukById folds both into kNotFound.
Result<ProdukTables> ReadProdukById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  try {
    std::vector<db::Param> params{id};
    std::string sql = "SELECT " + ProdukColumns() + " FROM produk WHERE produk.id = ?";
    sql += " AND " + scope.Condition("produk.comp_id", params);
    auto set = ex.Query(sql, params);
    if (set.empty()) return Fail<ProdukTables>(kNotFound);
    ProdukTables row;
    ReadProdukRow(set.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<ProdukTables>(kReadFailed, e);
  }
}

Result<ProdukTables> GetProdukById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  auto row = ReadProdukById(ex, id, scope);
  if (!row.ok()) return Fail<ProdukTables>(kNotFound);
  return row;
}

Result<ProdukStock> GetProdukWithStokById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  try {
    std::vector<db::Param> params{id};
    std::string sql = "SELECT " + ProdukColumns() +
                      ", stok.jml, stok.hpp FROM produk LEFT JOIN stok ON produk.id = stok.produk_id "
                      "WHERE produk.id = ?";
    sql += " AND " + scope.Condition("produk.comp_id", params);
    // The join gives one row per matching stock row, so LIMIT 1 keeps a single answer.
    auto set = ex.Query(sql + " LIMIT 1", params);
    if (set.empty()) return Fail<ProdukStock>(kNotFound);
    ProdukStockRow row;
    db::ReadRecord(set.row(0), row);
    return Ok(ProdukStock(std::move(row)));
  } catch (const db::Error& e) {
    return Fail<ProdukStock>(kReadFailed, e);
  }
}

Result<ProdukTables> UpdateProdukByIdTx(db::Executor& tx, const InputProduk& input, int64_t id,
                                        const auth::Scope& scope) {
  auto row = ReadProdukById(tx, id, scope);
  if (!row.ok()) return row;
  db::Columns cols;
  // Zero and empty text mean "not given", so an update cannot set these columns back to 0 or to an
  // empty text. The optional outlet_id differs: a given 0 is written.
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
  // A text that does not parse refuses the whole update, before anything is written.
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
  table::ApplyColumns(static_cast<ProdukRow&>(after), cols);
  // Any nonzero comp_id counts as a move, even when it equals the stored one.
  const bool moved = input.Comp_Id != 0;
  // Gives the value to check, or nothing to leave it out. With only brand_id 7 in the input, just
  // the brand is checked, against the stored company; with comp_id 3 as well, all four references
  // are checked against company 3.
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
    if (table::Update(tx, kProduk, id, cols) == 0) return Fail<ProdukTables>(kUpdateFailed);
  } catch (const db::Error& e) {
    return Fail<ProdukTables>(kUpdateFailed, e);
  }
  return Ok(std::move(after));
}

// The order matters: a product named in stok_opname is refused before anything is deleted, then
// its stock row goes, then the product. If the last step fails, the stock row is already deleted
// within the transaction, so the caller must roll back to keep it.
Result<ProdukTables> DeleteProdukTx(const Locked<ProdukTables>& product) {
  db::Tx& tx = product.tx();
  const int64_t id = product->Id;
  try {
    // Records that name the product keep it. Sale and purchase lines are to be checked here as
    // well once their tables exist.
    if (!tx.Query("SELECT id FROM stok_opname WHERE prd_id = ? LIMIT 1", {id}).empty()) {
      return Fail<ProdukTables>(kDeleteFailed);
    }
    db::Named::Sent("stok.delete", [&] { return table::RemoveWhere(tx, kStockRows, "produk_id = ?", {id}); });
    if (table::RemoveRow(tx, kProduk, id) == 0) return Fail<ProdukTables>(kDeleteFailed);
  } catch (const db::Error& e) {
    return Fail<ProdukTables>(kDeleteFailed, e);
  }
  return Ok(*product);
}

Result<ProdukTables> UpdateProdukImage(db::Executor& ex, int64_t id, const std::string& image,
                                       const auth::Scope& scope) {
  auto row = ReadProdukById(ex, id, scope);
  if (!row.ok()) return row;
  try {
    // Unlike the text fields of UpdateProdukByIdTx, an empty image is written too and replaces the
    // stored one.
    if (table::Update(ex, kProduk, id, {{"image", image}}) == 0) {
      return Fail<ProdukTables>(kUpdateFailed);
    }
  } catch (const db::Error& e) {
    return Fail<ProdukTables>(kUpdateFailed, e);
  }
  row.value->Image = image;
  return row;
}

}  // namespace kb::model
