/*
 * Turns a list result into the response: a failure answers 400 with its error, a success answers
 * 200 with the rows and a page block computed from the page's total and count.
 */
#pragma once
// The answer of a list handler: the page block and the rows, or the list's failure.
#include <string_view>

#include "common/settings.hpp"
#include "model/list.hpp"
#include "responses/responses.hpp"
#include "utils/pagination.hpp"

namespace kb::controller {

// Matters only on failure: it picks an empty list or null for the answer.
enum class ListFailureForm { EmptyList, Null };

template <class R>
void AnswerList(http::Context& c, const Result<model::ListPage<R>>& result, const utils::Pagination& pagination,
                std::string_view nameModul, ListFailureForm failure_form = ListFailureForm::EmptyList) {
  if (!result.ok()) {
    if (failure_form == ListFailureForm::EmptyList) {
      responses::ErrorResponses(c, 400, "Error", result.error, false, json::EmptyList{}, nullptr);
    } else {
      responses::ErrorResponses(c, 400, "Error", result.error, false, nullptr, nullptr);
    }
    return;
  }
  // Reached only when the result is ok, so a page without rows still answers 200.
  const auto& page = *result.value;
  auto details = utils::CalculatePaginationDetails(page.total, pagination, common::Mainclientorigin, nameModul,
                                                   page.count);
  responses::SuccesResponses(c, 200, "Success", "Data berhasil diambil", true, details, page.rows);
}

}  // namespace kb::controller
