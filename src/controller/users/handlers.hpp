#pragma once
#include "http/context.hpp"

namespace kb::controller::users {

void GetAllUsers(http::Context& c);
void GetUserById(http::Context& c);
void CreateUser(http::Context& c);
void UpdateUser(http::Context& c);
void DeleteUser(http::Context& c);

}  // namespace kb::controller::users
