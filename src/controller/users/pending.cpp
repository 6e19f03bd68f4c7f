// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/users/handlers.hpp"

namespace kb::controller::users {

void GetAllUsers(http::Context& c) { NotImplemented(c); }
void GetUserById(http::Context& c) { NotImplemented(c); }
void CreateUser(http::Context& c) { NotImplemented(c); }
void UpdateUser(http::Context& c) { NotImplemented(c); }
void DeleteUser(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::users
