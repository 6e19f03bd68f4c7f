#pragma once
#include "http/context.hpp"

namespace kb::controller::pengeluaran {

void GetAllPengeluaran(http::Context& c);
void GetPengeluaranById(http::Context& c);
void CreatePengeluaran(http::Context& c);
void UpdatePengeluaranById(http::Context& c);
void DeletePengeluaranById(http::Context& c);

}  // namespace kb::controller::pengeluaran
