/*
 * Declares the kategori handlers, which one macro line in kategori.cpp defines in the same order.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::kategori {

void GetAllKategori(http::Context& c);
void GetKategoriById(http::Context& c);
void CreateKategori(http::Context& c);
void UpdateKategoriById(http::Context& c);
void DeleteKategoriById(http::Context& c);

}  // namespace kb::controller::kategori
