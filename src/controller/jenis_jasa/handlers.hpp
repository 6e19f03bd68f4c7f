/*
 * Declares the jenis_jasa handlers, which one macro line in jenis_jasa.cpp defines in the same
 * order.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::jenis_jasa {

void GetAllJenisJasa(http::Context& c);
void GetJenisJasaById(http::Context& c);
void CreateJenisJasa(http::Context& c);
void UpdateJenisJasaById(http::Context& c);
void DeleteJenisJasaById(http::Context& c);

}  // namespace kb::controller::jenis_jasa
