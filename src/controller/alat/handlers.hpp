/*
 * Declares the alat handlers; each answers through its Context and returns nothing.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::alat {

void GetAllAlat(http::Context& c);
void GetAlatById(http::Context& c);
void CreateAlat(http::Context& c);
void UpdateAlatById(http::Context& c);
void DeleteAlatById(http::Context& c);

}  // namespace kb::controller::alat
