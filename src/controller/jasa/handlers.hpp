/*
 * Declares the jasa handlers, which one macro line in catalogue.cpp defines together.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::jasa {

void GetAllJasa(http::Context& c);
void GetJasaById(http::Context& c);
void CreateJasa(http::Context& c);
void UpdateJasaById(http::Context& c);
void DeleteJasaById(http::Context& c);

}  // namespace kb::controller::jasa
