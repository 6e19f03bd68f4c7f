#pragma once
// Sale creation: the header, one line per product sold with the stock lowered by its quantity, and
// a receivable under the sale's code when the sale is not paid off (is_lunas 0). See
// flows/document_creation.hpp for the order of the steps and the locks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "flows/document_input.hpp"
#include "flows/refusals.hpp"
#include "model/later.hpp"
#include "model/server.hpp"
#include "model/trx_jual.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::flows {

// One line of the request: the columns of the line it stores, under the request's own keys.
struct ProdukArrayJual {
  model::TrxJualDetailTables Row;  // the product, its name, the quantity and the two unit prices

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("prd_id", s.Row.Produk_Id);
    v("prd_name", s.Row.Produk_Name);
    v("qty", s.Row.Qty);
    v("harga_jual_total", s.Row.Harga_Jual_Total);  // selling price of one unit
    v("harga_beli_total", s.Row.Harga_Beli_Total);  // cost price, as the client gives it
  }
};

// The request of sale creation (JSON or form; a form gives "produks" as the JSON text of the list).
// Header holds the columns copied unchanged from the request fields of the same keys; the server
// sets the id, the code, the creator and the stamps (a posted trx_code or created_by is not read),
// and the payment dates come as texts.
struct InputTrxJual {
  model::TrxJualTables Header;
  int64_t Role_Customer = 0;  // only for the receivable
  std::string Tgl_Bayar;      // "yyyy-mm-dd hh:mm:ss" (UTC) or empty
  std::string Tgl_Lunas;      // the same
  std::vector<ProdukArrayJual> Produks;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    FieldsExcept(s.Header,
                 {"id", "trx_code", "created_by", "created_at", "updated_at", "deleted_at", "tgl_bayar", "tgl_lunas"},
                 v);
    v("role_customer", s.Role_Customer);
    v("tgl_bayar", s.Tgl_Bayar);
    v("tgl_lunas", s.Tgl_Lunas);
    v("produks", s.Produks);
  }
};

// The refusals of a sale, in the order they are tried; each is answered with its entry's text, and
// nothing stays. CheckTrxJual makes the first five, before the company check and before any
// statement (a line's quantity is checked before its price, line by line); CreateTrxJual the
// others (flows/document_creation.hpp), the stock refusals line by line too. A sale past them
// is refused no more (WriteDocument).
enum class SaleStep {
  kDateText,
  kQuantity,
  kPrice,
  kNegativeFigure,
  kReceivable,
  kCompany,
  kNoProductId,
  kNotOfCompany,
  kNoStockRow,
  kStokHabis,
  kStokKurang,
};
inline constexpr RefusalTable<SaleStep, 11> kSaleRefusals{{{
    {SaleStep::kDateText, "tgl_bayar, then tgl_lunas, not of the form yyyy-mm-dd hh:mm:ss",
     "parsing time \"{}\": expected year-month-day hours:minutes:seconds (2006-01-02 15:04:05)"},
    {SaleStep::kQuantity, "a line's quantity of 0 or below", model::kQtyInvalid},
    {SaleStep::kPrice, "a line's negative price, or one whose total is beyond a double", model::kPriceInvalid},
    {SaleStep::kNegativeFigure, "a negative grand_total, grand_total_ppn or terbayar", model::kNominalInvalid},
    {SaleStep::kReceivable, "a receivable (is_lunas 0) of a negative nominal, or below terbayar",
     model::kNominalInvalid},
    {SaleStep::kCompany, "a company outside the caller's", auth::kNotAuthorized},
    {SaleStep::kNoProductId, "a line without product id", model::kNotFound},
    {SaleStep::kNotOfCompany, "a product or the outlet not of the sale's company", model::kNotFound},
    {SaleStep::kNoStockRow, "a product without stock row", model::kListFailed},
    {SaleStep::kStokHabis, "a line's product with no stock left", "Stok habis"},
    {SaleStep::kStokKurang, "a line's quantity beyond the stock the earlier lines left", "Stok kurang"},
}}};
static_assert(kSaleRefusals.InStepOrder());

// A sale request that passed CheckTrxJual, with the payment dates it read (UTC; none for an empty
// text).
struct CheckedTrxJual {
  InputTrxJual in;
  std::optional<utils::Time> tgl_bayar;
  std::optional<utils::Time> tgl_lunas;
};
Result<CheckedTrxJual> CheckTrxJual(InputTrxJual in);

// Creates the checked sale by the user `user_id` on the caller's transaction and gives the stored
// header, which comes with the COMMIT's answer (the header's insert goes out with it). Failures,
// each with nothing left once the caller rolls back: the refusals of kSaleRefusals from
// kCompany on; "Gagal mengambil data" (a read failed); "Data gagal ditambahkan" (a code, header,
// line or receivable write failed; for the writes that go out with the COMMIT, the transaction's
// failure, db::Tx::Failed).
Result<model::Later<model::TrxJualTables>> CreateTrxJual(db::Tx& tx, const auth::Scope& scope,
                                                         const CheckedTrxJual& sale, int64_t user_id);

}  // namespace kb::flows
