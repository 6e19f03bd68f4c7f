#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::users {

// The query keys GetAllUsers reads (besides page and limit).
inline constexpr std::array<std::string_view, 4> kGetAllUsersQuery{"search", "comp_id", "role_id", "outlet_id"};
void GetAllUsers(http::Context& c);
void GetUserById(http::Context& c);
void CreateUser(http::Context& c);
void UpdateUser(http::Context& c);
void DeleteUser(http::Context& c);

}  // namespace kb::controller::users
