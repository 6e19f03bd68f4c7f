// Payables and receivables over HTTP. The two resources differ only in their records, criteria
// keys, messages and update answer, held by a kind struct each; the handlers are shared.
//
// Every answer has is_paginated true. A path id that is no integer answers the parser's own text;
// reads, updates and deletes reach only debts of the caller's companies.
#include "controller/debts.hpp"

#include <optional>
#include <span>
#include <string_view>

#include "controller/crud.hpp"
#include "controller/handler_steps.hpp"
#include "controller/path_id.hpp"
#include "http/binding.hpp"
#include "model/debts.hpp"

namespace kb::controller {
namespace {

constexpr const char* kUpdated = "Data berhasil diupdate";
constexpr const char* kCreated = "Data berhasil ditambahkan";

struct HutangRoutes {
  using Row = model::TrxHutangTables;
  using Input = model::InputTrxHutang;
  static constexpr std::string_view kRowName = "TrxHutangTables";
  static constexpr std::string_view kInputName = "InputTrxHutang";
  static constexpr std::string_view kWord = "trx_hutang";
  static constexpr const char* kCreatedMessage = kCreated;
  static constexpr const char* kUpdatedMessage = kUpdated;
  static constexpr const char* kDeletedMessage = crud::kDeleted;
  static constexpr bool kUpdateAnswersRow = true;  // the row as read before the write
  static constexpr auto kList = &model::GetTrxHutangList;
  static constexpr auto kRead = &model::GetTrxHutangById;
  static constexpr auto kCreate = &model::CreateDirectTrxHutangTx;
  static constexpr auto kUpdate = &model::UpdateTrxHutangByIdTx;
  static constexpr auto kDelete = &model::DeleteTrxHutangByIdTx;
  static void KeepGiven(const http::Body&, Input&) {}
};

struct PiutangRoutes {
  using Row = model::TrxPiutangTables;
  using Input = model::InputTrxPiutang;
  static constexpr std::string_view kRowName = "TrxPiutangTables";
  static constexpr std::string_view kInputName = "InputTrxPiutang";
  static constexpr std::string_view kWord = "trx_piutang";
  static constexpr const char* kCreatedMessage = crud::kFetched;
  static constexpr const char* kUpdatedMessage = crud::kFetched;
  static constexpr const char* kDeletedMessage = crud::kFetched;
  static constexpr bool kUpdateAnswersRow = false;  // data null
  static constexpr auto kList = &model::GetTrxPiutangList;
  static constexpr auto kRead = &model::GetTrxPiutangById;
  static constexpr auto kCreate = &model::CreateDirectTrxPiutangTx;
  static constexpr auto kUpdate = &model::UpdateTrxPiutangByIdTx;
  static constexpr auto kDelete = &model::DeleteTrxPiutangByIdTx;
  // outlet_id is written whenever the body gives it; an empty form field gives nothing.
  static void KeepGiven(const http::Body& body, Input& in) {
    if (!body.Gives("outlet_id")) in.Outlet_Id.reset();
  }
};

// The list, with the query keys of its criteria text.
template <class K>
void List(http::Context& c, std::span<const std::string_view> keys) {
  crud::ScopedListRows(c, keys, {K::kWord}, K::kList);
}

template <class K>
void Read(http::Context& c) {
  auto id = PathIdOrParserFailure(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::AnswerRow(c, K::kRead(model::Model.Main(), *id, auth::Scope::Of(*caller)), {crud::kFetched, true});
}

template <class K>
void Create(http::Context& c) {
  typename K::Row body;
  if (!BindOrAnswer(c, body, K::kRowName)) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  // The database gives the id and the sequence the code; the creator is the caller, now.
  body.Id = 0;
  body.Trx_Code.clear();
  body.Created_By = caller->user_id;
  body.Created_At = utils::NowUtc();
  body.Updated_At.reset();
  body.Deleted_At.reset();
  const auth::Scope scope = auth::Scope::Of(*caller);
  crud::WriteRow(c, [&](db::Tx& tx) { return K::kCreate(tx, body, scope); }, {K::kCreatedMessage, true});
}

template <class K>
void Update(http::Context& c) {
  auto id = PathIdOrParserFailure(c);
  if (!id) return;
  typename K::Input input;
  if (!BindOrAnswer(c, input, K::kInputName)) return;
  K::KeepGiven(**http::ParsedBody(c).value, input);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  std::optional<typename K::Row> row;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto updated = K::kUpdate(tx, input, *id, scope);
        if (!updated.ok()) return Fail(updated.error);
        row = std::move(*updated.value);
        return OkStatus();
      },
      [&] {
        if constexpr (K::kUpdateAnswersRow) {
          responses::SuccesResponses(c, 200, "Success", K::kUpdatedMessage, true, nullptr, *row);
        } else {
          responses::SuccesResponses(c, 200, "Success", K::kUpdatedMessage, true, nullptr, nullptr);
        }
      });
}

template <class K>
void Delete(http::Context& c) {
  auto id = PathIdOrParserFailure(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto removed = K::kDelete(tx, *id, scope);
        return removed.ok() ? OkStatus() : Fail(removed.error);
      },
      [&] { responses::SuccesResponses(c, 200, "Success", K::kDeletedMessage, true, nullptr, nullptr); });
}

}  // namespace

namespace hutang {
void GetAllTrxHutang(http::Context& c) {
  List<HutangRoutes>(c, kGetAllTrxHutangQuery);
}
void GetTrxHutangById(http::Context& c) { Read<HutangRoutes>(c); }
void CreateTrxHutang(http::Context& c) { Create<HutangRoutes>(c); }
void UpdateTrxHutang(http::Context& c) { Update<HutangRoutes>(c); }
void DeleteTrxHutang(http::Context& c) { Delete<HutangRoutes>(c); }
}  // namespace hutang

namespace piutang {
void GetAllTrxPiutang(http::Context& c) {
  List<PiutangRoutes>(c, kGetAllTrxPiutangQuery);
}
void GetTrxPiutangById(http::Context& c) { Read<PiutangRoutes>(c); }
void CreateTrxPiutang(http::Context& c) { Create<PiutangRoutes>(c); }
void UpdateTrxPiutang(http::Context& c) { Update<PiutangRoutes>(c); }
void DeleteTrxPiutang(http::Context& c) { Delete<PiutangRoutes>(c); }
}  // namespace piutang

}  // namespace kb::controller
