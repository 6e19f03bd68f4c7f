#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::profile {

// The query keys GetAllProfile reads (besides page and limit).
inline constexpr std::array<std::string_view, 3> kGetAllProfileQuery{"search", "comp_id", "outlet_id"};
void GetAllProfile(http::Context& c);
void GetProfileById(http::Context& c);
void CreateProfile(http::Context& c);
void UpdateProfileById(http::Context& c);
void DeleteProfileById(http::Context& c);

}  // namespace kb::controller::profile
