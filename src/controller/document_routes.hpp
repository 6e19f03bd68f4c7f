#pragma once
// The routes shared by sales and purchases (controller/jual, controller/beli): the creation, one
// document by code with its lines, and the line and document writes, each limited to the caller's
// companies and run in one transaction. The areas pass their own operations and record names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/caller.hpp"
#include "auth/scope.hpp"
#include "controller/crud.hpp"
#include "controller/handler_steps.hpp"
#include "db/database.hpp"
#include "http/context.hpp"
#include "model/later.hpp"
#include "model/server.hpp"
#include "responses/responses.hpp"
#include "utils/result.hpp"

namespace kb::controller {

// What a route acts on: the path code (and product id of the line routes), limited to the
// caller's companies.
struct DocumentTarget {
  std::string code;
  int64_t produk_id = 0;
  auth::Scope scope;
};

// The path's product id when the route has one ("Invalid ID format"), then the caller; nothing
// after answering a failure.
inline std::optional<DocumentTarget> DocumentTargetOrAnswer(http::Context& c, bool with_product) {
  std::optional<int64_t> produk_id = 0;
  if (with_product && !(produk_id = PathId(c, "prd_id"))) return std::nullopt;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return std::nullopt;
  return DocumentTarget{std::string(c.Param("code")), *produk_id, auth::Scope::Of(*caller)};
}

// POST ...: bind the request, know the caller, refuse bad figures and another company before any
// transaction opens, then run the creation flow in one transaction and answer the stored header,
// which its insert gave back in the COMMIT's round trip.
// check(input) -> Result<Checked>; create(tx, scope, checked, user_id) -> Result<model::Later<Header>>.
template <class Input, class Header, class Check, class Create>
void CreateDocumentRoute(http::Context& c, std::string_view record_name, Check&& check, Create&& create) {
  Input in;
  if (!BindOrAnswer(c, in, record_name)) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  auto checked = check(std::move(in));
  if (!checked.ok()) return responses::ErrorMessage(c, checked.error);
  if (!crud::CompanyOrAnswer(c, *caller, checked.value->in.Header.Comp_Id)) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  std::optional<model::Later<Header>> header;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto created = create(tx, scope, *checked.value, caller->user_id);
        if (!created.ok()) return Fail(created.error);
        header.emplace(std::move(*created.value));
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, header->Get()); });
}

// GET .../:code: read(executor, code, scope) answered with is_paginated true and pagination null.
template <class Read>
void GetDocumentRoute(http::Context& c, Read&& read) {
  auto t = DocumentTargetOrAnswer(c, false);
  if (!t) return;
  crud::AnswerRow(c, read(model::Model.Main(), t->code, t->scope), {crud::kFetched, true});
}

// PUT .../d/:code/:prd_id: the body, then the target, then update(tx, code, product id, body,
// scope) answering the line it gives.
template <class Line, class Update>
void PutLinesRoute(http::Context& c, std::string_view record_name, Update&& update) {
  Line in;
  if (!BindOrAnswer(c, in, record_name)) return;
  auto t = DocumentTargetOrAnswer(c, true);
  if (!t) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return update(tx, t->code, t->produk_id, in, t->scope); },
                 {crud::kFetched, false});
}

// DELETE .../d/:code/:prd_id: the target, then remove(tx, code, product id, scope); data null.
template <class Remove>
void DeleteLinesRoute(http::Context& c, Remove&& remove) {
  auto t = DocumentTargetOrAnswer(c, true);
  if (!t) return;
  InTransaction(
      c, [&](db::Tx& tx) { return remove(tx, t->code, t->produk_id, t->scope); },
      [&] { crud::AnswerDone(c, OkStatus(), {crud::kFetched, false}); });
}

// POST .../d/:code: the body as a line, then add(tx, code, line, scope) answering the stored line.
template <class Line, class Add>
void PostLineRoute(http::Context& c, std::string_view record_name, Add&& add) {
  Line body;
  if (!BindOrAnswer(c, body, record_name)) return;
  auto t = DocumentTargetOrAnswer(c, false);
  if (!t) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return add(tx, t->code, body, t->scope); }, {crud::kFetched, false});
}

// What a document deletion answers: the deleted header, or data null.
enum class Deleted { Header, Null };

// DELETE .../:code: remove(tx, code, scope) in one transaction.
template <Deleted answer, class Remove>
void DeleteDocumentRoute(http::Context& c, Remove&& remove) {
  auto t = DocumentTargetOrAnswer(c, false);
  if (!t) return;
  auto removal = [&](db::Tx& tx) { return remove(tx, t->code, t->scope); };
  if constexpr (answer == Deleted::Header) {
    crud::WriteRow(c, removal, {crud::kFetched, false});
  } else {
    InTransaction(
        c,
        [&](db::Tx& tx) {
          auto removed = removal(tx);
          return removed.ok() ? OkStatus() : Fail(removed.error);
        },
        [&] { crud::AnswerDone(c, OkStatus(), {crud::kFetched, false}); });
  }
}

}  // namespace kb::controller
