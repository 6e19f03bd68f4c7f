#pragma once
// The writes of service orders and their lines. Each runs on the caller's transaction and locks
// the order row first (a moved line: both orders, in code order; a new order is the transaction's
// own), then writes, then sets the order's grand_total from its lines in a later statement
// (model/trx_jasa.hpp), so the total is the sum of the lines whatever runs at the same time.
// Orders and lines belong to the order's company: an order outside the scope is not found, and a
// line's service (jasa_id) and product (prd_id), when given, must be of the order's company
// (kNotFound otherwise). Nothing is written when a step fails (the caller rolls back).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "flows/refusals.hpp"
#include "model/server.hpp"
#include "model/trx_jasa.hpp"
#include "utils/result.hpp"

namespace kb::flows {

using model::kNominalInvalid;
using model::kPriceInvalid;

// One element of "jasas": one line of the new order. The fields that the line has no column for
// are read (a malformed value fails the request) and dropped.
struct JasasArray {
  int64_t Jasa_Id = 0;
  std::string Jasa_Nama;
  int64_t Prd_Id = 0;
  std::string Prd_Nama;
  double Harga_Jual_Total = 0;
  double Harga_Beli_Total = 0;
  double Jasa_Nominal = 0;
  std::string Keterangan;
  double Teknisi_Nom = 0;
  double Teknisi_Percent = 0;
  std::vector<model::KerusakanItem> Kerusakan;  // read, not stored
  int64_t Teknisi_Id = 0;
  std::string Teknisi_Nama;
  std::string Sn;
  std::string Kelengkapan;
  int64_t Customer_Id = 0;
  std::string Customer_Nama;
  double Disc_Jasa_Percent = 0;
  double Disc_Jasa = 0;
  std::string Tgl_Masuk;
  std::string Tgl_Keluar;
  std::string Tgl_Transaksi;
  int64_t Shift_Id = 0;
  int64_t Status_Jasa = 0;
  int64_t Status_Work = 0;
  int64_t Is_Produk = 0;
  std::string Trx_Jual_Trx_Code;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("jasa_id", s.Jasa_Id);
    v("jasa_nama", s.Jasa_Nama);
    v("prd_id", s.Prd_Id);
    v("prd_nama", s.Prd_Nama);
    v("harga_jual_total", s.Harga_Jual_Total);
    v("harga_beli_total", s.Harga_Beli_Total);
    v("jasa_nominal", s.Jasa_Nominal);
    v("keterangan", s.Keterangan);
    v("teknisi_nom", s.Teknisi_Nom);
    v("teknisi_percent", s.Teknisi_Percent);
    v("kerusakan", s.Kerusakan);
    v("teknisi_id", s.Teknisi_Id);
    v("teknisi_nama", s.Teknisi_Nama);
    v("sn", s.Sn);
    v("kelengkapan", s.Kelengkapan);
    v("customer_id", s.Customer_Id);
    v("customer_nama", s.Customer_Nama);
    v("disc_jasa_percent", s.Disc_Jasa_Percent);
    v("disc_jasa", s.Disc_Jasa);
    v("tgl_masuk", s.Tgl_Masuk);
    v("tgl_keluar", s.Tgl_Keluar);
    v("tgl_transaksi", s.Tgl_Transaksi);
    v("shift_id", s.Shift_Id);
    v("status_jasa", s.Status_Jasa);
    v("status_work", s.Status_Work);
    v("is_produk", s.Is_Produk);
    v("trx_jual_trx_code", s.Trx_Jual_Trx_Code);
  }
};

// The creation body (JSON or form): the fields of an order change, a nullable outlet, the
// customer, the device, three more dates and the lines. The code and the creator are the server's;
// the dates are texts "YYYY-MM-DD HH:MM:SS" (UTC). The damage list is read from JSON bodies only
// (KerusakanBody).
struct InputTrxJasa {
  model::UpdateTrxJasa Order;
  std::optional<int64_t> Outlet_Id;
  int64_t Customer_Id = 0;
  std::string Customer_Nama;
  std::vector<JasasArray> Jasas;
  std::string Sn;
  std::string Kelengkapan;
  std::string Tgl_Masuk;
  std::string Tgl_Keluar;
  std::string Tgl_Transaksi;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    model::UpdateTrxJasa::Fields(s.Order, v);
    v("outlet_id", s.Outlet_Id);
    v("customer_id", s.Customer_Id);
    v("customer_nama", s.Customer_Nama);
    v("jasas", s.Jasas);
    v("sn", s.Sn);
    v("kelengkapan", s.Kelengkapan);
    v("tgl_masuk", s.Tgl_Masuk);
    v("tgl_keluar", s.Tgl_Keluar);
    v("tgl_transaksi", s.Tgl_Transaksi);
  }
};

