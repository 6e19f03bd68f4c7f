// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/settings/handlers.hpp"

namespace kb::controller::settings {

void GetAllSettings(http::Context& c) { NotImplemented(c); }
void GetSettingsById(http::Context& c) { NotImplemented(c); }
void UpdateSettingsById(http::Context& c) { NotImplemented(c); }
void DeleteSettingsById(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::settings
