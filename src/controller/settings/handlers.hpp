#pragma once
#include "http/context.hpp"

namespace kb::controller::settings {

void GetAllSettings(http::Context& c);
void GetSettingsById(http::Context& c);
void UpdateSettingsById(http::Context& c);
void DeleteSettingsById(http::Context& c);

}  // namespace kb::controller::settings
