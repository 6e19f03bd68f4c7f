#include "flows/trx_jual.hpp"

#include <cmath>

#include "flows/document_creation.hpp"
#include "model/debts.hpp"
#include "model/produk.hpp"

namespace kb::flows {

namespace {

constexpr int64_t kReceivableDueSeconds = 10 * 24 * 60 * 60;

std::string DateTimeError(const std::string& text) {
  return "parsing time \"" + text + "\": expected year-month-day hours:minutes:seconds (2006-01-02 15:04:05)";
}

// "yyyy-mm-dd hh:mm:ss" in UTC, or nothing for an empty text.
Result<std::optional<utils::Time>> DateTimeText(const std::string& text) {
  if (text.empty()) return Ok(std::optional<utils::Time>());
  auto t = model::ParseDateTimeText(text);
  if (!t) return Fail<std::optional<utils::Time>>(DateTimeError(text));
  return Ok(std::optional<utils::Time>(*t));
}

struct Sale {
  using Input = InputTrxJual;
  using Line = ProdukArrayJual;
  using LineRow = model::TrxJualDetailTables;
  struct Parsed {
    std::optional<utils::Time> tgl_bayar, tgl_lunas;
  };
  static constexpr model::CodeKind kCode = model::CodeKind::Jual;
  static constexpr bool kMayPayFromDrawer = false;
  static bool PaysFromDrawer(const Input&) { return false; }
  static int64_t ProductOf(const Line& line) { return line.Prd_Id; }
  static bool OpensDebt(const Input& in) { return in.Header.Is_Lunas == 0; }
  static double DebtNominal(const Input& in) { return in.Header.Ppn_Nominal + in.Header.Grand_Total_Ppn; }

  static Result<Parsed> Check(const Input& in) {
    Parsed out;
    auto bayar = DateTimeText(in.Tgl_Bayar);
    if (!bayar.ok()) return Fail<Parsed>(bayar.error);
    auto lunas = DateTimeText(in.Tgl_Lunas);
    if (!lunas.ok()) return Fail<Parsed>(lunas.error);
    out.tgl_bayar = *bayar.value;
    out.tgl_lunas = *lunas.value;
    for (const Line& line : in.Produks) {
      if (line.Qty <= 0) return Fail<Parsed>(kQtyInvalid);
      if (line.Harga_Jual_Total < 0 || line.Harga_Beli_Total < 0 ||
          !std::isfinite(static_cast<double>(line.Qty) * line.Harga_Jual_Total)) {
        return Fail<Parsed>(kPriceInvalid);
      }
    }
    const model::TrxJualTables& h = in.Header;
    if (h.Grand_Total < 0 || h.Grand_Total_Ppn < 0 || h.Terbayar < 0) return Fail<Parsed>(kNominalInvalid);
    if (OpensDebt(in) && !ValidNominal(DebtNominal(in))) return Fail<Parsed>(kNominalInvalid);
    return Ok(std::move(out));
  }

  static void Complete(model::TrxJualTables& header, const Parsed& parsed) {
    header.Tgl_Bayar = parsed.tgl_bayar;
    header.Tgl_Lunas = parsed.tgl_lunas;
  }
  static Result<model::TrxJualTables> InsertHeader(db::Executor& tx, model::TrxJualTables h, const auth::Scope& scope) {
    return model::CreateTrxJualTx(tx, std::move(h), scope);
  }

  static model::TrxJualDetailTables MakeLine(const Input& in, const Line& line, const DocumentStamp& stamp) {
    model::TrxJualDetailTables d;
    d.Trx_Jual_Code = stamp.code;
    d.Produk_Id = line.Prd_Id;
    d.Produk_Name = line.Prd_Name;
    d.Harga_Jual_Total = line.Harga_Jual_Total;
    d.Harga_Beli_Total = line.Harga_Beli_Total;
    d.Qty = line.Qty;
    d.Sub_Total = static_cast<double>(line.Qty) * line.Harga_Jual_Total;
    d.Created_At = stamp.at;
    d.Comp_Id = in.Header.Comp_Id;
    d.Outlet_Id = in.Header.Outlet_Id;
    return d;
  }
  static Status InsertLines(db::Executor& tx, std::span<const LineRow> lines, const auth::Scope& scope) {
    return model::CreateTrxJualDetailsTx(tx, lines, scope);
  }

  // The last unit may be sold; the cost stays.
  static Result<StockAfter> NextStock(const model::StokTables& stock, const Line& line) {
    if (stock.Jml <= 0) return Fail<StockAfter>(kStokHabis);
    if (line.Qty > stock.Jml) return Fail<StockAfter>(kStokKurang);
    return Ok(StockAfter{stock.Jml - line.Qty, stock.Hpp});
  }

  // The receivable of an unpaid sale, from its customer, due ten days after the sale.
  static Status OpenDebt(db::Executor& tx, const Input& in, const DocumentStamp& stamp, const auth::Scope& scope) {
    if (!OpensDebt(in)) return OkStatus();
    auto debt = DocumentDebt<model::TrxPiutangTables>(in.Header, stamp, DebtNominal(in));
    debt.Due_Date = utils::TimeFromUnix(stamp.at.unix_seconds + kReceivableDueSeconds, stamp.at.nanos);
    debt.Kreditur_Id = in.Header.Customer_Id;
    debt.Nama_Kreditur = in.Header.Customer_Nama;
    debt.Role_Kreditur = in.Role_Customer;
    return StatusOf(model::CreateTrxPiutangTx(tx, std::move(debt), scope));
  }
};

}  // namespace

Status CheckTrxJual(const InputTrxJual& in) {
  auto checked = Sale::Check(in);
  return checked.ok() ? OkStatus() : Fail(checked.error);
}

Result<model::TrxJualTables> CreateTrxJual(db::Executor& tx, const auth::Scope& scope, const InputTrxJual& in,
                                           int64_t user_id) {
  return CreateDocument<Sale>(tx, scope, in, user_id);
}

}  // namespace kb::flows
