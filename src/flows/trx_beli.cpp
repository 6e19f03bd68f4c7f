#include "flows/trx_beli.hpp"

#include <cmath>

#include "flows/document_creation.hpp"
#include "model/debts.hpp"

namespace kb::flows {

namespace {

struct Purchase {
  using Input = InputTrxBeli;
  using Line = ProdukArray;
  using LineRow = model::TrxBeliDetailTables;
  struct Parsed {};
  static constexpr model::CodeKind kCode = model::CodeKind::Beli;
  static constexpr bool kMayPayFromDrawer = true;
  static bool PaysFromDrawer(const Input& in) { return in.Header.Use_Kas; }
  static int64_t ProductOf(const Line& line) { return line.Prd_Id; }
  static bool OpensDebt(const Input& in) { return in.Header.Hutang_Piutang == 1; }
  static double DebtNominal(const Input& in) { return in.Header.Ppn_Nominal + in.Header.Grand_Total; }

  static Result<Parsed> Check(const Input& in) {
    for (const Line& line : in.Produks) {
      if (line.Qty <= 0) return Fail<Parsed>(kQtyInvalid);
      if (line.Harga_Beli < 0 || !std::isfinite(static_cast<double>(line.Qty) * line.Harga_Beli)) {
        return Fail<Parsed>(kPriceInvalid);
      }
      if (line.Stok_Dipakai < 0) return Fail<Parsed>(kStokDipakaiInvalid);
    }
    if (in.Header.Grand_Total < 0 || in.Header.Terbayar < 0) return Fail<Parsed>(kNominalInvalid);
    if (OpensDebt(in) && !ValidNominal(DebtNominal(in))) return Fail<Parsed>(kNominalInvalid);
    return Ok(Parsed{});
  }

  // updated_at takes the column default.
  static void Complete(model::TrxBeliTables&, const Parsed&) {}
  static Result<model::TrxBeliTables> InsertHeader(db::Executor& tx, const model::TrxBeliTables& h,
                                                   const auth::Scope& scope) {
    return model::CreateTrxBeliTx(tx, h, scope);
  }

  static model::TrxBeliDetailTables MakeLine(const Input& in, const Line& line, const DocumentStamp& stamp) {
    model::TrxBeliDetailTables d;
    d.Trx_Beli_Code = stamp.code;
    d.Produk_Id = line.Prd_Id;
    d.Produk_Name = line.Prd_Name;
    d.Harga_Beli = line.Harga_Beli;
    d.Qty = line.Qty;
    d.Stok_Dipakai = line.Stok_Dipakai;
    d.Is_Habis = line.Is_Habis;
    d.Sub_Total = static_cast<double>(line.Qty) * line.Harga_Beli;
    d.Comp_Id = in.Header.Comp_Id;
    d.Outlet_Id = in.Header.Outlet_Id;
    d.Created_At = stamp.at;
    return d;
  }
  static Status InsertLines(db::Executor& tx, std::span<const LineRow> lines, const auth::Scope& scope) {
    return model::CreateTrxBeliDetailsTx(tx, lines, scope);
  }

  // The stock rises by stok_dipakai; the cost becomes the average of the units before and the
  // units taken in, weighted by their numbers. With no units after the line (nothing before,
  // nothing taken in) there is nothing to average and the cost stays.
  static Result<StockAfter> NextStock(const model::StokTables& stock, const Line& line) {
    auto jml = AddQuantity(stock.Jml, line.Stok_Dipakai);
    if (!jml) return Fail<StockAfter>(kStokDipakaiInvalid);
    double hpp = stock.Hpp;
    if (*jml != 0) {
      hpp = (static_cast<double>(stock.Jml) * stock.Hpp + static_cast<double>(line.Stok_Dipakai) * line.Harga_Beli) /
            static_cast<double>(*jml);
      if (!std::isfinite(hpp)) return Fail<StockAfter>(kPriceInvalid);
    }
    return Ok(StockAfter{*jml, hpp});
  }

  // The drawer pays the grand total: the movement starts from the newest row's balance.
  static model::KasLaciTables DrawerRow(const Input& in, const model::KasLaciTables& newest,
                                        const DocumentStamp& stamp) {
    model::KasLaciTables row;
    row.Trx_Code = stamp.code;
    row.Comp_Id = in.Header.Comp_Id;
    row.Outlet_Id = in.Header.Outlet_Id;
    row.User_Id = stamp.user_id;
    row.Saldo_Awal = newest.Total_Saldo;
    row.Total_Penerimaan = 0;
    row.Total_Pengeluaran = in.Header.Grand_Total;
    row.Saldo_Akhir = newest.Total_Saldo - in.Header.Grand_Total;
    row.Total_Saldo = row.Saldo_Akhir;
    row.Keterangan = "Pembelian Barang " + in.Header.No_Invoice;
    row.Tgl = stamp.at;
    row.Created_At = stamp.at;
    return row;
  }

  // The payable to the supplier, dated with the purchase, due when the request says.
  static Status OpenDebt(db::Executor& tx, const Input& in, const DocumentStamp& stamp, const auth::Scope& scope) {
    if (!OpensDebt(in)) return OkStatus();
    auto debt = DocumentDebt<model::TrxHutangTables>(in.Header, stamp, DebtNominal(in));
    debt.Date = stamp.at;
    debt.Due_Date = in.Due_Date;
    debt.Debitur_Id = in.Supplier_Id;
    debt.Nama_Debitur = in.Nama_Supplier;
    debt.Role_Debitur = in.Role_Supplier;
    return StatusOf(model::CreateTrxHutangTx(tx, std::move(debt), scope));
  }
};

}  // namespace

Status CheckTrxBeli(const InputTrxBeli& in) {
  auto checked = Purchase::Check(in);
  return checked.ok() ? OkStatus() : Fail(checked.error);
}

Result<model::TrxBeliTables> CreateTrxBeli(db::Executor& tx, const auth::Scope& scope, const InputTrxBeli& in,
                                           int64_t user_id) {
  return CreateDocument<Purchase>(tx, scope, in, user_id);
}

}  // namespace kb::flows
