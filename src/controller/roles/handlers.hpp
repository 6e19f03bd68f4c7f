#pragma once
#include "http/context.hpp"

namespace kb::controller::roles {

void GetAllRolesGeneral(http::Context& c);
void CreateRolesGeneral(http::Context& c);
void UpdateRolesGeneral(http::Context& c);
void DeleteRolesGeneral(http::Context& c);
void GetAllRolesCompany(http::Context& c);
void CreateRolesCompany(http::Context& c);
void UpdateRolesCompany(http::Context& c);
void DeleteRolesCompany(http::Context& c);

}  // namespace kb::controller::roles
