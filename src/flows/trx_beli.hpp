#pragma once
// Purchase creation: the header, one line per product bought with the stock raised by its
// stok_dipakai at the weighted average cost, a cash-drawer movement when it is paid from the drawer
// (use_kas), and a payable under the purchase's code when hutang_piutang is 1. See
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
#include "model/trx_beli.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::flows {

// One line of the request: the columns of the line it stores, under the request's own keys.
struct ProdukArray {
  model::TrxBeliDetailTables Row;  // the product, its name, the quantities, the unit price

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("prd_id", s.Row.Produk_Id);
    v("prd_name", s.Row.Produk_Name);
    v("qty", s.Row.Qty);                    // quantity bought (priced)
    v("harga_beli", s.Row.Harga_Beli);      // price of one unit
    v("stok_dipakai", s.Row.Stok_Dipakai);  // quantity taken into stock
    v("is_habis", s.Row.Is_Habis);
  }
};

// The request of purchase creation (JSON or form; a form gives "produks" as the JSON text of the
// list). Header holds the columns copied unchanged from the request fields of the same keys; the
// server sets the id, the code, the creator and the stamps (a posted trx_code, created_by, date,
// nominal or sisa is not read). The payable's due date and supplier come with it.
struct InputTrxBeli {
  model::TrxBeliTables Header;
  std::vector<ProdukArray> Produks;
  std::optional<utils::Time> Due_Date;  // of the payable
  int64_t Supplier_Id = 0;
  std::string Nama_Supplier;
  int64_t Role_Supplier = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    FieldsExcept(s.Header, {"id", "trx_code", "created_by", "created_at", "updated_at", "deleted_at"}, v);
    v("produks", s.Produks);
    v("due_date", s.Due_Date);
    v("supplier_id", s.Supplier_Id);
    v("nama_supplier", s.Nama_Supplier);
    v("role_supplier", s.Role_Supplier);
  }
};

// The refusals of a purchase, in the order they are tried; each is answered with its entry's text,
// and nothing stays. CheckTrxBeli makes the first five, before the company check and before any
// statement (a line's quantity, then its price, then its stok_dipakai, line by line);
// CreateTrxBeli the others (flows/document_creation.hpp): the drawer's when the purchase pays from
// it (use_kas), the stock figures line by line. A purchase past them is refused no more
// (WriteDocument).
enum class PurchaseStep {
  kQuantity,
  kPrice,
  kStokDipakai,
  kNegativeFigure,
  kPayable,
  kCompany,
  kNoProductId,
  kNoDrawer,
  kNotOfCompany,
  kSaldoTidakCukup,
  kNoStockRow,
  kStockBeyondRange,
  kCostBeyondRange,
};
inline constexpr RefusalTable<PurchaseStep, 13> kPurchaseRefusals{{{
    {PurchaseStep::kQuantity, "a line's quantity bought of 0 or below", model::kQtyInvalid},
    {PurchaseStep::kPrice, "a line's negative price, or one whose total is beyond a double", model::kPriceInvalid},
    {PurchaseStep::kStokDipakai, "a line's negative quantity taken into stock", model::kStokDipakaiInvalid},
    {PurchaseStep::kNegativeFigure, "a negative grand_total or terbayar", model::kNominalInvalid},
    {PurchaseStep::kPayable, "a payable (hutang_piutang 1) of a negative nominal, or below terbayar",
     model::kNominalInvalid},
    {PurchaseStep::kCompany, "a company outside the caller's", auth::kNotAuthorized},
    {PurchaseStep::kNoProductId, "a line without product id", model::kNotFound},
    {PurchaseStep::kNoDrawer, "paying from the drawer of a company without drawer row", model::kNotFound},
    {PurchaseStep::kNotOfCompany, "a product or the outlet not of the purchase's company", model::kNotFound},
    {PurchaseStep::kSaldoTidakCukup, "paying from the drawer a grand_total above its balance", "Saldo tidak cukup"},
    {PurchaseStep::kNoStockRow, "a product without stock row", model::kListFailed},
    {PurchaseStep::kStockBeyondRange, "a stock beyond 64 bits after a line", model::kStokDipakaiInvalid},
    {PurchaseStep::kCostBeyondRange, "an average cost beyond a double after a line", model::kPriceInvalid},
}}};
static_assert(kPurchaseRefusals.InStepOrder());

// A purchase request that passed CheckTrxBeli.
struct CheckedTrxBeli {
  InputTrxBeli in;
};
Result<CheckedTrxBeli> CheckTrxBeli(InputTrxBeli in);

// Creates the checked purchase by the user `user_id` on the caller's transaction and gives the
// stored header (with the column defaults it took), which comes with the COMMIT's answer (the
// header's insert goes out with it). Failures, each with nothing left once the caller rolls back:
// the refusals of kPurchaseRefusals from kCompany on; "Gagal mengambil data" (a read failed);
// "Data gagal ditambahkan" (a code, header, line, drawer or payable write failed; for the writes
// that go out with the COMMIT, the transaction's failure, db::Tx::Failed).
Result<model::Later<model::TrxBeliTables>> CreateTrxBeli(db::Tx& tx, const auth::Scope& scope,
                                                         const CheckedTrxBeli& purchase, int64_t user_id);

}  // namespace kb::flows
