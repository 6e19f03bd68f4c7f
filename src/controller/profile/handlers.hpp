#pragma once
#include "http/context.hpp"

namespace kb::controller::profile {

void GetAllProfile(http::Context& c);
void GetProfileById(http::Context& c);
void CreateProfile(http::Context& c);
void UpdateProfileById(http::Context& c);
void DeleteProfileById(http::Context& c);

}  // namespace kb::controller::profile
