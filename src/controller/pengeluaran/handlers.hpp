#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::pengeluaran {

// The query keys GetAllPengeluaran reads (besides page and limit).
inline constexpr std::array<std::string_view, 3> kGetAllPengeluaranQuery{"search", "comp_id", "outlet_id"};
void GetAllPengeluaran(http::Context& c);
void GetPengeluaranById(http::Context& c);
void CreatePengeluaran(http::Context& c);
void UpdatePengeluaranById(http::Context& c);
void DeletePengeluaranById(http::Context& c);

}  // namespace kb::controller::pengeluaran
