// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/roles/handlers.hpp"

namespace kb::controller::roles {

// Each handler here passes its context straight to NotImplemented and reads nothing from the
// request. roles_controller.cpp defines the same functions with the same signatures, so one
// program can link just one of the two files.
void GetAllRolesGeneral(http::Context& c) { NotImplemented(c); }
void CreateRolesGeneral(http::Context& c) { NotImplemented(c); }
void UpdateRolesGeneral(http::Context& c) { NotImplemented(c); }
void DeleteRolesGeneral(http::Context& c) { NotImplemented(c); }
void GetAllRolesCompany(http::Context& c) { NotImplemented(c); }
void CreateRolesCompany(http::Context& c) { NotImplemented(c); }
void UpdateRolesCompany(http::Context& c) { NotImplemented(c); }
void DeleteRolesCompany(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::roles
