/*
 * Builds purchase lines and carries out the reads and writes of purchases. Most operations are one
 * call into the shared documents:: templates, with PurchaseDocuments as the type argument that
 * supplies table names, statement names, column spelling, price checks and line building. Its
 * hooks lead back to the functions here: NewLine to NewTrxBeliLine, Insert to
 * CreateTrxBeliDetailTx. The two line inserts are written out instead, checking the company
 * against the scope before handing rows to table::CreateMany. Every write runs on the executor or
 * transaction the caller passes in, and nothing here commits it.
 */
#include "model/trx_beli.hpp"

#include <span>

#include "db/dialect.hpp"
#include "db/record.hpp"
#include "model/documents.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {

// Copies only the chosen fields, so a code, subtotal or timestamp sent in the body has no effect.
// Updated_At and Deleted_At stay unset.
TrxBeliDetailTables NewTrxBeliLine(const TrxBeliDetailTables& body, std::string code, utils::Time at) {
  TrxBeliDetailTables line;
  line.Trx_Beli_Code = std::move(code);
  line.Produk_Id = body.Produk_Id;
  line.Produk_Name = body.Produk_Name;
  line.Harga_Beli = body.Harga_Beli;
  line.Qty = body.Qty;
  line.Stok_Dipakai = body.Stok_Dipakai;
  line.Is_Habis = body.Is_Habis;
  // Computed from the ordered quantity, not from Stok_Dipakai, and not rounded: 3 units at 1500.50
  // give 4501.50.
  line.Sub_Total = static_cast<double>(body.Qty) * body.Harga_Beli;
  line.Comp_Id = body.Comp_Id;
  line.Outlet_Id = body.Outlet_Id;
  line.Created_At = at;
  return line;
}

namespace {

// The writes' tables; the lines have no key column.
const table::Table kPurchases{TrxBeliTable, false, "comp_id"};
const table::Table kPurchaseLines{TrxBeliDetailTable, false, "comp_id"};

// The columns with the reserved word quoted for the database at hand. Column names are views: the
// quoted names live as long as the process.
db::Columns Quoted(db::Executor& ex, db::Columns cols) {
  static const std::string on_postgres = db::QuoteName(db::Dialect::Postgres, "desc");
  static const std::string on_mysql = db::QuoteName(db::Dialect::MySql, "desc");
  for (auto& col : cols) {
    // Both branches are static strings, so the conditional yields a reference and the view stays
    // valid. A string built in this expression would be gone before the statement is made.
    if (col.first == "desc") col.first = ex.IsMySql() ? on_mysql : on_postgres;
  }
  return cols;
}

// Purchases as a document kind of model/documents.hpp.
struct PurchaseDocuments {
  using Header = TrxBeliTables;
  using Line = TrxBeliDetailTables;
  static constexpr const char* kHeaderTable = TrxBeliTable;
  static constexpr const char* kLineTable = TrxBeliDetailTable;
  static constexpr const char* kLineCode = "trx_beli_code";
  static constexpr const char* kLineOrder = nullptr;  // lines have no key: the database's order
  static constexpr bool kAnswersStored = true;        // a new header is answered as stored

  // The names are matched by position, the header's four first and then the lines' four, so the
  // order must stay.
  static constexpr documents::Statements kStatements{
      "trx_beli.lock",        "trx_beli.company",       "trx_beli.insert",        "trx_beli.delete",
      "trx_beli_detail.lock", "trx_beli_detail.insert", "trx_beli_detail.update", "trx_beli_detail.delete"};
  static const table::Table& HeaderRows() { return kPurchases; }
  static const table::Table& LineRows() { return kPurchaseLines; }
  static const std::string& HeaderColumns() { return TrxBeliColumns(); }
  static db::Columns Spelled(db::Executor& ex, db::Columns cols) { return Quoted(ex, std::move(cols)); }
  static const std::string& Code(const Line& line) { return line.Trx_Beli_Code; }
  // Zero passes both checks. When both values are negative, the price error is the one reported.
  static Status CheckPrices(const Line& line) {
    if (line.Harga_Beli < 0) return Fail(kPriceInvalid);
    if (line.Stok_Dipakai < 0) return Fail(kStokDipakaiInvalid);
    return OkStatus();
  }
  static void ClearUnwritten(Line&) {}  // every field of a purchase line may be written
  static Line NewLine(const Line& body, std::string code, utils::Time now) {
    return NewTrxBeliLine(body, std::move(code), now);
  }
  static Result<Line> Insert(db::Executor& tx, const Line& line, const auth::Scope& scope) {
    return CreateTrxBeliDetailTx(tx, line, scope);
  }
};

}  // namespace

