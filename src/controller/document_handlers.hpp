#pragma once
// The handler steps shared by the sale and purchase routes (controller/jual, controller/beli): one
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
#include "model/server.hpp"
#include "responses/responses.hpp"
#include "utils/result.hpp"

namespace kb::controller::documents {

// What a route acts on: the path code (and product id of the line routes), limited to the
// caller's companies.
struct Target {
  std::string code;
  int64_t produk_id = 0;
  auth::Scope scope;
};

// The path's product id when the route has one ("Invalid ID format"), then the caller; nothing
// after answering a failure.
inline std::optional<Target> TargetOrAnswer(http::Context& c, bool with_product) {
  std::optional<int64_t> produk_id = 0;
  if (with_product && !(produk_id = PathId(c, "prd_id"))) return std::nullopt;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return std::nullopt;
  return Target{std::string(c.Param("code")), *produk_id, auth::Scope::Of(*caller)};
}

// GET .../:code: read(executor, code, scope) answered with is_paginated true and pagination null.
template <class Read>
void ReadByCode(http::Context& c, Read&& read) {
  auto t = TargetOrAnswer(c, false);
  if (!t) return;
  crud::AnswerRow(c, read(model::Model.Main(), t->code, t->scope), {crud::kFetched, true});
}

// PUT .../d/:code/:prd_id: the body, then the target, then update(tx, code, product id, body,
// scope) answering the line it gives.
template <class Line, class Update>
void UpdateLines(http::Context& c, std::string_view record_name, Update&& update) {
  Line in;
  if (!BindOrAnswer(c, in, record_name)) return;
  auto t = TargetOrAnswer(c, true);
  if (!t) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return update(tx, t->code, t->produk_id, in, t->scope); },
                 {crud::kFetched, false});
}

// DELETE .../d/:code/:prd_id: the target, then remove(tx, code, product id, scope); data null.
template <class Remove>
void DeleteLines(http::Context& c, Remove&& remove) {
  auto t = TargetOrAnswer(c, true);
  if (!t) return;
  InTransaction(
      c, [&](db::Tx& tx) { return remove(tx, t->code, t->produk_id, t->scope); },
      [&] { crud::AnswerDone(c, OkStatus(), {crud::kFetched, false}); });
}

// POST .../d/:code: the body as a line, then add(tx, code, line, scope) answering the stored line.
template <class Line, class Add>
void AddLine(http::Context& c, std::string_view record_name, Add&& add) {
  Line body;
  if (!BindOrAnswer(c, body, record_name)) return;
  auto t = TargetOrAnswer(c, false);
  if (!t) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return add(tx, t->code, body, t->scope); }, {crud::kFetched, false});
}

// What a document deletion answers: the deleted header, or data null.
enum class Deleted { Header, Null };

// DELETE .../:code: remove(tx, code, scope) in one transaction.
template <Deleted answer, class Remove>
void DeleteDocument(http::Context& c, Remove&& remove) {
  auto t = TargetOrAnswer(c, false);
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

}  // namespace kb::controller::documents
