// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/phone_country/handlers.hpp"

namespace kb::controller::phone_country {

void GetAllPhoneCountry(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::phone_country
