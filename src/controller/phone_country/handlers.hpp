#pragma once
#include "http/context.hpp"

namespace kb::controller::phone_country {

void GetAllPhoneCountry(http::Context& c);

}  // namespace kb::controller::phone_country
