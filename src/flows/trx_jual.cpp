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
  using Header = model::TrxJualTables;
  using Line = ProdukArrayJual;
  struct Parsed {
    std::optional<utils::Time> tgl_bayar, tgl_lunas;
  };
  static constexpr model::CodeKind kCode = model::CodeKind::Jual;
  static constexpr bool kMayPayFromDrawer = false;
  static bool PaysFromDrawer(const Input&) { return false; }
  static int64_t ProductOf(const Line& line) { return line.Prd_Id; }
  static bool OpensDebt(const Input& in) { return in.Is_Lunas == 0; }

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
        return Fail<Parsed>(kHargaInvalid);
      }
    }
    if (in.Grand_Total < 0 || in.Grand_Total_Ppn < 0 || in.Terbayar < 0) return Fail<Parsed>(kNominalInvalid);
    if (OpensDebt(in) && !ValidNominal(in.Ppn_Nominal + in.Grand_Total_Ppn)) return Fail<Parsed>(kNominalInvalid);
    return Ok(std::move(out));
  }

  static Header MakeHeader(const Input& in, const Parsed& parsed, const DocumentStamp& stamp) {
    Header h;
    h.Trx_Code = stamp.code;
    h.No_Invoice = in.No_Invoice;
    h.Comp_Id = in.Comp_Id;
    h.Outlet_Id = in.Outlet_Id;
    h.Customer_Id = in.Customer_Id;
    h.Customer_Nama = in.Customer_Nama;
    h.Teknisi_Id = in.Teknisi_Id;
    h.Desc_Keterangan = in.Desc_Keterangan;
    h.Grand_Total_Ppn = in.Grand_Total_Ppn;
    h.Disc_Item_Total = in.Disc_Item_Total;
    h.Disc = in.Disc;
    h.Disc_Value = in.Disc_Value;
    h.Disc_Nominal = in.Disc_Nominal;
    h.Voucher_Id = in.Voucher_Id;
    h.Voucher_Kode = in.Voucher_Kode;
    h.Voucher_Nominal = in.Voucher_Nominal;
    h.Is_Internal_Toko = in.Is_Internal_Toko;
    h.Created_By = stamp.user_id;
    h.Created_At = stamp.at;
    h.Is_Lunas = in.Is_Lunas;
    h.Ppn_Nominal = in.Ppn_Nominal;
    h.Ppn_Value = in.Ppn_Value;
    h.Service_Charge = in.Service_Charge;
    h.Grand_Total = in.Grand_Total;
    h.Payment_Type = in.Payment_Type;
    h.Payment_Nama = in.Payment_Nama;
    h.Comp_Nama = in.Comp_Nama;
    h.Teknisi_Nama = in.Teknisi_Nama;
    h.Outlet_Nama = in.Outlet_Nama;
    h.Sc_Nominal = in.Sc_Nominal;
    h.Sc_Value = in.Sc_Value;
    h.Terbayar = in.Terbayar;
    h.Tgl_Bayar = parsed.tgl_bayar;
    h.Tgl_Lunas = parsed.tgl_lunas;
    return h;
  }
  static Result<Header> InsertHeader(db::Executor& tx, Header h, const auth::Scope& scope) {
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
    d.Comp_Id = in.Comp_Id;
    d.Outlet_Id = in.Outlet_Id;
    return d;
  }
  static Status InsertLine(db::Executor& tx, model::TrxJualDetailTables d, const auth::Scope& scope) {
    auto written = model::CreateTrxJualDetailTx(tx, std::move(d), scope);
    return written.ok() ? OkStatus() : Fail(written.error);
  }

  // The last unit may be sold; the cost stays.
  static Result<StockAfter> NextStock(const model::StokTables& stock, const Line& line) {
    if (stock.Jml <= 0) return Fail<StockAfter>(kStokHabis);
    if (line.Qty > stock.Jml) return Fail<StockAfter>(kStokKurang);
    return Ok(StockAfter{stock.Jml - line.Qty, stock.Hpp});
  }

  // The receivable of an unpaid sale, due ten days after the sale.
  static Status OpenDebt(db::Executor& tx, const Input& in, const Parsed&, const DocumentStamp& stamp,
                         const auth::Scope& scope) {
    if (!OpensDebt(in)) return OkStatus();
    model::TrxPiutangTables debt;
    debt.Trx_Code = stamp.code;
    debt.Due_Date = utils::TimeFromUnix(stamp.at.unix_seconds + kReceivableDueSeconds, stamp.at.nanos);
    debt.Kreditur_Id = in.Customer_Id;
    debt.Nama_Kreditur = in.Customer_Nama;
    debt.Role_Kreditur = in.Role_Customer;
    debt.Nominal = in.Ppn_Nominal + in.Grand_Total_Ppn;
    debt.Jmlh_Terbayar = in.Terbayar;
    debt.Sisa = debt.Nominal - in.Terbayar;
    debt.Created_By = stamp.user_id;
    debt.Created_At = stamp.at;
    debt.Comp_Id = in.Comp_Id;
    debt.Outlet_Id = in.Outlet_Id;
    auto opened = model::CreateTrxPiutangTx(tx, std::move(debt), scope);
    return opened.ok() ? OkStatus() : Fail(opened.error);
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
