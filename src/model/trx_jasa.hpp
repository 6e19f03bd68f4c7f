#pragma once
// Service orders: one device taken in for repair (table trx_jasa) and the work done on it, one line
// per service or part (table trx_jasa_detail), tied by the order's code (jasa_trx_code, "JSA-..."
// from model/trx_code.hpp). An order and its lines belong to the order's comp_id.
//
// The order's grand_total is always the sum of jasa_nominal + harga_jual_total over its lines:
// every write of an order or its lines locks the order row first (RowLocks::ServiceOrder,
// model/row_locks.hpp), writes, and then sums the lines in a later statement of the same
// transaction (RecomputeTrxJasaTotalTx). The writes of an existing order, the insert of a line
// into it included, take it as locked and run on the transaction that locked it. A new order is
// its transaction's own until the commit (no other sees it, and no other line can be filed under
// its fresh code): its total is set from its lines by its code in the statement after them
// (SetNewTrxJasaTotalTx), without a lock.
// The damage list (kerusakan) is stored as compact JSON, written once at creation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/later.hpp"
#include "model/list.hpp"
#include "model/locked.hpp"
#include "model/server.hpp"
#include "responses/json_writer.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

inline constexpr const char* TrxJasaTable = "trx_jasa";
inline constexpr const char* TrxJasaDetailTable = "trx_jasa_detail";

// The status an order takes when one of its lines is changed: a fixed id of status_jasa.
inline constexpr int64_t kStatusJasaLineChanged = 3;

// The stored order (the update answers it so, its kerusakan as a JSON text). The figures but
// grand_total are the client's, stored and answered as given.
struct TrxJasaTables {
  int64_t Id = 0;
  std::string Jasa_Trx_Code;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Customer_Id = 0;
  std::string Customer_Nama;
  double Voucher = 0;
  double Ppn_Percent = 0;
  double Ppn = 0;
  double Charge = 0;
  double Grand_Total = 0;  // the sum of the lines, never the client's figure
  double Tunai = 0;
  double Kembalian = 0;
  int64_t Payment_Type = 0;
  int64_t Created_By = 0;
  std::string Keterangan;
  int64_t Shift_Id = 0;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;  // never written by the server
  std::optional<utils::Time> Deleted_At;  // never set: orders are deleted for good
  std::optional<utils::Time> Tgl;
  double Sub_Total = 0;
  double Terbayar = 0;
  double Service_Charge = 0;
  double Sc_Nominal = 0;
  double Sc_Value = 0;
  std::string Comp_Nama;
  std::string Outlet_Nama;
  std::string Shift_Nama;
  int64_t Status_Jasa = 0;  // the id of a status_jasa row
  std::optional<utils::Time> Tgl_Bayar;
  std::optional<utils::Time> Tgl_Lunas;
  int64_t Status = 0;
  std::string Sn;
  std::string Kerusakan;  // the damage list's stored JSON text
  std::string Kelengkapan;
  std::optional<utils::Time> Tgl_Masuk;
  std::optional<utils::Time> Tgl_Keluar;
  std::optional<utils::Time> Tgl_Transaksi;

  static const char* TableName() { return TrxJasaTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("jasa_trx_code", s.Jasa_Trx_Code);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("customer_id", s.Customer_Id);
    v("customer_nama", s.Customer_Nama);
    v("voucher", s.Voucher);
    v("ppn_percent", s.Ppn_Percent);
    v("ppn", s.Ppn);
    v("charge", s.Charge);
    v("grand_total", s.Grand_Total);
    v("tunai", s.Tunai);
    v("kembalian", s.Kembalian);
    v("payment_type", s.Payment_Type);
    v("created_by", s.Created_By);
    v("keterangan", s.Keterangan);
    v("shift_id", s.Shift_Id);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
    v("tgl", s.Tgl);
    v("sub_total", s.Sub_Total);
    v("terbayar", s.Terbayar);
    v("service_charge", s.Service_Charge);
    v("sc_nominal", s.Sc_Nominal);
    v("sc_value", s.Sc_Value);
    v("comp_nama", s.Comp_Nama);
    v("outlet_nama", s.Outlet_Nama);
    v("shift_nama", s.Shift_Nama);
    v("status_jasa", s.Status_Jasa);
    v("tgl_bayar", s.Tgl_Bayar);
    v("tgl_lunas", s.Tgl_Lunas);
    v("status", s.Status);
    v("sn", s.Sn);
    v("kerusakan", s.Kerusakan);
    v("kelengkapan", s.Kelengkapan);
    v("tgl_masuk", s.Tgl_Masuk);
    v("tgl_keluar", s.Tgl_Keluar);
    v("tgl_transaksi", s.Tgl_Transaksi);
  }
};

