#pragma once
// Sales: a header in trx_jual and one line per product sold in trx_jual_detail, tied by the sale's
// code. A sale belongs to its comp_id; its lines carry the same comp_id. Amounts, discounts and tax
// are the client's figures, stored as given.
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
#include "responses/json_writer.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

inline constexpr const char* TrxJualTable = "trx_jual";
inline constexpr const char* TrxJualDetailTable = "trx_jual_detail";

struct TrxJualTables {
  int64_t Id = 0;
  std::string Trx_Code;
  std::string No_Invoice;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Customer_Id = 0;
  std::string Customer_Nama;
  int64_t Teknisi_Id = 0;
  std::string Desc_Keterangan;
  double Grand_Total_Ppn = 0;  // the receivable of an unpaid sale is built on it
  double Disc_Item_Total = 0;
  double Disc = 0;
  double Disc_Value = 0;
  double Disc_Nominal = 0;
  int64_t Voucher_Id = 0;
  std::string Voucher_Kode;
  double Voucher_Nominal = 0;
  int64_t Is_Internal_Toko = 0;
  int64_t Created_By = 0;
  utils::Time Created_At;
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;
  int64_t Is_Lunas = 0;  // 1: paid off
  double Ppn_Nominal = 0;
  double Ppn_Value = 0;
  double Service_Charge = 0;
  double Grand_Total = 0;
  int64_t Payment_Type = 0;
  std::string Payment_Nama;
  std::string Comp_Nama;
  std::string Teknisi_Nama;
  std::string Outlet_Nama;
  double Sc_Nominal = 0;
  double Sc_Value = 0;
  double Terbayar = 0;
  std::optional<utils::Time> Tgl_Bayar;
  std::optional<utils::Time> Tgl_Lunas;

  static const char* TableName() { return TrxJualTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("trx_code", s.Trx_Code);
    v("no_invoice", s.No_Invoice);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("customer_id", s.Customer_Id);
    v("customer_nama", s.Customer_Nama);
    v("teknisi_id", s.Teknisi_Id);
    v("desc_keterangan", s.Desc_Keterangan);
    v("grand_total_ppn", s.Grand_Total_Ppn);
    v("disc_item_total", s.Disc_Item_Total);
    v("disc", s.Disc);
    v("disc_value", s.Disc_Value);
    v("disc_nominal", s.Disc_Nominal);
    v("voucher_id", s.Voucher_Id);
    v("voucher_kode", s.Voucher_Kode);
    v("voucher_nominal", s.Voucher_Nominal);
    v("is_internal_toko", s.Is_Internal_Toko);
    v("created_by", s.Created_By);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
    v("is_lunas", s.Is_Lunas);
    v("ppn_nominal", s.Ppn_Nominal);
    v("ppn_value", s.Ppn_Value);
    v("service_charge", s.Service_Charge);
    v("grand_total", s.Grand_Total);
    v("payment_type", s.Payment_Type);
    v("payment_nama", s.Payment_Nama);
    v("comp_nama", s.Comp_Nama);
    v("teknisi_nama", s.Teknisi_Nama);
    v("outlet_nama", s.Outlet_Nama);
    v("sc_nominal", s.Sc_Nominal);
    v("sc_value", s.Sc_Value);
    v("terbayar", s.Terbayar);
    v("tgl_bayar", s.Tgl_Bayar);
    v("tgl_lunas", s.Tgl_Lunas);
  }
};

// One sold product line (the columns; reads add the product itself in their answer records).
// sub_total = qty x harga_jual_total when the server writes the line.
struct TrxJualDetailTables {
  int64_t Trx_Jual_Detail_Id = 0;
  std::string Trx_Jual_Code;
  bool Is_Package = false;
  int64_t Produk_Id = 0;
  std::string Produk_Name;
  double Harga_Jual_Total = 0;  // selling price of one unit
  double Harga_Beli_Total = 0;  // cost price, as the client gives it
  int64_t Qty = 0;
  double Sub_Total = 0;
  double Laba = 0;
  double Ppn = 0;
  double Disc_Item = 0;
  utils::Time Created_At;
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;

  static const char* TableName() { return TrxJualDetailTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("trx_jual_detail_id", s.Trx_Jual_Detail_Id);
    v("trx_jual_code", s.Trx_Jual_Code);
    v("is_package", s.Is_Package);
    v("produk_id", s.Produk_Id);
    v("produk_name", s.Produk_Name);
    v("harga_jual_total", s.Harga_Jual_Total);
    v("harga_beli_total", s.Harga_Beli_Total);
    v("qty", s.Qty);
    v("sub_total", s.Sub_Total);
    v("laba", s.Laba);
    v("ppn", s.Ppn);
    v("disc_item", s.Disc_Item);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
  }
};

// A sale with its lines, each with its product (the header under "trx_beli").
using TrxJualDetail = DocumentLine<TrxJualDetailTables>;
using TrxJualData = DocumentData<TrxJualTables, TrxJualDetailTables>;

