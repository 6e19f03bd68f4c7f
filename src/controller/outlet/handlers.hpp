#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::outlet {

// The query keys GetAllOutlet reads (besides page and limit).
inline constexpr std::array<std::string_view, 2> kGetAllOutletQuery{"search", "comp_id"};
void GetAllOutlet(http::Context& c);
void GetOutletById(http::Context& c);
void CreateOutlet(http::Context& c);
void UpdateOutletById(http::Context& c);
void DeleteOutletById(http::Context& c);

}  // namespace kb::controller::outlet
