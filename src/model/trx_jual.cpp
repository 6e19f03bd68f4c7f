/*
 * Binds sales to the shared document operations: one traits type names the tables, statements,
 * line key and line rules, and the read, list, line-change and delete functions pass it to the
 * templates of model/documents.hpp. The two line inserts go to the table layer directly instead,
 * so they check the scope themselves before anything is sent. The functions run on the executor
 * the caller hands in and commit nothing here, so a sale and its lines share a transaction only if
 * the caller passes the same one to each call.
 */
#include "model/trx_jual.hpp"

#include <string>
#include <vector>

#include "db/dialect.hpp"
#include "db/record.hpp"
#include "model/documents.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {

// Copies field by field rather than the whole body, so a client's id, package flag, laba, ppn,
// disc_item or sub_total never reaches the new line; those not set here keep their zero defaults.
TrxJualDetailTables NewTrxJualLine(const TrxJualDetailTables& body, std::string code, utils::Time at) {
  TrxJualDetailTables line;
  line.Trx_Jual_Code = std::move(code);
  line.Produk_Id = body.Produk_Id;
  line.Produk_Name = body.Produk_Name;
  line.Harga_Jual_Total = body.Harga_Jual_Total;
  line.Harga_Beli_Total = body.Harga_Beli_Total;
  line.Qty = body.Qty;
  // The body's own sub_total is ignored: qty 3 at 15000 stores 45000 whatever the client sent.
  line.Sub_Total = static_cast<double>(body.Qty) * body.Harga_Jual_Total;
  line.Created_At = at;
  line.Comp_Id = body.Comp_Id;
  line.Outlet_Id = body.Outlet_Id;
  return line;
}

namespace {

// The writes' tables. The lines' key column is trx_jual_detail_id.
const table::Table kSales{TrxJualTable, false, "comp_id"};
const table::Table kSaleLines{TrxJualDetailTable, false, "comp_id", "trx_jual_detail_id"};

// Sales as a document kind of model/documents.hpp.
struct SaleDocuments {
  using Header = TrxJualTables;
  using Line = TrxJualDetailTables;
  static constexpr const char* kHeaderTable = TrxJualTable;
  static constexpr const char* kLineTable = TrxJualDetailTable;
  static constexpr const char* kLineCode = "trx_jual_code";
  static constexpr const char* kLineOrder = "trx_jual_detail_id";
  static constexpr bool kAnswersStored = false;  // a new header is answered as inserted

  // The names are matched by position, the header's four first and then the line's four, so
  // swapping two still compiles but labels the wrong statement.
  static constexpr documents::Statements kStatements{
      "trx_jual.lock",        "trx_jual.company",       "trx_jual.insert",        "trx_jual.delete",
      "trx_jual_detail.lock", "trx_jual_detail.insert", "trx_jual_detail.update", "trx_jual_detail.delete"};
  static const table::Table& HeaderRows() { return kSales; }
  static const table::Table& LineRows() { return kSaleLines; }
  static const std::string& HeaderColumns() {
    // Built on the first call and kept for the life of the program, which is why a reference can
    // be returned.
    static const std::string columns = db::SelectList<TrxJualTables>(TrxJualTable);
    return columns;
  }
  static db::Columns Spelled(db::Executor&, db::Columns cols) { return cols; }  // no reserved word
  static const std::string& Code(const Line& line) { return line.Trx_Jual_Code; }
  // Zero prices pass and only negative ones are refused; the quantity is not looked at here.
  static Status CheckPrices(const Line& line) {
    if (line.Harga_Jual_Total < 0 || line.Harga_Beli_Total < 0) return Fail(kPriceInvalid);
    return OkStatus();
  }
  // An update writes only non-zero fields, so zeroing these two keeps a body from renumbering a
  // line or changing its package flag.
  static void ClearUnwritten(Line& line) {
    line.Trx_Jual_Detail_Id = 0;
    line.Is_Package = false;
  }
  static Line NewLine(const Line& body, std::string code, utils::Time now) {
    return NewTrxJualLine(body, std::move(code), now);
  }
  static Result<Line> Insert(db::Executor& tx, const Line& line, const auth::Scope& scope) {
    return CreateTrxJualDetailTx(tx, line, scope);
  }
};

}  // namespace

Result<Later<TrxJualTables>> CreateTrxJualTx(db::Executor& tx, TrxJualTables td, const auth::Scope& scope) {
  return documents::CreateHeader<SaleDocuments>(tx, std::move(td), scope);
}

Status CreateTrxJualDetailsTx(db::Executor& tx, std::span<const TrxJualDetailTables> lines, const auth::Scope& scope) {
  // Every line is checked before the insert, so if the third of three lines is outside the scope,
  // none is sent.
  for (const TrxJualDetailTables& line : lines) {
    if (!scope.Allows(line.Comp_Id)) return Fail(auth::kNotAuthorized);
  }
  // Held in a local variable so that it lives until the insert call returns; an unnamed temporary
  // would be gone before it.
  const db::Named name(SaleDocuments::kStatements.line_insert);
  return table::CreateMany(tx, kSaleLines, lines, kInsertFailed, table::Send::kWithNext);
}

Result<TrxJualDetailTables> CreateTrxJualDetailTx(db::Executor& tx, TrxJualDetailTables td, const auth::Scope& scope) {
  if (!scope.Allows(td.Comp_Id)) return Fail<TrxJualDetailTables>(auth::kNotAuthorized);
  const db::Named name(SaleDocuments::kStatements.line_insert);
  return table::Create(tx, kSaleLines, std::move(td));
}

Result<ListPage<TrxJualTables>> GetTrxJualList(db::Executor& ex, utils::Pagination& pagination,
                                               std::string_view criteria, const auth::Scope& scope) {
  return documents::List<SaleDocuments>(ex, pagination, criteria, scope);
}

Result<TrxJualData> GetTrxJualWithDetailsByCode(db::Executor& ex, std::string_view code, const auth::Scope& scope) {
  return documents::ReadWithLines<SaleDocuments>(ex, code, scope);
}

Result<TrxJualDetailTables> AddTrxJualDetailTx(db::Executor& tx, std::string_view code,
                                               const TrxJualDetailTables& body, const auth::Scope& scope) {
  return documents::AddLine<SaleDocuments>(tx, code, body, scope);
}

// A changed qty leaves the stored sub_total alone: a line of 2 at 500 still holds 1000 after qty
// becomes 3, unless the input carries a sub_total too.
Result<TrxJualDetailTables> UpdateTrxJualDetailTx(db::Tx& tx, std::string_view code, int64_t produk_id,
                                                  const TrxJualDetailTables& input, const auth::Scope& scope) {
  return documents::UpdateLines<SaleDocuments>(tx, code, produk_id, input, scope);
}

// Lines are picked by product, not by their own id: if product 7 stands on two lines of the sale,
// both go.
Status DeleteTrxJualDetailTx(db::Executor& tx, std::string_view code, int64_t produk_id, const auth::Scope& scope) {
  return documents::DeleteLines<SaleDocuments>(tx, code, produk_id, scope);
}

Result<TrxJualTables> DeleteTrxJualByCodeTx(db::Tx& tx, std::string_view code, const auth::Scope& scope) {
  return documents::DeleteByCode<SaleDocuments>(tx, code, scope);
}

}  // namespace kb::model
