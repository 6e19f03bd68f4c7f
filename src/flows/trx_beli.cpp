#include "flows/trx_beli.hpp"

#include <cmath>

#include "flows/document_creation.hpp"
#include "model/debts.hpp"

namespace kb::flows {

namespace {

// Purchases as a kind of flows/document_creation.hpp.
struct PurchaseCreation {
  using Checked = CheckedTrxBeli;
  using Header = model::TrxBeliTables;
  using LineRow = model::TrxBeliDetailTables;
  using Step = PurchaseStep;
  static constexpr const auto& kRefusals = kPurchaseRefusals;
  static constexpr model::CodeKind kCode = model::CodeKind::Beli;
  static bool PaysFromDrawer(const InputTrxBeli& in) { return in.Header.Use_Kas; }
  static bool OpensDebt(const InputTrxBeli& in) { return in.Header.Hutang_Piutang == 1; }
  static double DebtNominal(const InputTrxBeli& in) { return in.Header.Ppn_Nominal + in.Header.Grand_Total; }

  // updated_at takes the column default; the answer is the header as stored.
  static Result<model::Later<model::TrxBeliTables>> InsertHeader(db::Executor& tx, model::TrxBeliTables h,
                                                                 const Checked&, const auth::Scope& scope) {
    return model::CreateTrxBeliTx(tx, h, scope);
  }

  static LineRow NewLine(const LineRow& body, std::string code, utils::Time at) {
    return model::NewTrxBeliLine(body, std::move(code), at);
  }
  static Status InsertLines(db::Executor& tx, std::span<const LineRow> lines, const auth::Scope& scope) {
    return model::CreateTrxBeliDetailsTx(tx, lines, scope);
  }

  // The stock rises by stok_dipakai; the cost becomes the average of the units before and the
  // units taken in, weighted by their numbers. With no units after the line (nothing before,
  // nothing taken in) there is nothing to average and the cost stays.
  static Result<StockAfter> NextStock(const model::StokTables& stock, const ProdukArray& line) {
    auto jml = AddQuantity(stock.Jml, line.Row.Stok_Dipakai);
    if (!jml) return Refuse<StockAfter>(kPurchaseRefusals[PurchaseStep::kStockBeyondRange]);
    double hpp = stock.Hpp;
    if (*jml != 0) {
      hpp = (static_cast<double>(stock.Jml) * stock.Hpp + static_cast<double>(line.Row.Stok_Dipakai) * line.Row.Harga_Beli) /
            static_cast<double>(*jml);
      if (!std::isfinite(hpp)) return Refuse<StockAfter>(kPurchaseRefusals[PurchaseStep::kCostBeyondRange]);
    }
    return Ok(StockAfter{*jml, hpp});
  }

  // The drawer pays the grand total: the movement starts from the newest row's balance.
  static model::KasLaciTables DrawerRow(const InputTrxBeli& in, const model::KasLaciTables& newest,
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
  static Status OpenDebt(db::Executor& tx, const InputTrxBeli& in, const DocumentStamp& stamp, const auth::Scope& scope) {
    if (!OpensDebt(in)) return OkStatus();
    auto debt = DocumentDebt<model::TrxHutangTables>(in.Header, stamp, DebtNominal(in));
    debt.Date = stamp.at;
    debt.Due_Date = in.Due_Date;
    debt.Debitur_Id = in.Supplier_Id;
    debt.Nama_Debitur = in.Nama_Supplier;
    debt.Role_Debitur = in.Role_Supplier;
    return model::CreateTrxHutangTx(tx, debt, scope);
  }
};

}  // namespace

Result<CheckedTrxBeli> CheckTrxBeli(InputTrxBeli in) {
  for (const ProdukArray& line : in.Produks) {
    if (line.Row.Qty <= 0) return Refuse<CheckedTrxBeli>(kPurchaseRefusals[PurchaseStep::kQuantity]);
    if (line.Row.Harga_Beli < 0 || !std::isfinite(static_cast<double>(line.Row.Qty) * line.Row.Harga_Beli)) {
      return Refuse<CheckedTrxBeli>(kPurchaseRefusals[PurchaseStep::kPrice]);
    }
    if (line.Row.Stok_Dipakai < 0) return Refuse<CheckedTrxBeli>(kPurchaseRefusals[PurchaseStep::kStokDipakai]);
  }
  if (in.Header.Grand_Total < 0 || in.Header.Terbayar < 0) {
    return Refuse<CheckedTrxBeli>(kPurchaseRefusals[PurchaseStep::kNegativeFigure]);
  }
  if (PurchaseCreation::OpensDebt(in) && !ValidDebt(PurchaseCreation::DebtNominal(in), in.Header.Terbayar)) {
    return Refuse<CheckedTrxBeli>(kPurchaseRefusals[PurchaseStep::kPayable]);
  }
  return Ok(CheckedTrxBeli{std::move(in)});
}

Result<model::Later<model::TrxBeliTables>> CreateTrxBeli(db::Tx& tx, const auth::Scope& scope,
                                                         const CheckedTrxBeli& purchase, int64_t user_id) {
  return CreateDocument<PurchaseCreation>(tx, scope, purchase, user_id);
}

}  // namespace kb::flows
