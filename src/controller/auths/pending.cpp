// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/auths/handlers.hpp"

namespace kb::controller::auths {

void CheckToken(http::Context& c) { NotImplemented(c); }
void RefreshToken(http::Context& c) { NotImplemented(c); }
void Login(http::Context& c) { NotImplemented(c); }
void Register(http::Context& c) { NotImplemented(c); }
void LogOut(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::auths
