/*
 * Declares list, read, create, update and delete handlers for two sets of status routes;
 * catalogue.cpp generates the definitions with one KB_CATALOGUE_HANDLERS line per set.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::status {

void GetAllStatusWork(http::Context& c);
void GetStatusWorkById(http::Context& c);
void CreateStatusWork(http::Context& c);
void UpdateStatusWorkById(http::Context& c);
void DeleteStatusWorkById(http::Context& c);
void GetAllStatusJasa(http::Context& c);
void GetStatusJasaById(http::Context& c);
void CreateStatusJasa(http::Context& c);
void UpdateStatusJasa(http::Context& c);
void DeleteStatusJasa(http::Context& c);

}  // namespace kb::controller::status
