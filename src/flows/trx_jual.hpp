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
#include "model/trx_jual.hpp"
#include "utils/result.hpp"

namespace kb::flows {

// One line of the request.
struct ProdukArrayJual {
  int64_t Prd_Id = 0;
  std::string Prd_Name;
  int64_t Qty = 0;
  double Harga_Jual_Total = 0;  // selling price of one unit
  double Harga_Beli_Total = 0;  // cost price, as the client gives it

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("prd_id", s.Prd_Id);
    v("prd_name", s.Prd_Name);
    v("qty", s.Qty);
    v("harga_jual_total", s.Harga_Jual_Total);
    v("harga_beli_total", s.Harga_Beli_Total);
  }
};

// The request of sale creation (JSON or form; a form gives "produks" as the JSON text of the list).
// A posted trx_code or created_by is not read: the code is the next of the sale sequence, the
// creator the caller.
struct InputTrxJual {
  std::string No_Invoice;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Customer_Id = 0;
  std::string Customer_Nama;
  int64_t Role_Customer = 0;  // only for the receivable
  int64_t Teknisi_Id = 0;
  std::string Desc_Keterangan;
  double Grand_Total_Ppn = 0;
  double Disc_Item_Total = 0;
  double Disc = 0;
  double Disc_Value = 0;
  double Disc_Nominal = 0;
  int64_t Voucher_Id = 0;
  std::string Voucher_Kode;
  double Voucher_Nominal = 0;
  int64_t Is_Internal_Toko = 0;
  int64_t Is_Lunas = 0;  // 0: unpaid, a receivable is opened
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
  std::string Tgl_Bayar;  // "yyyy-mm-dd hh:mm:ss" (UTC) or empty
  std::string Tgl_Lunas;  // the same
  std::vector<ProdukArrayJual> Produks;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("no_invoice", s.No_Invoice);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("customer_id", s.Customer_Id);
    v("customer_nama", s.Customer_Nama);
    v("role_customer", s.Role_Customer);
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
    v("produks", s.Produks);
  }
};

// The refusals that need no database, in the order they are tried: a date text not of the form
// "yyyy-mm-dd hh:mm:ss" (the parser's text), a line quantity of 0 or below ("Qty tidak valid"), a
// negative price ("Harga tidak valid"), a negative grand_total, grand_total_ppn or terbayar, or a
// negative receivable nominal ("Nominal tidak valid").
Status CheckTrxJual(const InputTrxJual& in);

// Creates the sale of `in` by the user `user_id` on the caller's transaction and gives the stored
// header. Failures, each with nothing left once the caller rolls back: those of CheckTrxJual;
// auth::kNotAuthorized (company outside the scope); "Data tidak ditemukan" (a product or the
// outlet not of the sale's company); "Data gagal diambil" (a product without stock row); "Stok
// habis" (a line's product has no stock left), "Stok kurang" (a line's quantity exceeds the
// stock); "Data gagal ditambahkan" (a code, header, line or receivable write failed).
Result<model::TrxJualTables> CreateTrxJual(db::Executor& tx, const auth::Scope& scope, const InputTrxJual& in,
                                           int64_t user_id);

}  // namespace kb::flows
