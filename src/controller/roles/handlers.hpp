#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::roles {

// The query keys of the two role lists (besides page and limit).
inline constexpr std::array<std::string_view, 1> kRolesListQuery{"search"};
void GetAllRolesGeneral(http::Context& c);
void CreateRolesGeneral(http::Context& c);
void UpdateRolesGeneral(http::Context& c);
void DeleteRolesGeneral(http::Context& c);
void GetAllRolesCompany(http::Context& c);
void CreateRolesCompany(http::Context& c);
void UpdateRolesCompany(http::Context& c);
void DeleteRolesCompany(http::Context& c);

}  // namespace kb::controller::roles
