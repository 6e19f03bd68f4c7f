#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::settings {

// The query keys GetAllSettings reads (besides page and limit).
inline constexpr std::array<std::string_view, 3> kGetAllSettingsQuery{"search", "comp_id", "outlet_id"};
void GetAllSettings(http::Context& c);
void GetSettingsById(http::Context& c);
void UpdateSettingsById(http::Context& c);
void DeleteSettingsById(http::Context& c);

}  // namespace kb::controller::settings
