#pragma once
#include "http/context.hpp"

namespace kb::controller::stok {

void GetAllStokOpname(http::Context& c);
void GetStokOpnameById(http::Context& c);
void CreateStokOpname(http::Context& c);
void UpdateStokOpnameById(http::Context& c);
void DeleteStokOpnameById(http::Context& c);
void CreateStok(http::Context& c);
void UpdateStokById(http::Context& c);
void DeleteStokById(http::Context& c);

}  // namespace kb::controller::stok
