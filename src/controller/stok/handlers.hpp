/*
 * Declares the stock count and stock row handlers and the query keys the count list accepts. Stock
 * rows have no read handler here; the definitions are split between stok_opname_controller.cpp and
 * stok_controller.cpp.
 */
#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::stok {

// The query keys GetAllStokOpname reads (besides page and limit).
inline constexpr std::array<std::string_view, 3> kGetAllStokOpnameQuery{"search", "comp_id", "outlet_id"};
void GetAllStokOpname(http::Context& c);
void GetStokOpnameById(http::Context& c);
void CreateStokOpname(http::Context& c);
void UpdateStokOpnameById(http::Context& c);
void DeleteStokOpnameById(http::Context& c);
void CreateStok(http::Context& c);
void UpdateStokById(http::Context& c);
void DeleteStokById(http::Context& c);

}  // namespace kb::controller::stok
