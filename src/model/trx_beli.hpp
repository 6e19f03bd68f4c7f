#pragma once
// Purchases: a header in trx_beli and one line per product bought in trx_beli_detail, tied by the
// purchase's code. Lines have no key of their own: a line is named by its purchase code and
// product. A purchase belongs to its comp_id; its lines carry the same comp_id.
//
// The column "desc" is a reserved word on both databases: select lists name it qualified
// ("trx_beli.desc", see TrxBeliColumns), inserts and updates quote it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/document_records.hpp"
#include "model/later.hpp"
#include "model/list.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

inline constexpr const char* TrxBeliTable = "trx_beli";
inline constexpr const char* TrxBeliDetailTable = "trx_beli_detail";

struct TrxBeliTables {
  int64_t Id = 0;
  std::string Trx_Code;
  std::string No_Invoice;  // also named in the cash-drawer text of a purchase paid from the drawer
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Customer_Id = 0;
  std::string Customer_Nama;
  std::string Desc;
  int64_t Hutang_Piutang = 0;  // 1: the purchase opened a payable
  double Ppn = 0;
  int64_t Created_By = 0;
  std::optional<utils::Time> Created_At;  // nothing: the column default
  std::optional<utils::Time> Updated_At;  // nothing: the column default
  std::optional<utils::Time> Deleted_At;
  bool Use_Kas = false;  // paid from the cash drawer
  double Grand_Total = 0;
  double Terbayar = 0;
  double Ppn_Nominal = 0;
  double Ppn_Value = 0;
  int64_t Is_Lunas = 0;  // 1: paid off
  double Charge = 0;

  static const char* TableName() { return TrxBeliTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("trx_code", s.Trx_Code);
    v("no_invoice", s.No_Invoice);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("customer_id", s.Customer_Id);
    v("customer_nama", s.Customer_Nama);
    v("desc", s.Desc);
    v("hutang_piutang", s.Hutang_Piutang);
    v("ppn", s.Ppn);
    v("created_by", s.Created_By);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
    v("use_kas", s.Use_Kas);
    v("grand_total", s.Grand_Total);
    v("terbayar", s.Terbayar);
    v("ppn_nominal", s.Ppn_Nominal);
    v("ppn_value", s.Ppn_Value);
    v("is_lunas", s.Is_Lunas);
    v("charge", s.Charge);
  }
};

// One bought product line. sub_total = qty x harga_beli when the server writes the line; the stock
// rises by stok_dipakai, not by qty.
struct TrxBeliDetailTables {
  std::string Trx_Beli_Code;
  int64_t Produk_Id = 0;
  std::string Produk_Name;
  double Harga_Beli = 0;  // price of one unit
  int64_t Qty = 0;
  int64_t Stok_Dipakai = 0;
  int64_t Is_Habis = 0;
  double Sub_Total = 0;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;

  static const char* TableName() { return TrxBeliDetailTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("trx_beli_code", s.Trx_Beli_Code);
    v("produk_id", s.Produk_Id);
    v("produk_name", s.Produk_Name);
    v("harga_beli", s.Harga_Beli);
    v("qty", s.Qty);
    v("stok_dipakai", s.Stok_Dipakai);
    v("is_habis", s.Is_Habis);
    v("sub_total", s.Sub_Total);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// A purchase with its lines, each with its product (every key answered, null ones as null).
using TrxBeliDetail = DocumentLine<TrxBeliDetailTables>;
using TrxBeliData = DocumentData<TrxBeliTables, TrxBeliDetailTables>;

// The select list of trx_beli in field order, every column qualified ("trx_beli.id, ...,
// trx_beli.desc, ..."), for reads of TrxBeliTables.
const std::string& TrxBeliColumns();

// Inserts the header as given (every column but the id; unset stamps take the column defaults) on
// the caller's transaction, the insert sent ahead (db::Executor::DeferInsert: it goes out with the
// COMMIT), and gives it with its new id once answered, as a sale's header (model/documents.hpp,
// CreateHeader). auth::kNotAuthorized for a company outside the scope; kInsertFailed, also as the
// transaction's failure when the insert fails with the COMMIT.
Result<Later<TrxBeliTables>> CreateTrxBeliTx(db::Executor& tx, const TrxBeliTables& td, const auth::Scope& scope);

// Inserts the line as given. auth::kNotAuthorized for a company outside the scope, kInsertFailed.
// The line a purchase stores from `body` (the product, its name, the price, the quantities, the
// company and outlet) under the code, stamped at `at`: sub_total = qty x harga_beli. Purchase
// creation and the line add both build their lines here.
TrxBeliDetailTables NewTrxBeliLine(const TrxBeliDetailTables& body, std::string code, utils::Time at);
// Inserts a purchase's lines in one statement, deferred (db::Executor::Defer: in a transaction it
// goes out with the next statement or the COMMIT). Every line's company must be within the scope
// (auth::kNotAuthorized). kInsertFailed.
Status CreateTrxBeliDetailsTx(db::Executor& tx, std::span<const TrxBeliDetailTables> lines, const auth::Scope& scope);
Result<TrxBeliDetailTables> CreateTrxBeliDetailTx(db::Executor& tx, const TrxBeliDetailTables& td,
                                                  const auth::Scope& scope);

// The purchase operations of the sale ones in model/trx_jual.hpp (GetTrxJualList and after), with
// the same criteria, refusals and messages. A line add stores the body's product, name, harga_beli,
// qty, stok_dipakai, is_habis, company and outlet with sub_total = qty x harga_beli, created now,
// and also refuses a negative stok_dipakai (kStokDipakaiInvalid); neither the stock nor the average
// cost is touched by any of them.
Result<ListPage<TrxBeliTables>> GetTrxBeliList(db::Executor& ex, utils::Pagination& pagination,
                                               std::string_view criteria, const auth::Scope& scope);
Result<TrxBeliData> GetTrxBeliWithDetailsByCode(db::Executor& ex, std::string_view code, const auth::Scope& scope);
Result<TrxBeliDetailTables> AddTrxBeliDetailTx(db::Executor& tx, std::string_view code,
                                               const TrxBeliDetailTables& body, const auth::Scope& scope);
Result<TrxBeliDetailTables> UpdateTrxBeliDetailTx(db::Tx& tx, std::string_view code, int64_t produk_id,
                                                  const TrxBeliDetailTables& input, const auth::Scope& scope);
Status DeleteTrxBeliDetailTx(db::Executor& tx, std::string_view code, int64_t produk_id, const auth::Scope& scope);
Result<TrxBeliTables> DeleteTrxBeliByCodeTx(db::Tx& tx, std::string_view code, const auth::Scope& scope);

}  // namespace kb::model