// The damage list of a JSON creation body: absent or null is no list, [] an empty one.
struct KerusakanBody {
  std::optional<std::vector<model::KerusakanItem>> Kerusakan;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("kerusakan", s.Kerusakan);
  }
};

// The refusals of a service order's creation, in the order they are tried; each is answered with
// its entry's text, and nothing stays. The route reads the dates (ReadOrderDates) before the
// transaction and answers their refusal with an empty list as data; CreateTrxJasa makes the others,
// a line's price line by line. An order past them is refused no more.
enum class ServiceOrderStep {
  kDateText,
  kNegativeFigure,
  kPrice,
  kCompany,
  kNotOfCompany,
};
inline constexpr RefusalTable<ServiceOrderStep, 5> kServiceOrderRefusals{{{
    {ServiceOrderStep::kDateText,
     "tgl, tgl_bayar, tgl_lunas, tgl_masuk, tgl_keluar, then tgl_transaksi not of the form yyyy-mm-dd hh:mm:ss",
     "Format tanggal tidak valid: {}"},
    {ServiceOrderStep::kNegativeFigure, "a negative grand_total or terbayar", model::kNominalInvalid},
    {ServiceOrderStep::kPrice, "a line's negative harga_jual_total, harga_beli_total or jasa_nominal",
     model::kPriceInvalid},
    {ServiceOrderStep::kCompany, "a company outside the caller's", auth::kNotAuthorized},
    {ServiceOrderStep::kNotOfCompany, "a line's service or product, or the outlet, not of the order's company",
     model::kNotFound},
}}};
static_assert(kServiceOrderRefusals.InStepOrder());
static_assert(std::string_view(kServiceOrderRefusals[ServiceOrderStep::kDateText].text).starts_with(model::kDateInvalid));

// The six dates of the creation body in their order (tgl, tgl_bayar, tgl_lunas, tgl_masuk,
// tgl_keluar, tgl_transaksi) into the order; the first that does not read is refused (kDateText,
// naming it).
Status ReadOrderDates(const InputTrxJasa& in, model::TrxJasaTables& order);

struct NewTrxJasa {
  model::TrxJasaTables order;               // code, id and grand_total are the server's
  std::vector<model::TrxJasaDetailTables> lines;  // the order's company, outlet, names, code and time are set
};

// Refuses as kServiceOrderRefusals says, from kNegativeFigure on; then takes the next JSA code,
// inserts the order and its lines and sets the total. On PostgreSQL the check of the references
// goes out with BEGIN and the code (a counter taken only when they hold, so that a refused order
// takes none), and the writes go out with the COMMIT, with the read of the order as stored that
// the answer is built from: that read, which gives the order once the COMMIT has been answered, is
// what this gives. A write or the read that fails there fails the transaction (kInsertFailed,
// kUpdateFailed, kReadFailed).
Result<model::Later<model::ResponseTrxJasa>> CreateTrxJasa(db::Executor& tx, const auth::Scope& scope,
                                                           NewTrxJasa in);

// Writes the change into the order bearing the code (see model::UpdateTrxJasaFieldsTx) and sets
// the total. A negative grand_total or terbayar is kNominalInvalid; a change of the code or of the
// company is refused as kNotFound (the lines keep the order's code and company). Gives the order
// as written, before the total is set.
Result<model::TrxJasaTables> UpdateTrxJasa(db::Tx& tx, const auth::Scope& scope, std::string_view code,
                                           const model::UpdateTrxJasa& change);

// Deletes the order bearing the code and every line of it. kNotFound, kReadFailed, kDeleteFailed.
Status DeleteTrxJasa(db::Tx& tx, const auth::Scope& scope, std::string_view code);

// Adds the line to the order its jasa_trx_code names and sets that order's total. The line takes
// the order's company (a line naming another company is kNotFound); a negative price is
// kPriceInvalid. Gives the stored line.
Result<model::TrxJasaDetailTables> AddTrxJasaDetail(db::Tx& tx, const auth::Scope& scope,
                                                    model::TrxJasaDetailTables line);

// Changes the line `id` of the order bearing `code` (see model::InputTrxJasaDetail), sets that
// order's total and its status_jasa to 3. A change naming another order's code moves the line
// there (an order of the same company), and that order's total is set too. kNotFound, kReadFailed,
// kUpdateFailed (nothing to write), kPriceInvalid. Gives the line as written.
Result<model::TrxJasaDetailTables> ChangeTrxJasaDetail(db::Tx& tx, const auth::Scope& scope,
                                                       std::string_view code, int64_t id,
                                                       const model::InputTrxJasaDetail& change);

// Deletes the line `id` of the order bearing `code` and sets the order's total. kNotFound,
// kReadFailed, kDeleteFailed.
Status DeleteTrxJasaDetail(db::Tx& tx, const auth::Scope& scope, std::string_view code, int64_t id);

}  // namespace kb::flows
