// The service-order routes: the list, one order with its lines, creation with lines, update of the
// order's own fields, and deletion with its lines. Orders are company-scoped.
#include <optional>
#include <string>
#include <vector>

#include "auth/caller.hpp"
#include "controller/crud.hpp"
#include "controller/handler_steps.hpp"
#include "controller/jasa/trx_handlers.hpp"
#include "flows/trx_jasa.hpp"
#include "model/server.hpp"
#include "model/trx_jasa.hpp"

namespace kb::controller::jasa {

namespace {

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

void AnswerEmptyListFailure(http::Context& c, std::string_view message) {
  responses::ErrorResponses(c, 400, "Error", message, false, json::EmptyList{}, nullptr);
}

// The six dates of the body in their order; the first that does not read fails the request.
Status ReadDates(const InputTrxJasa& in, model::TrxJasaTables& order) {
  struct DateField {
    const char* name;
    const std::string& text;
    std::optional<utils::Time>& into;
  } dates[] = {{"tgl", in.Order.Tgl, order.Tgl},
               {"tgl_bayar", in.Order.Tgl_Bayar, order.Tgl_Bayar},
               {"tgl_lunas", in.Order.Tgl_Lunas, order.Tgl_Lunas},
               {"tgl_masuk", in.Tgl_Masuk, order.Tgl_Masuk},
               {"tgl_keluar", in.Tgl_Keluar, order.Tgl_Keluar},
               {"tgl_transaksi", in.Tgl_Transaksi, order.Tgl_Transaksi}};
  for (const auto& d : dates) {
    auto t = model::ReadOrderDate(d.text, d.name);
    if (!t.ok()) return Fail(t.error);
    d.into = *t.value;
  }
  return OkStatus();
}

}  // namespace

void GetAllTrxJasa(http::Context& c) {
  crud::ScopedListRows(c, {"search", "comp_id", "outlet_id", "start_date", "end_date"}, {"trx_jasa"},
                       &model::GetTrxJasaList);
}

void GetTrxJasaByCode(http::Context& c) {
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  const std::string code(c.Param("code"));
  model::TrxJasaWithLines answer;
  auto order = model::GetTrxJasaByCode(model::Model.Main(), code, scope);
  if (!order.ok()) return responses::ErrorMessage(c, order.error);
  auto lines = model::GetTrxJasaDetailByCode(model::Model.Main(), code, scope);
  if (!lines.ok()) return responses::ErrorMessage(c, lines.error);
  answer.trx_jasa = std::move(*order.value);
  answer.trx_jasa_detail = std::move(*lines.value);
  responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, answer);
}

void CreateTrxJasa(http::Context& c) {
  InputTrxJasa in;
  auto body = http::ParsedBody(c);
  Status bound = body.ok() ? http::BindFields(**body.value, in, "InputTrxJasa") : Fail(body.error);
  KerusakanBody damages;
  if (bound.ok() && !(*body.value)->IsForm()) bound = http::BindFields(**body.value, damages, "InputTrxJasa");
  if (!bound.ok()) return AnswerEmptyListFailure(c, bound.error);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;

  flows::NewTrxJasa order;
  model::TrxJasaTables& head = order.order;
  CopySameNamed(in, head);
  head.Created_By = caller->user_id;
  head.Created_At = utils::NowUtc();
  Status dates = ReadDates(in, head);
  if (!dates.ok()) return AnswerEmptyListFailure(c, dates.error);
  auto kerusakan = model::EncodeKerusakan(damages.Kerusakan);
  if (!kerusakan.ok()) return AnswerEmptyListFailure(c, "Failed to serialize kerusakan: " + kerusakan.error);
  head.Kerusakan = std::move(*kerusakan.value);
  order.lines.reserve(in.Jasas.size());
  for (const JasasArray& element : in.Jasas) {
    CopySameNamed(element, order.lines.emplace_back());
  }

  const auth::Scope scope = auth::Scope::Of(*caller);
  // The order as its transaction reads it back before the commit (nothing is read after it, so a
  // committed order is never answered as failed), or as stored when that read fails.
  std::optional<model::ResponseTrxJasa> answer;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto created = flows::CreateTrxJasa(tx, scope, std::move(order));
        if (!created.ok()) return Fail(created.error);
        auto read = model::GetTrxJasaByCode(tx, created.value->Jasa_Trx_Code, scope);
        answer = read.ok() ? std::move(*read.value) : model::ToResponse(*created.value);
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, *answer); });
}

void UpdateTrxJasa(http::Context& c) {
  model::UpdateTrxJasa in;
  if (!BindOrAnswer(c, in, "UpdateTrxJasa")) return;
  const std::string code(c.Param("code"));
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::WriteRow(
      c, [&](db::Tx& tx) { return flows::UpdateTrxJasa(tx, auth::Scope::Of(*caller), code, in); }, {});
}

void DeleteTrxJasaByCode(http::Context& c) {
  const std::string code(c.Param("code"));
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  InTransaction(
      c, [&](db::Tx& tx) { return flows::DeleteTrxJasa(tx, auth::Scope::Of(*caller), code); },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, nullptr); });
}

}  // namespace kb::controller::jasa
