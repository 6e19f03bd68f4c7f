#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::phone_country {

// The query keys GetAllPhoneCountry reads (besides page and limit).
inline constexpr std::array<std::string_view, 3> kGetAllPhoneCountryQuery{"order_by", "order_direction", "search"};
void GetAllPhoneCountry(http::Context& c);

}  // namespace kb::controller::phone_country
