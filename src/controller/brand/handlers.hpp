/*
 * Declares the brand route handlers, whose names brand.cpp passes to a single
 * KB_CATALOGUE_HANDLERS line.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::brand {

void GetAllBrand(http::Context& c);
void GetBrandById(http::Context& c);
void CreateBrand(http::Context& c);
void UpdateBrandById(http::Context& c);
void DeleteBrandById(http::Context& c);

}  // namespace kb::controller::brand
