#pragma once
#include "http/context.hpp"

namespace kb::controller::outlet {

void GetAllOutlet(http::Context& c);
void GetOutletById(http::Context& c);
void CreateOutlet(http::Context& c);
void UpdateOutletById(http::Context& c);
void DeleteOutletById(http::Context& c);

}  // namespace kb::controller::outlet
