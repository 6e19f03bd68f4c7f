#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::http {
struct RequestDoc;
}

namespace kb::controller::shift {

// The query keys GetAllShift reads (besides page and limit).
inline constexpr std::array<std::string_view, 1> kGetAllShiftQuery{"search"};
void GetAllShift(http::Context& c);
void GetShiftById(http::Context& c);
void CreateShift(http::Context& c);
void UpdateShiftById(http::Context& c);
void DeleteShiftById(http::Context& c);

// The requests of creation and update, for the API reference.
http::RequestDoc CreateShiftRequest();
http::RequestDoc UpdateShiftRequest();

}  // namespace kb::controller::shift
