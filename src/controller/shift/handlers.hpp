#pragma once
#include "http/context.hpp"

namespace kb::controller::shift {

void GetAllShift(http::Context& c);
void GetShiftById(http::Context& c);
void CreateShift(http::Context& c);
void UpdateShiftById(http::Context& c);
void DeleteShiftById(http::Context& c);

}  // namespace kb::controller::shift
