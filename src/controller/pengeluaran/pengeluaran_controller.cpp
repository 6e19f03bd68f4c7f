// Expenses of the caller's companies. Every single-record answer carries is_paginated true.
#include "controller/crud.hpp"
#include "controller/pengeluaran/handlers.hpp"
#include "model/pengeluaran.hpp"

namespace kb::controller::pengeluaran {
namespace {
// Lists, reads, creates, updates and deletes expense rows, leaving the answers to the crud helpers
// and the storage to model functions. Create and update first check the body, the caller and the
// company the body names, and open the transaction once all of these pass.
constexpr crud::Success kAnswer{crud::kFetched, true};
constexpr crud::Success kDeletedAnswer{crud::kDeleted, true};
}  // namespace

void GetAllPengeluaran(http::Context& c) {
  crud::ScopedListRows(c, kGetAllPengeluaranQuery, {"pengeluaran"}, &model::GetPengeluaranList);
}

void GetPengeluaranById(http::Context& c) {
  crud::ScopedById<crud::Answer::Row>(c, &model::GetPengeluaranById, kAnswer);
}

void CreatePengeluaran(http::Context& c) {
  model::InputTrxPengeluaran body;
  if (!BindOrAnswer(c, body, "InputTrxPengeluaran")) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  // The order of the tests matters: the company check dereferences caller, so the null test must
  // come first.
  if (caller == nullptr || !crud::CompanyOrAnswer(c, *caller, body.Comp_Id)) return;
  // The user is the one the body books the expense for; the time of recording is the server's.
  model::TrxPengeluaranTables row;
  row.Comp_Id = body.Comp_Id;
  row.Comp_Name = body.Comp_Name;
  row.Outlet_Id = body.Outlet_Id;
  row.Outlet_Name = body.Outlet_Name;
  row.User_Id = body.User_Id;
  row.User_Name = body.User_Name;
  row.Total_Harga = body.Total_Harga;
  row.Description = body.Description;
  row.Tgl = utils::NowUtc();
  // Cuts to whole microseconds: 123456789 ns has remainder 789 and becomes 123456000.
  row.Tgl->nanos -= row.Tgl->nanos % 1000;  // the databases keep microseconds: answer the stored instant
  crud::WriteRow(c, [&](db::Tx& tx) { return model::CreatePengeluaranTx(tx, row, auth::Scope::Of(*caller)); },
                 kAnswer);
}

void UpdatePengeluaranById(http::Context& c) {
  model::InputTrxPengeluaran input;
  // With IdFirst a bad path id is answered ahead of a bad body.
  auto id = crud::IdAndBody(c, crud::Order::IdFirst, input, "InputTrxPengeluaran", kInvalidFormat);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  // A Comp_Id of 0 skips the company check; any other value must pass it before the write. The
  // scope given to the model still applies in both cases.
  if (input.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, input.Comp_Id)) return;
  crud::WriteRow(
      c, [&](db::Tx& tx) { return model::UpdatePengeluaranByIdTx(tx, input, *id, auth::Scope::Of(*caller)); },
      kAnswer);
}

void DeletePengeluaranById(http::Context& c) {
  crud::ScopedById<crud::Answer::Done>(c, &model::DeletePengeluaranById, kDeletedAnswer);
}

}  // namespace kb::controller::pengeluaran
