#pragma once
// The creation route of a stock document (sale, purchase): bind the request, know the caller,
// refuse bad figures and another company before any transaction opens, then run the creation flow
// in one transaction and answer the stored header.
#include <cstdint>
#include <string_view>

#include "auth/caller.hpp"
#include "auth/scope.hpp"
#include "controller/crud.hpp"
#include "controller/handler_steps.hpp"
#include "http/context.hpp"
#include "responses/responses.hpp"

namespace kb::controller {

// check(input) -> Status; create(tx, scope, input, user_id) -> Result<Header>.
template <class Input, class Header, class Check, class Create>
void CreateDocumentRoute(http::Context& c, std::string_view record_name, Check&& check, Create&& create) {
  Input in;
  if (!BindOrAnswer(c, in, record_name)) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  if (Status checked = check(in); !checked.ok()) return responses::ErrorMessage(c, checked.error);
  if (!crud::CompanyOrAnswer(c, *caller, in.Header.Comp_Id)) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  Header answer;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        auto created = create(tx, scope, in, caller->user_id);
        if (!created.ok()) return Fail(created.error);
        answer = std::move(*created.value);
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, answer); });
}

}  // namespace kb::controller