// The service orders of a line change, locked (RowLocks::ServiceOrders): the line's order and, for
// a line moved to another order, that order too.
struct ServiceOrderRows {
  Locked<TrxJasaTables> order;
  std::optional<Locked<TrxJasaTables>> moved_to;
};

// Calls v(name, field) for the record's fields and, right after the field `after`, for the extra
// (name, field) pair: a read record is its stored record with one joined name added.
template <class Base, class Self, class V, class Extra>
void FieldsWithExtra(Self& s, V&& v, std::string_view after, std::string_view extra_name, Extra& extra) {
  Base::Fields(s, [&](std::string_view name, auto& field) {
    v(name, field);
    if (name == after) v(extra_name, extra);
  });
}

// The order as reads answer it: the name of its status after status_jasa ("" when no status_jasa
// row has that id), and the damage list as the JSON value it holds (Kerusakan_Value), not as text.
struct ResponseTrxJasa : TrxJasaTables {
  std::string Status_Jasa_Name;
  json::RawJson Kerusakan_Value;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    TrxJasaTables::Fields(s, [&](std::string_view name, auto& field) {
      if (name == "kerusakan") {
        v(name, s.Kerusakan_Value);
      } else {
        v(name, field);
      }
      if (name == "status_jasa") v("status_jasa_name", s.Status_Jasa_Name);
    });
  }
};

// The answer form of a stored order; a kerusakan text that is no JSON (the server never writes
// one) answers null.
ResponseTrxJasa ToResponse(TrxJasaTables row, std::string status_jasa_name = {});

// One line of an order: a service (jasa_id) or a part (prd_id), with its technician.
template <class OutletId>
struct TrxJasaDetailFieldsOf {
  int64_t Id = 0;
  int64_t Comp_Id = 0;
  std::string Jasa_Trx_Code;  // the order's code
  int64_t Teknisi_Id = 0;
  std::string Teknisi_Nama;
  int64_t Jasa_Id = 0;
  int64_t Is_Produk = 0;
  std::string Trx_Jual_Trx_Code;
  double Harga_Jual_Total = 0;  // the part's selling price: counts in the order total
  double Harga_Beli_Total = 0;
  double Jasa_Nominal = 0;      // the service fee: counts in the order total
  double Teknisi_Nom = 0;
  double Teknisi_Percent = 0;
  std::optional<utils::Time> Created_At;
  std::optional<utils::Time> Updated_At;  // never written by the server
  std::optional<utils::Time> Deleted_At;  // never written by the server
  OutletId Outlet_Id{};
  int64_t Status_Work = 0;  // the id of a status_work row
  double Disc_Jasa_Percent = 0;
  double Disc_Jasa = 0;
  std::string Jasa_Nama;
  std::string Comp_Nama;
  std::string Outlet_Nama;
  int64_t Prd_Id = 0;
  std::string Prd_Nama;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("comp_id", s.Comp_Id);
    v("jasa_trx_code", s.Jasa_Trx_Code);
    v("teknisi_id", s.Teknisi_Id);
    v("teknisi_nama", s.Teknisi_Nama);
    v("jasa_id", s.Jasa_Id);
    v("is_produk", s.Is_Produk);
    v("trx_jual_trx_code", s.Trx_Jual_Trx_Code);
    v("harga_jual_total", s.Harga_Jual_Total);
    v("harga_beli_total", s.Harga_Beli_Total);
    v("jasa_nominal", s.Jasa_Nominal);
    v("teknisi_nom", s.Teknisi_Nom);
    v("teknisi_percent", s.Teknisi_Percent);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
    v("outlet_id", s.Outlet_Id);
    v("status_work", s.Status_Work);
    v("disc_jasa_percent", s.Disc_Jasa_Percent);
    v("disc_jasa", s.Disc_Jasa);
    v("jasa_nama", s.Jasa_Nama);
    v("comp_nama", s.Comp_Nama);
    v("outlet_nama", s.Outlet_Nama);
    v("prd_id", s.Prd_Id);
    v("prd_nama", s.Prd_Nama);
  }
};

// The stored line (its outlet may be null). Add and change answer it.
struct TrxJasaDetailTables : TrxJasaDetailFieldsOf<std::optional<int64_t>> {
  static const char* TableName() { return TrxJasaDetailTable; }
};

// The line as reads answer it: every stored column, a null outlet as 0, and the name of its work
// status after status_work ("" when no status_work row has that id).
struct TrxJasaDetailOutput : TrxJasaDetailFieldsOf<int64_t> {
  std::string Status_Work_Name;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    FieldsWithExtra<TrxJasaDetailFieldsOf<int64_t>>(s, v, "status_work", "status_work_name", s.Status_Work_Name);
  }
};