// Answers leave out the keys of the stamps and payment dates that are null.
inline void Write(json::Writer& w, const TrxJualTables& row) { json::WriteOmittingNullTimes(w, row); }
inline void Write(json::Writer& w, const TrxJualDetailTables& row) { json::WriteOmittingNullTimes(w, row); }
inline void Write(json::Writer& w, const TrxJualDetail& row) { json::WriteOmittingNullTimes(w, row); }

// Inserts the header as given (every column but the id) on the caller's transaction, the insert
// sent ahead (db::Executor::DeferInsert: it goes out with the COMMIT), and gives it with its new id
// once answered. auth::kNotAuthorized for a company outside the scope; kInsertFailed, also as the
// transaction's failure when the insert fails with the COMMIT.
Result<Later<TrxJualTables>> CreateTrxJualTx(db::Executor& tx, TrxJualTables td, const auth::Scope& scope);

// Inserts the line as given and gives it with its new trx_jual_detail_id. auth::kNotAuthorized for
// a company outside the scope, kInsertFailed.
// The line a sale stores from `body` (the product, its name, the prices, the quantity, the company
// and outlet) under the code, stamped at `at`: sub_total = qty x harga_jual_total. Sale creation
// and the line add both build their lines here.
TrxJualDetailTables NewTrxJualLine(const TrxJualDetailTables& body, std::string code, utils::Time at);
Result<TrxJualDetailTables> CreateTrxJualDetailTx(db::Executor& tx, TrxJualDetailTables td, const auth::Scope& scope);
// Inserts a sale's lines in one statement, deferred (db::Executor::Defer: in a transaction it
// goes out with the next statement or the COMMIT). Every line's company must be within the scope
// (auth::kNotAuthorized). kInsertFailed.
Status CreateTrxJualDetailsTx(db::Executor& tx, std::span<const TrxJualDetailTables> lines, const auth::Scope& scope);

// The sales within the scope, newest first. Criteria parts (a part acts on every key it contains):
// "search" (the code contains the value in any letter case; sets the page to 1), "comp_id",
// "outlet_id", "customer_id" (equal; text that is no integer fails with kListFailed),
// "customer_nama", "trx_code" (equal). The total counts the same rows. The count's failure
// kNotFound, the page's kListFailed.
Result<ListPage<TrxJualTables>> GetTrxJualList(db::Executor& ex, utils::Pagination& pagination,
                                               std::string_view criteria, const auth::Scope& scope);

// The sale bearing the code within the scope, with the lines of its company under the code, each
// with its product of that company. kNotFound (the sale, or any line's product, missing),
// kReadFailed.
Result<TrxJualData> GetTrxJualWithDetailsByCode(db::Executor& ex, std::string_view code, const auth::Scope& scope);

// On the caller's transaction: stores a line under the code from the body's product, name, prices,
// qty, company and outlet, with sub_total = qty x harga_jual_total, created now; laba, ppn and
// disc_item 0. Refusals before anything is written: kQtyInvalid (qty 0 or below), kPriceInvalid
// (a negative price), auth::kNotAuthorized (a company outside the scope), kNotFound (a sale bearing
// the code is of another company, or the product is not one of the line's company). kInsertFailed.
// Stock is not touched.
Result<TrxJualDetailTables> AddTrxJualDetailTx(db::Executor& tx, std::string_view code,
                                               const TrxJualDetailTables& body, const auth::Scope& scope);

// On the caller's transaction: writes the non-zero fields of the input (a line update body, bound
// under the line's keys; its trx_jual_detail_id and is_package are never written) to every line
// under the code naming the product, within the scope. None is no failure; sub_total is not
// recomputed; a sale bearing the code outside the scope answers kNotFound. The values written are
// refused as in a line add (a qty below 0); lines moved to another code, product or company must
// stay lines of a sale and product of their company (kNotFound). A failed write: kInsertFailed.
// Gives a line holding the written values.
Result<TrxJualDetailTables> UpdateTrxJualDetailTx(db::Tx& tx, std::string_view code, int64_t produk_id,
                                                  const TrxJualDetailTables& input, const auth::Scope& scope);

// On the caller's transaction: deletes every line under the code naming the product, within the
// scope (none is no failure; a sale bearing the code outside the scope answers kNotFound).
// kDeleteFailed.
Status DeleteTrxJualDetailTx(db::Executor& tx, std::string_view code, int64_t produk_id, const auth::Scope& scope);

// On the caller's transaction: locks and deletes the sale bearing the code within the scope, the
// header only (its lines and receivable stay). Gives the deleted header. kNotFound, kReadFailed,
// kDeleteFailed.
Result<TrxJualTables> DeleteTrxJualByCodeTx(db::Tx& tx, std::string_view code, const auth::Scope& scope);

}  // namespace kb::model
