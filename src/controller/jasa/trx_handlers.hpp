#pragma once
// The service-order routes under /api/v1/trx_jasa/: orders (trx_jasa_controller.cpp) and their
// lines under /d (trx_jasa_detail_controller.cpp). The writes are flows/trx_jasa.hpp.
#include <string_view>
#include <type_traits>

#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::jasa {

// The query keys of the service-order list and of the list of their lines (besides page and limit).
inline constexpr std::array<std::string_view, 5> kTrxJasaListQuery{
    "search", "comp_id", "outlet_id", "start_date", "end_date"};
void GetAllTrxJasa(http::Context& c);
void GetTrxJasaByCode(http::Context& c);
void CreateTrxJasa(http::Context& c);
void UpdateTrxJasa(http::Context& c);
void DeleteTrxJasaByCode(http::Context& c);

void GetAllTrxJasaDetail(http::Context& c);
void CreateTrxJasaDetail(http::Context& c);
void UpdateTrxJasaDetail(http::Context& c);
void DeleteTrxJasaDetail(http::Context& c);

// Copies every field of `from` into the field of `to` with the same name and type (the request
// bodies name their fields as the columns they fill).
template <class From, class To>
void CopySameNamed(const From& from, To& to) {
  From::Fields(from, [&](std::string_view name, const auto& value) {
    To::Fields(to, [&](std::string_view target, auto& field) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::remove_cvref_t<decltype(field)>>) {
        if (name == target) field = value;
      }
    });
  });
}

}  // namespace kb::controller::jasa
