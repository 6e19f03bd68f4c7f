/*
 * Checks a sale request and then creates the sale, in two separate calls. CheckTrxJual needs no
 * database and returns the request with its payment dates parsed. CreateTrxJual accepts only that
 * checked form and passes it to CreateDocument, to which SaleCreation supplies what is particular
 * to a sale: its inserts, its stock rule and its receivable. Both calls share OpensDebt and
 * DebtNominal, so the receivable that was checked is the one written.
 */
#include "flows/trx_jual.hpp"

#include <cmath>

#include "flows/document_creation.hpp"
#include "model/debts.hpp"
#include "model/produk.hpp"

namespace kb::flows {

namespace {

// Ten days, or 864000 seconds.
constexpr int64_t kReceivableDueSeconds = 10 * 24 * 60 * 60;

// "yyyy-mm-dd hh:mm:ss" in UTC, or nothing for an empty text.
Result<std::optional<utils::Time>> DateTimeText(const std::string& text) {
  // An empty text succeeds without a date, so callers must tell a failed Result from an empty
  // optional.
  if (text.empty()) return Ok(std::optional<utils::Time>());
  auto t = model::ParseDateTimeText(text);
  if (!t) return Refuse<std::optional<utils::Time>>(kSaleRefusals[SaleStep::kDateText], text);
  return Ok(std::optional<utils::Time>(*t));
}

// Sales as a kind of flows/document_creation.hpp.
struct SaleCreation {
  using Checked = CheckedTrxJual;
  using Header = model::TrxJualTables;
  using LineRow = model::TrxJualDetailTables;
  using Step = SaleStep;
  static constexpr const auto& kRefusals = kSaleRefusals;
  static constexpr model::CodeKind kCode = model::CodeKind::Jual;
  static bool PaysFromDrawer(const InputTrxJual&) { return false; }
  static bool OpensDebt(const InputTrxJual& in) { return in.Header.Is_Lunas == 0; }
  static double DebtNominal(const InputTrxJual& in) { return in.Header.Ppn_Nominal + in.Header.Grand_Total_Ppn; }

  static Result<model::Later<model::TrxJualTables>> InsertHeader(db::Executor& tx, model::TrxJualTables h,
                                                                 const Checked& sale, const auth::Scope& scope) {
    // The request's header never holds these two dates, as InputTrxJual reads them as texts; they
    // come from the check.
    h.Tgl_Bayar = sale.tgl_bayar;
    h.Tgl_Lunas = sale.tgl_lunas;
    return model::CreateTrxJualTx(tx, std::move(h), scope);
  }

  static LineRow NewLine(const LineRow& body, std::string code, utils::Time at) {
    return model::NewTrxJualLine(body, std::move(code), at);
  }
  static Status InsertLines(db::Executor& tx, std::span<const LineRow> lines, const auth::Scope& scope) {
    return model::CreateTrxJualDetailsTx(tx, lines, scope);
  }

  // The last unit may be sold; the cost stays.
  static int64_t Takes(const ProdukArrayJual& line) { return line.Row.Qty; }
  static Result<StockAfter> NextStock(const model::StokTables& stock, const ProdukArrayJual& line) {
    // Tested first, so an empty stock gets its own text. With 3 in stock, a quantity of 3 leaves 0
    // and passes, while 4 is kStokKurang.
    if (stock.Jml <= 0) return Refuse<StockAfter>(kSaleRefusals[SaleStep::kStokHabis]);
    if (line.Row.Qty > stock.Jml) return Refuse<StockAfter>(kSaleRefusals[SaleStep::kStokKurang]);
    return Ok(StockAfter{stock.Jml - line.Row.Qty, stock.Hpp});
  }

  // The receivable of an unpaid sale, from its customer, due ten days after the sale.
  static Status OpenDebt(db::Executor& tx, const InputTrxJual& in, const DocumentStamp& stamp, const auth::Scope& scope) {
    // A paid sale ends here as a success with no receivable.
    if (!OpensDebt(in)) return OkStatus();
    auto debt = DocumentDebt<model::TrxPiutangTables>(in.Header, stamp, DebtNominal(in));
    debt.Due_Date = utils::TimeFromUnix(stamp.at.unix_seconds + kReceivableDueSeconds, stamp.at.nanos);
    debt.Kreditur_Id = in.Header.Customer_Id;
    debt.Nama_Kreditur = in.Header.Customer_Nama;
    debt.Role_Kreditur = in.Role_Customer;
    return model::CreateTrxPiutangTx(tx, debt, scope);
  }
};

}  // namespace

Result<CheckedTrxJual> CheckTrxJual(InputTrxJual in) {
  auto bayar = DateTimeText(in.Tgl_Bayar);
  if (!bayar.ok()) return Fail<CheckedTrxJual>(bayar.error);
  auto lunas = DateTimeText(in.Tgl_Lunas);
  if (!lunas.ok()) return Fail<CheckedTrxJual>(lunas.error);
  for (const ProdukArrayJual& line : in.Produks) {
    if (line.Row.Qty <= 0) return Refuse<CheckedTrxJual>(kSaleRefusals[SaleStep::kQuantity]);
    // Ten units at 1e308 overflow to infinity and are refused, as is a selling price that is not a
    // number, which the comparison with 0 would let through.
    if (line.Row.Harga_Jual_Total < 0 || line.Row.Harga_Beli_Total < 0 ||
        !std::isfinite(static_cast<double>(line.Row.Qty) * line.Row.Harga_Jual_Total)) {
      return Refuse<CheckedTrxJual>(kSaleRefusals[SaleStep::kPrice]);
    }
  }
  const model::TrxJualTables& h = in.Header;
  if (h.Grand_Total < 0 || h.Grand_Total_Ppn < 0 || h.Terbayar < 0) {
    return Refuse<CheckedTrxJual>(kSaleRefusals[SaleStep::kNegativeFigure]);
  }
  // Applies to unpaid sales only: a nominal of 100 with 120 in Terbayar is refused, but passes
  // when Is_Lunas is not 0.
  if (SaleCreation::OpensDebt(in) && !ValidDebt(SaleCreation::DebtNominal(in), h.Terbayar)) {
    return Refuse<CheckedTrxJual>(kSaleRefusals[SaleStep::kReceivable]);
  }
  // `h` refers into `in`, so it must not be used after this move.
  return Ok(CheckedTrxJual{std::move(in), *bayar.value, *lunas.value});
}

Result<model::Later<model::TrxJualTables>> CreateTrxJual(db::Tx& tx, const auth::Scope& scope,
                                                         const CheckedTrxJual& sale, int64_t user_id) {
  return CreateDocument<SaleCreation>(tx, scope, sale, user_id);
}

}  // namespace kb::flows
