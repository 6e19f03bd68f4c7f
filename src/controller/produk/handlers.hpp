#pragma once
#include "http/context.hpp"

namespace kb::controller::produk {

void GetAllProduk(http::Context& c);
void GetProdukById(http::Context& c);
void CreateProduk(http::Context& c);
void UpdateProdukById(http::Context& c);
void DeleteProdukById(http::Context& c);
void UpdateProdukImageById(http::Context& c);

}  // namespace kb::controller::produk
