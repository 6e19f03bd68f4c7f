#pragma once
// The shared steps of the handlers of the small by-id resources (outlets, contact profiles,
// settings, roles, shifts, dialling codes): the caller and its rights, the path id and body in the
// resource's order, a write in one transaction, and the answers. Each resource's handler file keeps
// its own messages, flags and order of checks.
#include <cstdint>
#include <span>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "auth/caller.hpp"
#include "auth/scope.hpp"
#include "common/settings.hpp"
#include "controller/list_answer.hpp"
#include "controller/handler_steps.hpp"
#include "db/database.hpp"
#include "http/binding.hpp"
#include "http/context.hpp"
#include "model/list.hpp"
#include "model/server.hpp"
#include "responses/responses.hpp"
#include "utils/criteria.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::controller::crud {

inline constexpr const char* kFetched = "Data berhasil diambil";
inline constexpr const char* kDeleted = "Data berhasil dihapus";

// The success answer of a route: its message and is_paginated flag (pagination is null).
struct Success {
  const char* message = kFetched;
  bool paginated = false;
};

// The caller of the request, or nothing after answering kNotAuthorized in the error form given.
inline const auth::Caller* CallerOrAnswer(http::Context& c, ListFailureForm form = ListFailureForm::Null) {
  auto caller = auth::CurrentCaller(c);
  if (caller.ok()) return *caller.value;
  if (form == ListFailureForm::EmptyList) {
    responses::ErrorResponses(c, 400, "Error", auth::kNotAuthorized, false, json::EmptyList{}, nullptr);
  } else {
    responses::ErrorMessage(c, auth::kNotAuthorized);
  }
  return nullptr;
}

// Writes of installation-wide lists: general role 1 only.
inline bool AdminOrAnswer(http::Context& c) {
  const auth::Caller* caller = CallerOrAnswer(c);
  if (caller == nullptr) return false;
  if (caller->IsAdmin()) return true;
  responses::ErrorMessage(c, auth::kNotAuthorized);
  return false;
}

// A create or update naming a company: it must be one of the caller's (0 on an update means the
// company is not changed and is not checked).
inline bool CompanyOrAnswer(http::Context& c, const auth::Caller& caller, int64_t comp_id) {
  if (caller.IsMember(comp_id)) return true;
  responses::ErrorMessage(c, auth::kNotAuthorized);
  return false;
}

enum class Order { IdFirst, BodyFirst };

// Reads the path id and binds the body in the route's order; answers the first failure. A
// `bind_failure` text replaces the binder's own text.
template <class In>
std::optional<int64_t> IdAndBody(http::Context& c, Order order, In& input, std::string_view record_name,
                                 const char* bind_failure = nullptr) {
  if (order == Order::BodyFirst && !BindOrAnswer(c, input, record_name, bind_failure)) return std::nullopt;
  auto id = PathId(c);
  if (!id) return std::nullopt;
  if (order == Order::IdFirst && !BindOrAnswer(c, input, record_name, bind_failure)) return std::nullopt;
  return id;
}

template <class R>
void AnswerRow(http::Context& c, const Result<R>& result, Success success) {
  if (!result.ok()) {
    responses::ErrorMessage(c, result.error);
    return;
  }
  responses::SuccesResponses(c, 200, "Success", success.message, success.paginated, nullptr, *result.value);
}

// Answers data null on success.
inline void AnswerDone(http::Context& c, const Status& status, Success success) {
  if (!status.ok()) {
    responses::ErrorMessage(c, status.error);
    return;
  }
  responses::SuccesResponses(c, 200, "Success", success.message, success.paginated, nullptr, nullptr);
}

template <class R>
void AnswerDone(http::Context& c, const Result<R>& result, Success success) {
  AnswerDone(c, result.ok() ? OkStatus() : Fail(result.error), success);
}

// The row a write answers: the row itself, or, for a row whose insert waited for the commit
// (model::Later), the row as stored with its new id.
template <class R>
decltype(auto) AnsweredRow(const R& row) {
  if constexpr (requires { row.Get(); }) {
    return row.Get();
  } else {
    return (row);
  }
}

// Runs write(tx) -> Result<R> in one transaction and answers the row it gives (AnsweredRow) after
// the commit.
template <class Write>
void WriteRow(http::Context& c, Write&& write, Success success) {
  using Res = std::invoke_result_t<Write&, db::Tx&>;
  using R = std::remove_cvref_t<decltype(*std::declval<Res>().value)>;
  std::optional<R> row;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        Res result = write(tx);
        if (!result.ok()) return Fail(result.error);
        row = std::move(*result.value);
        return OkStatus();
      },
      [&] {
        responses::SuccesResponses(c, 200, "Success", success.message, success.paginated, nullptr, AnsweredRow(*row));
      });
}

// How a list answers: its page-link word, the pagination of its failure, and whether an empty page
// answers data null instead of [].
struct ListShape {
  std::string_view word;
  ListFailureForm failure = ListFailureForm::EmptyList;
  bool empty_as_null = false;
};

// The list handler: paging request, criteria from the query keys, list(executor, pagination,
// criteria), then the page block built from the pagination as the list left it.
template <class List>
void ListRows(http::Context& c, std::span<const std::string_view> keys, const ListShape& shape, List&& list) {
  utils::Pagination pagination = utils::GeneratePaginationFromRequest(c);
  std::string criteria = utils::BuildSearchCriteria(c, keys);
  auto result = list(model::Model.Main(), pagination, criteria);
  if (!shape.empty_as_null || !result.ok() || !result.value->rows.empty()) {
    AnswerList(c, result, pagination, shape.word, shape.failure);
    return;
  }
  auto details = utils::CalculatePaginationDetails(result.value->total, pagination, common::Mainclientorigin,
                                                   shape.word, 0);
  responses::SuccesResponses(c, 200, "Success", kFetched, true, details, nullptr);
}

enum class Answer { Row, Done };  // the row, or data null

// A read or delete by path id of a company-scoped row: the id, the caller, then
// op(executor, id, scope) limited to the caller's companies, answered as AnswerRow or AnswerDone.
template <Answer A, class Op>
void ScopedById(http::Context& c, Op&& op, Success success) {
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = CallerOrAnswer(c);
  if (caller == nullptr) return;
  auto result = op(model::Model.Main(), *id, auth::Scope::Of(*caller));
  if constexpr (A == Answer::Row) {
    AnswerRow(c, result, success);
  } else {
    AnswerDone(c, result, success);
  }
}

// The list handler of a company-scoped list: the caller (kNotAuthorized answered in the list's
// failure form), then ListRows with list(executor, pagination, criteria, scope), limited to the
// caller's companies.
template <class List>
void ScopedListRows(http::Context& c, std::span<const std::string_view> keys, const ListShape& shape,
                    List&& list) {
  const auth::Caller* caller = CallerOrAnswer(c, shape.failure);
  if (caller == nullptr) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  ListRows(c, keys, shape, [&](db::Executor& ex, utils::Pagination& pagination, const std::string& criteria) {
    return list(ex, pagination, criteria, scope);
  });
}

}  // namespace kb::controller::crud
