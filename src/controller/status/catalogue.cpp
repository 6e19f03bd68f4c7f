// The status routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/status/handlers.hpp"

namespace kb::controller::status {

KB_CATALOGUE_HANDLERS(GetAllStatusWork, GetStatusWorkById, CreateStatusWork, UpdateStatusWorkById, DeleteStatusWorkById, kStatusWork)
KB_CATALOGUE_HANDLERS(GetAllStatusJasa, GetStatusJasaById, CreateStatusJasa, UpdateStatusJasa, DeleteStatusJasa, kStatusJasa)

}  // namespace kb::controller::status
