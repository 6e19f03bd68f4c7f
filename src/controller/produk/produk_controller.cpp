// The product routes: the list and the detail with the stock, creation together with the stock row
// and the picture, update of the product and its stock, deletion, and the picture update. Products
// are company-scoped: another company's product answers as a missing one.
#include <optional>
#include <string>

#include "auth/caller.hpp"
#include "controller/crud.hpp"
#include "controller/produk/body.hpp"
#include "controller/produk/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "flows/produk.hpp"
#include "http/request_doc.hpp"
#include "model/produk.hpp"
#include "model/server.hpp"
#include "model/stok.hpp"
#include "services/upload/upload.hpp"

namespace kb::controller::produk {

namespace {

constexpr const char* kUpdated = "Data berhasil diupdate";
constexpr const char* kRecordName = "ProdukStock";

// The body of creation and update: the product's own fields, then its stock. The id, the creation
// stamp and creator, the picture and the related records are never taken from it.
struct ProdukStockBody {
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  std::string Nama;
  std::string Ket;
  int64_t Brand_Id = 0;
  int64_t Model_Id = 0;
  int64_t Kateg_Id = 0;
  int64_t Use_Stok = 0;
  int64_t P_Status = 0;
  int64_t Gudang_Id = 0;
  std::string Masa_Garansi;  // "2006-01-02 15:04:05", UTC
  int64_t Group_Id = 0;
  int64_t Jml = 0;
  double Hpp = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("nama", s.Nama);
    v("ket", s.Ket);
    v("brand_id", s.Brand_Id);
    v("model_id", s.Model_Id);
    v("kateg_id", s.Kateg_Id);
    v("use_stok", s.Use_Stok);
    v("p_status", s.P_Status);
    v("gudang_id", s.Gudang_Id);
    v("masa_garansi", s.Masa_Garansi);
    v("group_id", s.Group_Id);
    v("jml", s.Jml);
    v("hpp", s.Hpp);
  }
};

// The answer of creation: the stored product with its picture address, and its stock row.
struct Response {
  model::ProdukTables Produk;
  model::StokTables Stok;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("produk", s.Produk);
    v("stok", s.Stok);
  }
};

std::string GaransiError(const std::string& text) {
  return "parsing time \"" + text + "\": expected year-month-day hours:minutes:seconds (2006-01-02 15:04:05)";
}

// Binds the body and gives it; answers the reader's failure and gives nullptr when it cannot be read.
const http::Body* ReadProdukBody(http::Context& c, ProdukStockBody& in) {
  auto body = ReadBody(c, in, kRecordName);
  if (!body.ok()) {
    responses::ErrorMessage(c, body.error);
    return nullptr;
  }
  KeepIfGiven(**body.value, "outlet_id", in.Outlet_Id);
  return *body.value;
}

}  // namespace

void GetAllProduk(http::Context& c) {
  const auth::Caller* caller = crud::CallerOrAnswer(c, ListFailureForm::EmptyList);
  if (caller == nullptr) return;
  crud::ListRows(c, kGetAllProdukQuery, {"produk"},
                 [&](db::Executor& ex, utils::Pagination& pagination, const std::string& criteria) {
                   return model::GetProdukListWithStok(ex, pagination, criteria, auth::Scope::Of(*caller));
                 });
}

void GetProdukById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::AnswerRow(c, model::GetProdukWithStokById(model::Model.Main(), *id, auth::Scope::Of(*caller)), {crud::kFetched, true});
}

