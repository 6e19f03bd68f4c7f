// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/profile/handlers.hpp"

namespace kb::controller::profile {

void GetAllProfile(http::Context& c) { NotImplemented(c); }
void GetProfileById(http::Context& c) { NotImplemented(c); }
void CreateProfile(http::Context& c) { NotImplemented(c); }
void UpdateProfileById(http::Context& c) { NotImplemented(c); }
void DeleteProfileById(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::profile