// One order with its lines, as the read by code answers it.
struct TrxJasaWithLines {
  ResponseTrxJasa trx_jasa;
  std::vector<TrxJasaDetailOutput> trx_jasa_detail;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("trx_jasa", s.trx_jasa);
    v("trx_jasa_detail", s.trx_jasa_detail);
  }
};

// One damage of the order's damage list, as the client sends it.
struct KerusakanItem {
  int64_t ID = 0;
  std::string Nm;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.ID);
    v("nm", s.Nm);
  }
};

// The stored form of a damage list: compact JSON of objects {"id","nm"} in the list's order, with
// '<', '>' and '&' written as \u003c, \u003e, \u0026; "[]" for an empty list, "null" for none.
// Fails (with the encoder's reason) only on text the writer refuses.
Result<std::string> EncodeKerusakan(const std::optional<std::vector<KerusakanItem>>& items);

// The change of an order's own fields: each field that is not zero or empty is written (so an
// update can neither clear a field nor set it to 0). The dates are texts of the create form.
struct UpdateTrxJasa {
  std::string Jasa_Trx_Code;
  int64_t Comp_Id = 0;
  int64_t Outlet_Id = 0;
  double Voucher = 0;
  double Ppn_Percent = 0;
  double Ppn = 0;
  double Charge = 0;
  double Grand_Total = 0;  // written, then replaced by the lines' sum in the same transaction
  double Tunai = 0;
  double Kembalian = 0;
  int64_t Payment_Type = 0;
  int64_t Created_By = 0;
  std::string Keterangan;
  int64_t Shift_Id = 0;
  std::string Tgl;
  double Sub_Total = 0;
  double Terbayar = 0;
  double Service_Charge = 0;
  double Sc_Nominal = 0;
  double Sc_Value = 0;
  std::string Comp_Nama;
  std::string Outlet_Nama;
  std::string Shift_Nama;
  std::string Tgl_Bayar;
  std::string Tgl_Lunas;
  int64_t Status = 0;
  int64_t Status_Jasa = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("jasa_trx_code", s.Jasa_Trx_Code);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("voucher", s.Voucher);
    v("ppn_percent", s.Ppn_Percent);
    v("ppn", s.Ppn);
    v("charge", s.Charge);
    v("grand_total", s.Grand_Total);
    v("tunai", s.Tunai);
    v("kembalian", s.Kembalian);
    v("payment_type", s.Payment_Type);
    v("created_by", s.Created_By);
    v("keterangan", s.Keterangan);
    v("shift_id", s.Shift_Id);
    v("tgl", s.Tgl);
    v("sub_total", s.Sub_Total);
    v("terbayar", s.Terbayar);
    v("service_charge", s.Service_Charge);
    v("sc_nominal", s.Sc_Nominal);
    v("sc_value", s.Sc_Value);
    v("comp_nama", s.Comp_Nama);
    v("outlet_nama", s.Outlet_Nama);
    v("shift_nama", s.Shift_Nama);
    v("tgl_bayar", s.Tgl_Bayar);
    v("tgl_lunas", s.Tgl_Lunas);
    v("status", s.Status);
    v("status_jasa", s.Status_Jasa);
  }
};

// The line body of the add and change routes: the line's columns but the id and the stamps. A
// change writes each field that is not zero, empty or null; outlet_id whenever it holds a number
// (0 included).
struct InputTrxJasaDetail : TrxJasaDetailFieldsOf<std::optional<int64_t>> {
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    TrxJasaDetailFieldsOf<std::optional<int64_t>>::Fields(s, [&](std::string_view name, auto& field) {
      if (name != "id" && name != "created_at" && name != "updated_at" && name != "deleted_at") v(name, field);
    });
  }
};

// --- Text forms -------------------------------------------------------------------------------

// A date text of the order bodies, "YYYY-MM-DD HH:MM:SS" read as a UTC time; "" is no date.
// kDateInvalid (with the field's name) for anything else.
Result<std::optional<utils::Time>> ReadOrderDate(std::string_view text, std::string_view field);

// --- Reads ------------------------------------------------------------------------------------

// The orders within the scope, newest first. Criteria parts (a part belongs to every key it
// contains): "search" (the code contains the value, any letter case), "comp_id", "outlet_id",
// "shift_id", "status_jasa" (equal; text that is no integer fails), "start_date" (tgl from that
// day, UTC) and "end_date" (tgl up to the end of that day); a date value must begin with
// YYYY-MM-DD. The total counts the same rows. kListFailed.
Result<ListPage<ResponseTrxJasa>> GetTrxJasaList(db::Executor& ex, const utils::Pagination& pagination,
                                                 std::string_view criteria, const auth::Scope& scope);