void CreateProduk(http::Context& c) {
  ProdukStockBody in;
  if (ReadProdukBody(c, in) == nullptr) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr || !crud::CompanyOrAnswer(c, *caller, in.Comp_Id)) return;

  flows::NewProduk product;
  model::ProdukTables& produk = product.produk;
  produk.Comp_Id = in.Comp_Id;
  produk.Outlet_Id = in.Outlet_Id;
  produk.Nama = in.Nama;
  produk.Ket = in.Ket;
  produk.Brand_Id = in.Brand_Id;
  produk.Model_Id = in.Model_Id;
  produk.Kateg_Id = in.Kateg_Id;
  produk.Use_Stok = in.Use_Stok;
  produk.P_Status = in.P_Status;
  produk.Gudang_Id = in.Gudang_Id;
  produk.Group_Id = in.Group_Id;
  produk.Created_At = utils::NowUtc();
  produk.Created_By = caller->user_id;
  if (!in.Masa_Garansi.empty()) {
    produk.Masa_Garansi = model::ParseDateTimeText(in.Masa_Garansi);
    if (!produk.Masa_Garansi) return responses::ErrorMessage(c, GaransiError(in.Masa_Garansi));
  }
  product.stok.Jml = in.Jml;
  product.stok.Hpp = in.Hpp;
  // Refused figures store no picture either.
  Status figures = model::CheckStokFigures(product.stok.Jml, product.stok.Hpp);
  if (!figures.ok()) return responses::ErrorMessage(c, figures.error);

  // The picture is stored before the transaction and removed again unless the product is (or
  // may be, the commit's outcome unknown) committed.
  auto picture = services::upload::StagedUpload::Stage(c, "image", services::upload::kFolderProduk);
  product.image = picture.Address();

  const auth::Scope scope = auth::Scope::Of(*caller);
  Response answer;
  TxOutcome outcome = InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto created = flows::CreateProduk(tx, scope, product);
        if (!created.ok()) return Fail(created.error);
        answer.Produk = std::move(created.value->produk);
        answer.Stok = std::move(created.value->stok);
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, answer); });
  if (outcome != TxOutcome::Failed) picture.Keep();
}

void UpdateProdukById(http::Context& c) {
  ProdukStockBody in;
  const http::Body* body = ReadProdukBody(c, in);
  if (body == nullptr) return;
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  if (in.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, in.Comp_Id)) return;

  model::InputProduk input;
  input.Comp_Id = in.Comp_Id;
  input.Outlet_Id = in.Outlet_Id;
  input.Nama = in.Nama;
  input.Ket = in.Ket;
  input.Brand_Id = in.Brand_Id;
  input.Model_Id = in.Model_Id;
  input.Kateg_Id = in.Kateg_Id;
  input.Use_Stok = in.Use_Stok;
  input.P_Status = in.P_Status;
  input.Gudang_Id = in.Gudang_Id;
  input.Group_Id = in.Group_Id;
  model::InputStok stock;
  if (Given(*body, "jml")) stock.Jml = in.Jml;
  stock.Hpp = in.Hpp;

  const auth::Scope scope = auth::Scope::Of(*caller);
  model::ProdukTables answer;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto updated = flows::UpdateProduk(tx, scope, *id, input, stock);
        if (!updated.ok()) return Fail(updated.error);
        answer = std::move(*updated.value);
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", kUpdated, false, nullptr, answer); });
}

void DeleteProdukById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  InTransaction(
      c, [&](db::Tx& tx) { return flows::DeleteProduk(tx, scope, *id); },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kDeleted, false, nullptr, nullptr); });
}

void UpdateProdukImageById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  auto file = services::upload::FormFilePart(c, "image");
  if (!file.ok()) return responses::ErrorMessage(c, file.error);
  if (!*file.value) return responses::ErrorMessage(c, model::kInsertFailed);
  // The product is looked up before the file is stored, so no file is stored for a missing product,
  // and the file is removed again when its address cannot be written.
  auto product = model::ReadProdukById(model::Model.Main(), *id, auth::Scope::Of(*caller));
  if (!product.ok()) return responses::ErrorMessage(c, product.error);
  auto picture = services::upload::StagedUpload::Stage(c, "image", services::upload::kFolderProduk);
  if (!picture.Address().ok()) return responses::ErrorMessage(c, picture.Address().error);
  // In a transaction of its own, so that a commit whose answer is lost keeps the file it may name.
  TxOutcome outcome = InTransaction(
      c,
      [&](db::Tx& tx) {
        auto written = model::UpdateProdukImage(tx, *id, *picture.Address().value, auth::Scope::Of(*caller));
        return written.ok() ? OkStatus() : Fail(written.error);
      },
      [&] { crud::AnswerDone(c, OkStatus(), {crud::kFetched, false}); });
  if (outcome != TxOutcome::Failed) picture.Keep();
}

http::RequestDoc UpdateProdukRequest() {
  http::RequestDoc doc = http::TextDates(http::BodyOf<ProdukStockBody>(), {"masa_garansi"}, http::kDateTimeTextLayout);
  doc.record = kRecordName;
  return doc;
}

http::RequestDoc CreateProdukRequest() {
  http::RequestDoc doc = UpdateProdukRequest();
  doc.files = {"image"};
  doc.multipart_only = true;  // the file part is read first
  return doc;
}

}  // namespace kb::controller::produk