// Built on the first call; later calls return a reference to the same string.
const std::string& TrxBeliColumns() {
  static const std::string columns = db::SelectList<TrxBeliTables>(TrxBeliTable);
  return columns;
}

Result<Later<TrxBeliTables>> CreateTrxBeliTx(db::Executor& tx, const TrxBeliTables& td, const auth::Scope& scope) {
  return documents::CreateHeader<PurchaseDocuments>(tx, td, scope);
}

Status CreateTrxBeliDetailsTx(db::Executor& tx, std::span<const TrxBeliDetailTables> lines, const auth::Scope& scope) {
  for (const TrxBeliDetailTables& line : lines) {
    // The whole batch is checked before anything is sent: with companies 1, 1 and 2 under a scope
    // that allows only 1, no line is inserted.
    if (!scope.Allows(line.Comp_Id)) return Fail(auth::kNotAuthorized);
  }
  const db::Named name(PurchaseDocuments::kStatements.line_insert);
  // As the insert is deferred, an OK status does not prove the rows are stored. A database error
  // can surface with a later statement or the COMMIT, so the caller must check those too.
  return table::CreateMany(tx, kPurchaseLines, lines, kInsertFailed, table::Send::kWithNext);
}

Result<TrxBeliDetailTables> CreateTrxBeliDetailTx(db::Executor& tx, const TrxBeliDetailTables& td,
                                                  const auth::Scope& scope) {
  if (!scope.Allows(td.Comp_Id)) return Fail<TrxBeliDetailTables>(auth::kNotAuthorized);
  // One row through the many-row insert: the lines have no key to give back.
  const db::Named name(PurchaseDocuments::kStatements.line_insert);
  // The one-element span borrows td without copying it.
  Status inserted = table::CreateMany(tx, kPurchaseLines, std::span<const TrxBeliDetailTables>(&td, 1));
  if (!inserted.ok()) return Fail<TrxBeliDetailTables>(inserted.error);
  // The answer is a copy of the input, not a row read back, so values filled in by the database
  // are missing from it.
  return Ok(TrxBeliDetailTables(td));
}

Result<ListPage<TrxBeliTables>> GetTrxBeliList(db::Executor& ex, utils::Pagination& pagination,
                                               std::string_view criteria, const auth::Scope& scope) {
  return documents::List<PurchaseDocuments>(ex, pagination, criteria, scope);
}

// As kLineOrder is null, callers must not rely on the order of the lines.
Result<TrxBeliData> GetTrxBeliWithDetailsByCode(db::Executor& ex, std::string_view code, const auth::Scope& scope) {
  return documents::ReadWithLines<PurchaseDocuments>(ex, code, scope);
}

Result<TrxBeliDetailTables> AddTrxBeliDetailTx(db::Executor& tx, std::string_view code,
                                               const TrxBeliDetailTables& body, const auth::Scope& scope) {
  return documents::AddLine<PurchaseDocuments>(tx, code, body, scope);
}

// Code and product together pick the target, so two lines of one product under the same code
// cannot be told apart here.
Result<TrxBeliDetailTables> UpdateTrxBeliDetailTx(db::Tx& tx, std::string_view code, int64_t produk_id,
                                                  const TrxBeliDetailTables& input, const auth::Scope& scope) {
  return documents::UpdateLines<PurchaseDocuments>(tx, code, produk_id, input, scope);
}

Status DeleteTrxBeliDetailTx(db::Executor& tx, std::string_view code, int64_t produk_id, const auth::Scope& scope) {
  return documents::DeleteLines<PurchaseDocuments>(tx, code, produk_id, scope);
}

// Requires a db::Tx, as the line update does, so a caller holding only a db::Executor cannot call
// it.
Result<TrxBeliTables> DeleteTrxBeliByCodeTx(db::Tx& tx, std::string_view code, const auth::Scope& scope) {
  return documents::DeleteByCode<PurchaseDocuments>(tx, code, scope);
}

}  // namespace kb::model