// The order bearing the code, within the scope. kNotFound, kReadFailed.
Result<ResponseTrxJasa> GetTrxJasaByCode(db::Executor& ex, std::string_view code, const auth::Scope& scope);
// The same read sent ahead (db::Executor::DeferQuery: in a transaction it goes out with the
// COMMIT, and sees what the transaction wrote before it): the order once answered. kReadFailed, and
// its failure there fails the transaction with kReadFailed; an order not found throws db::Error
// from Get.
Result<Later<ResponseTrxJasa>> GetTrxJasaByCodeLater(db::Executor& tx, std::string_view code,
                                                     const auth::Scope& scope);

// Every line of the order with that code, within the scope, in id order. kListFailed.
Result<std::vector<TrxJasaDetailOutput>> GetTrxJasaDetailByCode(db::Executor& ex, std::string_view code,
                                                                const auth::Scope& scope);

// The lines within the scope, newest first. Criteria parts: "search" (the order code contains
// the value, any letter case), "comp_id" and "jasa_id" (equal; text that is no integer fails);
// other parts change nothing. The total counts the same rows. kListFailed.
Result<ListPage<TrxJasaDetailOutput>> GetTrxJasaDetailList(db::Executor& ex, const utils::Pagination& pagination,
                                                           std::string_view criteria, const auth::Scope& scope);

// --- Writes, on the caller's transaction (a locked order's: on the one that locked it) ---------

// Inserts a new order (every column but the id; null stamps and dates take the column defaults),
// deferred (db::Executor::Defer: it goes out with the transaction's next statement or its COMMIT).
// kInsertFailed.
Status CreateTrxJasaTx(db::Executor& tx, const TrxJasaTables& td);

// Inserts the line of the locked order (deleted_at and updated_at null take the column defaults),
// on the transaction that locked it, and gives it with its new id. kInsertFailed.
Result<TrxJasaDetailTables> CreateTrxJasaDetailTx(const Locked<TrxJasaTables>& order, TrxJasaDetailTables td);
// Inserts a new order's lines in one statement, deferred (db::Executor::Defer: it goes out with the
// transaction's next statement or its COMMIT). kInsertFailed.
Status CreateTrxJasaDetailsTx(db::Executor& tx, std::span<const TrxJasaDetailTables> lines);

// Sets the grand_total of the new order bearing the code, of the company, to the sum of
// jasa_nominal + harga_jual_total over its lines (0 without lines), in one statement after the
// transaction's writes of them, deferred (see db::Executor::Defer). kUpdateFailed.
Status SetNewTrxJasaTotalTx(db::Executor& tx, std::string_view code, int64_t comp_id);

// Sums jasa_nominal + harga_jual_total over the lines bearing the locked order's code (an order
// without lines sums to 0; a failed read is kListFailed, never 0) and writes the sum into the
// order's grand_total, and status_jasa when given (kUpdateFailed; the write is deferred, see
// db::Executor::Defer). Gives the sum.
Result<double> RecomputeTrxJasaTotalTx(const Locked<TrxJasaTables>& order,
                                       std::optional<int64_t> status_jasa = std::nullopt);

// Writes the change's non-zero fields into the locked order (dates read as ReadOrderDate does; a
// date that does not read is kUpdateFailed). A change with nothing to write writes nothing and
// passes. Gives the order with the written fields replaced. kUpdateFailed.
Result<TrxJasaTables> UpdateTrxJasaFieldsTx(const Locked<TrxJasaTables>& order, const UpdateTrxJasa& change);

// Deletes the locked order and every line bearing its code. kDeleteFailed.
Status DeleteTrxJasaRowsTx(const Locked<TrxJasaTables>& order);

// The line with that id of the locked order. kNotFound, kReadFailed.
Result<TrxJasaDetailTables> GetTrxJasaDetailTx(const Locked<TrxJasaTables>& order, int64_t id);

// Writes the columns into the line `row` of the locked order; nothing to write, a failed statement
// or no row matched is kUpdateFailed. Gives the line with the written fields replaced.
Result<TrxJasaDetailTables> UpdateTrxJasaDetailTx(const Locked<TrxJasaTables>& order, TrxJasaDetailTables row,
                                                  const db::Columns& cols);

// Deletes the line with that id of the locked order. kDeleteFailed.
Status DeleteTrxJasaDetailTx(const Locked<TrxJasaTables>& order, int64_t id);

}  // namespace kb::model
